#pragma once

#include <QString>
#include <functional>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager::db {

struct VersionedChangeOutcome
{
    bool sent = false; // false: the chooser gave no statement, nothing went to the server
    bool ok = false;
    QString error; // the server's text when it refused
};

// Sends `statement` on `c`; with a `chooser`, asks the server's version() first and sends what
// the chooser makes of it instead (an empty text sends nothing). A result the statement returns
// is read and dropped. Blocks; the connection's thread.
VersionedChangeOutcome
runVersionedChange(mysql::Connection &c,
                   const QString &statement,
                   const std::function<QString(const QString &version)> &chooser = {});

} // namespace veldry::manager::db
