#include "SshTunnel.h"

#include "SshCommand.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldry::manager::db {

namespace {

constexpr qsizetype MessageLimit = 8192;

void signalFd(int fd)
{
    const uint64_t one = 1;
    if (fd >= 0)
        (void)::write(fd, &one, sizeof one);
}

bool fdSignalled(int fd)
{
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

// --- Run ------------------------------------------------------------------------------------

SshTunnel::Run::Cancel::Cancel()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

SshTunnel::Run::Cancel::~Cancel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SshTunnel::Run::Cancel::cancel()
{
    signalFd(m_fd);
}

bool SshTunnel::Run::Cancel::isCancelled() const
{
    return fdSignalled(m_fd);
}

SshTunnel::Run::Run(QString socketPath)
    : m_socketPath(std::move(socketPath))
    , m_endedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

SshTunnel::Run::~Run()
{
    if (m_endedFd >= 0)
        ::close(m_endedFd);
}

QString SshTunnel::Run::message() const
{
    std::lock_guard lock(m_mutex);
    return QString::fromLocal8Bit(m_message);
}

bool SshTunnel::Run::hasEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void SshTunnel::Run::addMessage(const QByteArray &text)
{
    std::lock_guard lock(m_mutex);
    m_message += text;
    if (m_message.size() > MessageLimit)
        m_message = m_message.right(MessageLimit);
}

void SshTunnel::Run::markEnded()
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    signalFd(m_endedFd);
}

// ssh binds the socket and listens on it right after; a connection that came between the two
// would be refused. The kernel's table of Unix sockets tells a listening one (its flags hold
// __SO_ACCEPTCON) without connecting to it: a probing connection would reach the server as an
// aborted login.
bool SshTunnel::Run::listening() const
{
    struct stat st{};
    const QByteArray path = QFile::encodeName(m_socketPath);
    if (::stat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    // The files of /proc tell no size; read them to their end.
    const int fd = ::open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // no table to ask: the socket's presence has to do
    QByteArray text;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(fd);
    const QByteArray suffix = ' ' + path;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        if (!line.endsWith(suffix))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 4 && (fields.at(3).toULong(nullptr, 16) & 0x10000))
            return true;
    }
    return false;
}

SshTunnel::Run::Result SshTunnel::Run::wait(int timeoutMs, const Cancel *cancel)
{
    if (m_listening && !hasEnded())
        return Result::Ready;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Watch the folder before looking, so a socket made between the look and the poll wakes us.
    const int notify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const QByteArray folder = QFile::encodeName(QFileInfo(m_socketPath).absolutePath());
    if (notify >= 0)
        ::inotify_add_watch(notify, folder.constData(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB);
    Result result = Result::TimedOut;
    int retryMs = 1; // a socket bound but not yet listening: look again shortly
    for (;;) {
        if (cancel && cancel->isCancelled()) {
            result = Result::Stopped;
            break;
        }
        const bool present = listening();
        if (present) {
            m_listening = true;
            result = Result::Ready;
            break;
        }
        if (hasEnded()) {
            result = Result::Ended;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd fds[3] = {{notify, POLLIN, 0},
                         {m_endedFd, POLLIN, 0},
                         {cancel ? cancel->fd() : -1, POLLIN, 0}};
        int wait = int(left.count());
        struct stat st{};
        if (::stat(QFile::encodeName(m_socketPath).constData(), &st) == 0) {
            wait = std::min(wait, retryMs);
            retryMs = std::min(retryMs * 2, 50);
        }
        if (::poll(fds, 3, wait) > 0 && (fds[0].revents & POLLIN)) {
            char buffer[4096];
            while (::read(notify, buffer, sizeof buffer) > 0) {
            }
        }
    }
    if (notify >= 0)
        ::close(notify);
    return result;
}

// --- SshTunnel ------------------------------------------------------------------------------

SshTunnel::SshTunnel(QString socketPath, QStringList arguments, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_arguments(std::move(arguments))
{}

SshTunnel::~SshTunnel()
{
    end(500);
}

bool SshTunnel::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 SshTunnel::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

std::shared_ptr<SshTunnel::Run> SshTunnel::ensureRunning()
{
    // An ssh that died since the last look has not been told to us yet when the event loop has
    // not run; a wait of no time collects it now, so a dropped tunnel is made again at once.
    if (isRunning())
        m_process->waitForFinished(0);
    if (isRunning() && m_run && !m_run->hasEnded())
        return m_run;
    end(0);

    auto run = std::make_shared<Run>(m_socketPath);
    auto *process = new QProcess(this);
    process->setProgram(SshCommand::sshProgram());
    process->setArguments(m_arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // In the child, before ssh runs: end with this thread (the program's UI thread, which lives
    // as long as the program), also when the program is killed or crashes. A parent that is
    // already gone by now would never send the signal.
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
    });
    connect(process, &QProcess::readyReadStandardError, this, [process, run] {
        run->addMessage(process->readAllStandardError());
    });
    connect(process, &QProcess::errorOccurred, this, [process, run](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            run->addMessage(QStringLiteral("%1 could not be started: %2\n")
                                .arg(SshCommand::sshProgram(), process->errorString())
                                .toLocal8Bit());
            run->markEnded();
        }
    });
    connect(process, &QProcess::finished, this, [process, run] {
        run->addMessage(process->readAllStandardError());
        run->markEnded();
    });
    QFile::remove(m_socketPath);
    m_process = process;
    m_run = run;
    process->start();
    return run;
}

void SshTunnel::end(int graceMs)
{
    if (m_process) {
        QProcess *process = std::exchange(m_process, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(graceMs)) {
                process->kill();
                process->waitForFinished(1000);
            }
        }
        if (m_run)
            m_run->markEnded();
        process->disconnect(this);
        delete process;
    }
    m_run.reset();
    QFile::remove(m_socketPath);
}

} // namespace veldry::manager::db
