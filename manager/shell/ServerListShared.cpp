// The members of ServerList that reach Veldry Manager's own stores and its windows: the defaults
// of every preference key, the shared list and how a slow keyring shows in a window.
#include "db/ServerList.h"

#include "ManagerContext.h"
#include "PreferenceKeys.h"
#include "ui/StatusLine.h"

#include <QObject>
#include <QVariantMap>

namespace veldry::manager {

namespace {

// Wraps a value as a one-entry map under the key "0". The five login defaults below all use this
// form, so together they describe a single server entry.
QVariantMap singleEntry(const QString &value)
{
    return QVariantMap { { QStringLiteral("0"), value } };
}

} // namespace

void ServerList::registerDefaults(prefs::PreferencesStore &store)
{
    store.registerDefaults({
        { keys::LoginServerList, singleEntry(QStringLiteral("localhost")) },
        { keys::LoginUserList, singleEntry(QStringLiteral("root")) },
        { keys::LoginPassList, singleEntry(QString()) },
        { keys::LoginDisplayNameList, singleEntry(QStringLiteral("Local Database")) },
        { keys::LoginPortList, singleEntry(QStringLiteral("3306")) },
        { keys::ResultRows, QStringLiteral("20") },
        { keys::MaxWidthNum, QStringLiteral("16") },
        { keys::MaxWidthAlpha, QStringLiteral("40") },
        { keys::StartupNavPanel, QStringLiteral("1") },
        { keys::StartupDBNav, QStringLiteral("1") },
        { keys::ConnectTimeout, QStringLiteral("10") },
        { keys::NavKeyPagingRows, QStringLiteral("1000000") },
        { keys::ConsoleHistoryLimit, QStringLiteral("10000") },
        { keys::ReplicationLagLimit, QStringLiteral("60") },
    });
}


ServerList ServerList::loadShared()
{
    return load(ManagerContext::preferences(), ManagerContext::credentials());
}

ServerList ServerList::loadShared(const ui::StatusLine &waitShownIn)
{
    keyring::CredentialStore &credentials = ManagerContext::credentials();
    // The scope has to be a named local: it stays alive until load() has returned, while a
    // temporary would end before the keyring is read.
    const keyring::CredentialStore::FeedbackScope feedback(credentials,
                                                           keyringWaitFeedback(waitShownIn));
    return load(ManagerContext::preferences(), credentials);
}

// Both callbacks capture their own copy of the status line, so they don't depend on the caller's
// object staying alive.
keyring::CredentialStore::WaitFeedback ServerList::keyringWaitFeedback(ui::StatusLine status)
{
    return { [status](bool waiting) mutable {
                // The empty text takes the waiting message away again once the keyring has
                // answered.
                status.showText(waiting ? QObject::tr("Waiting for the keyring...") : QString());
                if (waiting)
                    status.startSpinner();
                else
                    status.stopSpinner();
            },
             [status] {
                 // The action handed over does nothing; what the keyring wait works with is the
                 // control that stopControl returns.
                 return status.stopControl([] {});
             } };
}

} // namespace veldry::manager
