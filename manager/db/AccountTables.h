#pragma once

#include <optional>

namespace veldry::mysql {
class Connection;
}

namespace veldry::manager {

// How a server keeps its accounts. Servers of the classic layout keep them in a table
// `mysql.user` with a `Password` column, which a client may write; current MariaDB servers have a
// read-only view by that name and MySQL 8 a table without the column, so accounts there change
// only through CREATE USER, GRANT, REVOKE and DROP USER. `mysql.host` exists only on old servers.
struct AccountTables
{
    bool writableUserTable = false; // mysql.user is a base table with a Password column
    bool hostTable = false; // mysql.host exists
    // mysql.user has MariaDB's is_role column: its rows with is_role 'Y' (host '') are roles,
    // which account statements name without a host.
    bool roleColumn = false;
};

// Asks the server over an open connection, in one statement on information_schema. nullopt when
// the question fails (the connection's error tells why). Blocking; any thread that owns the
// connection.
std::optional<AccountTables> readAccountTables(mysql::Connection &connection);

} // namespace veldry::manager
