#include "HostconfigFile.h"

#include "auth/Authorization.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace Hostconfig {

namespace {

constexpr qsizetype kNameLength = sizeof kSettingName - 1;

bool isSettingLine(QByteArrayView line)
{
    return line.size() >= kNameLength && line.first(kNameLength) == QByteArrayView(kSettingName);
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

Autostart parse(const QByteArray &contents)
{
    Autostart state = Autostart::None;
    for (const QByteArray &line : contents.split('\n')) {
        if (line.startsWith("MYSQLDBSERVER=-YES-"))
            state = Autostart::On;
        else if (line.startsWith("MYSQLDBSERVER=-NO-"))
            state = Autostart::Off;
    }
    return state;
}

std::optional<Autostart> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? std::nullopt : std::optional(Autostart::None);
    return parse(file.readAll());
}

QByteArray rewrite(const QByteArray &contents, bool on)
{
    const QByteArray newLine = on ? kOnLine : kOffLine;
    QByteArray out;
    out.reserve(contents.size() + newLine.size() + 1);
    bool replaced = false;
    qsizetype pos = 0;
    while (pos < contents.size()) {
        qsizetype end = contents.indexOf('\n', pos);
        end = end < 0 ? contents.size() : end + 1;
        const QByteArrayView line(contents.constData() + pos, end - pos);
        if (isSettingLine(line)) {
            out += newLine;
            replaced = true;
        } else {
            out += line;
        }
        pos = end;
    }
    if (!replaced) {
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += newLine;
    }
    return out;
}

int write(veldry::auth::Authorization &auth, bool on, const Paths &paths)
{
    QByteArray pattern = QFile::encodeName(paths.tempDir + QStringLiteral("/hostconfig.XXXXXX"));
    const int fd = mkstemp(pattern.data()); // exclusive, mode 0600
    if (fd < 0)
        return -1;
    const QString tempName = QFile::decodeName(pattern);
    auto discard = [&] {
        ::unlink(pattern.constData());
        return -1;
    };

    QFile source(paths.hostconfig);
    if (!source.open(QIODevice::ReadOnly)) {
        ::close(fd);
        return discard();
    }
    const QByteArray contents = source.readAll();
    const bool readOk = source.error() == QFileDevice::NoError;
    source.close();

    const bool written = readOk && writeAll(fd, rewrite(contents, on));
    if (::close(fd) != 0 || !written)
        return discard(); // never copy a damaged file into place

    veldry::auth::ToolOutput output;
    const auto status = auth.execute(paths.cp, {tempName, paths.hostconfig}, output);
    if (status == veldry::auth::Authorization::Success)
        veldry::auth::printToolOutput(output.text);
    ::unlink(pattern.constData());
    return status == veldry::auth::Authorization::Success && output.exitStatus == 0 ? 0 : -1;
}

} // namespace Hostconfig
