/*
 * Reads the start-at-boot setting out of the hostconfig file and rewrites it. parse() and
 * rewrite() work on bytes alone, while read() and write() add the file access. write() reads the
 * whole file, passes it through rewrite() and hands the result to the administrator's helper, so
 * this program never opens the file for writing itself.
 */
#include "HostconfigFile.h"

#include "auth/Authorization.h"

#include <QFile>
#include <QFileInfo>

namespace Hostconfig {

namespace {

// sizeof counts the terminating zero: 14 - 1 = 13.
constexpr qsizetype kNameLength = sizeof kSettingName - 1;

bool isSettingLine(QByteArrayView line)
{
    // The size is checked first because first() requires that many bytes. Only the name is
    // compared, so "MYSQLDBSERVER=maybe" is a setting line for rewrite(), although parse() passes
    // over it.
    return line.size() >= kNameLength && line.first(kNameLength) == QByteArrayView(kSettingName);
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
    // Existence is looked at only after the open fails, to tell a missing file from an unreadable
    // one.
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
        // The line keeps its '\n', so other lines are copied byte for byte. In "A=1\nB=2" the
        // lines span 0 to 4 and 4 to 7, the last one ending at the size.
        end = end < 0 ? contents.size() : end + 1;
        const QByteArrayView line(contents.constData() + pos, end - pos);
        if (isSettingLine(line)) {
            // Duplicates are each replaced, not merged, so they all agree afterwards.
            out += newLine;
            replaced = true;
        } else {
            out += line;
        }
        pos = end;
    }
    if (!replaced) {
        // "A=1" becomes "A=1\nMYSQLDBSERVER=-YES-\n" when switched on; empty contents become the
        // setting line alone.
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += '\n';
        out += newLine;
    }
    return out;
}

int write(veldry::auth::Authorization &auth, bool on, const QString &hostconfig, QByteArray *why)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason.toUtf8();
        return -1;
    };
    QFile source(hostconfig);
    if (!source.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("%1 cannot be opened: %2").arg(hostconfig, source.errorString()));
    const QByteArray contents = source.readAll();
    if (source.error() != QFileDevice::NoError) // never put a damaged file in place
        return fail(QStringLiteral("%1 cannot be read: %2").arg(hostconfig, source.errorString()));
    source.close();

    veldry::auth::ToolOutput output;
    const auto status = auth.writeFile(hostconfig, rewrite(contents, on), output);
    if (status == veldry::auth::Authorization::Refused)
        return fail(QStringLiteral("The administrator right is not held."));
    // NotRun passes this check because its output holds the helper's reason, which is printed and
    // copied to `why` below before -1 is returned.
    if (status != veldry::auth::Authorization::Success
        && status != veldry::auth::Authorization::NotRun)
        return fail(QStringLiteral("The administrator's helper did not answer."));
    veldry::auth::printToolOutput(output.text);
    if (status == veldry::auth::Authorization::Success && output.exitStatus == 0)
        return 0;
    if (why)
        *why = output.text;
    return -1;
}

} // namespace Hostconfig
