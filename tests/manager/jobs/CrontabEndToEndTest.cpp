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

#include <optional>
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

// Run as the throwaway user, whose crontab holds a carriage return that "crontab -l" prints as
// "\r": saving it untouched is refused, and nothing is installed.
TEST(CrontabEndToEnd, DISABLED_SaveACarriageReturnAsTheUser)
{
    const passwd *me = ::getpwuid(::getuid());
    if (!me || qgetenv("VELDRY_JOBS_THROWAWAY_USER") != me->pw_name
        || !QByteArray(me->pw_name).startsWith("vjobs"))
        GTEST_SKIP() << "runs only as the throwaway user of ACarriageReturnSurvivesTheEditor";
    manager::jobs::crontabController window;
    ASSERT_TRUE(window.initWithServer(QStringLiteral("localhost")));
    ASSERT_TRUE(window.crontabRead())
        << qPrintable(window.findChild<QLabel *>("statusText")->text());
    QMetaObject::invokeMethod(&window, "menuSave");
    EXPECT_TRUE(window.findChild<QLabel *>("statusText")
                    ->text()
                    .startsWith("Crontab not saved: it holds \"\\r\""))
        << qPrintable(window.findChild<QLabel *>("statusText")->text());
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

// Creates a throwaway user with `initial` as its crontab, runs the disabled case `childCase` of
// this executable as that user, and gives back what "crontab -u <user> -l" prints afterwards and,
// where cron keeps it there, the crontab file itself (as Debian's cron does, which only root may
// read).
void runAsThrowawayUser(const QByteArray &initial,
                        const char *childCase,
                        QString *after,
                        std::optional<QByteArray> *spool = nullptr)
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

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(initial);
    file.close();
    const QString installed = run(QLatin1String(Crontab), { "-u", user, file.fileName() }, &status);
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
                "--gtest_filter=CrontabEndToEnd." + QLatin1String(childCase) },
              &status);
    EXPECT_EQ(status, 0) << qPrintable(child);
    EXPECT_TRUE(child.contains("[  PASSED  ] 1 test")) << qPrintable(child);

    *after = run(QLatin1String(Crontab), { "-u", user, "-l" }, &status);
    ASSERT_EQ(status, 0) << qPrintable(*after);
    if (spool)
        *spool = test::readFileIfAny("/var/spool/cron/crontabs/" + user);
}

TEST(CrontabEndToEnd, RealCrontabCommandAsAThrowawayUser)
{
    QString after;
    runAsThrowawayUser(Before, "DISABLED_EditAsTheUser", &after);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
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

// Debian's crontab -l prints a carriage return as "\r"; the editor refuses to save such a
// crontab, so it stays as it was (and not with a backslash and an "r" in place of the byte).
TEST(CrontabEndToEnd, ACarriageReturnSurvivesTheEditor)
{
    QString after;
    std::optional<QByteArray> spool;
    runAsThrowawayUser("X=1\r\n0 1 * * * /bin/true\n", "DISABLED_SaveACarriageReturnAsTheUser",
                       &after, &spool);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(after.toUtf8(), "X=1\\r\n0 1 * * * /bin/true\n");
    // That print is the same for a backslash and an "r": the file in force tells them apart.
    if (!spool)
        GTEST_SKIP() << "no crontab file in /var/spool/cron/crontabs to look at";
    EXPECT_TRUE(spool->endsWith("\nX=1\r\n0 1 * * * /bin/true\n")) << spool->constData();
}

} // namespace
