#include "HollinProcessEngine.h"

#include "HostconfigFile.h"
#include "SystemTools.h"
#include "auth/Authorization.h"
#include "prefs/SystemPaths.h"

#include <QDir>
#include <QRegularExpression>

#include <sys/stat.h>

using veldry::auth::Authorization;
namespace SystemPath = veldry::prefs::SystemPath;

HollinProcessEngine::HollinProcessEngine(QObject *parent)
    : AKProcessEngine(parent)
    , authorizationRef(std::make_unique<Authorization>())
{ }

HollinProcessEngine::~HollinProcessEngine() = default;

bool HollinProcessEngine::authUserExec()
{
    authorizationRef.reset(); // no helper of an earlier run stays behind
    authorizationRef = std::make_unique<Authorization>();
    return authorizationRef->acquireRight() == Authorization::Success;
}

namespace {
// The installation the steps set up.
QString installation()
{
    return QStringLiteral("/usr/local/mysql");
}

// The command as a user would type it again, for the conclusion's message.
QString commandLine(const QString &tool, const QStringList &arguments)
{
    QStringList parts { tool };
    for (const QString &argument : arguments) {
        const bool plain = !argument.isEmpty()
            && !argument.contains(QRegularExpression(QStringLiteral("[^\\w@%+=:,./-]")));
        parts << (plain ? argument
                        : QLatin1Char('\'')
                          + QString(argument).replace(QLatin1String("'"), QLatin1String("'\\''"))
                          + QLatin1Char('\''));
    }
    return parts.join(QLatin1Char(' '));
}
} // namespace

void HollinProcessEngine::recordFailure(const QString &tool,
                                        const QByteArray &output,
                                        int exitStatus,
                                        bool fileWrite)
{
    // The first failure of a step is its cause; what later tools say follows from it.
    if (m_failed)
        return;
    m_failed = true;
    m_failure = { tool, output, exitStatus, fileWrite, {}, {} };
}

bool HollinProcessEngine::endStep(bool ok)
{
    if (!ok)
        m_failure.changed = m_completed;
    return ok;
}

QString HollinProcessEngine::dataFolder()
{
    return installation() + QStringLiteral("/var");
}

bool HollinProcessEngine::dataFolderPresent()
{
    struct stat st;
    return ::lstat(QFile::encodeName(dataFolder()).constData(), &st) == 0;
}

bool HollinProcessEngine::run(const QString &tool, const QStringList &arguments)
{
    veldry::auth::ToolOutput output;
    const auto status = authorizationRef->execute(tool, arguments, output);
    switch (status) {
    case Authorization::Success:
        veldry::auth::printToolOutput(output.text);
        if (output.exitStatus == 0) {
            m_completed << commandLine(tool, arguments);
            return true;
        }
        recordFailure(commandLine(tool, arguments), output.text, output.exitStatus);
        return false;
    case Authorization::NotRun: // the helper's reason is the output
        veldry::auth::printToolOutput(output.text);
        recordFailure(commandLine(tool, arguments), output.text, -1);
        return false;
    case Authorization::Refused:
        recordFailure(commandLine(tool, arguments), "The administrator right is not held.", -1);
        return false;
    case Authorization::Failed:
        break;
    }
    recordFailure(commandLine(tool, arguments), "The administrator's helper did not answer.", -1);
    return false;
}

int HollinProcessEngine::setAutostartOption(bool on)
{
    beginStep();
    const QString hostconfig = SystemTools::path(SystemPath::Hostconfig);
    QByteArray why;
    const int result = Hostconfig::write(*authorizationRef, on, hostconfig, &why);
    if (result != 0)
        recordFailure(hostconfig, why, -1, true);
    endStep(result == 0);
    return result;
}

bool HollinProcessEngine::createStartupItem()
{
    beginStep();
    return endStep(run(SystemTools::path(SystemPath::Tar),
                       { QStringLiteral("xvCf"), SystemTools::path(SystemPath::StartupItems),
                         SystemTools::path(SystemPath::StartupArchive) }));
}

bool HollinProcessEngine::createStartupEnvironment()
{
    beginStep();
    // A data folder that is there already holds databases: it is not made again, and the
    // recursive chown (which would re-own every one of their files) runs over it only with the
    // administrator's yes. When mkdir fails, whatever is there now is not this step's to re-own.
    const bool existed = dataFolderPresent();
    bool ok = true;
    bool made = false;
    if (!existed)
        ok = made = run(SystemTools::path(SystemPath::Mkdir), { dataFolder() });
    ok &= run(SystemTools::path(SystemPath::Cp),
              { installation() + QStringLiteral("/libexec/mysqld"),
                installation() + QStringLiteral("/bin/") });
    if (made || (existed && m_reownDataFolder)) {
        ok &= run(SystemTools::path(SystemPath::Chown),
                  { QStringLiteral("-R"), QStringLiteral("mysql.staff"), installation() });
    }
    return endStep(ok);
}

bool HollinProcessEngine::createMySQLStartupDB()
{
    beginStep();
    return endStep(run(SystemTools::path(SystemPath::Tar), dataArchiveArguments()));
}

QStringList HollinProcessEngine::dataArchiveArguments() const
{
    // The initial databases go only where nothing is yet: over an existing installation tar
    // (as root) would replace its databases' files and reset the folders' owner and mode.
    return { QStringLiteral("xvCf"), installation() + QLatin1Char('/'),
             SystemTools::path(SystemPath::DataArchive), QStringLiteral("--skip-old-files") };
}

bool HollinProcessEngine::copyFolderContents(const QString &from, const QString &to)
{
    // "cp -R dir/ target/" copies the folder itself into a target that exists (every Debian
    // system has /usr/local/bin and /usr/share/man/man1): "dir/." copies what it holds, whether
    // the target is there or not.
    const QStringList arguments { QStringLiteral("-R"), from + QLatin1Char('.'), to };
    if (!run(SystemTools::path(SystemPath::Cp), arguments))
        return false;
    // What this program can see of the folder must now be in the target. A folder it may not
    // read is not checked here; cp's status stands for it.
    const QStringList entries = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                     | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QString placed = QDir(to).filePath(entry);
        struct stat st;
        if (::lstat(QFile::encodeName(placed).constData(), &st) == 0)
            continue;
        m_completed.removeLast(); // the copy did not do what it was for
        const bool first = !m_failed;
        recordFailure(commandLine(SystemTools::path(SystemPath::Cp), arguments), {}, 0);
        if (first)
            m_failure.missing = placed;
        return false;
    }
    return true;
}

bool HollinProcessEngine::copyAppleManPages()
{
    beginStep();
    return endStep(copyFolderContents(installation() + QStringLiteral("/man/man1/"),
                                      QStringLiteral("/usr/share/man/man1/")));
}

bool HollinProcessEngine::createAppleCLI()
{
    beginStep();
    bool ok = copyFolderContents(installation() + QStringLiteral("/bin/"),
                                 QStringLiteral("/usr/local/bin/"));
    ok &= copyFolderContents(installation() + QStringLiteral("/libexec/"),
                             QStringLiteral("/usr/local/libexec/"));
    return endStep(ok);
}

bool HollinProcessEngine::startMySQLNow()
{
    beginStep();
    const SystemTools::Command command = SystemTools::startupCommand();
    // Its output is not read (a server started in the background may keep it open), so only a
    // command that could not be started is known to have failed.
    veldry::auth::ToolOutput whyNot;
    const auto status = authorizationRef->execute(command.program, command.arguments, &whyNot);
    if (status == Authorization::Success)
        return true;
    if (status == Authorization::NotRun)
        veldry::auth::printToolOutput(whyNot.text);
    recordFailure(command.text, whyNot.text, -1);
    return endStep(false);
}
