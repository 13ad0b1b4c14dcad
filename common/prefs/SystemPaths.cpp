#include "SystemPaths.h"
#include "PrefsLog.h"

#include "PreferencesStore.h"
#include "auth/TrustedPath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <utility>

namespace veldry::prefs {

namespace {
#ifndef VELDRY_DATADIR
#define VELDRY_DATADIR "/usr/share/veldry"
#endif
constexpr std::array<std::pair<const char *, const char *>, 12> kDefaults { {
    { SystemPath::Hostconfig, "/etc/hostconfig" },
    { SystemPath::StartupScript, "/Library/StartupItems/MySQL/MySQL" },
    { SystemPath::Cp, "/bin/cp" },
    { SystemPath::Mkdir, "/bin/mkdir" },
    { SystemPath::Tar, "/usr/bin/tar" },
    { SystemPath::Chown, "/usr/sbin/chown" },
    { SystemPath::Mysqldump, "/usr/local/bin/mysqldump" },
    { SystemPath::Crontab, "/usr/bin/crontab" },
    { SystemPath::TempDir, "/tmp" },
    { SystemPath::StartupItems, "/Library/StartupItems/" },
    { SystemPath::StartupArchive, VELDRY_DATADIR "/MySQLstartup.tar" },
    { SystemPath::DataArchive, VELDRY_DATADIR "/data.master.tar" },
} };

constexpr std::array<const char *, 3> kUserPaths { SystemPath::Mysqldump, SystemPath::Crontab,
                                                   SystemPath::TempDir };
// User paths that name a program, looked for on PATH when their default is missing.
constexpr std::array<const char *, 2> kUserTools { SystemPath::Mysqldump, SystemPath::Crontab };
} // namespace

QString systemPathDefault(const QString &key)
{
    for (const auto &[name, value] : kDefaults) {
        if (key == QLatin1String(name))
            return QString::fromLatin1(value);
    }
    return {};
}

bool isUserPath(const QString &key)
{
    for (const char *name : kUserPaths) {
        if (key == QLatin1String(name))
            return true;
    }
    return false;
}

SystemPathTable::SystemPathTable(const QString &systemFile, uid_t trustedOwner)
{
    if (!QFile::exists(systemFile))
        return; // the usual case on a machine without the package's file: the defaults
    const auto verdict
        = auth::trust::examine(QFile::encodeName(systemFile).toStdString(), trustedOwner);
    if (!verdict.trusted()) {
        m_problem = QStringLiteral("%1 is ignored: %2")
                        .arg(systemFile, QString::fromStdString(verdict.reason));
        qCWarning(lcSystemPaths).noquote() << m_problem;
        return;
    }
    // Read what was examined: only root can change the folders and links on its way.
    QFile file(QFile::decodeName(QByteArray::fromStdString(verdict.resolved)));
    if (!file.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("%1 cannot be read: %2").arg(systemFile, file.errorString());
        qCWarning(lcSystemPaths).noquote() << m_problem;
        return;
    }
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_problem = QStringLiteral("%1 is ignored: it is not a JSON object").arg(systemFile);
        qCWarning(lcSystemPaths).noquote() << m_problem;
        return;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString() && !it.value().toString().isEmpty()
            && !systemPathDefault(it.key()).isEmpty())
            m_values.insert(it.key(), it.value().toString());
    }
    m_used = true;
}

QString SystemPathTable::systemPath(const QString &key) const
{
    const auto it = m_values.constFind(key);
    return it != m_values.constEnd() ? *it : systemPathDefault(key);
}

QString SystemPathTable::path(const PreferencesStore &userStore, const QString &key) const
{
    if (isUserPath(key)) {
        const QString own = userStore.text(key);
        if (!own.isEmpty())
            return own;
    }
    const QString value = systemPath(key);
    // The documented default of a user tool is not where every system puts it (a source build
    // finds the dump tool in /usr/bin): the program of that name on PATH then, as a shell would.
    if (!m_values.contains(key) && !QFileInfo::exists(value)
        && std::any_of(kUserTools.begin(), kUserTools.end(),
                       [&key](const char *name) { return key == QLatin1String(name); })) {
        // Only a full path: it is also written into backup scripts that run in another folder.
        const QString found = QStandardPaths::findExecutable(QFileInfo(value).fileName());
        if (!found.isEmpty() && QFileInfo(found).isAbsolute())
            return found;
    }
    return value;
}

} // namespace veldry::prefs
