#pragma once

// Helpers of the backup and crontab window tests: fake tools in a temporary folder, and Veldry
// Manager's preferences in a scratch home.

#include "support/Sandbox.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace veldry::test {

// Writes `text` to `path` and makes it executable.
bool writeExecutable(const QString &path, const QByteArray &text);
QByteArray readFile(const QString &path);
std::optional<QByteArray> readFileIfAny(const QString &path);
unsigned fileMode(const QString &path);

// A stand-in for the crontab command that keeps "the crontab" in a file of its own folder:
// "-l" prints it (or "no crontab for <user>" with status 1), "-r" removes it, a path installs a
// copy of that file. Any of the three can be made to fail with a message and a status.
class FakeCrontab
{
public:
    FakeCrontab();
    QString program() const { return m_dir.filePath(QStringLiteral("crontab")); }
    void setCrontab(const QByteArray &text);
    std::optional<QByteArray> crontab() const;
    // command: "list", "install" or "remove".
    void failWith(const char *command, const QByteArray &message, int status = 1);
    void hangOn(const char *command); // the command sleeps for a minute
    // "-l" prints a carriage return as the two characters "\r", as Debian's crontab does.
    void printCarriageReturnsAsDebianDoes();
    void clearFailures();
    // The commands run so far, in order.
    QStringList log() const;
    QString installedFrom() const; // the file path the last install named
    QString installedMode() const; // its mode then, octal text
private:
    QTemporaryDir m_dir;
};

// A stand-in for the dump tool that records its arguments (one a line, NUL-free) and the
// MYSQL_PWD it saw, then exits with status 0, or empties its result file and sleeps with hang().
class RecordingDumpTool
{
public:
    RecordingDumpTool();
    QString program() const { return m_dir.filePath(QStringLiteral("dump tool")); }
    void hang();
    bool ran() const;
    QStringList arguments() const;
    QString password() const;

private:
    QTemporaryDir m_dir;
};

// A scratch home (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME) with Veldry Manager's shared stores reset,
// restored afterwards.
class ManagerHome
{
public:
    ManagerHome();
    ~ManagerHome();
    QString path() const { return m_scratch.path(); }
    // Sets a text key of the preferences store and writes it.
    void setPreference(const QString &key, const QString &value);

private:
    ScratchHome m_scratch;
    QByteArray m_oldHome;
};

} // namespace veldry::test
