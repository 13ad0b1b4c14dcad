// The crontab editor with the real crontab command, as a throwaway user: the editor always edits
// the crontab of the user running it, so the window runs in a child process of that user (this
// test executable again, with the disabled case below). Runs only as root, which can create the
// user, set up and read back its crontab with "crontab -u", and remove both afterwards.
#include "JobsTestSupport.h"

#include "jobs/crontabController.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace veldry;

namespace {

constexpr auto Crontab = "/usr/bin/crontab";

const QByteArray Before = "# nightly jobs\n"
                          "MAILTO=\"\"\n"
                          "0 1 * * * /bin/true first\n"
                          "PATH=/usr/local/bin:/usr/bin:/bin\n"
                          "#DEACTIVATED 30 2 * * 1 cd /tmp && ./run.sh > log 2>&1\n"
                          "@reboot /bin/true\n"
                          "0\t5\t*\t*\t*\t/bin/true tabbed\n";

// Run as the throwaway user: activate the deactivated entry, add one, save; the untouched lines
// come back as they were.
TEST(CrontabEndToEnd, DISABLED_EditAsTheUser)
{
    // Only ever as the throwaway user the case below made: run by hand, this would edit the
    // crontab of whoever runs it.
    const passwd *me = ::getpwuid(::getuid());
    if (!me || qgetenv("VELDRY_JOBS_THROWAWAY_USER") != me->pw_name
        || !QByteArray(me->pw_name).startsWith("vjobs"))
        GTEST_SKIP() << "runs only as the throwaway user of RealCrontabCommandAsAThrowawayUser";
    manager::jobs::crontabController window;
    ASSERT_TRUE(window.initWithServer(QStringLiteral("localhost")));
    ASSERT_TRUE(window.crontabRead())
        << qPrintable(window.findChild<QLabel *>("statusText")->text());
    ASSERT_EQ(window.model().entryCount(), 3); // the tab-separated line is an entry as well
    auto *grid = window.findChild<QTableView *>("entryList");
    grid->model()->setData(grid->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    QMetaObject::invokeMethod(&window, "addEntry");
    const QModelIndex command = grid->model()->index(3, 6);
    grid->setCurrentIndex(command);
    grid->edit(command);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(command));
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "/bin/true added");
    QMetaObject::invokeMethod(&window, "menuSave");
    EXPECT_EQ(window.findChild<QLabel *>("statusText")->text(), "Crontab saved and activated.");
}

QString run(const QString &program, const QStringList &args, int *status = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

TEST(CrontabEndToEnd, RealCrontabCommandAsAThrowawayUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create a throwaway user";
    if (!QFile::exists(QLatin1String(Crontab)) || !QFile::exists("/usr/sbin/useradd")
        || !QFile::exists("/usr/sbin/runuser"))
        GTEST_SKIP() << "no crontab command, useradd or runuser here";
    const QString user = QStringLiteral("vjobs%1").arg(::getpid());
    int status = 0;
    const QString added = run(
        "/usr/sbin/useradd", { "--no-create-home", "--shell", "/usr/sbin/nologin", user }, &status);
    ASSERT_EQ(status, 0) << qPrintable(added);
    const auto removeUser = qScopeGuard([&] {
        run(QLatin1String(Crontab), { "-u", user, "-r" });
        run("/usr/sbin/userdel", { "--force", user });
    });
    run("/usr/sbin/runuser",
        { "-u", user, "--", "/usr/bin/test", "-x", QCoreApplication::applicationFilePath() },
        &status);
    if (status != 0)
        GTEST_SKIP() << "the test executable is not reachable for another user (a private folder)";
    const passwd *pw = ::getpwnam(user.toLocal8Bit().constData());
    ASSERT_TRUE(pw);
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;

    QTemporaryFile initial;
    ASSERT_TRUE(initial.open());
    initial.write(Before);
    initial.close();
    const QString installed
        = run(QLatin1String(Crontab), { "-u", user, initial.fileName() }, &status);
    ASSERT_EQ(status, 0) << qPrintable(installed);

    // A home of its own for the child: preferences, runtime folder.
    QTemporaryDir scratch;
    for (const char *sub : { "config", "data", "runtime" })
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QLatin1String(sub)));
    for (const QString &path : { scratch.path(), scratch.path() + "/config",
                                 scratch.path() + "/data", scratch.path() + "/runtime" })
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
    QFile::setPermissions(scratch.path() + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString child
        = run("/usr/sbin/runuser",
              { "-u", user, "--", "/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                "HOME=" + scratch.path(), "XDG_CONFIG_HOME=" + scratch.path() + "/config",
                "XDG_DATA_HOME=" + scratch.path() + "/data",
                "XDG_RUNTIME_DIR=" + scratch.path() + "/runtime", "ASAN_OPTIONS=detect_leaks=0",
                "VELDRY_JOBS_THROWAWAY_USER=" + user, QCoreApplication::applicationFilePath(),
                "--gtest_also_run_disabled_tests",
                "--gtest_filter=CrontabEndToEnd.DISABLED_EditAsTheUser" },
              &status);
    EXPECT_EQ(status, 0) << qPrintable(child);

    const QString after = run(QLatin1String(Crontab), { "-u", user, "-l" }, &status);
    ASSERT_EQ(status, 0) << qPrintable(after);
    EXPECT_EQ(after.toUtf8(),
              "# nightly jobs\n"
              "MAILTO=\"\"\n"
              "0 1 * * * /bin/true first\n"
              "PATH=/usr/local/bin:/usr/bin:/bin\n"
              "30 2 * * 1 cd /tmp && ./run.sh > log 2>&1\n"
              "@reboot /bin/true\n"
              "0\t5\t*\t*\t*\t/bin/true tabbed\n"
              "* * * * * /bin/true added\n");
}

} // namespace
