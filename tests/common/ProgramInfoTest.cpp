// The command line of every program, through the real binaries: --help and --version answer and
// end with 0 before the program opens a display, its keyring or its single-instance socket, and
// anything else is refused. The privileged helper refuses a terminal. The About box of the shared
// Help menu names the version, the licence and the docs folder.
#include "ui/ProgramInfo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

struct Program
{
    const char *id;
    const char *path;
    const char *name;
};

const Program programs[] = {
    { "veldry-manager", VELDRY_MANAGER_PATH, "Veldry Manager" },
    { "zephra-admin-tool", VELDRY_ADMIN_TOOL_PATH, "Zephra Admin Tool" },
    { "veldry-setup-assistant", VELDRY_SETUP_ASSISTANT_PATH, "Veldry Setup Assistant" },
    { "tollam-log-viewer", VELDRY_LOG_VIEWER_PATH, "Tollam Log Viewer" },
    { "tollam-config-editor", VELDRY_CONFIG_EDITOR_PATH, "Tollam Config Editor" },
    { "zephra-dock", VELDRY_DOCK_PATH, "Zephra Server Manager Dockling" },
};

struct Outcome
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

// Runs `path` with `arguments` in a scratch environment: its own runtime folder (where the
// single-instance socket would be), no session bus to reach, and, unless `platform` is given, no
// display at all, so a program that made its application object would abort.
Outcome run(const QString &path,
            const QStringList &arguments,
            const QString &runtimeDir,
            const QString &platform = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/no-bus"));
    process.setProcessEnvironment(env);
    process.start(path, arguments);
    Outcome result;
    if (!process.waitForStarted(10000))
        return result;
    result.finished = process.waitForFinished(20000);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

TEST(ProgramCommandLine, HelpAndVersionAnswerWithoutStartingTheProgram)
{
    for (const Program &program : programs) {
        SCOPED_TRACE(program.id);
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());

        const Outcome version
            = run(QString::fromUtf8(program.path), { QStringLiteral("--version") }, runtime.path());
        ASSERT_TRUE(version.finished);
        EXPECT_EQ(version.status, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, QByteArray(program.id) + " " VELDRY_VERSION "\n");

        for (const char *option : { "--help", "-h" }) {
            const Outcome help = run(QString::fromUtf8(program.path),
                                     { QString::fromLatin1(option) }, runtime.path());
            ASSERT_TRUE(help.finished);
            EXPECT_EQ(help.status, 0) << help.err.toStdString();
            EXPECT_TRUE(help.out.startsWith("Usage: ")) << help.out.toStdString();
            EXPECT_TRUE(help.out.contains(QByteArray(program.name) + ": "));
            EXPECT_TRUE(help.out.contains("--version"));
            // Run from the build tree, a program is documented by the sources' docs folder.
            EXPECT_TRUE(help.out.contains("\nDocumentation: " VELDRY_SOURCE_DOCS "\n"));
        }
        // Nothing was claimed or started in the runtime folder.
        EXPECT_TRUE(
            QDir(runtime.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST(ProgramCommandLine, AnythingElseIsRefusedBeforeAWindowOpens)
{
    // Offscreen, so the application object can be made: a program that ignored the arguments
    // would open its window and not end by itself.
    for (const Program &program : programs) {
        SCOPED_TRACE(program.id);
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());
        const struct
        {
            QStringList arguments;
            const char *message;
        } cases[] = {
            { { QStringLiteral("--server=db1") }, "Unknown option 'server'." },
            { { QStringLiteral("/tmp/some.log") }, "takes no arguments." },
        };
        for (const auto &c : cases) {
            const Outcome refused = run(QString::fromUtf8(program.path), c.arguments,
                                        runtime.path(), QStringLiteral("offscreen"));
            ASSERT_TRUE(refused.finished) << c.arguments.join(u' ').toStdString();
            EXPECT_EQ(refused.status, 1);
            EXPECT_TRUE(refused.err.contains(QByteArray(program.id) + ": "));
            EXPECT_TRUE(refused.err.contains(c.message)) << refused.err.toStdString();
            EXPECT_TRUE(refused.out.isEmpty());
        }
    }
}

TEST(AuthHelper, RefusesToRunOnATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString terminal = QString::fromLocal8Bit(ptsname(master));

    QProcess helper;
    helper.setStandardInputFile(terminal);
    helper.start(QStringLiteral(VELDRY_AUTH_HELPER_PATH), {});
    ASSERT_TRUE(helper.waitForFinished(10000));
    close(master);
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 2);
    // Not one byte of the protocol, one line of explanation.
    EXPECT_TRUE(helper.readAllStandardOutput().isEmpty());
    const QByteArray message = helper.readAllStandardError();
    EXPECT_EQ(message.count('\n'), 1) << message.toStdString();
    EXPECT_TRUE(message.endsWith('\n'));
    EXPECT_TRUE(message.contains("terminal"));

    // Over a pipe it speaks its protocol as before: a ready frame, and status 0 when input ends.
    QProcess piped;
    piped.start(QStringLiteral(VELDRY_AUTH_HELPER_PATH), {});
    ASSERT_TRUE(piped.waitForStarted());
    piped.closeWriteChannel();
    ASSERT_TRUE(piped.waitForFinished(10000));
    EXPECT_EQ(piped.exitCode(), 0);
    EXPECT_FALSE(piped.readAllStandardOutput().isEmpty());
}

TEST(HelpMenu, AboutBoxNamesVersionLicenceAndDocs)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Tollam Log Viewer"));
    QMainWindow window;
    window.show();
    QMenu *help = veldry::ui::addHelpMenu(&window);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(window.menuBar()->actions().contains(help->menuAction()));
    EXPECT_EQ(help->objectName(), QStringLiteral("menuHelp_"));
    auto *about = help->findChild<QAction *>(QStringLiteral("menuHelpAbout_"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("About Tollam Log Viewer"));

    QApplication::setActiveWindow(&window);
    about->trigger();
    auto *box = window.findChild<QMessageBox *>(QStringLiteral("aboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Tollam Log Viewer"));
    EXPECT_TRUE(box->text().contains(QStringLiteral("Tollam Log Viewer")));
    const QString details = box->informativeText();
    EXPECT_TRUE(details.contains(QStringLiteral("Version " VELDRY_VERSION)));
    EXPECT_TRUE(details.contains(veldry::ui::suiteLicence().toHtmlEscaped()));
    // A test of the build tree is documented from the sources' docs folder, which exists.
    EXPECT_EQ(veldry::ui::docsFolder(), QStringLiteral(VELDRY_SOURCE_DOCS));
    EXPECT_TRUE(details.contains(QStringLiteral(VELDRY_SOURCE_DOCS)));
    box->accept();
}

} // namespace
