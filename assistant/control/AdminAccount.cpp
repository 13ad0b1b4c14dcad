/*
 * Holds the administrator's name and password for the server control pane. The name goes straight
 * to and from the preferences store, while the password is read once from the credential store and
 * then served from memory. Accounts share one default credential store, created on first request
 * unless another has been set.
 */
#include "AdminAccount.h"

#include "keyring/SecretServiceCredentialStore.h"
#include "prefs/PreferencesStore.h"

#include <QCoreApplication>

namespace {
std::shared_ptr<veldry::keyring::CredentialStore> &defaultSlot()
{
    static std::shared_ptr<veldry::keyring::CredentialStore> store;
    return store;
}
} // namespace

AdminAccount::AdminAccount(veldry::prefs::PreferencesStore &store,
                           std::shared_ptr<veldry::keyring::CredentialStore> credentials)
    : m_store(store)
    , m_credentials(std::move(credentials))
{
    // The account keeps only a reference to the preferences store, so the store must outlive it.
    m_store.registerDefaults({{QLatin1String(kUserKey), QStringLiteral("root")}});
}

QString AdminAccount::user() const
{
    return m_store.text(QLatin1String(kUserKey));
}

void AdminAccount::setUser(const QString &user)
{
    m_store.setText(QLatin1String(kUserKey), user);
    m_store.flush();
}

QString AdminAccount::password()
{
    if (!m_passwordRead && m_credentials) {
        const auto result = m_credentials->read(QLatin1String(kPasswordAccount));
        m_password = result.status == veldry::keyring::CredentialStore::Status::Ok ? result.secret
                                                                                   : QString();
        // Set even when the read failed: the password then stays empty, and the keyring is not
        // asked again during this account's life.
        m_passwordRead = true;
    }
    return m_password;
}

bool AdminAccount::setPassword(const QString &password)
{
    // Memory is updated first, so the new password applies even if storing it fails. An empty
    // password removes the entry instead of storing an empty secret.
    m_password = password;
    m_passwordRead = true;
    if (!m_credentials)
        return false;
    return password.isEmpty() ? m_credentials->remove(QLatin1String(kPasswordAccount))
                              : m_credentials->write(QLatin1String(kPasswordAccount), password);
}

std::shared_ptr<veldry::keyring::CredentialStore> AdminAccount::defaultCredentialStore()
{
    auto &store = defaultSlot();
    if (!store) {
        // The application name is taken at this first call, so it must be set beforehand.
        store = std::make_shared<veldry::keyring::SecretServiceCredentialStore>(
            QCoreApplication::applicationName());
    }
    return store;
}

void AdminAccount::setDefaultCredentialStore(std::shared_ptr<veldry::keyring::CredentialStore> store)
{
    // Existing accounts keep the store they were given. Passing null makes the next request create
    // the Secret Service store again.
    defaultSlot() = std::move(store);
}
