#include "ServerControl.h"

#include "mysql/Connection.h"

#include <errmsg.h>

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
    switch (errorNumber) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
        return false;
    default:
        return true;
    }
}

bool isAlive(const Admin &admin)
{
    veldry::mysql::Connection connection;
    if (!connection.connect(connectParams(admin)))
        return serverAnswered(connection.errorNumber());
    return connection.ping();
}

Outcome shutdown(const Admin &admin)
{
    Outcome outcome;
    veldry::mysql::Connection connection;
    outcome.connected = connection.connect(connectParams(admin));
    if (outcome.connected)
        outcome.commandOk = connection.shutdown();
    outcome.errorNumber = connection.errorNumber();
    outcome.errorText = connection.errorText();
    return outcome;
}

Outcome refresh(const Admin &admin, unsigned int options)
{
    Outcome outcome;
    veldry::mysql::Connection connection;
    outcome.connected = connection.connect(connectParams(admin));
    if (outcome.connected)
        outcome.commandOk = connection.refresh(options);
    outcome.errorNumber = connection.errorNumber();
    outcome.errorText = connection.errorText();
    return outcome;
}

} // namespace ServerControl
