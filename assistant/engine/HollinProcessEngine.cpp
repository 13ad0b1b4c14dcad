#include "HollinProcessEngine.h"

#include "HostconfigFile.h"
#include "SystemTools.h"
#include "auth/Authorization.h"
#include "prefs/SystemPaths.h"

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

int HollinProcessEngine::setAutostartOption(bool on)
{
    return Hostconfig::write(*authorizationRef, on, SystemTools::path(SystemPath::Hostconfig));
}

bool HollinProcessEngine::createStartupItem()
{
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Tar),
                             { QStringLiteral("xvCf"), SystemTools::path(SystemPath::StartupItems),
                               SystemTools::path(SystemPath::StartupArchive) });
    return true;
}

bool HollinProcessEngine::createStartupEnvironment()
{
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Mkdir),
                             { QStringLiteral("/usr/local/mysql/var") });
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Cp),
                             { QStringLiteral("/usr/local/mysql/libexec/mysqld"),
                               QStringLiteral("/usr/local/mysql/bin/") });
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Chown),
                             { QStringLiteral("-R"), QStringLiteral("mysql.staff"),
                               QStringLiteral("/usr/local/mysql") });
    return true;
}

bool HollinProcessEngine::createMySQLStartupDB()
{
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Tar),
                             { QStringLiteral("xvCf"), QStringLiteral("/usr/local/mysql/"),
                               SystemTools::path(SystemPath::DataArchive) });
    return true;
}

bool HollinProcessEngine::copyAppleManPages()
{
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Cp),
                             { QStringLiteral("-R"), QStringLiteral("/usr/local/mysql/man/man1/"),
                               QStringLiteral("/usr/share/man/man1/") });
    return true;
}

bool HollinProcessEngine::createAppleCLI()
{
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Cp),
                             { QStringLiteral("-R"), QStringLiteral("/usr/local/mysql/bin/"),
                               QStringLiteral("/usr/local/bin/") });
    SystemTools::runAndPrint(*authorizationRef, SystemTools::path(SystemPath::Cp),
                             { QStringLiteral("-R"), QStringLiteral("/usr/local/mysql/libexec/"),
                               QStringLiteral("/usr/local/libexec/") });
    return true;
}

bool HollinProcessEngine::startMySQLNow()
{
    const SystemTools::Command command = SystemTools::startupCommand();
    // Its output is not read; when the helper would not start it, its reason is the output.
    veldry::auth::ToolOutput whyNot;
    if (authorizationRef->execute(command.program, command.arguments, &whyNot)
        == Authorization::NotRun)
        veldry::auth::printToolOutput(whyNot.text);
    return true;
}
