/*
 * Stores console runs in an SQLite file and reads them back. record() and recordLater() both end
 * in write(), which opens the file, masks passwords, inserts the run and trims old ones in one
 * transaction. recordLater() does this on a pool of one thread, while record() and runs() work on
 * the caller's thread after that pool has drained. The queued work touches no member, so m_error
 * belongs to the calling thread alone and needs no lock.
 */
#include "RunHistory.h"

#include "ConsoleLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>

namespace veldry::manager::console {

namespace {

// One named connection for the length of one call; removed when it ends.
class HistoryFile
{
public:
    // Qt keeps connections by name for the whole process and ties each to the thread that opened
    // it, so a fresh UUID per call lets the writer thread and other windows work side by side. A
    // failure leaves its reason in `error` and ok() false.
    HistoryFile(const QString &path, QString &error)
        : m_name(QStringLiteral("veldry-history-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // Permissions are set only when the file is first made; an existing file keeps the ones it
        // has.
        const bool fresh = !QFileInfo::exists(path);
        if (fresh) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::setPermissions(QFileInfo(path).absolutePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Made empty first with the owner's rights only: the scripts are the user's own.
            QFile file(path);
            // NewOnly fails if another process has made the file since the check, so its content
            // is never truncated. SQLite takes an empty file as a new database.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                file.close();
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        // If another connection holds the lock, SQLite retries for up to 2000 ms before a
        // statement fails as busy.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!m_db.open()) {
            error = m_db.lastError().text();
            return;
        }
        QSqlQuery create(m_db);
        // AUTOINCREMENT never reuses an id, so a higher id means a later insert. The trim in
        // write() and the order in runs() depend on that.
        if (!create.exec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                "at TEXT NOT NULL, entry TEXT NOT NULL, db TEXT NOT NULL, script TEXT NOT NULL, "
                "duration_ms INTEGER NOT NULL, rows_returned INTEGER NOT NULL, "
                "error TEXT NOT NULL)"))) {
            error = create.lastError().text();
            return;
        }
        m_ok = true;
    }
    ~HistoryFile()
    {
        m_db.close();
        // removeDatabase() needs every handle to the connection gone, so the member lets go of its
        // own first.
        m_db = {};
        QSqlDatabase::removeDatabase(m_name);
    }
    bool ok() const { return m_ok; }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
    bool m_ok = false;
};

// A text as a value the file takes: a null QString would go in as NULL.
QString nonNull(const QString &text)
{
    // The text columns are NOT NULL, so without this a run that had no error would be rejected.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QString RunHistory::defaultPath()
{
    // An unset, empty or relative XDG_DATA_HOME falls back to .local/share in the home folder.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/veldry-manager/history.sqlite");
}

RunHistory::RunHistory(QString path)
    : m_path(std::move(path))
    , m_writer(std::make_unique<QThreadPool>())
{
    m_writer->setMaxThreadCount(1);
    m_writer->setObjectName(QStringLiteral("veldry-history"));
}

RunHistory::~RunHistory()
{
    waitForWrites();
}

void RunHistory::waitForWrites() const
{
    m_writer->waitForDone();
}

void RunHistory::recordLater(Run run, int limit, QObject *context, std::function<void()> written)
{
    QPointer<QObject> guard(context);
    m_writer->start([path = m_path, run = std::move(run), limit, guard, context,
                     written = std::move(written)]() mutable {
        // A local string, since m_error may be in use on the caller's thread meanwhile.
        QString error;
        if (!write(path, std::move(run), limit, error)) {
            qCWarning(lcConsole).noquote()
                << "the run could not be added to the history in" << path << ":" << error;
        }
        // The callback follows a failed write too. Without a context there is no thread to call it
        // in, so it is skipped.
        if (written && context) {
            QMetaObject::invokeMethod(context, [guard, written = std::move(written)] {
                if (guard)
                    written();
            });
        }
    });
}

// Each pattern captures the words before a literal as group 1 and puts them back, so IDENTIFIED BY
// 'abc' becomes IDENTIFIED BY <password not kept>, quotes gone as well.
QString RunHistory::withoutPasswords(const QString &script)
{
    // A quoted literal: '...' or "..." with doubled quotes and backslash escapes.
    static const QString literal = QStringLiteral(R"(('(?:[^'\\]|\\.|'')*'|"(?:[^"\\]|\\.|"")*"))");
    static const QRegularExpression patterns[] = {
        // IDENTIFIED BY 'x', IDENTIFIED WITH plugin BY 'x' / AS 'x' (a hash, still a secret)
        QRegularExpression(QStringLiteral(R"((\bIDENTIFIED\s+(?:WITH\s+\S+\s+)?(?:BY|AS)\s+(?:PASSWORD\s+)?))")
                               + literal,
                           QRegularExpression::CaseInsensitiveOption),
        // PASSWORD('x'), OLD_PASSWORD('x')
        QRegularExpression(QStringLiteral(R"((\b(?:OLD_)?PASSWORD\s*\(\s*))") + literal,
                           QRegularExpression::CaseInsensitiveOption),
        // SET PASSWORD [FOR u] = 'x'
        QRegularExpression(QStringLiteral(R"((\bSET\s+PASSWORD\b[^=;]*=\s*))") + literal,
                           QRegularExpression::CaseInsensitiveOption),
        // CHANGE MASTER TO ... MASTER_PASSWORD = 'x'
        QRegularExpression(QStringLiteral(R"((\b(?:MASTER|PRIMARY)_PASSWORD\s*=\s*))") + literal,
                           QRegularExpression::CaseInsensitiveOption),
        // CREATE / ALTER SERVER ... OPTIONS (PASSWORD 'x')
        QRegularExpression(QStringLiteral(R"((\bPASSWORD\s+))") + literal,
                           QRegularExpression::CaseInsensitiveOption),
    };
    // IDENTIFIED VIA plugin USING 'x' [OR plugin AS 'y' ...]: each rule's string (a hash or the
    // plugin's secret). Taken one rule a pass, since a rule's literal is only found by reading
    // past the rules before it.
    static const QRegularExpression rule(
        QStringLiteral(R"((\bIDENTIFIED\s+(?:VIA|WITH)\s+[^;'"]*?\b(?:USING|AS)\s+))") + literal,
        QRegularExpression::CaseInsensitiveOption);
    const QString placeholder = QStringLiteral("\\1") + QLatin1String(PasswordPlaceholder);
    QString text = script;
    for (const QRegularExpression &pattern : patterns)
        text.replace(pattern, placeholder);
    // With VIA a USING 'x' OR b USING 'y', the first pass replaces 'x'. The placeholder holds no
    // quote or semicolon, so the second pass can read across it to 'y', and the third changes
    // nothing and ends the loop.
    for (QString before; before != text;) {
        before = text;
        text.replace(rule, placeholder);
    }
    return text;
}

bool RunHistory::record(Run run, int limit)
{
    // Runs queued earlier must get their ids first, or the history would show them out of order.
    waitForWrites();
    m_error.clear();
    return write(m_path, std::move(run), limit, m_error);
}

bool RunHistory::write(const QString &path, Run run, int limit, QString &error)
{
    HistoryFile file(path, error);
    if (!file.ok())
        return false;
    // The run and the trim in one transaction: one write to the disk, never one without the other.
    if (!file.db().transaction()) {
        error = file.db().lastError().text();
        return false;
    }
    // Declared after `file`, so the queries are destroyed before the connection they use is
    // removed.
    QSqlQuery insert(file.db());
    insert.prepare(QStringLiteral("INSERT INTO runs (at, entry, db, script, duration_ms, "
                                  "rows_returned, error) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // The text ends in Z, which makes runs() read it back as UTC.
    insert.addBindValue(run.at.toUTC().toString(Qt::ISODateWithMs));
    insert.addBindValue(nonNull(run.entry));
    insert.addBindValue(nonNull(run.database));
    insert.addBindValue(nonNull(withoutPasswords(run.script)));
    insert.addBindValue(run.durationMs);
    insert.addBindValue(run.rows);
    // Masked like the script, because a server's syntax error quotes part of the statement.
    insert.addBindValue(nonNull(withoutPasswords(run.error)));
    if (!insert.exec()) {
        error = insert.lastError().text();
        file.db().rollback();
        return false;
    }
    QSqlQuery trim(file.db());
    // With a limit of 3 and ids 1 to 5, the subquery skips 5, 4 and 3 and yields 2, so 1 and 2 go.
    // With no more runs than the limit it yields NULL, which matches no row.
    trim.prepare(QStringLiteral(
        "DELETE FROM runs WHERE id <= (SELECT id FROM runs ORDER BY id DESC LIMIT 1 OFFSET ?)"));
    // An offset of 0 would pick the newest id and delete everything, the new run included.
    trim.addBindValue(std::max(1, limit));
    if (!trim.exec()) {
        error = trim.lastError().text();
        file.db().rollback();
        return false;
    }
    // If the commit fails, closing the connection drops whatever is still uncommitted.
    if (!file.db().commit()) {
        error = file.db().lastError().text();
        return false;
    }
    return true;
}

QList<RunHistory::Run> RunHistory::runs(const QString &filter, int count) const
{
    // Blocks until queued runs are on disk, so a run that has just ended is in the list.
    waitForWrites();
    m_error.clear();
    QList<Run> runs;
    // No file means an empty history, not an error; opening it here would create one just for
    // looking.
    if (!QFileInfo::exists(m_path))
        return runs;
    HistoryFile file(m_path, m_error);
    if (!file.ok())
        return runs;
    QSqlQuery select(file.db());
    QString sql = QStringLiteral(
        "SELECT id, at, entry, db, script, duration_ms, rows_returned, error FROM runs");
    if (!filter.isEmpty()) {
        // instr() takes % and _ in the filter as plain characters, unlike LIKE. SQLite's built-in
        // lower() folds ASCII letters only, so accented letters must match in case.
        sql += QStringLiteral(" WHERE instr(lower(script), lower(?)) > 0 OR instr(lower(entry), "
                              "lower(?)) > 0 OR instr(lower(db), lower(?)) > 0 OR "
                              "instr(lower(error), lower(?)) > 0");
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    select.prepare(sql);
    if (!filter.isEmpty()) {
        // One value for each of the four placeholders in the WHERE clause; the count must follow
        // them, as binding goes by position.
        for (int i = 0; i < 4; ++i)
            select.addBindValue(filter);
    }
    select.addBindValue(count);
    if (!select.exec()) {
        // The list is empty here as it is when nothing matches; only error() tells the two apart.
        m_error = select.lastError().text();
        return runs;
    }
    while (select.next()) {
        Run run;
        // The indexes follow the column order of the SELECT above, so the two must change
        // together.
        run.id = select.value(0).toLongLong();
        run.at = QDateTime::fromString(select.value(1).toString(), Qt::ISODateWithMs);
        run.entry = select.value(2).toString();
        run.database = select.value(3).toString();
        run.script = select.value(4).toString();
        run.durationMs = select.value(5).toLongLong();
        run.rows = select.value(6).toLongLong();
        run.error = select.value(7).toString();
        runs.append(std::move(run));
    }
    return runs;
}

} // namespace veldry::manager::console
