/*
 * Supplies the constant tables that tell the two programs apart and works out which path each
 * built-in entry has on the running machine. builtInEntriesHere copies the list and hands each
 * entry to pathHere, which tries the entry's candidates in order through expandVersion and
 * existsHere. No result is kept, so each call looks at the disk again, and the static tables stay
 * unchanged. `root` goes in front of a path just for the look at the disk, so it must not be
 * expected in the results.
 */
#include "LogViewProgram.h"

#include "JournalFollower.h"

#include <QDir>
#include <QFileInfo>
#include <QVersionNumber>

#include <algorithm>

namespace veldry::viewer {

namespace {

// `path` with a "*" folder replaced by the highest version found under `root`; unchanged without
// one, empty when nothing matches.
QString expandVersion(const QString &path, const QString &root)
{
    const int star = path.indexOf(QStringLiteral("/*/"));
    if (star < 0)
        return path;
    const QString parent = path.left(star);
    const QString rest = path.mid(star + 3);
    // A missing parent folder gives an empty list, so the loop is skipped and the result is empty.
    QStringList versions = QDir(root + parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Counted as version numbers: 10.1 comes after 8.2.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        // Greater first makes the order descending. A folder name that does not begin with a
        // number parses to a null version and sorts last.
        return QVersionNumber::compare(QVersionNumber::fromString(a), QVersionNumber::fromString(b))
            > 0;
    });
    for (const QString &version : std::as_const(versions)) {
        const QString candidate = parent + QLatin1Char('/') + version + QLatin1Char('/') + rest;
        // The highest version may lack this file: with 8.4 holding just cli and 8.2 holding both,
        // the apache2 path comes from 8.2 and the cli path from 8.4.
        if (QFileInfo::exists(root + candidate))
            return candidate;
    }
    return {};
}

bool existsHere(const QString &path, const QString &root)
{
    // A journal entry is there when its reader is.
    if (JournalFollower::isJournalPath(path))
        return !JournalFollower::toolPath().isEmpty();
    return QFileInfo::exists(root + path);
}

} // namespace

QString LogViewProgram::pathHere(const Entry &entry, const QString &root)
{
    // An entry without alternatives returns here whatever the disk holds, which keeps
    // "journal:mariadb.service" away from the file check and makes first() below valid.
    if (entry.pathsHere.isEmpty() || QFileInfo::exists(root + entry.path))
        return entry.path;
    QString fallback;
    for (const QString &candidate : entry.pathsHere) {
        const QString path = expandVersion(candidate, root);
        // A pattern without a match must not become the fallback. If every candidate is such a
        // pattern, the first is returned with its star still in it.
        if (path.isEmpty())
            continue;
        // Order decides: the system log becomes "journal:" just when neither syslog nor messages
        // exists and the journal's reader does. Without the reader, the fallback is
        // /var/log/syslog.
        if (existsHere(path, root))
            return path;
        if (fallback.isEmpty())
            fallback = path;
    }
    // Nothing there yet (the server is not installed): where this system would put it.
    return fallback.isEmpty() ? entry.pathsHere.first() : fallback;
}

QList<LogViewProgram::Entry> LogViewProgram::builtInEntriesHere(const QString &root) const
{
    // The loop writes into this copy, so the table keeps the bundle's paths for the next call.
    QList<Entry> here = builtInEntries;
    for (Entry &entry : here)
        entry.path = pathHere(entry, root);
    return here;
}

// The built-in lists keep the bundle's entries, names and order, then add the MariaDB server's
// own files. An entry whose bundle path does not exist here takes this system's path for the same
// file (a Debian layout); those without a counterpart (the bundle's mail server, Tomcat's old
// per-component logs) keep the bundle's path.
const LogViewProgram &LogViewProgram::logViewer()
{
    // Built at the first call and alive until the program ends, so callers may hold the reference.
    // The id also names the icon resource in runLogViewProgram, so the two must change together.
    static const LogViewProgram program {
        QStringLiteral("tollam-log-viewer"),
        QStringLiteral("Tollam Log Viewer"),
        QStringLiteral("Tollam Log Viewer Preferences"),
        {
            { QStringLiteral("System Log"), QStringLiteral("/var/log/system.log"),
              { QStringLiteral("/var/log/syslog"), QStringLiteral("/var/log/messages"),
                QStringLiteral("journal:") } },
            { QStringLiteral("MySQL Log"), QStringLiteral("/usr/local/mysql/var/mysql.log"),
              { QStringLiteral("/var/log/mysql/mysql.log") } },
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
            { QStringLiteral("Apache Access Log"), QStringLiteral("/var/log/httpd/access_log"),
              { QStringLiteral("/var/log/apache2/access.log") } },
            { QStringLiteral("Apache Error Log"), QStringLiteral("/var/log/httpd/error_log"),
              { QStringLiteral("/var/log/apache2/error.log") } },
            { QStringLiteral("MariaDB Error Log"), QStringLiteral("/var/log/mysql/error.log") },
            { QStringLiteral("MariaDB Journal"), QStringLiteral("journal:mariadb.service") },
        },
        false,
    };
    return program;
}

const LogViewProgram &LogViewProgram::configEditor()
{
    // The star cannot stand for part of a name, so tomcat10 and tomcat9 are listed separately, the
    // newer first to win when both exist. The closing true makes this the program that edits.
    static const LogViewProgram program {
        QStringLiteral("tollam-config-editor"),
        QStringLiteral("Tollam Config Editor"),
        QStringLiteral("Tollam Config Editor Preferences"),
        {
            { QStringLiteral("Apache Config"), QStringLiteral("/etc/httpd/httpd.conf"),
              { QStringLiteral("/etc/apache2/apache2.conf") } },
            { QStringLiteral("PHP4 Config"), QStringLiteral("/Library/WebServer/OMBREL/php.ini"),
              { QStringLiteral("/etc/php/*/apache2/php.ini"),
                QStringLiteral("/etc/php/*/cli/php.ini") } },
            { QStringLiteral("Tomcat Server"),
              QStringLiteral("/Library/WebServer/Tomcat/conf/server.xml"),
              { QStringLiteral("/etc/tomcat10/server.xml"),
                QStringLiteral("/etc/tomcat9/server.xml") } },
            { QStringLiteral("Tomcat Web"),
              QStringLiteral("/Library/WebServer/Tomcat/conf/web.xml"),
              { QStringLiteral("/etc/tomcat10/web.xml"), QStringLiteral("/etc/tomcat9/web.xml") } },
            { QStringLiteral("James Config"),
              QStringLiteral("/Library/WebServer/James/conf/JAMES.conf.xml") },
            { QStringLiteral("Avalon (James) Config"),
              QStringLiteral("/Library/WebServer/James/conf/Avalon.conf.xml") },
            { QStringLiteral("MariaDB Config"), QStringLiteral("/etc/mysql/my.cnf") },
            { QStringLiteral("MariaDB Server Config"),
              QStringLiteral("/etc/mysql/mariadb.conf.d/50-server.cnf") },
        },
        true,
    };
    return program;
}

} // namespace veldry::viewer
