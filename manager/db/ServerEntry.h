#pragma once

#include <QString>

namespace veldry::manager {

// One server connection. Every field is text exactly as typed; nothing is validated or trimmed.
struct ServerEntry
{
    QString host;
    QString user;
    QString password;
    QString displayName;
    QString port;
};

enum class ServerField { Host, User, Password, DisplayName, Port };

} // namespace veldry::manager
