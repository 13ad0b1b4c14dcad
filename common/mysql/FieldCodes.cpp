/*
 * Checks the hand-numbered flags and type codes against the client library's own headers, so a
 * mismatch stops the build instead of misreading columns. The error tests are pure functions of a
 * number: one tells whether a session can go on, the other whether a failed connection reached a
 * server. The socket lookup depends on the process environment and a path fixed at build time.
 */
#include "MysqlTypes.h"

#include <QtGlobal>

#include <errmsg.h>
#include <mariadb_version.h>
#include <mysql.h>
#include <mysqld_error.h>

namespace veldry::mysql {

static_assert(FieldFlag::NotNull == NOT_NULL_FLAG);
static_assert(FieldFlag::PrimaryKey == PRI_KEY_FLAG);
static_assert(FieldFlag::UniqueKey == UNIQUE_KEY_FLAG);
static_assert(FieldFlag::MultipleKey == MULTIPLE_KEY_FLAG);
static_assert(FieldFlag::AutoIncrement == AUTO_INCREMENT_FLAG);
static_assert(FieldFlag::Enum == ENUM_FLAG);
static_assert(FieldFlag::Set == SET_FLAG);
static_assert(FieldType::Decimal == MYSQL_TYPE_DECIMAL);
static_assert(FieldType::Float == MYSQL_TYPE_FLOAT);
static_assert(FieldType::Double == MYSQL_TYPE_DOUBLE);
static_assert(FieldType::Int24 == MYSQL_TYPE_INT24);
static_assert(FieldType::Year == MYSQL_TYPE_YEAR);
static_assert(FieldType::Varchar == MYSQL_TYPE_VARCHAR);
static_assert(FieldType::Bit == MYSQL_TYPE_BIT);

bool endsSession(unsigned int errorNumber)
{
    switch (errorNumber) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    case ER_NET_PACKET_TOO_LARGE:
    case ER_NET_READ_ERROR:
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
        return true;
    default:
        return false;
    }
}

// Access denied, 1045, passes the range test below and gives true; 2003, a host that cannot be
// reached, matches neither test and gives false.
bool serverAnswered(unsigned int errorNumber)
{
    if (errorNumber == 0)
        return false;
    if (errorNumber < CR_MIN_ERROR || (errorNumber >= 3000 && errorNumber < 5000))
        return true;
    return errorNumber == CR_AUTH_PLUGIN_CANNOT_LOAD || errorNumber == CR_AUTH_PLUGIN_ERR;
}

QByteArray defaultUnixSocket()
{
    // The first non-empty variable wins; one set to an empty text counts as unset.
    for (const char *name : { "MYSQL_UNIX_PORT", "MARIADB_UNIX_PORT" }) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return value;
    }
    return QByteArrayLiteral(MARIADB_UNIX_ADDR);
}

} // namespace veldry::mysql
