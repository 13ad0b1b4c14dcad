// The add and edit sheets of the preferences window: the connection fields, the connection test
// against the sandbox server (with TLS), and how the fields are stored.

#include "ShellTestTools.h"

#include "keyring/CredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/AdminController.h"
#include "shell/ManagerContext.h"
#include "shell/ServerTableView.h"
#include "support/Sandbox.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::keyring::MemoryCredentialStore;
using veldry::prefs::PreferencesStore;

namespace {

// Returns the stored preferences as raw bytes, so a test can search the whole text as well as
// parse it. A file that cannot be opened gives an empty array, which parses to an empty object:
// checks for stored keys then fail, while checks for absent text would pass.
QByteArray storedFile()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
               + QStringLiteral("/veldry-manager/preferences.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a started AdminController with its preferences window open, and drives the sheets as the
// menus and buttons would: slots by name, controls by object name.
class ServerSheetTest : public ::testing::Test
{
protected:
    veldry::test::ScratchHome home;
    // Borrowed: ManagerContext takes over the store in SetUp(), and this pointer is kept to look
    // at the saved passwords.
    MemoryCredentialStore *credentials = nullptr;
    // Its parent is qApp, which outlives a test, so TearDown() has to delete it explicitly.
    AdminController *admin = nullptr;

    void SetUp() override
    {
        // Shared preferences and window placement are reset before the controller is built, so
        // nothing an earlier test left there reaches it.
        PreferencesStore::resetShared();
        veldry::ui::WindowPlacement::reset();
        auto store = std::make_unique<MemoryCredentialStore>();
        // Taken before the move below, after which the unique_ptr is null.
        credentials = store.get();
        ManagerContext::setCredentials(std::move(store));
        // Tests close windows on the way; without this, closing the last one would make Qt quit
        // the application.
        QApplication::setQuitOnLastWindowClosed(false);
        veldry::shelltest::registerFakeTools();
        admin = new AdminController(qApp);
        admin->start();
        // Startup finishes from the event loop, which qWaitFor() keeps running for up to five
        // seconds. A failed assertion here keeps the test body from running, but TearDown() still
        // runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
        invoke("menuPreferences");
    }
    void TearDown() override
    {
        delete admin;
        veldry::shelltest::FakeTool::deleteAll();
        // topLevelWidgets() returns its own list, so deleting a box does not change the list being
        // walked.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w))
                delete w;
        }
        PreferencesStore::resetShared();
    }

    // The controller lives in the test's thread, so the slot is called directly and its immediate
    // effects can be checked on the next line. An unknown slot name makes invokeMethod() return
    // false and is reported by name.
    void invoke(const char *slot) { ASSERT_TRUE(QMetaObject::invokeMethod(admin, slot)) << slot; }
    // Searches all descendants of the window. A missing control is reported with EXPECT because
    // ASSERT works only in functions returning void; the caller still gets the null pointer.
    template<typename T> T *control(QWidget *window, const QString &name) const
    {
        T *found = window->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    QLineEdit *field(QWidget *sheet, const QString &name) const
    {
        return control<QLineEdit>(sheet, name);
    }
    // Selects by the item's stored data, not its visible text. If "verify-ca" were not offered,
    // findData() would give -1, the box would have no current item and the comparison would fail.
    void choose(QWidget *sheet, const QString &prefix, const QString &security)
    {
        auto *box = control<QComboBox>(sheet, prefix + "Security");
        box->setCurrentIndex(box->findData(security));
        ASSERT_EQ(box->currentData().toString(), security);
    }
    // The sheet's fields for the sandbox over TCP.
    void typeSandbox(QWidget *sheet, const QString &prefix, const veldry::test::Sandbox &sb,
                     const QString &user)
    {
        // The prefix selects the sheet: "addServer" plus "Host" names addServerHost. Security,
        // TLS, socket and SSH fields are not touched here, so a test that changes them must set
        // them back itself.
        field(sheet, prefix + "Host")->setText(sb.host);
        field(sheet, prefix + "User")->setText(user);
        field(sheet, prefix + "Password")->setText(sb.password);
        field(sheet, prefix + "DisplayName")->setText("Sandbox");
        field(sheet, prefix + "Port")->setText(sb.port);
    }
    // Reads the label whether or not it is visible, unlike reason().
    QString result(QWidget *sheet, const QString &prefix) const
    {
        return control<QLabel>(sheet, prefix + "TestResult")->text();
    }
    // Pictures for the docs when VELDRY_SCREENSHOT_DIR names a folder.
    static void shoot(QWidget *w, const QString &name)
    {
        const QString shots = qEnvironmentVariable("VELDRY_SCREENSHOT_DIR");
        if (shots.isEmpty())
            return;
        // Lets pending layout and paint events run first, so the picture shows the sheet in its
        // current state.
        QApplication::processEvents();
        w->grab().save(shots + u'/' + name + QStringLiteral(".png"));
    }
    // A hidden label counts as no reason, so text left over from an earlier failure is not
    // mistaken for a current one. A missing label also gives an empty string.
    QString reason(QWidget *sheet) const
    {
        auto *label = sheet->findChild<QLabel *>("statusReason");
        return label && label->isVisible() ? label->text() : QString();
    }
};

} // namespace

// Opens the same sheet twice. Cancelling must keep the typed host, and reopening must select all
// of it, so that typing replaces the old value at once.
TEST_F(ServerSheetTest, TheAddSheetOpensWithTheFirstFieldSelected)
{
    QDialog *sheet = admin->addServerWindow();
    invoke("serverAdd");
    field(sheet, "addServerHost")->setText("db.example");
    invoke("addServerCancel");
    invoke("serverAdd");
    QLineEdit *host = field(sheet, "addServerHost");
    EXPECT_EQ(host->text(), "db.example") << "the last values stay";
    EXPECT_EQ(host->selectedText(), "db.example");
    invoke("addServerCancel");
}

// Goes through several attempts in one open sheet, so each step also has to replace what the
// previous one left in the result and reason labels.
TEST_F(ServerSheetTest, TestConnectionTellsVersionCipherOrTheReason)
{
    SANDBOX_OR_SKIP(sb);
    if (sb.tlsDir.isEmpty())
        GTEST_SKIP() << "the sandbox server has no TLS";
    QDialog *sheet = admin->addServerWindow();
    invoke("serverAdd");

    // Each failure names its own reason.
    typeSandbox(sheet, "addServer", sb, "root");
    // Must follow typeSandbox(), which fills in the correct password.
    field(sheet, "addServerPassword")->setText("not-the-password");
    invoke("addServerTest");
    EXPECT_EQ(result(sheet, "addServer"), "Login failed. Check preferences.");
    const QString wrongPassword = reason(sheet);
    EXPECT_TRUE(wrongPassword.contains("Access denied")) << qPrintable(wrongPassword);

    // The password is right again but the security choice is still untouched, so the account is
    // refused for the missing TLS. The wording matches that of a wrong password, hence the extra
    // check for the account name.
    typeSandbox(sheet, "addServer", sb, sb.tlsUser);
    invoke("addServerTest");
    const QString tlsRequired = reason(sheet);
    EXPECT_TRUE(tlsRequired.contains("Access denied")) << qPrintable(tlsRequired);
    EXPECT_TRUE(tlsRequired.contains(sb.tlsUser));

    field(sheet, "addServerPort")->setText(QString::number(1)); // nothing listens there
    invoke("addServerTest");
    const QString noServer = reason(sheet);
    EXPECT_TRUE(noServer.contains("Can't connect")) << qPrintable(noServer);
    // A set drops duplicates, so a size of 3 proves that the texts differ, including the two that
    // both say "Access denied".
    EXPECT_EQ(QSet<QString>({ wrongPassword, tlsRequired, noServer }).size(), 3);

    // With the CA checked and the name verified: the version and the cipher.
    typeSandbox(sheet, "addServer", sb, sb.tlsUser);
    // typeSandbox() has just put back the real port after the attempt on port 1. Verification also
    // needs the CA file set below.
    choose(sheet, "addServer", "verify-identity");
    field(sheet, "addServerTlsCa")->setText(sb.tlsFile("ca.pem"));
    invoke("addServerTest");
    const QString connected = result(sheet, "addServer");
    EXPECT_TRUE(connected.startsWith("Connected to ")) << qPrintable(connected);
    EXPECT_TRUE(connected.contains("MariaDB"));
    // OpenSSL's names for TLS 1.3 ciphers begin with "TLS_", so this looks for a real cipher name
    // and not just the word "encrypted".
    EXPECT_TRUE(connected.contains("encrypted (TLS_")) << qPrintable(connected);
    EXPECT_FALSE(connected.contains("through SSH"));
    // A success must also take away the reason shown by the failure before it.
    EXPECT_TRUE(reason(sheet).isEmpty());
    shoot(sheet, QStringLiteral("add-server-tested"));

    // The server whose certificate names another host.
    if (!sb.otherNamePort.isEmpty()) {
        // Just the port changes. CA, account and verify-identity stay as they were in the
        // successful attempt, so the certificate's name is what makes this one fail.
        field(sheet, "addServerPort")->setText(sb.otherNamePort);
        invoke("addServerTest");
        EXPECT_EQ(result(sheet, "addServer"), "Login failed. Check preferences.");
        EXPECT_TRUE(reason(sheet).contains("Validation of SSL server certificate failed"))
            << qPrintable(reason(sheet));
        shoot(sheet, QStringLiteral("add-server-test-failed"));
    }

    // A plain account without TLS says so; nothing of the test reached the list.
    typeSandbox(sheet, "addServer", sb, "root");
    // Undone by hand because typeSandbox() leaves the security choice and the CA as the verified
    // attempt set them.
    choose(sheet, "addServer", "");
    field(sheet, "addServerTlsCa")->clear();
    invoke("addServerTest");
    EXPECT_TRUE(result(sheet, "addServer").endsWith("not encrypted."))
        << qPrintable(result(sheet, "addServer"));
    // One entry is the built-in one; a tested but cancelled server must not be added.
    EXPECT_EQ(admin->serverList().count(), 1);
    invoke("addServerCancel");
}

// Follows one server from the add sheet through the list and the edit sheet to the stored file,
// and its password to the credential store instead.
TEST_F(ServerSheetTest, AddedAndEditedConnectionFieldsAreStoredWithoutThePassword)
{
    SANDBOX_OR_SKIP(sb);
    QDialog *add = admin->addServerWindow();
    invoke("serverAdd");
    typeSandbox(add, "addServer", sb, sb.x509User);
    // A distinctive text, so that finding it in the stored file could not be a coincidence.
    field(add, "addServerPassword")->setText("x509-secret-pw");
    choose(add, "addServer", "verify-ca");
    field(add, "addServerTlsCa")->setText(sb.tlsFile("ca.pem"));
    field(add, "addServerTlsCert")->setText(sb.tlsFile("client-cert.pem"));
    field(add, "addServerTlsKey")->setText(sb.tlsFile("client-key.pem"));
    // Filled in so that the later edit has a value to remove.
    field(add, "addServerSocket")->setText("/run/other.sock");
    invoke("addServerOK");
    ASSERT_EQ(admin->serverList().count(), 2);
    EXPECT_EQ(admin->serverList().entry(1).tls, "verify-ca");
    EXPECT_EQ(admin->serverList().entry(1).tlsKey, sb.tlsFile("client-key.pem"));

    // The edit sheet of the selected row shows every field and changes only what was changed.
    auto *table = admin->prefWindow()->findChild<QTableView *>("dbTable");
    // The edit sheet works on the selected row, so the selection has to come before serverEdit.
    table->selectRow(1);
    QDialog *edit = admin->editServerWindow();
    invoke("serverEdit");
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(field(edit, "editServerUser")->text(), sb.x509User);
    EXPECT_EQ(field(edit, "editServerPassword")->text(), "x509-secret-pw");
    EXPECT_EQ(control<QComboBox>(edit, "editServerSecurity")->currentData().toString(),
              "verify-ca");
    EXPECT_EQ(field(edit, "editServerTlsCert")->text(), sb.tlsFile("client-cert.pem"));
    // Two fields change, one emptied and one filled; the untouched password must come through the
    // edit intact.
    field(edit, "editServerSocket")->clear();
    field(edit, "editServerSsh")->setText("admin@bastion.example");
    invoke("editServerOK");
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(admin->serverList().entry(1).socket, "");
    EXPECT_EQ(admin->serverList().entry(1).ssh, "admin@bastion.example");
    EXPECT_EQ(admin->serverList().entry(1).password, "x509-secret-pw");

    // The edit sheet of the built-in entry keeps its empty sparse fields empty.
    table->selectRow(0);
    // The same dialog now shows another row, so values of row 1 left in its fields would show up
    // here.
    invoke("serverEdit");
    EXPECT_EQ(field(edit, "editServerHost")->text(), "localhost");
    EXPECT_EQ(field(edit, "editServerHost")->selectedText(), "localhost");
    EXPECT_EQ(control<QComboBox>(edit, "editServerSecurity")->currentData().toString(), "");
    invoke("editServerCancel");

    admin->prefWindow()->close();
    const QJsonObject stored = QJsonDocument::fromJson(storedFile()).object();
    // Each list is sparse: an object keyed by the row number as text, without keys for empty
    // values. Row 0 has no security setting, so the whole object is {"1": "verify-ca"}.
    EXPECT_EQ(stored["LoginTLSList"].toObject(), QJsonObject({ { "1", "verify-ca" } }));
    EXPECT_EQ(stored["LoginTLSCertList"].toObject(),
              QJsonObject({ { "1", sb.tlsFile("client-cert.pem") } }));
    EXPECT_EQ(stored["LoginSSHList"].toObject(),
              QJsonObject({ { "1", "admin@bastion.example" } }));
    // The one socket ever entered was cleared again, so the list itself is gone rather than stored
    // empty.
    EXPECT_FALSE(stored.contains("LoginSocketList"));
    // Searches the raw bytes, which finds the password under whatever key it might be written.
    EXPECT_FALSE(storedFile().contains("x509-secret-pw"));
    EXPECT_EQ(credentials->items().value("1"), "x509-secret-pw");
}

// The chooser must not block: click() has to return while it is still open for the test to go on.
TEST_F(ServerSheetTest, TheFileChooserFillsItsField)
{
    QDialog *sheet = admin->addServerWindow();
    invoke("serverAdd");
    control<QPushButton>(sheet, "addServerTlsCaChoose")->click();
    auto *chooser = sheet->findChild<QFileDialog *>("addServerTlsCaChooser");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    const QString file = home.path() + "/ca.pem";
    QFile(file).open(QIODevice::WriteOnly);
    // Emits the chooser's signal directly instead of operating its file list. That alone does not
    // close the dialog, so it is rejected afterwards.
    emit chooser->fileSelected(file);
    EXPECT_EQ(field(sheet, "addServerTlsCa")->text(), file);
    chooser->reject();
    invoke("addServerCancel");
}
