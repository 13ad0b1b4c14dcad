// The two installed programs as the desktop starts them: by the name in their desktop entry, once
// per user (a second start hands over to the running one and ends).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Both tests walk one table of programs: the first compares each desktop entry with its row, the
// second starts the real binaries as child processes. The id ties a row together, being the Exec
// and Icon value, the icon's file name and the stem of the instance socket. In the start test the
// order matters: the second process starts once the first one's socket exists.
struct Program
{
    const char *id;
    const char *name;
    const char *binary;
    const char *desktopFile;
};

const Program programs[] = {
    { "tollam-log-viewer", "Tollam Log Viewer", VELDRY_LOG_VIEWER,
      VELDRY_SOURCE_DIR "/viewer/log-viewer/tollam-log-viewer.desktop" },
    { "tollam-config-editor", "Tollam Config Editor", VELDRY_CONFIG_EDITOR,
      VELDRY_SOURCE_DIR "/viewer/config-editor/tollam-config-editor.desktop" },
};

TEST(ViewerProgram, TheDesktopEntryNamesTheProgramItsBinaryAndItsIcon)
{
    for (const Program &p : programs) {
        QSettings entry(QString::fromUtf8(p.desktopFile), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        EXPECT_EQ(entry.value("Name").toString(), QString::fromUtf8(p.name));
        EXPECT_EQ(entry.value("Exec").toString(), QString::fromUtf8(p.id));
        EXPECT_EQ(entry.value("Icon").toString(), QString::fromUtf8(p.id));
        EXPECT_TRUE(QFile::exists(QStringLiteral(VELDRY_SOURCE_DIR "/viewer/images/%1.png")
                                      .arg(QString::fromUtf8(p.id))));
    }
}

TEST(ViewerProgram, ASecondStartEndsAndLeavesTheFirstRunning)
{
    for (const Program &p : programs) {
        // A fresh folder for each program keeps the preferences and the instance socket apart from
        // those of the user who runs the tests.
        QTemporaryDir home;
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // Owner-only access (0700) is what the XDG specification asks of a runtime folder.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QString::fromUtf8(p.binary), {});
        ASSERT_TRUE(first.waitForStarted());
        const QString socket = runtime + u'/' + QString::fromUtf8(p.id) + ".instance";
        // A started process is not yet a ready one. The socket file is the sign to wait for; a
        // second start before it could find no first instance.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QString::fromUtf8(p.binary), {});
        ASSERT_TRUE(second.waitForFinished(20000)) << p.name;
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running) << p.name << " ended on the second start";

        first.terminate();
        if (!first.waitForFinished(10000))
            first.kill();
        // Collects the child after a kill; after an ordinary end it returns at once.
        first.waitForFinished();
    }
}

} // namespace
