/*
 * Runs one statement on a connection and turns the server's answer into an outcome, letting a
 * chooser pick the statement by server version first.
 */
#include "VersionedChange.h"

#include "ResultGrid.h"
#include "mysql/Connection.h"
#include "mysql/StoredResult.h"

namespace veldry::manager::db {

VersionedChangeOutcome
runVersionedChange(mysql::Connection &c,
                   const QString &statement,
                   const std::function<QString(const QString &version)> &chooser)
{
    QString sql = statement;
    if (chooser) {
        // Stays null if the query fails or gives no row; the chooser is called all the same and
        // has to cope with that.
        QString version;
        if (c.query("select version()")) {
            if (auto result = c.storeResult()) {
                const ResultGrid grid = resultGridFrom(*result);
                if (grid.rowCount() > 0 && grid.columnCount() > 0)
                    version = grid.value(0, 0);
            }
        }
        sql = chooser(version);
    }
    if (sql.isEmpty())
        return {};
    c.query(sql.toUtf8());
    if (c.errorNumber() != 0)
        return { true, false, QString::fromUtf8(c.errorText()) };
    // An unread result would make the connection refuse its next command.
    if (c.fieldCount() > 0)
        c.storeResult();
    return { true, true, {} };
}

} // namespace veldry::manager::db
