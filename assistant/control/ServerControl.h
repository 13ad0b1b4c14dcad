#pragma once

#include "mysql/MysqlTypes.h"

namespace veldry::mysql {
class Connection;
}

#include <QByteArray>

// The server control pane's talk with the local server: one administrative connection per
// command, with the client library's default host, port and socket, to the database "mysql".
// Everything here blocks and touches no widget: the pane calls it through ui::runBlocking.
namespace ServerControl {

struct Admin
{
    QByteArray user;
    QByteArray password;
};

veldry::mysql::ConnectParams connectParams(const Admin &admin);

// Whether a failed connection still had a server answer: a server's own error (below 2000, or
// 3000..4999 where newer servers number theirs), a refused login among them (1045, or 1698 where
// root logs in by socket credentials), or the client's refusal of the login the server asked for
// (2059, 2061: an authentication plug-in it cannot load or that failed). Every other client-library
// error (2000..2999: no socket, out of memory, a lost or timed-out handshake, ...) means no server
// answered.
bool serverAnswered(unsigned int errorNumber);

// Alive: the connection and a ping succeed, or a server answered and refused the login. Gives up
// after the connect time-out; `connection` (when given) is the one used, so another thread can
// interrupt it.
bool isAlive(const Admin &admin, veldry::mysql::Connection *connection = nullptr);

struct Outcome
{
    bool connected = false;
    bool commandOk = false;
    unsigned int errorNumber = 0; // the connection's error number after the command
    QByteArray errorText;
};

Outcome shutdown(const Admin &admin, veldry::mysql::Connection *connection = nullptr);
// mysql_refresh with `options` (0xFFFFBF2E for refresh, 1 = grant tables for reload).
Outcome
refresh(const Admin &admin, unsigned int options, veldry::mysql::Connection *connection = nullptr);

inline constexpr unsigned int kRefreshOptions = 0xFFFFBF2E;
inline constexpr unsigned int kReloadOptions = 1;

} // namespace ServerControl
