// The programs as processes: one instance per program and user, and no session bus started where
// there is none. Each case gives the programs a runtime folder, config folder and home of its own.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

struct Program
{
    const char *id;
    const char *path;
};

const Program programs[] = {
    { "veldry-manager", VELDRY_MANAGER_BINARY },
#ifdef ZEPHRA_ADMIN_TOOL_BINARY
    { "zephra-admin-tool", ZEPHRA_ADMIN_TOOL_BINARY },
#endif
};

class Session
{
public:
    Session()
    {
        for (const char *sub : { "home", "config", "data", "runtime" })
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(
            runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("HOME", m_dir.filePath("home"));
        m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        m_env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        m_env.insert("XDG_RUNTIME_DIR", runtimeDir());
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("QT_LOGGING_RULES", "veldry.ui.instance.info=true");
        m_env.remove("DBUS_SESSION_BUS_ADDRESS");
    }
    ~Session()
    {
        for (auto &p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString runtimeDir() const { return m_dir.filePath("runtime"); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QProcessEnvironment &env() { return m_env; }

    QProcess *start(const Program &program)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QString::fromLatin1(program.path), {});
        EXPECT_TRUE(process->waitForStarted(5000)) << program.path;
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // The program listens once its instance socket is there.
    bool waitUntilListening(const Program &program, QProcess *process)
    {
        const QString socket = runtimeDir() + u'/' + QLatin1StringView(program.id) + ".instance";
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (process->state() != QProcess::Running)
                return false;
            if (QFileInfo(socket).exists()) {
                // Listening is what comes next after the old file was cleared; give it a moment.
                QTest::qWait(300);
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Collects what a running process wrote to its error output so far.
QByteArray errorsOf(QProcess *process, QByteArray &collected)
{
    collected += process->readAllStandardError();
    return collected;
}

bool waitForText(QProcess *process, QByteArray &collected, const QByteArray &text, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (errorsOf(process, collected).contains(text))
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

TEST(ProgramInstance, ASecondStartBringsTheFirstToTheFrontAndEnds)
{
    for (const Program &program : programs) {
        SCOPED_TRACE(program.id);
        Session session;
        QProcess *first = session.start(program);
        ASSERT_TRUE(session.waitUntilListening(program, first));

        QProcess *second = session.start(program);
        ASSERT_TRUE(second->waitForFinished(10000)) << "the second start ends by itself";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        QByteArray firstLog;
        EXPECT_TRUE(waitForText(first, firstLog, "another start asked for the main window", 5000))
            << firstLog.toStdString();
        EXPECT_EQ(first->state(), QProcess::Running);

        // A crash leaves the socket behind; the next start takes it over and runs.
        ::kill(pid_t(first->processId()), SIGKILL);
        first->waitForFinished(5000);
        ASSERT_TRUE(QFileInfo::exists(session.runtimeDir() + u'/' + QLatin1StringView(program.id)
                                      + ".instance"));
        QProcess *third = session.start(program);
        ASSERT_TRUE(session.waitUntilListening(program, third));
        QTest::qWait(500);
        EXPECT_EQ(third->state(), QProcess::Running) << "a stale socket does not stop a start";
        QProcess *fourth = session.start(program);
        ASSERT_TRUE(fourth->waitForFinished(10000));
        EXPECT_EQ(fourth->exitCode(), 0);
        QByteArray thirdLog;
        EXPECT_TRUE(waitForText(third, thirdLog, "another start asked for the main window", 5000));
    }
}

// Starts at the same moment: one of them listens and stays, every other one ends by itself. The
// lock the starts take in turn leaves its file behind, which must neither stop nor hold up a later
// start.
TEST(ProgramInstance, StartsAtTheSameMomentLeaveOneInstance)
{
    const Program &program = programs[0];
    Session session;
    const QString lockFile =
        session.runtimeDir() + u'/' + QLatin1StringView(program.id) + ".instance.lock";
    {
        QFile stale(lockFile); // as a start that crashed in the middle of its claim leaves it
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("12345\nveldry-manager\nhost\n");
    }
    std::vector<QProcess *> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(session.start(program));
    const auto countRunning = [&starts] {
        return std::count_if(starts.begin(), starts.end(),
                             [](QProcess *p) { return p->state() == QProcess::Running; });
    };
    // The ones that found another instance ask it and end (each waits at most a few seconds).
    QElapsedTimer wait;
    wait.start();
    while (countRunning() > 1 && wait.elapsed() < 20000)
        QTest::qWait(50);
    QTest::qWait(500);
    EXPECT_EQ(countRunning(), 1);
    for (QProcess *start : starts) {
        if (start->state() != QProcess::Running) {
            EXPECT_EQ(start->exitCode(), 0);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(lockFile));

    // The survivor answers the next start, which ends at once.
    QProcess *later = session.start(program);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(later->waitForFinished(10000));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_LT(clock.elapsed(), 2500) << "the left lock file held the start up";
}

// Without a session bus, nothing of the program may start one: a bus started by autolaunch (and the
// keyring it activates) outlives the program. A stand-in dbus-launch records any attempt.
TEST(ProgramInstance, WithoutASessionBusNoneIsStarted)
{
    Session session;
    const QString bin = session.path("bin");
    QDir().mkpath(bin);
    const QString marker = session.path("dbus-launch-was-run");
    {
        QFile fake(bin + "/dbus-launch");
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write(QByteArray("#!/bin/sh\necho \"$@\" >> '") + QFile::encodeName(marker)
                   + "'\nexit 1\n");
    }
    QFile::setPermissions(bin + "/dbus-launch",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    session.env().insert("PATH", bin + u':' + session.env().value("PATH"));
    // A display is what lets the bus libraries try to start a bus for it.
    session.env().insert("DISPLAY", ":97");

    const Program &manager = programs[0];
    QProcess *process = session.start(manager);
    ASSERT_TRUE(session.waitUntilListening(manager, process));
    QTest::qWait(1500); // the start-up reads the server list, passwords included
    EXPECT_EQ(process->state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a session bus was started";
}
