// The tray host loading the bundle the build assembled, as zephra-dock does: the library is
// opened by path, the menu comes from its description, and a pick starts the application through
// the desktop's registry (a desktop entry of the test's own, whose command leaves a mark).
#include "DockHost.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using veldry::dockmenu::DockHost;

namespace {

TEST(DockHost, LoadsTheBundleBuildsTheMenuAndDispatchesAPick)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    const QString mark = home.filePath(QStringLiteral("started"));
    const QString apps = home.filePath(QStringLiteral("data/applications"));
    ASSERT_TRUE(QDir().mkpath(apps));
    QFile entry(apps + QStringLiteral("/test-log-viewer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Tollam Log Viewer\nExec=/usr/bin/touch "
                + QFile::encodeName(mark) + "\n");
    entry.close();

    DockHost host;
    ASSERT_TRUE(host.load(QStringLiteral(VELDRY_DOCKLING_BUNDLE)))
        << host.errorString().toStdString();
    ASSERT_NE(host.tile(), nullptr);
    EXPECT_EQ(host.tile()->size(), QSize(128, 128));
    EXPECT_FALSE(host.tile()->grab().toImage().isNull());

    QMenu *menu = host.menu();
    ASSERT_NE(menu, nullptr);
    // The menu is built again at every opening.
    emit menu->aboutToShow();
    const QList<QAction *> actions = menu->actions();
    // The plug-in's ten items, then the host's separator and "Quit".
    ASSERT_EQ(actions.size(), 12);
    // Only Tollam Log Viewer has a desktop entry here: the other programs' items are greyed out
    // and say why; the headings stay disabled as the plug-in describes them.
    QStringList disabled;
    for (QAction *a : actions.mid(0, 10)) {
        if (!a->isEnabled())
            disabled.append(a->text());
    }
    EXPECT_EQ(disabled,
              QStringList({ "Frontend GUIs", "  Veldry Manager", "Manage Server Configurations",
                            "  Ombrel", "  Veldry (MySQL)", "  Fennick", "  Corvane",
                            "Logs and Config Files", "  Tollam Config Editor" }));
    EXPECT_EQ(actions.at(1)->toolTip(), QStringLiteral("not installed"));
    EXPECT_EQ(actions.at(9)->toolTip(), QStringLiteral("not installed"));
    EXPECT_NE(actions.at(0)->toolTip(), QStringLiteral("not installed"));
    EXPECT_TRUE(actions.at(8)->isEnabled());
    EXPECT_EQ(actions.at(8)->text(), QStringLiteral("  Tollam Log Viewer"));
    EXPECT_EQ(actions.at(8)->data().toULongLong(), 9u);
    EXPECT_TRUE(actions.at(10)->isSeparator());
    EXPECT_EQ(actions.at(11)->text(), QStringLiteral("Quit"));
    EXPECT_TRUE(actions.at(11)->isEnabled());
    QSignalSpy quit(&host, &DockHost::quitRequested);
    actions.at(11)->trigger();
    EXPECT_EQ(quit.count(), 1);

    // An entry installed while the host runs counts at the next opening.
    QFile editor(apps + QStringLiteral("/test-config-editor.desktop"));
    ASSERT_TRUE(editor.open(QIODevice::WriteOnly));
    editor.write("[Desktop Entry]\nType=Application\nName=Tollam Config Editor\nExec=/bin/true\n");
    editor.close();
    QTRY_VERIFY_WITH_TIMEOUT((emit menu->aboutToShow(), menu->actions().value(9)
                              && menu->actions().value(9)->isEnabled()), 5000);

    menu->actions().at(8)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(mark), 5000);

    host.terminate();
    // After the plug-in ended, the menu is empty and a rebuild adds nothing.
    host.rebuildMenu();
    EXPECT_TRUE(menu->actions().isEmpty());
}

TEST(DockHost, RefusesAFolderThatIsNoBundle)
{
    QTemporaryDir dir;
    DockHost host;
    EXPECT_FALSE(host.load(dir.path()));
    EXPECT_FALSE(host.errorString().isEmpty());
    EXPECT_EQ(host.menu(), nullptr);
}

} // namespace
