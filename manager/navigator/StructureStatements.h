#pragma once

#include <QString>
#include <QStringList>

namespace veldry::manager::navigator {

// The navigator's structural statements. Every name passes through dbQuoteIdentifier. No server
// involved; any thread.

enum class IndexKind { Plain, Unique, Fulltext };

// The kind the create-index sheet's option item stands for: "Unique", "Fulltext", else plain.
IndexKind indexKindForOption(const QString &optionTitle);
// "create unique index `ix` on `db`.`t` (`a`, `b`)"
QString createIndexStatement(const QString &database,
                             const QString &table,
                             const QString &indexName,
                             IndexKind kind,
                             const QStringList &fields);
// "drop table `db`.`t`"
QString dropTableStatement(const QString &database, const QString &table);
// "drop database `db`"
QString dropDatabaseStatement(const QString &database);

} // namespace veldry::manager::navigator
