// The main controller with the real database navigator: what the program opens on a first start,
// and the application menu driving that navigator. No server is needed: a navigator that has just
// opened has nothing selected and makes no connection.

#include "keyring/CredentialStore.h"
#include "navigator/NavigatorTools.h"
#include "prefs/PreferencesStore.h"
#include "shell/AdminController.h"
#include "shell/AppMenu.h"
#include "shell/ManagerContext.h"
#include "shell/NavPanel.h"
#include "support/Sandbox.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace veldry::manager;

TEST(ManagerStartup, FirstStartOpensThePanelAndANavigatorThatTheMenuDrives)
{
    veldry::test::ScratchHome home;
    veldry::prefs::PreferencesStore::resetShared();
    ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
    QApplication::setQuitOnLastWindowClosed(false);
    navigator::registerTools();

    auto *admin = new AdminController(qApp);
    admin->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
    EXPECT_TRUE(admin->navPanelHorizontal()->isVisible());
    QList<QMainWindow *> navigators;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible()
            && QByteArray(w->metaObject()->className()).endsWith("::DataViewController"))
            navigators << qobject_cast<QMainWindow *>(w);
    }
    ASSERT_EQ(navigators.size(), 1);
    QMainWindow *nav = navigators[0];
    EXPECT_TRUE(nav->menuBar()->actions().contains(admin->appMenu()->fileMenu()->menuAction()));

    nav->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    admin->appMenu()->updateEnabled();
    auto *createTable = admin->appMenu()->findChild<QAction *>("menuSchemaCreateTable_");
    ASSERT_NE(createTable, nullptr);
    EXPECT_TRUE(createTable->isEnabled());
    // No table designer is installed in this test: the navigator says so in its own status line.
    createTable->trigger();
    auto *status = nav->findChild<QLabel *>("statusText");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "Error Loading CreateTableController");

    nav->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete admin;
    veldry::prefs::PreferencesStore::resetShared();
}
