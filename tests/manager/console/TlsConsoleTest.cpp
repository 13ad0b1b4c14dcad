// The SQL console for an entry that uses TLS: the X509 account's query runs with the entry's
// certificate, and the fields as typed keep the entry's TLS settings.
#include "console/SQLConsoleController.h"
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"
#include "ui/ResultTextView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::manager::console::SQLConsoleController;

namespace {

// Entries: "0" root over TCP without TLS, "1" the X509 account with its certificate.
class TlsConsole : public testing::Test
{
protected:
    // The scratch home comes first, then the reset of the shared preferences, then the server
    // list, and the console last, so that the entries are already saved when it opens. A skip
    // leaves this method early, but TearDown still runs.
    void SetUp() override
    {
        sandbox = veldry::test::Sandbox::fromEnvironment();
        if (!sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        if (sandbox->tlsDir.isEmpty())
            GTEST_SKIP() << "the sandbox server has no TLS";
        home = std::make_unique<veldry::test::ScratchHome>();
        veldry::prefs::PreferencesStore::resetShared();
        // Keeps the passwords in memory, so the test does not depend on a desktop keyring.
        ManagerContext::setCredentials(std::make_unique<veldry::keyring::MemoryCredentialStore>());
        auto &store = ManagerContext::preferences();
        ServerList::registerDefaults(store);
        // The braces give host, user, password, display name and port, in that order; the TLS
        // fields keep their defaults.
        ServerEntry root { sandbox->host, "root", sandbox->password, "Sandbox", sandbox->port };
        ServerEntry x509 { sandbox->host, sandbox->x509User, sandbox->password, "X509",
                           sandbox->port };
        // The CA file serves to check the server, the certificate and key to prove the client to
        // it.
        x509.tls = "verify-identity";
        x509.tlsCa = sandbox->tlsFile("ca.pem");
        x509.tlsCert = sandbox->tlsFile("client-cert.pem");
        x509.tlsKey = sandbox->tlsFile("client-key.pem");
        ServerList servers;
        // The order of adding gives the entry numbers that chooseServer() takes: root is 0, the
        // X509 account 1.
        servers.add(root);
        servers.add(x509);
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        console = std::make_unique<SQLConsoleController>();
        ASSERT_TRUE(console->initWithServer("localhost"));
    }
    void TearDown() override
    {
        // The console goes before the credentials and preferences it was opened with. The scratch
        // home lasts until the fixture itself is destroyed.
        console.reset();
        ManagerContext::setCredentials(nullptr);
        veldry::prefs::PreferencesStore::resetShared();
    }

    // Returns just what this run added. The view keeps earlier output, so the old length is cut
    // off the front: with 100 characters before and 130 after, the last 30 come back.
    QString run(const QString &script)
    {
        auto *view = console->findChild<veldry::ui::ResultTextView *>("sqlResult");
        const QString before = view->property("plainText").toString();
        console->findChild<QPlainTextEdit *>("sqlQuery")->setPlainText(script);
        EXPECT_TRUE(QMetaObject::invokeMethod(console.get(), "sqlRun"));
        return view->property("plainText").toString().mid(before.size());
    }
    void chooseServer(int entry)
    {
        auto *popUp = console->findChild<QComboBox *>("serverSelectionPopUp");
        // Item 0 is not a server entry, so entry 1 is item 2. Setting the index from code does not
        // emit activated, hence the direct call of the slot below.
        popUp->setCurrentIndex(entry + 1);
        ASSERT_TRUE(QMetaObject::invokeMethod(console.get(), "serverSelectionChanged"));
    }

    std::optional<veldry::test::Sandbox> sandbox;
    std::unique_ptr<veldry::test::ScratchHome> home;
    std::unique_ptr<SQLConsoleController> console;
};

} // namespace

TEST_F(TlsConsole, AnX509AccountQueriesOverTls)
{
    chooseServer(1);
    EXPECT_EQ(console->findChild<QLineEdit *>("settingUser")->text(), sandbox->x509User);
    // The first statement shows which account the server accepted, the second whether the session
    // is encrypted.
    const QString out = run("select current_user(); show session status like 'Ssl_cipher'");
    EXPECT_TRUE(out.contains("| " + sandbox->x509User + "@")) << out.toStdString();
    // Cipher names of TLS 1.3 start this way, as in TLS_AES_256_GCM_SHA384.
    EXPECT_TRUE(out.contains("TLS_")) << out.toStdString();
    EXPECT_FALSE(out.contains("ERROR")) << out.toStdString();

    // Back to the plain entry: the certificate is not taken along.
    chooseServer(0);
    // On an unencrypted session the server reports an empty Ssl_cipher.
    const QString plain = run("show session status like 'Ssl_cipher'");
    EXPECT_FALSE(plain.contains("TLS_")) << plain.toStdString();
    // The X509 account without the entry's settings: refused, with the server's reason.
    console->findChild<QLineEdit *>("settingUser")->setText(sandbox->x509User);
    // Just the user field was changed, so the login goes out with the root entry's settings and
    // without a certificate.
    const QString refused = run("select 1");
    EXPECT_TRUE(refused.contains("Access denied")) << refused.toStdString();
}
