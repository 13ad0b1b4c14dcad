/*
 * Writes small shell scripts that take the place of real command-line tools, and reads back what
 * they leave behind. Each fake tool and its C++ object share nothing but files in one temporary
 * folder: the object sets flag files such as fail-list or hang before a run, the script looks for
 * them when it starts, and the getters read the script's notes afterwards. A getter therefore
 * shows what is on disk at that moment. The last class points HOME at a scratch folder and resets
 * the shared preferences at both ends of its life.
 */
#include "JobsTestSupport.h"

#include "shell/ManagerContext.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace veldry::test {

// The mode set is 0755. False means that the open, the full write or the change of mode failed.
bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                               | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                               | QFile::ExeOther);
}

// An empty optional means the file could not be opened, an empty array that it holds nothing;
// crontab() passes this difference on, while readFile() drops it.
std::optional<QByteArray> readFileIfAny(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray readFile(const QString &path)
{
    return readFileIfAny(path).value_or(QByteArray());
}

// Masks off the file type but keeps the set-user-ID, set-group-ID and sticky bits: a regular file
// with st_mode 0100600 gives 0600. A failed stat gives 0, the same as a file with no permissions.
unsigned fileMode(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

namespace {
// Ends the quoted string, adds an escaped quote and starts a new string, so it's becomes 'it'\''s'
// and the shell reads the path as one word.
QByteArray quoted(const QString &path)
{
    QByteArray p = QFile::encodeName(path);
    p.replace('\'', "'\\''");
    return '\'' + p + '\'';
}
} // namespace

FakeCrontab::FakeCrontab()
{
    // The order in the script matters. The command is logged first, so runs that hang or fail are
    // in the log too; a hang flag wins over a fail flag, and both come before the crontab is
    // touched. exec puts sleep in the shell's own process, so killing the tool leaves no sleeping
    // child. An install notes the path and mode at once, as the caller may delete its file
    // afterwards.
    const QByteArray script = "#!/bin/sh\n"
                              "d="
        + quoted(m_dir.path())
        + "\n"
          "case \"$1\" in\n"
          "  -l) cmd=list ;;\n"
          "  -r) cmd=remove ;;\n"
          "  *) cmd=install ;;\n"
          "esac\n"
          "echo \"$cmd\" >> \"$d/log\"\n"
          "if [ -f \"$d/hang-$cmd\" ]; then exec sleep 60; fi\n"
          "if [ -f \"$d/fail-$cmd\" ]; then\n"
          "  cat \"$d/fail-$cmd\" >&2; exit \"$(cat \"$d/status-$cmd\")\"\n"
          "fi\n"
          "case \"$cmd\" in\n"
          "  list) [ -f \"$d/crontab.txt\" ] || "
          "{ echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
          // Debian's cron prints a carriage return as the two characters \r.
          "        if [ -f \"$d/debian\" ]; then sed 's/\\r/\\\\r/g' \"$d/crontab.txt\";\n"
          "        else cat \"$d/crontab.txt\"; fi ;;\n"
          "  remove) [ -f \"$d/crontab.txt\" ] || "
          "{ echo \"no crontab for $(id -un)\" >&2; exit 1; }\n"
          "        rm -f \"$d/crontab.txt\" ;;\n"
          "  install) printf '%s\\n' \"$1\" > \"$d/installed-from\"\n"
          "        stat -c %a \"$1\" > \"$d/installed-mode\"\n"
          "        cp \"$1\" \"$d/crontab.txt\" ;;\n"
          "esac\n";
    writeExecutable(program(), script);
}

void FakeCrontab::setCrontab(const QByteArray &text)
{
    QFile file(m_dir.filePath(QStringLiteral("crontab.txt")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

std::optional<QByteArray> FakeCrontab::crontab() const
{
    return readFileIfAny(m_dir.filePath(QStringLiteral("crontab.txt")));
}

// The script needs both files: fail-list holds the text for standard error and status-list the
// number it exits with. The failure lasts over later runs until clearFailures().
void FakeCrontab::failWith(const char *command, const QByteArray &message, int status)
{
    QFile fail(m_dir.filePath(QStringLiteral("fail-") + QLatin1String(command)));
    QFile code(m_dir.filePath(QStringLiteral("status-") + QLatin1String(command)));
    if (fail.open(QIODevice::WriteOnly))
        fail.write(message);
    if (code.open(QIODevice::WriteOnly))
        code.write(QByteArray::number(status));
}

void FakeCrontab::printCarriageReturnsAsDebianDoes()
{
    QFile flag(m_dir.filePath(QStringLiteral("debian")));
    if (flag.open(QIODevice::WriteOnly))
        flag.write("1");
}

void FakeCrontab::hangOn(const char *command)
{
    QFile hang(m_dir.filePath(QStringLiteral("hang-") + QLatin1String(command)));
    if (hang.open(QIODevice::WriteOnly))
        hang.write("1");
}

// Removes only the flags that steer failures and hangs; the crontab, the log and the debian flag
// stay.
void FakeCrontab::clearFailures()
{
    for (const QString &name : QDir(m_dir.path()).entryList({ "fail-*", "status-*", "hang-*" }))
        QFile::remove(m_dir.filePath(name));
}

QStringList FakeCrontab::log() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("log"))))
        .split(u'\n', Qt::SkipEmptyParts);
}

QString FakeCrontab::installedFrom() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("installed-from")))).trimmed();
}

QString FakeCrontab::installedMode() const
{
    return QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("installed-mode")))).trimmed();
}

// With the hang flag set the script sleeps before it records anything, so neither the password nor
// the arguments are written by that run.
RecordingDumpTool::RecordingDumpTool()
{
    const QByteArray d = quoted(m_dir.path());
    writeExecutable(program(),
                    "#!/bin/sh\n"
                    // As the real tool does, the result file is emptied before anything else.
                    "if [ -f "
                        + d
                        + "/hang ]; then\n"
                          "  for a in \"$@\"; do case \"$a\" in --result-file=*) : > "
                          "\"${a#--result-file=}\";; esac; done\n"
                          "  exec sleep 60\n"
                          "fi\n"
                          "printf '%s\\n' \"$MYSQL_PWD\" > "
                        + d
                        + "/password\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                        + d + "/arguments\n");
}

void RecordingDumpTool::hang()
{
    QFile hang(m_dir.filePath(QStringLiteral("hang")));
    if (hang.open(QIODevice::WriteOnly))
        hang.write("1");
}

// The arguments file is created even for a run with no arguments, so its existence tells that a
// run got as far as recording.
bool RecordingDumpTool::ran() const
{
    return QFile::exists(m_dir.filePath(QStringLiteral("arguments")));
}

QStringList RecordingDumpTool::arguments() const
{
    // Only the last newline is cut, so an empty final argument survives: "a", newline, newline
    // gives "a" and "". A missing file gives a list with one empty string, so ask ran() first.
    QString text = QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("arguments"))));
    text.chop(1);
    return text.split(u'\n');
}

QString RecordingDumpTool::password() const
{
    QString text = QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("password"))));
    text.chop(1);
    return text;
}

ManagerHome::ManagerHome()
    : m_oldHome(qgetenv("HOME"))
{
    qputenv("HOME", QFile::encodeName(m_scratch.path()));
    // Reset after HOME has changed, since a shared store set up earlier could still hold the old
    // home's preferences.
    prefs::PreferencesStore::resetShared();
}

// The body runs before m_scratch is destroyed, so the shared state is let go while its folder
// still exists.
ManagerHome::~ManagerHome()
{
    manager::ManagerContext::setCredentials(nullptr);
    prefs::PreferencesStore::resetShared();
    qputenv("HOME", m_oldHome);
}

void ManagerHome::setPreference(const QString &key, const QString &value)
{
    auto &store = manager::ManagerContext::preferences();
    store.setText(key, value);
    store.flush();
}

} // namespace veldry::test
