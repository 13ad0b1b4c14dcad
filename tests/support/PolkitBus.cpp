/*
 * Gives tests a system bus with polkit, using the one that answers or starting a private one as
 * root, and can run this test program as another user. start() takes a lock shared by test runs,
 * clears a journal left behind and goes on to startPrivate() only when no bus socket exists.
 * startPrivate() starts a watchdog before it installs anything and notes what it makes in the
 * journal. The destructor stops the processes, closes the watchdog's pipe, waits until the journal
 * has gone and releases the lock last.
 */
#include "PolkitBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldry::test {

namespace {

// Full paths, as posix_spawn() does not search PATH. The daemons' paths also go into the journal,
// where the cleanup compares them with the target of /proc/ID/exe, so they must name the real
// program and not a link to it.
constexpr auto kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr auto kPolkitd = "/usr/lib/polkit-1/polkitd";
constexpr auto kPkexec = "/usr/bin/pkexec";
constexpr auto kPkaction = "/usr/bin/pkaction";
constexpr auto kSetpriv = "/usr/bin/setpriv";
// An array and not a pointer, because takeLock() needs its size.
constexpr char kLockName[] = "veldry-test-system-bus";

// Removes what a journal lists: processes first (only while /proc still shows the program that
// was started under that id, so a reused id is left alone), then files and temporary trees, then
// folders that were made for them. The journal goes last: its absence says all is clean.
// Called as `sh -c SCRIPT sh JOURNAL now` to clean at once, or `... watch` to clean once fd 4
// reads its end (the test process, which holds the other end, is gone or has let go). The watcher
// detaches from the shell that starts it, so it is no child of the test process; it keeps fd 3,
// the lock, until it is done.
constexpr auto kCleanupScript = R"sh(
journal=$1
cleanup() {
    [ -f "$journal" ] || return 0
    while read -r kind id exe; do
        [ "$kind" = pid ] || continue
        [ "$(readlink "/proc/$id/exe" 2>/dev/null)" = "$exe" ] || continue
        kill -TERM "$id" 2>/dev/null
        n=0
        while [ $n -lt 50 ] && [ "$(readlink "/proc/$id/exe" 2>/dev/null)" = "$exe" ]; do
            sleep 0.1
            n=$((n + 1))
        done
        kill -KILL "$id" 2>/dev/null
    done < "$journal"
    while read -r kind path; do
        case $kind in
            file) rm -f -- "$path" ;;
            tree) rm -rf -- "$path" ;;
        esac
    done < "$journal"
    while read -r kind path; do
        [ "$kind" = folder ] && rmdir -- "$path" 2>/dev/null
    done < "$journal"
    rm -f -- "$journal"
}
if [ "$2" = watch ]; then
    (
        trap '' HUP INT TERM PIPE
        while read -r _ <&4; do :; done
        cleanup
    ) &
    exit 0
fi
cleanup
)sh";

// Owning names and calling methods are denied by default; the included folders then open what each
// service needs. The listening path must be the one PolkitBus::kSocket names, since busAnswers()
// looks there.
constexpr auto kBusConfig
    = R"xml(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<!-- The system bus of a test run: the standard policy and the services' own rules (polkit's),
     no activation, nothing outside this machine. -->
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>/etc/dbus-1/system.d</includedir>
</busconfig>
)xml";

// Writes down which action each check asked about, and for whom (polkit does not ask its rules
// about root, so only other users' checks show), and grants the helper's action to the one test
// user who stands for an administrator who gave the password. Everyone else gets the action's
// own answer.
constexpr auto kRule = R"js(// Installed by the Veldry tests for one run and removed with it.
polkit.addRule(function(action, subject) {
    polkit.log("veldry-test: action " + action.id + " for " + subject.user);
    if (action.id == "@ACTION@" && subject.user == "@USER@")
        return polkit.Result.YES;
    return polkit.Result.NOT_HANDLED;
});
)js";

// Children started by spawn() get these two variables and inherit nothing of the test's own
// environment.
std::vector<QByteArray> minimalEnvironment()
{
    return { "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C" };
}

// `output` takes stdout and stderr (empty: /dev/null); `dups` are (open fd, number in the child).
pid_t spawn(const QStringList &command,
            const QString &output = {},
            const std::vector<std::pair<int, int>> &dups = {},
            bool newSession = false)
{
    // These arrays own the text that argv points into, so they are filled before the pointers are
    // taken and must live until posix_spawn() has returned.
    std::vector<QByteArray> argBytes;
    for (const QString &a : command)
        argBytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    // Both lists must end with a null pointer.
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes = minimalEnvironment();
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray out = output.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(output);
    // Appends, and makes the file readable by its owner only when it does not exist yet.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Follows the line that opens stdout, since it copies whatever descriptor 1 is at that moment.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The copy made in the child stays open across exec even when the original is marked
    // close-on-exec; this is how a child is given a descriptor on purpose.
    for (const auto &[from, to] : dups)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own keeps signals meant for the test's terminal, such as Ctrl+C, from
    // reaching the child.
    if (newSession)
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error
        = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns its error instead of setting errno. Callers get 0 for a child that was
    // not started, and its id otherwise.
    return error == 0 ? pid : 0;
}

// Blocks until the child ends and reaps it. Answers its exit status, or -1 when a signal ended it
// or it cannot be waited for; a wait broken by a signal is taken up again.
int waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the child has ended (and is reaped), or when it is no longer ours to wait for.
bool exited(pid_t pid)
{
    // WNOHANG makes waitpid() answer 0 while the child still runs, which gives false here.
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    return result == pid || (result < 0 && errno == ECHILD);
}

// Runs a command to its end with its output thrown away. -1 covers both a command that was not
// started and one ended by a signal.
int run(const QStringList &argv)
{
    const pid_t pid = spawn(argv);
    return pid > 0 ? waitFor(pid) : -1;
}

// Must be called with the lock held, or it could remove what another run is using. After the
// script the word "sh" fills $0, so that the journal becomes $1 and "now" $2.
void runCleanup()
{
    run({ QStringLiteral("/bin/sh"), QStringLiteral("-c"), QLatin1String(kCleanupScript),
          QStringLiteral("sh"), QLatin1String(PolkitBus::kJournal), QStringLiteral("now") });
}

// The lock is an abstract socket name: bound by one process at a time, and the kernel lets go of
// it with the last descriptor, so a killed run cannot leave it held.
int takeLock(int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        // Close-on-exec keeps the daemons from inheriting the socket, which would hold the lock
        // for as long as they live.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address was zeroed, so byte 0 of the path stays NUL, which marks an abstract name on
        // Linux. The name follows from byte 1 without its terminator.
        std::memcpy(address.sun_path + 1, kLockName, sizeof kLockName - 1);
        // For an abstract name the length counts, as no terminator ends it. The array has 22
        // letters and a NUL, 23 bytes; here that stands for the leading NUL plus the 22 letters.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + sizeof kLockName);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0)
            return fd;
        ::close(fd);
        if (errno != EADDRINUSE || deadline.hasExpired())
            return -1;
        QThread::msleep(100);
    }
}

// NoSocket means that the path does not exist. Nobody covers other failures to connect, such as a
// socket file whose server has gone.
enum class Answer { Yes, Nobody, NoSocket };

Answer busAnswers()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, PolkitBus::kSocket, sizeof address.sun_path - 1);
    const bool connected
        = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // Kept before close(), which may change errno.
    const int error = errno;
    ::close(fd);
    if (connected)
        return Answer::Yes;
    // Only a missing path lets start() make a bus of its own; when the reason is unclear the
    // answer is Nobody, and start() refuses.
    return error == ENOENT ? Answer::NoSocket : Answer::Nobody;
}

// pkaction has to reach polkit over the bus, so this is also the test for a polkitd that is up and
// answering.
bool actionKnown(const QString &actionId)
{
    return run({ QLatin1String(kPkaction), QStringLiteral("--action-id"), actionId }) == 0;
}

bool writeNew(const QString &path, const QByteArray &contents, mode_t mode)
{
    // O_EXCL makes the open fail when anything has this name already, a link included, so nobody
    // else's file is overwritten.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // A short write counts as failure. The partial file stays, and its removal is left to the
    // journal, where the caller must have listed it beforehand.
    const bool ok = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    ::close(fd);
    return ok;
}

// A file that cannot be opened gives the same empty answer as an empty one, so callers cannot tell
// the two apart.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The built action file with its exec path set to the helper under test: pkexec chooses the
// action whose path is the program it was asked to run.
QByteArray actionFor(const QByteArray &policy, const QString &helperPath)
{
    const QByteArray open = "<annotate key=\"org.freedesktop.policykit.exec.path\">";
    const qsizetype start = policy.indexOf(open);
    const qsizetype end = policy.indexOf("</annotate>", start);
    // An empty answer tells startPrivate() that the template has no exec path to replace.
    if (start < 0 || end < 0)
        return {};
    QByteArray out = policy;
    // Only the text between the tags is exchanged, in the first annotation found. Escaping keeps
    // the XML well formed: a path with "a&b" is written as "a&amp;b".
    out.replace(start + open.size(), end - start - open.size(),
                helperPath.toHtmlEscaped().toUtf8());
    return out;
}

} // namespace

// Null means that no bus can be had, with the reason in whyNot. When a bus was already running it
// is returned as it is, without the helper's action and rule installed.
std::unique_ptr<PolkitBus>
PolkitBus::start(const QString &helperPath, const QString &policyTemplate, QString &whyNot)
{
    if (geteuid() != 0) {
        whyNot = QStringLiteral("needs root: the fixture starts a system bus and polkitd");
        return nullptr;
    }
    for (const char *tool : { kDbusDaemon, kPolkitd, kPkexec, kPkaction, kSetpriv }) {
        if (!QFileInfo(QLatin1String(tool)).isExecutable()) {
            whyNot = QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)")
                         .arg(QLatin1String(tool));
            return nullptr;
        }
    }
    std::unique_ptr<PolkitBus> bus(new PolkitBus);
    // Waits up to 120000 ms, two minutes. From here on each early return runs the destructor,
    // which gives the lock back.
    bus->m_lock = takeLock(120000);
    if (bus->m_lock < 0) {
        whyNot = QStringLiteral("another test run kept the system bus for two minutes");
        return nullptr;
    }
    // A journal while nobody holds the lock: a run whose watchdog was killed with it.
    if (journalExists())
        runCleanup();

    switch (busAnswers()) {
    case Answer::Yes:
        // This action comes with polkit itself, so an answer for it shows that the bus found also
        // has a polkitd behind it.
        if (!actionKnown(QStringLiteral("org.freedesktop.policykit.exec"))) {
            whyNot = QStringLiteral("the running system bus has no polkit");
            return nullptr;
        }
        return bus;
    case Answer::Nobody:
        whyNot = QStringLiteral("%1 exists but no bus answers on it; not removing what another "
                                "program left")
                     .arg(QLatin1String(kSocket));
        return nullptr;
    case Answer::NoSocket:
        break;
    }
    if (!bus->startPrivate(helperPath, policyTemplate, whyNot))
        return nullptr; // the destructor hands everything made so far to the watchdog
    return bus;
}

// On false, what was made so far stays in the members and the journal for the destructor to clear.
// The order matters: the journal, then the watchdog, then the files, then the bus, then polkitd,
// which connects to it.
bool PolkitBus::startPrivate(const QString &helperPath,
                             const QString &policyTemplate,
                             QString &whyNot)
{
    m_actionFile = QStringLiteral("%1/%2").arg(QLatin1String(kActionsFolder),
                                               QFileInfo(policyTemplate).fileName());
    // Checked before the journal exists, because both paths are listed there for removal later; a
    // file that was here first must not end up on that list.
    for (const QString &path : { m_actionFile, QString::fromLatin1(kRulesFile) }) {
        if (QFileInfo::exists(path)) {
            whyNot = QStringLiteral("%1 exists and is not this run's; not replacing it").arg(path);
            m_actionFile.clear();
            return false;
        }
    }
    const QByteArray action = actionFor(readFile(policyTemplate), helperPath);
    // The 12 is the length of the text searched for, up to and including its opening quote, so the
    // part before the next quote is the id. Only the first action in the file is taken.
    const QString actionId
        = QString::fromUtf8(action.mid(action.indexOf("<action id=\"") + 12).split('"').value(0));
    if (action.isEmpty() || actionId.isEmpty()) {
        whyNot = QStringLiteral("%1 names no action or no exec path").arg(policyTemplate);
        return false;
    }

    // O_EXCL fits here because the lock is held and an old journal has been cleared already.
    // Append mode puts each record at the end.
    m_journal = ::open(kJournal, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (m_journal < 0) {
        whyNot = QStringLiteral("cannot create %1: %2")
                     .arg(QLatin1String(kJournal), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_private = true;

    // The watchdog comes first, so that whatever is made after it has someone to remove it.
    int fds[2];
    // The write end must not reach any child: a daemon holding a copy would keep the pipe open,
    // and the watchdog would not see that the test has ended.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        whyNot = QStringLiteral("cannot create the watchdog's pipe");
        return false;
    }
    // Copies numbered 100 or higher cannot collide with the child's 3 and 4. If the pipe itself
    // were 3, putting the lock on 3 first would overwrite it before it was copied to 4.
    const int lockCopy = ::fcntl(m_lock, F_DUPFD_CLOEXEC, 100);
    const int pipeCopy = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 100);
    ::close(fds[0]);
    // The only write end. It closes through the destructor or, when the test dies, through the
    // kernel, and either one sets the watchdog to work.
    m_watchdogPipe = fds[1];
    const pid_t starter
        = spawn({ QStringLiteral("/bin/sh"), QStringLiteral("-c"), QLatin1String(kCleanupScript),
                  QStringLiteral("sh"), QLatin1String(kJournal), QStringLiteral("watch") },
                {}, { { lockCopy, 3 }, { pipeCopy, 4 } }, true);
    ::close(lockCopy);
    ::close(pipeCopy);
    // The shell puts the watchdog in the background and exits with 0 at once, so this wait is
    // short and only tells whether it got that far.
    if (starter <= 0 || waitFor(starter) != 0) {
        whyNot = QStringLiteral("cannot start the watchdog");
        return false;
    }

    // A writable array, since mkdtemp() puts the chosen name in place of the X letters.
    char scratch[] = "/tmp/veldry-polkit.XXXXXX";
    if (!::mkdtemp(scratch)) {
        whyNot = QStringLiteral("cannot create a scratch folder");
        return false;
    }
    m_scratch = QString::fromLocal8Bit(scratch);
    record("tree " + QFile::encodeName(m_scratch) + "\n");

    // Listed only if it was missing, so that a folder that was there before is not removed. The
    // entry comes before the folder is made, so dying between the two leaves nothing behind
    // unlisted.
    if (!QFileInfo::exists(QStringLiteral("/run/dbus"))) {
        record("folder /run/dbus\n");
        ::mkdir("/run/dbus", 0755);
    }
    // Listed before they are written, for the same reason; the cleanup's rm -f does not mind a
    // file that was not made after all.
    record("file " + QFile::encodeName(m_actionFile) + "\n");
    record(QByteArray("file ") + kRulesFile + "\n");
    record(QByteArray("file ") + kSocket + "\n");
    const QString busConfig = m_scratch + QStringLiteral("/system-bus.conf");
    const struct passwd *granted = ::getpwuid(kGrantedUser);
    const QByteArray rule = QByteArray(kRule)
                                .replace("@ACTION@", actionId.toUtf8())
                                .replace("@USER@", granted ? granted->pw_name : "");
    // The action and the rule are readable by all because polkitd gives up root for an account of
    // its own; the bus configuration stays with its owner.
    if (!writeNew(m_actionFile, action, 0644) || !writeNew(QLatin1String(kRulesFile), rule, 0644)
        || !writeNew(busConfig, kBusConfig, 0600)) {
        whyNot = QStringLiteral("cannot install the action, the rule or the bus configuration");
        return false;
    }

    // Without --nofork the daemon would go on under another id, and the one noted here could be
    // neither watched nor reaped.
    m_busPid = spawn({ QLatin1String(kDbusDaemon), QStringLiteral("--config-file=") + busConfig,
                       QStringLiteral("--nofork"), QStringLiteral("--nopidfile") },
                     m_scratch + QStringLiteral("/dbus-daemon.log"));
    if (m_busPid > 0)
        record("pid " + QByteArray::number(m_busPid) + " " + kDbusDaemon + "\n");
    // Asks every 20 ms for up to ten seconds, and stops early when the daemon has ended.
    QDeadlineTimer deadline(10000);
    while (m_busPid > 0 && busAnswers() != Answer::Yes && !deadline.hasExpired()) {
        if (exited(m_busPid))
            m_busPid = 0; // reaped: its id may belong to another process soon
        QThread::msleep(20);
    }
    // The loop ends for an answer, a dead daemon or a timeout, so the bus is asked once more to
    // tell which. The daemon's own log goes into the reason.
    if (m_busPid <= 0 || busAnswers() != Answer::Yes) {
        whyNot = QStringLiteral("the system bus did not start: ")
            + QString::fromLocal8Bit(readFile(m_scratch + QStringLiteral("/dbus-daemon.log")));
        return false;
    }

    // Started only now, as it needs the bus to connect to and the action and rule files to read.
    m_polkitPid = spawn({ QLatin1String(kPolkitd) }, m_scratch + QStringLiteral("/polkitd.log"));
    if (m_polkitPid > 0)
        record("pid " + QByteArray::number(m_polkitPid) + " " + kPolkitd + "\n");
    // Ready once it answers for the action just installed, which shows it read the file too.
    deadline.setRemainingTime(10000);
    while (m_polkitPid > 0 && !actionKnown(actionId) && !deadline.hasExpired()) {
        // Has just been reaped, so the id is dropped as with the bus daemon and stopProcesses()
        // will not signal a stranger.
        if (exited(m_polkitPid))
            m_polkitPid = 0;
        QThread::msleep(50);
    }
    if (m_polkitPid <= 0 || !actionKnown(actionId)) {
        whyNot = QStringLiteral("polkitd did not answer for %1: ").arg(actionId)
            + QString::fromLocal8Bit(polkitLog());
        return false;
    }
    return true;
}

// The lock goes last, so that another run cannot start while files of this one are still being
// removed. With a bus that was already running there is little more to do than that.
PolkitBus::~PolkitBus()
{
    stopProcesses();
    if (m_watchdogPipe >= 0) {
        ::close(m_watchdogPipe); // the watchdog removes the rest
        // Up to 20 seconds for the watchdog, which deletes the journal as its last act.
        QDeadlineTimer deadline(20000);
        while (journalExists() && !deadline.hasExpired())
            QThread::msleep(20);
    }
    if (m_journal >= 0) {
        ::close(m_journal);
        if (journalExists()) // no watchdog came up: the lock is still ours, so clean here
            runCleanup();
    }
    if (m_lock >= 0)
        ::close(m_lock);
}

// polkitd is stopped before the bus it is connected to. Each id is set to 0 afterwards, so a
// second call finds nothing to do.
void PolkitBus::stopProcesses()
{
    // Ended here, where they can be reaped; the watchdog only ends what outlived the test.
    for (pid_t *pid : { &m_polkitPid, &m_busPid }) {
        // Also keeps 0 and negative ids from kill(), where they mean whole groups of processes,
        // the test's own among them.
        if (*pid <= 0)
            continue;
        ::kill(*pid, SIGTERM);
        // Five seconds to end on SIGTERM; after that SIGKILL, which cannot be ignored, so the
        // blocking wait that follows comes to an end.
        QDeadlineTimer deadline(5000);
        while (!exited(*pid)) {
            if (deadline.hasExpired()) {
                ::kill(*pid, SIGKILL);
                waitFor(*pid);
                break;
            }
            QThread::msleep(10);
        }
        *pid = 0;
    }
}

// The line must bring its own newline and begin with pid, file, tree or folder, which the cleanup
// script reads. Without a journal nothing is done, and a failed write only warns.
void PolkitBus::record(const QByteArray &line)
{
    if (m_journal >= 0 && ::write(m_journal, line.constData(), size_t(line.size())) < 0)
        qWarning("cannot write the journal: %s", std::strerror(errno));
}

// Empty unless this object started a private bus, since only then is there a scratch folder with a
// log in it.
QByteArray PolkitBus::polkitLog() const
{
    return m_scratch.isEmpty() ? QByteArray()
                               : readFile(m_scratch + QStringLiteral("/polkitd.log"));
}

bool PolkitBus::journalExists()
{
    return QFileInfo::exists(QLatin1String(kJournal));
}

// Takes one look at /proc. For a process that has gone the fields stay empty, or hold a single
// empty entry in the environment.
ProcessView ProcessView::of(qint64 pid)
{
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    ProcessView view;
    view.program = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    for (const QByteArray &line : readFile(proc + QStringLiteral("status")).split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // The line reads like "Uid: 1000 0 0 0" and gives the real, effective, saved and file
        // system ids in that order. Cutting 4 characters drops the label, and simplified() turns
        // the tabs into single spaces.
        for (const QByteArray &field : line.mid(4).simplified().split(' '))
            view.uids << field.toUInt();
    }
    // Entries are separated by NUL bytes. This is the environment the program was started with;
    // what it sets later need not show here.
    view.environment = readFile(proc + QStringLiteral("environ")).split('\0');
    return view;
}

// runTestsAs() starts this same program as another user, who must be able to reach it through each
// folder above it. Only the rights of "others" count here, whatever a group might allow.
bool othersCanRunThisExecutable(QString &whyNot)
{
    // Links are resolved first, so the folders checked are the ones really passed through.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QString path = program;
    // The program itself must be readable and runnable; its folders need only the search right.
    // For /a/b that means r and x on b, then x on /a and on /.
    for (mode_t need = S_IROTH | S_IXOTH; !path.isEmpty(); need = S_IXOTH) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & need) != need) {
            whyNot = QStringLiteral("other users cannot reach %1 (%2 is closed to them)")
                         .arg(program, path);
            return false;
        }
        // The parent of "/" is "/" again, so the walk must end here.
        if (path == QLatin1String("/"))
            break;
        path = QFileInfo(path).path();
    }
    return true;
}

// Needs root, to change owner and user. Answers the child's exit code, or -1 when the user is
// unknown, the scratch folder cannot be made or the child crashed; its output goes to `output`.
int runTestsAs(uid_t uid,
               const QString &filter,
               const QProcessEnvironment &environment,
               QByteArray &output)
{
    const struct passwd *user = ::getpwuid(uid);
    if (!user) {
        output = "no user " + QByteArray::number(uid);
        return -1;
    }
    // Copied at once, as getpwuid() returns storage that a later call may overwrite.
    const gid_t gid = user->pw_gid;
    char scratch[] = "/tmp/veldry-user.XXXXXX";
    if (!::mkdtemp(scratch))
        return -1;
    const QString root = QString::fromLocal8Bit(scratch);
    // Starts empty and not as a copy of the current environment, so root's home and session
    // folders do not leak into the other user's run.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Made by root first; the chown below then hands the whole tree over.
    for (const char *name : { "home", "config", "data", "runtime", "tmp" })
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        env.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS"));
    // Inserted last, so the caller's values win over the defaults above.
    env.insert(environment);
    // Owned by the user, with the runtime folder private as the session expects.
    run({ QStringLiteral("/bin/chown"), QStringLiteral("-R"),
          QStringLiteral("%1:%2").arg(uid).arg(gid), root });
    ::chmod(QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 0700);

    QProcess child;
    child.setProcessEnvironment(env);
    // Errors and test results arrive in one stream, in `output`.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    // setpriv changes user and group, drops the supplementary groups inherited from root and then
    // becomes this program; "--" ends its own options.
    child.start(QLatin1String(kSetpriv),
                { QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                  QStringLiteral("--clear-groups"), QStringLiteral("--"),
                  QCoreApplication::applicationFilePath(),
                  QStringLiteral("--gtest_filter=") + filter });
    child.waitForFinished(120000);
    output = child.readAll();
    const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    // Removed as root, whoever owns the files the child left.
    run({ QStringLiteral("/bin/rm"), QStringLiteral("-rf"), root });
    return code;
}

// Looks for GoogleTest's own line, such as "[       OK ] Suite.Case (12 ms)". The bracket after
// the name keeps Suite.Case from matching Suite.CaseTwo. The exit code alone would not do, since a
// skipped test, or a filter that matches none, can also end with 0.
bool passed(const QByteArray &output, const QString &test)
{
    return output.contains("[       OK ] " + test.toUtf8() + " (");
}

} // namespace veldry::test
