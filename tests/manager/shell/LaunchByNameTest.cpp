// Launching an application by its name through its installed desktop entry. A process of its own:
// GIO reads XDG_DATA_HOME once, so the scratch folder must be in place before its first use.

#include "launch/AppLauncher.h"
#include "shell/AdminController.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

TEST(LaunchByName, StartsTheDesktopEntryWithThatNameAndIgnoresUnknownNames)
{
    veldry::test::ScratchHome home;
    const QString apps = home.dataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    const QString marker = home.path() + QStringLiteral("/launched");
    QFile entry(apps + QStringLiteral("/veldry-test-log-viewer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Tollam Log Viewer\nExec=/usr/bin/touch "
                + marker.toUtf8() + "\nTerminal=false\n");
    entry.close();

    veldry::launch::AppLauncher::setInstance(nullptr);
    EXPECT_EQ(veldry::launch::AppLauncher::desktopEntryFor("Tollam Log Viewer"),
              "veldry-test-log-viewer.desktop");
    EXPECT_TRUE(veldry::launch::AppLauncher::desktopEntryFor("Veldry Import Tool").isEmpty());
    // What greys out a command: the same lookup a launch makes.
    EXPECT_TRUE(veldry::launch::AppLauncher::instance().isInstalled("Tollam Log Viewer"));
    EXPECT_FALSE(veldry::launch::AppLauncher::instance().isInstalled("Veldry Import Tool"));
    EXPECT_FALSE(veldry::launch::AppLauncher::instance().isInstalled("Tollam"));

    auto *admin = new veldry::manager::AdminController(qApp);
    QMetaObject::invokeMethod(admin, "menuImport"); // no such entry: nothing happens
    QMetaObject::invokeMethod(admin, "adminViewLogs");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    delete admin;
}
