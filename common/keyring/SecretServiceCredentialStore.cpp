#include "SecretServiceCredentialStore.h"
#include "KeyringLog.h"

#include "core/BlockingCall.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace veldry::keyring {

namespace {

// An answer within this time shows nothing: the usual round trip is a few milliseconds, and a
// text flashing up for each item would only distract.
constexpr int QuietWaitMs = 250;

int &abandonedCount()
{
    static int count = 0;
    return count;
}

enum class JobOutcome { Finished, TimedOut, Stopped };

// Starts `job` and waits until it finishes, the time-out passes or Stop is pressed. A job that
// has not finished by then is left running and deletes itself when it does; otherwise the caller
// owns it.
JobOutcome runJob(QKeychain::Job *job, int timeoutMs, const CredentialStore::WaitFeedback &feedback)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = std::make_shared<bool>(false);
    // The job is the context: the connection lives exactly as long as the job.
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });

    const auto waitFor = [&](int ms, const core::StopControl &stop) {
        QObject context; // ends both connections when the wait is over
        QTimer timer;
        timer.setSingleShot(true);
        core::waitUntilDone(
            [&](std::function<void()> done) {
                if (*finished) {
                    done();
                    return;
                }
                QObject::connect(job, &QKeychain::Job::finished, &context, done);
                QObject::connect(&timer, &QTimer::timeout, &context, done);
                timer.start(ms);
            },
            stop, true);
    };

    job->start();
    const QDeadlineTimer deadline(timeoutMs);
    waitFor(std::min(QuietWaitMs, timeoutMs), {});
    bool stopped = false;
    if (!*finished && !deadline.hasExpired()) {
        if (feedback.showWaiting)
            feedback.showWaiting(true);
        const core::StopControl stop
            = feedback.stopControl ? feedback.stopControl() : core::StopControl();
        waitFor(int(deadline.remainingTime()), stop);
        stopped = stop.wasStopped();
        if (feedback.showWaiting)
            feedback.showWaiting(false);
    }
    if (*finished)
        return JobOutcome::Finished;
    ++abandonedCount();
    QObject::connect(job, &QObject::destroyed, [] { --abandonedCount(); });
    job->setAutoDelete(true);
    return stopped ? JobOutcome::Stopped : JobOutcome::TimedOut;
}

// Deletes a finished job (an abandoned one deletes itself).
struct JobOwner
{
    QKeychain::Job *job;
    bool owned = true;
    ~JobOwner()
    {
        if (owned)
            job->deleteLater();
    }
};

const char *outcomeText(JobOutcome outcome)
{
    return outcome == JobOutcome::Stopped ? "stopped waiting for" : "no answer from";
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{ }

int SecretServiceCredentialStore::abandonedJobs()
{
    return abandonedCount();
}

bool SecretServiceCredentialStore::sessionBusAvailable()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
    }
    // A socket path that is not there answers nobody; other kinds of address are tried.
    static const QByteArray unixPath("unix:path=");
    if (address.startsWith(unixPath) && !address.contains(',') && !address.contains(';'))
        return QFileInfo::exists(
            QFile::decodeName(QByteArray::fromPercentEncoding(address.mid(unixPath.size()))));
    return true;
}

void SecretServiceCredentialStore::preventBusAutolaunch()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    // Both D-Bus libraries fall back to starting a bus of their own ("autolaunch") when the
    // variable is unset. The user's bus socket is what they would look for first; when there is
    // none, an address that leads nowhere makes every attempt fail at once instead.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime.isEmpty() ? QStringLiteral("/nonexistent/veldry-no-session-bus")
                                             : runtime + QStringLiteral("/bus");
    // Address values escape everything but a few plain characters.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(socket).toPercentEncoding("/.-_*"));
    if (!QFileInfo::exists(socket))
        qCInfo(lcKeyring) << "no session bus: the keyring is not available in this session";
}

CredentialStore::ReadResult SecretServiceCredentialStore::read(const QString &account)
{
    if (!sessionBusAvailable())
        return { Status::Failed, {} };
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    JobOwner owner { job };
    job->setKey(account);
    const JobOutcome outcome = runJob(job, m_timeoutMs, feedback());
    if (outcome != JobOutcome::Finished) {
        owner.owned = false;
        qCWarning(lcKeyring) << outcomeText(outcome) << "the keyring reading item" << account;
        return { Status::Failed, {} };
    }
    if (job->error() == QKeychain::EntryNotFound)
        return { Status::NotFound, {} };
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcKeyring) << "cannot read item" << account << job->errorString();
        return { Status::Failed, {} };
    }
    return { Status::Ok, job->textData() };
}

bool SecretServiceCredentialStore::write(const QString &account, const QString &secret)
{
    m_changePending = false;
    if (!sessionBusAvailable())
        return false;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    JobOwner owner { job };
    job->setKey(account);
    job->setTextData(secret);
    const JobOutcome outcome = runJob(job, m_timeoutMs, feedback());
    if (outcome != JobOutcome::Finished) {
        owner.owned = false;
        m_changePending = true;
        qCWarning(lcKeyring) << outcomeText(outcome) << "the keyring writing item" << account;
        return false;
    }
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcKeyring) << "cannot write item" << account << job->errorString();
        return false;
    }
    return true;
}

bool SecretServiceCredentialStore::remove(const QString &account)
{
    m_changePending = false;
    if (!sessionBusAvailable())
        return false;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    JobOwner owner { job };
    job->setKey(account);
    const JobOutcome outcome = runJob(job, m_timeoutMs, feedback());
    if (outcome != JobOutcome::Finished) {
        owner.owned = false;
        m_changePending = true;
        qCWarning(lcKeyring) << outcomeText(outcome) << "the keyring removing item" << account;
        return false;
    }
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        return true;
    qCWarning(lcKeyring) << "cannot remove item" << account << job->errorString();
    return false;
}

} // namespace veldry::keyring
