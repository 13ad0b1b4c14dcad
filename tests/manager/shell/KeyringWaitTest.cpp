// Waiting for a keyring that answers late, through the real Secret Service client: a private
// session bus where a stand-in service answers every call after a delay.

#include "keyring/SecretServiceCredentialStore.h"
#include "prefs/PreferencesStore.h"
#include "shell/AdminController.h"
#include "shell/ManagerContext.h"
#include "support/Sandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::keyring::SecretServiceCredentialStore;
using veldry::prefs::PreferencesStore;

namespace {

constexpr int AnswerDelayMs = 800;

// The private bus and the late service, shared by every case of this executable.
class LateKeyring : public ::testing::Environment
{
public:
    void SetUp() override
    {
        bus.setProgram(QStringLiteral("dbus-daemon"));
        bus.setArguments({ "--session", "--nofork", "--print-address=1" });
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(5000));
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qunsetenv("XDG_CURRENT_DESKTOP"); // the keyring library picks its backend by desktop

        service.setProgram(QStringLiteral(FAKE_SECRET_SERVICE));
        service.setArguments({ QString::number(AnswerDelayMs) });
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start();
        ASSERT_TRUE(service.waitForReadyRead(5000));
        ASSERT_EQ(service.readLine().trimmed(), "ready");
    }
    void TearDown() override
    {
        for (QProcess *p : { &service, &bus }) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    QProcess bus;
    QProcess service;
};

QString freshService()
{
    return QStringLiteral("veldry-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Spins the event loop until every job given up on has had its late answer.
bool lateAnswersHandled()
{
    QElapsedTimer clock;
    clock.start();
    while (SecretServiceCredentialStore::abandonedJobs() > 0 && clock.elapsed() < 20000)
        QTest::qWait(50);
    return SecretServiceCredentialStore::abandonedJobs() == 0;
}

} // namespace

// The job given up on stays alive until its answer comes; under the address sanitizer a callback
// into a destroyed job would end the run here.
TEST(KeyringWait, ALateAnswerOfAJobGivenUpOnIsHandledSafely)
{
    SecretServiceCredentialStore store(freshService(), 200);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(store.read("0").status, veldry::keyring::CredentialStore::Status::Failed);
    EXPECT_FALSE(store.write("1", "secret"));
    EXPECT_TRUE(store.lastChangeMayStillHappen());
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GE(SecretServiceCredentialStore::abandonedJobs(), 1);
    // Each call asks the service twice (the service itself, then the item), each answered late.
    QTest::qWait(3 * AnswerDelayMs);
    EXPECT_TRUE(lateAnswersHandled());
}

class KeyringWaitWindow : public ::testing::Test
{
protected:
    veldry::test::ScratchHome home;
    AdminController *admin = nullptr;

    void SetUp() override
    {
        PreferencesStore::resetShared();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        delete admin;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w))
                delete w;
        }
        EXPECT_TRUE(lateAnswersHandled());
        ManagerContext::setCredentials(nullptr);
        PreferencesStore::resetShared();
    }
    QWidget *pref() const { return admin->prefWindow(); }
    QAbstractButton *stopButton() const
    {
        return pref()->findChild<QAbstractButton *>(QStringLiteral("stopButton"));
    }
    QLabel *statusText() const { return pref()->findChild<QLabel *>(QStringLiteral("statusText")); }
    void addServer()
    {
        QMetaObject::invokeMethod(admin, "serverAdd");
        admin->addServerWindow()->findChild<QLineEdit *>("addServerHost")->setText("new.example");
        admin->addServerWindow()->findChild<QLineEdit *>("addServerPassword")->setText("pw");
        QMetaObject::invokeMethod(admin, "addServerOK");
    }
};

TEST_F(KeyringWaitWindow, TheWaitShowsInThePreferencesWindowAndStopEndsIt)
{
    admin = new AdminController(qApp);
    {
        PreferencesStore store(QStringLiteral("veldry-manager"));
        store.setMap(QStringLiteral("LoginServerList"),
                     { { "0", "a" }, { "1", "b" }, { "2", "c" } });
        ASSERT_TRUE(store.flush());
    }
    // The start-up read has no window to show its wait in: a short time-out keeps the case short.
    ManagerContext::setCredentials(
        std::make_unique<SecretServiceCredentialStore>(freshService(), 300));
    admin->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
    ManagerContext::setCredentials(
        std::make_unique<SecretServiceCredentialStore>(freshService(), 5000));
    ASSERT_NE(stopButton(), nullptr);
    EXPECT_FALSE(stopButton()->isVisible());
    EXPECT_EQ(stopButton()->text(), "Stop");

    // Opening the preferences reads the passwords: the wait shows, Stop ends it at once.
    QString shownText;
    bool stopShown = false;
    const auto pressStopSoon = [&] {
        QTimer::singleShot(600, [&] {
            shownText = statusText()->text();
            stopShown = stopButton()->isVisible();
            // With VELDRY_SCREENSHOT_DIR set the waiting window is saved as a picture.
            if (const QString shots = qEnvironmentVariable("VELDRY_SCREENSHOT_DIR");
                !shots.isEmpty())
                pref()->grab().save(shots + QStringLiteral("/preferences-keyring-wait.png"));
            QTest::mouseClick(stopButton(), Qt::LeftButton);
        });
    };
    pressStopSoon();
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(admin, "menuPreferences");
    EXPECT_LT(clock.elapsed(), 2500) << "one wait, ended by Stop";
    EXPECT_EQ(shownText, "Waiting for the keyring...");
    EXPECT_TRUE(stopShown);
    EXPECT_FALSE(stopButton()->isVisible());
    EXPECT_TRUE(statusText()->text().isEmpty());
    ASSERT_TRUE(pref()->isVisible());
    EXPECT_EQ(admin->serverList().count(), 3);

    // Closing saves: the first write waits, Stop ends the whole save, and the window says so. (The
    // passwords that could not be read are left alone; the new entry's is written.)
    addServer();
    shownText.clear();
    pressStopSoon();
    clock.restart();
    pref()->close();
    EXPECT_LT(clock.elapsed(), 2500) << "not one wait per entry";
    EXPECT_EQ(shownText, "Waiting for the keyring...");
    QMessageBox *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "prefSaveAlert" && w->isVisible())
            alert = qobject_cast<QMessageBox *>(w);
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains("keyring"));
}

// A keyring that does not answer at all costs one time-out per save, not one per entry.
TEST_F(KeyringWaitWindow, AKeyringThatDoesNotAnswerCostsOneTimeOutPerSave)
{
    {
        PreferencesStore store(QStringLiteral("veldry-manager"));
        store.setMap(QStringLiteral("LoginServerList"),
                     { { "0", "a" }, { "1", "b" }, { "2", "c" }, { "3", "d" } });
        ASSERT_TRUE(store.flush());
    }
    constexpr int timeoutMs = 600;
    ManagerContext::setCredentials(
        std::make_unique<SecretServiceCredentialStore>(freshService(), timeoutMs));
    admin = new AdminController(qApp);
    QElapsedTimer clock;
    clock.start();
    admin->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return admin->hasStarted(); }, 5000));
    EXPECT_LT(clock.elapsed(), 2 * timeoutMs) << "the load asks once";
    QMetaObject::invokeMethod(admin, "menuPreferences");
    addServer();
    clock.restart();
    pref()->close();
    EXPECT_GE(clock.elapsed(), timeoutMs - 50);
    EXPECT_LT(clock.elapsed(), 2 * timeoutMs) << "the save gives up at the first refusal";
}

static ::testing::Environment *const lateKeyring
    = ::testing::AddGlobalTestEnvironment(new LateKeyring);
