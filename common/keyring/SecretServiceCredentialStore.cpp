#include "SecretServiceCredentialStore.h"

#include "ui/BlockingCall.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace veldry::keyring {

namespace {

// Starts `job` and waits until it finishes or the time-out passes. False on time-out.
bool runJob(QKeychain::Job *job, int timeoutMs)
{
    bool finished = false;
    QObject context; // ends both connections when we return, even if the job answers later
    QTimer timer;
    timer.setSingleShot(true);
    ui::waitUntilDone([&](std::function<void()> done) {
        QObject::connect(job, &QKeychain::Job::finished, &context, [&finished, done] {
            finished = true;
            done();
        });
        QObject::connect(&timer, &QTimer::timeout, &context, done);
        timer.start(timeoutMs);
        job->start();
    });
    return finished;
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{}

CredentialStore::ReadResult SecretServiceCredentialStore::read(const QString &account)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    std::unique_ptr<QKeychain::ReadPasswordJob, void (*)(QObject *)> guard(
        job, [](QObject *o) { o->deleteLater(); });
    if (!runJob(job, m_timeoutMs)) {
        qCWarning(lcKeyring) << "credential store did not answer reading item" << account;
        return {Status::Failed, {}};
    }
    if (job->error() == QKeychain::EntryNotFound)
        return {Status::NotFound, {}};
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcKeyring) << "cannot read item" << account << job->errorString();
        return {Status::Failed, {}};
    }
    return {Status::Ok, job->textData()};
}

bool SecretServiceCredentialStore::write(const QString &account, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(secret);
    std::unique_ptr<QKeychain::WritePasswordJob, void (*)(QObject *)> guard(
        job, [](QObject *o) { o->deleteLater(); });
    if (!runJob(job, m_timeoutMs) || job->error() != QKeychain::NoError) {
        qCWarning(lcKeyring) << "cannot write item" << account << job->errorString();
        return false;
    }
    return true;
}

bool SecretServiceCredentialStore::remove(const QString &account)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(account);
    std::unique_ptr<QKeychain::DeletePasswordJob, void (*)(QObject *)> guard(
        job, [](QObject *o) { o->deleteLater(); });
    if (!runJob(job, m_timeoutMs))
        return false;
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        return true;
    qCWarning(lcKeyring) << "cannot remove item" << account << job->errorString();
    return false;
}

} // namespace veldry::keyring
