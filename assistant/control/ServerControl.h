#pragma once

#include "mysql/MysqlTypes.h"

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

// Whether a failed connection still had the server answer: only the client's own connection
// errors (2002, 2003, 2006, 2013) mean nobody is there; a refused login (1045, or 1698 where root
// logs in by socket credentials) comes from a running server.
bool serverAnswered(unsigned int errorNumber);

// Alive: the connection and a ping succeed, or the server answered and refused the login.
bool isAlive(const Admin &admin);

struct Outcome
{
    bool connected = false;
    bool commandOk = false;
    unsigned int errorNumber = 0; // the connection's error number after the command
    QByteArray errorText;
};

Outcome shutdown(const Admin &admin);
// mysql_refresh with `options` (0xFFFFBF2E for refresh, 1 = grant tables for reload).
Outcome refresh(const Admin &admin, unsigned int options);

inline constexpr unsigned int kRefreshOptions = 0xFFFFBF2E;
inline constexpr unsigned int kReloadOptions = 1;

} // namespace ServerControl
