#include "LogViewProgram.h"

namespace veldry::viewer {

// The built-in lists keep the bundle's documented paths: they are the suite's data, and the user
// replaces the entries that do not exist on this machine in the preferences window.
const LogViewProgram &LogViewProgram::logViewer()
{
    static const LogViewProgram program {
        QStringLiteral("tollam-log-viewer"),
        QStringLiteral("Tollam Log Viewer"),
        QStringLiteral("Tollam Log Viewer Preferences"),
        {
            { QStringLiteral("System Log"), QStringLiteral("/var/log/system.log") },
            { QStringLiteral("MySQL Log"), QStringLiteral("/usr/local/mysql/var/mysql.log") },
            { QStringLiteral("Tomcat Jasper Log"),
              QStringLiteral("/Library/WebServer/FENNICK/logs/jasper.log") },
            { QStringLiteral("Tomcat Servlet Log"),
              QStringLiteral("/Library/WebServer/FENNICK/logs/servlet.log") },
            { QStringLiteral("James Info Log"),
              QStringLiteral("/Library/WebServer/CORVANE/logs/info.log") },
            { QStringLiteral("James SMTP Log"),
              QStringLiteral("/Library/WebServer/CORVANE/logs/netfile.log") },
            { QStringLiteral("James UserManager Log"),
              QStringLiteral("/Library/WebServer/CORVANE/logs/usersfile.log") },
            { QStringLiteral("James DNS Log"),
              QStringLiteral("/Library/WebServer/CORVANE/logs/dns.log") },
            { QStringLiteral("Apache Access Log"), QStringLiteral("/var/log/httpd/access_log") },
            { QStringLiteral("Apache Error Log"), QStringLiteral("/var/log/httpd/error_log") },
        },
        false,
    };
    return program;
}

const LogViewProgram &LogViewProgram::configEditor()
{
    static const LogViewProgram program {
        QStringLiteral("tollam-config-editor"),
        QStringLiteral("Tollam Config Editor"),
        QStringLiteral("Tollam Config Editor Preferences"),
        {
            { QStringLiteral("Apache Config"), QStringLiteral("/etc/httpd/httpd.conf") },
            { QStringLiteral("PHP4 Config"), QStringLiteral("/Library/WebServer/OMBREL/php.ini") },
            { QStringLiteral("Tomcat Server"),
              QStringLiteral("/Library/WebServer/Tomcat/conf/server.xml") },
            { QStringLiteral("Tomcat Web"),
              QStringLiteral("/Library/WebServer/Tomcat/conf/web.xml") },
            { QStringLiteral("James Config"),
              QStringLiteral("/Library/WebServer/James/conf/JAMES.conf.xml") },
            { QStringLiteral("Avalon (James) Config"),
              QStringLiteral("/Library/WebServer/James/conf/Avalon.conf.xml") },
        },
        true,
    };
    return program;
}

} // namespace veldry::viewer
