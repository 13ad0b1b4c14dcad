#pragma once

// A system bus with polkit for tests that go through the real pkexec, run as root.
//
// When a system bus already answers on /run/dbus/system_bus_socket (a machine with its own bus
// and polkit), the tests use it and nothing is installed. Otherwise the fixture starts a private
// `dbus-daemon` of the system type on that socket (pkexec only ever looks there) and
// `/usr/lib/polkit-1/polkitd`, with the helper's action installed for the helper under test and a
// rule that logs every action polkit is asked about.
//
// Everything it makes is written to a journal (/run/veldry-test-system-bus.journal) before it is
// made, and a watchdog started first removes what the journal lists once the test process ends,
// however it ends: normally, by a failed assertion, a crash, or a kill by ctest's timeout. The
// watchdog leaves the test's process tree, so a kill of that tree does not reach it. Should the
// watchdog itself have been killed, the next fixture finds the journal and cleans up first.
//
// Fixtures of different test processes take turns (an abstract socket serves as the lock, so it
// leaves no file behind either).

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

namespace veldry::test {

class PolkitBus
{
public:
    static constexpr auto kSocket = "/run/dbus/system_bus_socket";
    static constexpr auto kJournal = "/run/veldry-test-system-bus.journal";
    static constexpr auto kActionsFolder = "/usr/share/polkit-1/actions";
    static constexpr auto kRulesFile = "/etc/polkit-1/rules.d/00-veldry-test.rules";
    // The prefix of the lines the installed rule logs: "<prefix><action id> for <user name>".
    static constexpr auto kLogPrefix = "veldry-test: action ";

    // A bus with polkit, or nullptr with the reason in `whyNot` (meant for GTEST_SKIP, or for a
    // failure where the test must run). `policyTemplate` is the action file as built; the action
    // installed is that file with its exec path set to `helperPath`.
    static std::unique_ptr<PolkitBus>
    start(const QString &helperPath, const QString &policyTemplate, QString &whyNot);
    ~PolkitBus();
    PolkitBus(const PolkitBus &) = delete;
    PolkitBus &operator=(const PolkitBus &) = delete;

    // False: the machine's own bus is used and nothing was installed.
    bool isPrivate() const { return m_private; }
    // The action file installed for this run (empty on the machine's own bus).
    QString actionFile() const { return m_actionFile; }
    // What the private polkitd wrote, the installed rule's lines among it.
    QByteArray polkitLog() const;
    pid_t busPid() const { return m_busPid; }
    pid_t polkitPid() const { return m_polkitPid; }

    // Whether the journal still lists anything (a cleanup is pending or has failed).
    static bool journalExists();

private:
    PolkitBus() = default;
    bool startPrivate(const QString &helperPath, const QString &policyTemplate, QString &whyNot);
    void record(const QByteArray &line);
    void stopProcesses();

    bool m_private = false;
    int m_lock = -1;
    int m_journal = -1;
    int m_watchdogPipe = -1;
    QString m_scratch;
    QString m_actionFile;
    pid_t m_busPid = 0;
    pid_t m_polkitPid = 0;
};

// What /proc shows of a running process: the program, its user ids (real, effective, saved,
// file system) and the environment it was started with (a later clearenv does not change it).
struct ProcessView
{
    QString program;
    QList<uint> uids;
    QByteArrayList environment;
    static ProcessView of(qint64 pid);
};

// The users test runs are repeated as: `nobody` has no right; the rule of a private bus grants
// the helper's action to `daemon`, as if that user had answered the password question.
inline constexpr uid_t kUserWithoutRight = 65534;
inline constexpr uid_t kGrantedUser = 1;

// Runs this test executable again as `uid` (through setpriv, with that user's group, no other
// groups, no terminal) with `filter` as its GoogleTest filter and `environment` added to a minimal
// one. The child gets its own home, runtime and temporary folders. Returns the exit code; `output`
// gets what it wrote.
// Whether runTestsAs can start this executable as another user: every folder on its way must let
// others through, and the file must let them read and run it (not so for a build in a private home
// folder). `whyNot` says which one does not.
bool othersCanRunThisExecutable(QString &whyNot);

int runTestsAs(uid_t uid,
               const QString &filter,
               const QProcessEnvironment &environment,
               QByteArray &output);

// Whether the child run of runTestsAs passed `test` ("Suite.Name"), not merely skipped it.
bool passed(const QByteArray &output, const QString &test);

} // namespace veldry::test
