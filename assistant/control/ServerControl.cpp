/*
 * Runs single administrative commands against the local MySQL server: an alive check, a shutdown
 * and a refresh. Each one builds its parameters from the Admin, connects, and sends its command
 * only when the connection stands. The connection used is the caller's when one is given,
 * otherwise a local one that ends with the call.
 */
#include "ServerControl.h"

#include "mysql/Connection.h"

namespace ServerControl {

veldry::mysql::ConnectParams connectParams(const Admin &admin)
{
    veldry::mysql::ConnectParams params;
    params.user = admin.user;
    params.password = admin.password;
    params.database = "mysql";
    return params; // empty host and port 0: the library's defaults
}

bool serverAnswered(unsigned int errorNumber)
{
    return veldry::mysql::serverAnswered(errorNumber);
}

bool isAlive(const Admin &admin, veldry::mysql::Connection *given)
{
    veldry::mysql::Connection own;
    veldry::mysql::Connection &connection = given ? *given : own;
    // A failed connect can still mean a live server: error 1045 gives true, 2002 gives false.
    if (!connection.connect(connectParams(admin)))
        return serverAnswered(connection.errorNumber());
    return connection.ping();
}

Outcome shutdown(const Admin &admin, veldry::mysql::Connection *given)
{
    Outcome outcome;
    veldry::mysql::Connection own;
    veldry::mysql::Connection &connection = given ? *given : own;
    outcome.connected = connection.connect(connectParams(admin));
    if (outcome.connected)
        outcome.commandOk = connection.shutdown();
    // Read on both paths: after a failed connect these hold the connect's error, and commandOk is
    // still false.
    outcome.errorNumber = connection.errorNumber();
    outcome.errorText = connection.errorText();
    return outcome;
}

Outcome refresh(const Admin &admin, unsigned int options, veldry::mysql::Connection *given)
{
    Outcome outcome;
    veldry::mysql::Connection own;
    veldry::mysql::Connection &connection = given ? *given : own;
    outcome.connected = connection.connect(connectParams(admin));
    if (outcome.connected)
        outcome.commandOk = connection.refresh(options);
    outcome.errorNumber = connection.errorNumber();
    outcome.errorText = connection.errorText();
    return outcome;
}

} // namespace ServerControl
