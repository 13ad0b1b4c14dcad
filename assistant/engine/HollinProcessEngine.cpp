#include "HollinProcessEngine.h"

#include "HostconfigFile.h"
#include "SystemTools.h"
#include "auth/Authorization.h"
#include "prefs/SystemPaths.h"

#include <QRegularExpression>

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
    m_failure = { tool, output, exitStatus, fileWrite };
}

bool HollinProcessEngine::run(const QString &tool, const QStringList &arguments)
{
    veldry::auth::ToolOutput output;
    const auto status = authorizationRef->execute(tool, arguments, output);
    switch (status) {
    case Authorization::Success:
        veldry::auth::printToolOutput(output.text);
        if (output.exitStatus == 0)
            return true;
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
    return result;
}

bool HollinProcessEngine::createStartupItem()
{
    beginStep();
    return run(SystemTools::path(SystemPath::Tar),
               { QStringLiteral("xvCf"), SystemTools::path(SystemPath::StartupItems),
                 SystemTools::path(SystemPath::StartupArchive) });
}

bool HollinProcessEngine::createStartupEnvironment()
{
    beginStep();
    bool ok = run(SystemTools::path(SystemPath::Mkdir), { QStringLiteral("/usr/local/mysql/var") });
    ok &= run(SystemTools::path(SystemPath::Cp),
              { QStringLiteral("/usr/local/mysql/libexec/mysqld"),
                QStringLiteral("/usr/local/mysql/bin/") });
    ok &= run(SystemTools::path(SystemPath::Chown),
              { QStringLiteral("-R"), QStringLiteral("mysql.staff"),
                QStringLiteral("/usr/local/mysql") });
    return ok;
}

bool HollinProcessEngine::createMySQLStartupDB()
{
    beginStep();
    return run(SystemTools::path(SystemPath::Tar), dataArchiveArguments());
}

QStringList HollinProcessEngine::dataArchiveArguments() const
{
    // The initial databases go only where nothing is yet: over an existing installation tar
    // (as root) would replace its databases' files and reset the folders' owner and mode.
    return { QStringLiteral("xvCf"), QStringLiteral("/usr/local/mysql/"),
             SystemTools::path(SystemPath::DataArchive), QStringLiteral("--skip-old-files") };
}

bool HollinProcessEngine::copyAppleManPages()
{
    beginStep();
    return run(SystemTools::path(SystemPath::Cp),
               { QStringLiteral("-R"), QStringLiteral("/usr/local/mysql/man/man1/"),
                 QStringLiteral("/usr/share/man/man1/") });
}

bool HollinProcessEngine::createAppleCLI()
{
    beginStep();
    bool ok = run(SystemTools::path(SystemPath::Cp),
                  { QStringLiteral("-R"), QStringLiteral("/usr/local/mysql/bin/"),
                    QStringLiteral("/usr/local/bin/") });
    ok &= run(SystemTools::path(SystemPath::Cp),
              { QStringLiteral("-R"), QStringLiteral("/usr/local/mysql/libexec/"),
                QStringLiteral("/usr/local/libexec/") });
    return ok;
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
    return false;
}
