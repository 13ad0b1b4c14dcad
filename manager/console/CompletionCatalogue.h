#pragma once

#include "mysql/MysqlTypes.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>
#include <mutex>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::console {

// The names the editor offers while typing: SQL keywords, and the databases, tables and columns of
// the chosen server and database. The names are read in the background, on a connection and thread
// of their own, once per server and database (refresh() reads them again); typing never waits on
// them. A read that fails leaves the keywords alone. UI thread.
class CompletionCatalogue : public QObject
{
    Q_OBJECT

public:
    struct Names
    {
        QStringList databases;
        QStringList tables;
        QHash<QString, QStringList> columns; // table name (as the server spells it) -> columns
        QString error; // empty when the read worked
    };

    explicit CompletionCatalogue(QObject *parent = nullptr);
    // A read still running is cut (its connection interrupted), so no thread is left waiting on
    // a server that does not answer.
    ~CompletionCatalogue() override;

    static const QStringList &keywords();

    // Starts reading the names of `params` (its server and default database) unless they were read
    // already or are being read. Does not block.
    void ensure(const mysql::ConnectParams &params);
    // Reads them again.
    void refresh(const mysql::ConnectParams &params);
    bool isReading() const { return m_watcher.isRunning(); }
    const Names &names() const { return m_names; }

    // The words for a prefix typed after `qualifier.` (the columns of that table, or the tables of
    // that database when the read database is it), or with no qualifier every name and keyword.
    QStringList words(const QString &qualifier) const;

    // The connection of a read, for cutting it from the UI thread.
    struct Reading
    {
        std::mutex mutex;
        mysql::Connection *connection = nullptr; // while the read uses it
        bool cut = false;
    };
    // The read itself: blocking, any thread; `reading` (may be null) lets another thread cut it.
    static Names read(const mysql::ConnectParams &params,
                      const std::shared_ptr<Reading> &reading = {});

signals:
    void namesChanged();

private:
    static QByteArray keyOf(const mysql::ConnectParams &params);
    void start(const mysql::ConnectParams &params);

    QFutureWatcher<Names> m_watcher;
    QByteArray m_key; // of the names wanted (held, or to be held once read)
    mysql::ConnectParams m_params; // of m_key
    QByteArray m_runningKey; // of the read running
    std::shared_ptr<Reading> m_reading; // of the read running
    Names m_names;
};

} // namespace veldry::manager::console
