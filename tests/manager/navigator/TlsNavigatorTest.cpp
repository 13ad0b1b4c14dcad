// The navigator for entries that use TLS (the sandbox's CA, a REQUIRE SSL and a REQUIRE X509
// account), and the reason a failed login shows beside "Login failed. Check preferences.".
#include "db/ServerList.h"
#include "keyring/CredentialStore.h"
#include "navigator/DataViewController.h"
#include "prefs/PreferencesStore.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace veldry;
using namespace veldry::test;
using manager::ManagerContext;
using manager::ServerEntry;

namespace {

// Entries: 0 the TLS-only account with the CA checked and the name verified, 1 the X509 account
// with its certificate, 2 root with a wrong password, 3 a port nothing listens on, 4 the TLS-only
// account without TLS, 5 the server whose certificate names another host, its name verified.
class TlsNavigator : public ::testing::Test
{
protected:
    // Unlike a fixture that leaves it to the test, this one also opens the navigator, so the
    // entries must be saved first. The tests address them by row, and the row is the order in
    // which they are added below.
    void SetUp() override
    {
        m_sandbox = Sandbox::fromEnvironment();
        if (!m_sandbox)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        // A server without TLS files could satisfy neither of the two TLS accounts, so the whole
        // fixture is skipped.
        if (m_sandbox->tlsDir.isEmpty())
            GTEST_SKIP() << "the sandbox server has no TLS";
        m_home = std::make_unique<ScratchHome>();
        m_db = QStringLiteral("tls_nav%1").arg(::getpid());
        ASSERT_TRUE(m_sandbox->exec({ "drop database if exists " + m_db, "create database " + m_db,
                                      "create table " + m_db
                                          + ".people (id int primary key, name varchar(20))",
                                      "insert into " + m_db + ".people values (1,'ann'),(2,'bo')" }));
        prefs::PreferencesStore::resetShared();
        ManagerContext::setCredentials(std::make_unique<keyring::MemoryCredentialStore>());
        auto &store = ManagerContext::preferences();
        manager::ServerList::registerDefaults(store);
        const Sandbox &sb = *m_sandbox;
        ServerEntry tls { sb.host, sb.tlsUser, sb.password, "TLS", sb.port };
        // Checks the certificate against the CA and also the host name in it, which is what the
        // last entry depends on to fail.
        tls.tls = "verify-identity";
        tls.tlsCa = sb.tlsFile("ca.pem");
        // The account is let in by the client certificate and key set below. No CA is named for
        // this entry.
        ServerEntry x509 { sb.host, sb.x509User, sb.password, "X509", sb.port };
        x509.tls = "required";
        x509.tlsCert = sb.tlsFile("client-cert.pem");
        x509.tlsKey = sb.tlsFile("client-key.pem");
        ServerEntry wrongPassword { sb.host, "root", "not-the-password", "Wrong password", sb.port };
        ServerEntry noServer { sb.host, "root", sb.password, "No server", "1" };
        ServerEntry noTls { sb.host, sb.tlsUser, sb.password, "Without TLS", sb.port };
        // Copied once the TLS fields are set, so it differs from the first entry in name and port
        // alone, and a failure comes down to the certificate that answers there.
        ServerEntry otherName = tls;
        otherName.displayName = "Other name";
        // Without such a server the entry still takes its place in the list, so the row numbers
        // hold, and the login test passes over it.
        otherName.port = sb.otherNamePort.isEmpty() ? QStringLiteral("1") : sb.otherNamePort;
        manager::ServerList servers;
        for (const ServerEntry &e : { tls, x509, wrongPassword, noServer, noTls, otherName })
            servers.add(e);
        ASSERT_TRUE(servers.save(store, ManagerContext::credentials()).ok());
        m_nav = new manager::navigator::DataViewController;
        ASSERT_TRUE(m_nav->initWithServer(QStringLiteral("localhost")));
    }
    // Also runs after a skipped SetUp, when the navigator and the home were never made and
    // m_sandbox may be empty.
    void TearDown() override
    {
        delete m_nav.data();
        if (m_sandbox)
            m_sandbox->exec({ "drop database if exists " + m_db });
        prefs::PreferencesStore::resetShared();
        m_home.reset();
    }

    QAbstractItemView *list(const char *name) const
    {
        auto *view = m_nav->findChild<QAbstractItemView *>(QString::fromLatin1(name));
        EXPECT_TRUE(view) << name;
        return view;
    }
    QStringList values(const char *name) const
    {
        QStringList v;
        const QAbstractItemModel *model = list(name)->model();
        for (int r = 0; r < model->rowCount(); ++r)
            v << model->index(r, 0).data().toString();
        return v;
    }
    // The selection is cleared first, so going from one entry to the next, or to the same one
    // again, counts as a new selection and a new login.
    void selectRow(const char *name, int row)
    {
        QAbstractItemView *view = list(name);
        view->selectionModel()->clear();
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect
                                           | QItemSelectionModel::Rows);
    }
    // The failure text carries both the status and the login reason, because a login that failed
    // earlier is a likely cause of a missing value.
    bool select(const char *name, const QString &value)
    {
        const int row = int(values(name).indexOf(value));
        if (row < 0) {
            ADD_FAILURE() << name << " has no " << value.toStdString() << "; status: "
                          << status().toStdString() << " " << reason().toStdString();
            return false;
        }
        selectRow(name, row);
        return true;
    }
    QString status() const { return m_nav->findChild<QLabel *>("statusText")->text(); }
    // Uses isHidden() because the tests mostly run without showing the window: isVisible() would
    // then be false for any label in it, while isHidden() tells whether the label itself is
    // hidden. An empty string means that no reason is shown.
    QString reason() const
    {
        auto *label = m_nav->findChild<QLabel *>("statusReason");
        return label && !label->isHidden() ? label->text() : QString();
    }
    QString cell(int row, int column) const
    {
        return list("resultsList")->model()->index(row, column).data().toString();
    }

    std::optional<Sandbox> m_sandbox;
    std::unique_ptr<ScratchHome> m_home;
    QString m_db;
    QPointer<manager::navigator::DataViewController> m_nav;
};

} // namespace

TEST_F(TlsNavigator, BrowsesATableOverTls)
{
    for (const int server : { 0, 1 }) {
        // Adds the row to the failure messages, which would otherwise look alike for both
        // accounts.
        SCOPED_TRACE(server);
        selectRow("serverList", server);
        ASSERT_TRUE(select("databaseList", m_db));
        ASSERT_TRUE(select("tableList", "people"));
        EXPECT_EQ(cell(0, 1), "ann");
        EXPECT_EQ(cell(1, 1), "bo");
        // A login that works must leave no reason beside the status.
        EXPECT_TRUE(reason().isEmpty());
    }
}

TEST_F(TlsNavigator, EachFailedLoginNamesItsReason)
{
    const struct
    {
        int server;
        const char *reason;
    } cases[] = {
        { 2, "Access denied for user 'root'" },
        { 3, "Can't connect to server on '127.0.0.1'" },
        { 4, "Access denied for user 'tls_only'" },
        { 5, "Validation of SSL server certificate failed" },
    };
    QStringList reasons;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // Row 5 points at a stand-by port when there is no server with another name, and would
        // then fail for a different reason than the one expected.
        if (c.server == 5 && m_sandbox->otherNamePort.isEmpty())
            continue;
        selectRow("serverList", c.server);
        EXPECT_EQ(status(), "Login failed. Check preferences.");
        EXPECT_TRUE(values("databaseList").isEmpty());
        EXPECT_TRUE(reason().contains(QString::fromUtf8(c.reason))) << reason().toStdString();
        // The tool tip repeats the reason in full, for when the label has too little room.
        EXPECT_EQ(m_nav->findChild<QLabel *>("statusReason")->toolTip(), reason());
        reasons << reason();
    }
    reasons.removeDuplicates();
    // Two of the reasons are "Access denied" but name different users, so all of them differ: four
    // with the other-name server, three without it.
    EXPECT_EQ(reasons.size(), m_sandbox->otherNamePort.isEmpty() ? 3 : 4);
    const QString shots = qEnvironmentVariable("VELDRY_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // The window is shown here just for the picture, and the events are run so that it is laid
        // out and painted before it is grabbed.
        m_nav->show();
        QApplication::processEvents();
        QApplication::processEvents();
        m_nav->grab().save(shots + QStringLiteral("/navigator-login-reason.png"));
    }

    // The next operation's text takes the reason away.
    selectRow("serverList", 0);
    // A login that succeeds after the failures shows that they left nothing behind in the
    // navigator.
    EXPECT_TRUE(values("databaseList").contains(m_db));
    EXPECT_TRUE(reason().isEmpty());
}
