#pragma once

#include <QString>
#include <memory>

namespace veldry::keyring {
class CredentialStore;
}
namespace veldry::prefs {
class PreferencesStore;
}

// The server control pane's administrative account: the user name in the tool's preferences store
// ("AdminUser", default "root"), the password in the protected credential store (account
// "AdminPassword", default empty). The password is read once and kept in memory. UI thread.
class AdminAccount
{
public:
    static constexpr auto kUserKey = "AdminUser";
    static constexpr auto kPasswordAccount = "AdminPassword";

    AdminAccount(veldry::prefs::PreferencesStore &store,
                 std::shared_ptr<veldry::keyring::CredentialStore> credentials);

    QString user() const;
    void setUser(const QString &user);
    QString password();
    // False when the credential store refused it (the password is kept for this session anyway).
    bool setPassword(const QString &password);
    // The store the password lives in (for the wait feedback of its calls); may be null.
    veldry::keyring::CredentialStore *credentialStore() const { return m_credentials.get(); }

    // The credential store every new account uses (default: the desktop's Secret Service under
    // the program's name); tests install an in-memory one.
    static std::shared_ptr<veldry::keyring::CredentialStore> defaultCredentialStore();
    static void setDefaultCredentialStore(std::shared_ptr<veldry::keyring::CredentialStore> store);

private:
    veldry::prefs::PreferencesStore &m_store;
    std::shared_ptr<veldry::keyring::CredentialStore> m_credentials;
    QString m_password;
    bool m_passwordRead = false;
};
