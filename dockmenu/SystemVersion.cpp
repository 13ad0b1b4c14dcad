/*
 * Works out the running system's version as one integer whose hex digits read like the decimal
 * version. An injected value wins; otherwise the text of VERSION_ID, and failing that the kernel
 * release, goes through packedVersion().
 */
#include "SystemVersion.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <sys/utsname.h>

namespace veldry::dockmenu {

namespace {

std::optional<int> injectedVersion;

// The first file with a VERSION_ID line decides, even if its value is empty; a file that cannot be
// opened or has no such line passes the search on to the next.
QString osReleaseVersion()
{
    for (const char *path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("VERSION_ID=")))
                continue;
            QString value = line.mid(11);
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\''))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

int packedVersion(const QString &versionText)
{
    static const QRegularExpression leadingNumbers(
        QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = leadingNumbers.match(versionText.trimmed());
    if (!match.hasMatch())
        return 0;
    const auto part = [&match](int index, int limit) {
        bool ok = false;
        const qlonglong value = match.captured(index).toLongLong(&ok);
        return ok ? int(qMin<qlonglong>(value, limit)) : 0;
    };
    const int major = part(1, 99);
    // For "24.10" the major is 24, the minor is clamped from 10 to 9 and the missing bugfix counts
    // as 0: 0x2000 | 0x400 | 0x90 | 0 = 0x2490.
    return ((major / 10) << 12) | ((major % 10) << 8) | (part(2, 9) << 4) | part(3, 9);
}

int systemVersion()
{
    if (injectedVersion)
        return *injectedVersion;
    const QString distribution = osReleaseVersion();
    // Text that does not begin with a digit packs to 0 and leaves the answer to the kernel
    // release, where 6.8.0-45 would give 0x0680.
    if (!distribution.isEmpty() && packedVersion(distribution) != 0)
        return packedVersion(distribution);
    utsname name {};
    if (uname(&name) == 0)
        return packedVersion(QString::fromLatin1(name.release));
    return 0;
}

namespace seams {
void setSystemVersion(std::optional<int> version)
{
    injectedVersion = version;
}
} // namespace seams

} // namespace veldry::dockmenu
