/*
 * Drives the pane that shows and controls the local MySQL server. awakeFromNib finds the widgets,
 * locks the form and queues checkServer, which reads the password and then asks the server whether
 * it is alive. Server work runs on a worker thread with its own connection while the pane shows a
 * spinner and Stop, and the outcome is shown back on the UI thread. Operations that wait on the
 * server share m_busy, so a second one begun meanwhile returns without doing anything. Changes to
 * the start-at-boot setting and the start command go through authorizationRef, which awakeFromNib
 * creates, so it must run first.
 */
#include "AKStartPaneController.h"

#include "AdminAccount.h"
#include "ServerControl.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AKMainController.h"
#include "auth/Authorization.h"
#include "keyring/CredentialStore.h"
#include "mysql/Connection.h"
#include "prefs/SystemPaths.h"
#include "ui/BlockingCall.h"
#include "ui/Spinner.h"
#include "ui/StatusLine.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>

using veldry::auth::Authorization;
namespace SystemPath = veldry::prefs::SystemPath;

namespace {

constexpr auto kLockedText = "Click on the Lock to make changes";
constexpr auto kUnlockedText = "Click on the Lock to prevent changes";
// This label is also state: startMySQLClicked and formEnabled compare the button's text with it to
// tell whether the server is taken to be running. Setting another text on the button changes what
// a click does.
constexpr auto kStop = "Stop";

void say(const char *text)
{
    // Some messages end without a newline, such as "Shutdown sent.", so the flush is what makes
    // them appear at once.
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Runs `work` (given the connection it must use) on the worker thread while the pane's spinner
// turns and its Stop button is shown; Stop (or Escape) interrupts the connection, so the work
// returns at once with the connection's error.
constexpr auto kStopped = "Stopped.";

// A wait begins: an earlier wait's "Stopped." no longer applies.
void beginWait(veldry::ui::StatusLine &status)
{
    // Only this file's own "Stopped." is cleared; another message, such as the one about an
    // unreadable hostconfig, stays in view during the wait.
    if (status.text() == QLatin1String(kStopped))
        status.showText({});
    status.startSpinner();
}

void endWait(veldry::ui::StatusLine &status, const veldry::ui::StopControl &stop)
{
    status.stopSpinner();
    if (stop.wasStopped())
        status.showText(QLatin1String(kStopped));
}

template<typename F> auto waitOnServer(veldry::ui::StatusLine status, F work)
{
    // The connection is created here, not inside the work, so that the Stop action can reach it
    // from the UI thread while the worker uses it. Both lambdas hold the shared pointer, so the
    // connection lives until the last of them is gone.
    auto connection = std::make_shared<veldry::mysql::Connection>();
    const auto stop = status.stopControl([connection] { connection->interrupt(); });
    beginWait(status);
    auto result = veldry::ui::runBlocking(stop, [work, connection] { return work(*connection); });
    endWait(status, stop);
    return result;
}

} // namespace

AKStartPaneController::AKStartPaneController() = default;

// Defined here, where AdminAccount and Authorization are complete types; the header only declares
// them, and the unique_ptr members need the full types to delete what they own.
AKStartPaneController::~AKStartPaneController() = default;

AdminAccount &AKStartPaneController::adminAccount()
{
    // Created on first use and then kept, so the default credential store is picked up just once.
    // A store installed later with setDefaultCredentialStore does not reach this pane's account.
    if (!m_account) {
        m_account = std::make_unique<AdminAccount>(SystemTools::programStore(),
                                                   AdminAccount::defaultCredentialStore());
    }
    return *m_account;
}

void AKStartPaneController::awakeFromNib()
{
    // A control the layout lacks is expected to come back as null, hence the tests before the
    // connections below.
    authButton = control<QAbstractButton>("authButton");
    authText = control<QLabel>("authText");
    environmentStartupSelector = control<QComboBox>("environmentStartupSelector");
    refreshButton = control<QPushButton>("refreshButton");
    reloadButton = control<QPushButton>("reloadButton");
    startMySQLButton = control<QPushButton>("startMySQLButton");
    startMySQLText = control<QLabel>("startMySQLText");
    startMySQLInfo = control<QLabel>("startMySQLInfo");
    m_adminUser = control<QLineEdit>("adminUser");
    m_adminPassword = control<QLineEdit>("adminPassword");
    m_statusText = control<QLabel>("statusText");
    m_spinner = control<veldry::ui::Spinner>("statusProgress");
    m_stopButton = control<QPushButton>("stopButton");
    // The wait's spinner and Stop come and go without moving the controls below them.
    for (QWidget *w : { static_cast<QWidget *>(m_spinner), static_cast<QWidget *>(m_stopButton) }) {
        if (!w)
            continue;
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    prefWindow = mainController_ ? mainController_->window() : relativeRootView_.data();

    if (authButton)
        connect(authButton, &QAbstractButton::clicked, this,
                &AKStartPaneController::authButtonClicked);
    if (environmentStartupSelector) {
        // QComboBox emits activated only when the user picks an item, not on setCurrentIndex.
        // selectAutostart can therefore set the selector without triggering another write of the
        // hostconfig file.
        connect(environmentStartupSelector, &QComboBox::activated, this,
                &AKStartPaneController::environmentStartupSelectorChanged);
    }
    if (startMySQLButton) {
        connect(startMySQLButton, &QPushButton::clicked, this,
                &AKStartPaneController::startMySQLClicked);
    }
    if (refreshButton)
        connect(refreshButton, &QPushButton::clicked, this, &AKStartPaneController::controlRefresh);
    if (reloadButton)
        connect(reloadButton, &QPushButton::clicked, this, &AKStartPaneController::controlReload);
    if (m_adminUser) {
        // Setting the text from code does not emit editingFinished, so filling the field never
        // writes the user name back to the store.
        m_adminUser->setText(adminAccount().user());
        connect(m_adminUser, &QLineEdit::editingFinished, this,
                &AKStartPaneController::adminUserChanged);
    }
    if (m_adminPassword) {
        m_adminPassword->setEchoMode(QLineEdit::Password);
        connect(m_adminPassword, &QLineEdit::editingFinished, this,
                &AKStartPaneController::adminPasswordChanged);
    }

    authorizationRef = std::make_unique<Authorization>();
    formDisabled();
    loadFormSettings();
    // The keyring may take its time (or ask to be unlocked): it is asked once the window shows.
    m_passwordPending = true;
    // Needed besides the call queued by loadFormSettings, which returns early when the hostconfig
    // cannot be read; the password still has to be fetched then. When both calls are queued, the
    // one that comes after the work is done finds both pending flags cleared and returns.
    QTimer::singleShot(0, this, &AKStartPaneController::checkServer);
    if (prefWindow) {
        prefWindow->raise();
        prefWindow->activateWindow();
    }
}

void AKStartPaneController::formEnabled()
{
    for (QWidget *w :
         { static_cast<QWidget *>(environmentStartupSelector),
           static_cast<QWidget *>(refreshButton), static_cast<QWidget *>(reloadButton) }) {
        if (w)
            w->setEnabled(true);
    }
    // A button that reads "Stop" stays disabled even after unlocking; only one that reads "Start"
    // is enabled here.
    if (startMySQLButton)
        startMySQLButton->setEnabled(startMySQLButton->text() != QLatin1String(kStop));
}

void AKStartPaneController::formDisabled()
{
    // The lock button and the account fields are left out on purpose of the lock: the user must
    // still be able to unlock the pane and to enter the name and password while it is locked.
    for (QWidget *w : { static_cast<QWidget *>(environmentStartupSelector),
                        static_cast<QWidget *>(refreshButton), static_cast<QWidget *>(reloadButton),
                        static_cast<QWidget *>(startMySQLButton) }) {
        if (w)
            w->setEnabled(false);
    }
}

void AKStartPaneController::authButtonClicked()
{
    if (!authButton)
        return;
    // A checkable button has already toggled when clicked arrives, so checked means the user wants
    // to unlock. If the right is not granted, control falls through to the lines at the end, which
    // put the button, text and form back to locked. Locking takes the same path after replacing
    // the authorization, so the next unlock has to acquire the right anew. setChecked does not
    // emit clicked, so this slot does not re-enter itself.
    if (authButton->isChecked()) {
        if (authorizationRef->acquireRight() == Authorization::Success) {
            authButton->setChecked(true);
            authText->setText(QLatin1String(kUnlockedText));
            formEnabled();
            return;
        }
    } else {
        authorizationRef = std::make_unique<Authorization>(); // frees the old one and its helper
    }
    authButton->setChecked(false);
    authText->setText(QLatin1String(kLockedText));
    formDisabled();
}

// Changes the texts only. Whether the button can be clicked is up to the caller, which sets that
// afterwards from the server's state and unlocked().
void AKStartPaneController::showAlive(bool alive)
{
    if (!startMySQLButton || !startMySQLText || !startMySQLInfo)
        return;
    if (alive) {
        startMySQLButton->setText(QLatin1String(kStop));
        startMySQLText->setText(QStringLiteral("MySQL DB Server is alive"));
        startMySQLInfo->setText(QStringLiteral("Click Stop to turn off MySQL and prevent other "
                                               "users from Accessing the database system."));
    } else {
        startMySQLButton->setText(QStringLiteral("Start"));
        startMySQLText->setText(QStringLiteral("MySQL DB Server is not alive"));
        startMySQLInfo->setText(QStringLiteral("Click Start to turn on MySQL and allow users to "
                                               "Access the database system."));
    }
    // repaint() draws immediately instead of waiting for the event loop to come round.
    startMySQLText->repaint();
}

void AKStartPaneController::selectAutostart(Hostconfig::Autostart state)
{
    // Remembered even without a selector, since showFileAutostart falls back on it.
    m_autostart = state;
    if (!environmentStartupSelector)
        return;
    const char *item = state == Hostconfig::Autostart::On ? "ON"
        : state == Hostconfig::Autostart::Off             ? "OFF"
                                                          : "NONE";
    // findText gives -1 for an item the selector does not have, and setCurrentIndex(-1) then
    // leaves it with no selection rather than a wrong one.
    environmentStartupSelector->setCurrentIndex(
        environmentStartupSelector->findText(QLatin1String(item)));
}

void AKStartPaneController::showFileAutostart()
{
    const auto state = Hostconfig::read(SystemTools::path(SystemPath::Hostconfig));
    // If the file cannot be read, the last known state is shown again. After a failed change from
    // OFF to ON with an unreadable file, for example, the selector returns to OFF.
    selectAutostart(state.value_or(m_autostart));
}

void AKStartPaneController::loadFormSettings()
{
    // A missing file reads as no setting (this platform has none). One that exists but cannot be
    // read is not taken for "no setting": the pane touches nothing and says so.
    const QString hostconfig = SystemTools::path(SystemPath::Hostconfig);
    const auto state = Hostconfig::read(hostconfig);
    // Returning here leaves m_checkPending false, so the server is not asked either, and the form
    // keeps the texts it came with.
    if (!state) {
        showStatus(tr("Could not read %1.").arg(hostconfig));
        return;
    }
    selectAutostart(*state);

    // The check may take up to the connect time-out: the window shows first, not alive until the
    // server has answered.
    showAlive(false);
    m_checkPending = true;
    QTimer::singleShot(0, this, &AKStartPaneController::checkServer);
}

void AKStartPaneController::checkServer()
{
    if (!m_checkPending && !m_passwordPending)
        return;
    // A wait that begins before the window's first expose leaves it blank on X11 until the wait
    // is over: begin once the window is on the screen (or after a second, should it never be).
    QWidget *top = prefWindow ? prefWindow->window() : nullptr;
    QWindow *handle = top ? top->windowHandle() : nullptr;
    if (top && top->isVisible() && handle && !handle->isExposed() && !m_exposeWaited) {
        m_exposeWaited = true;
        handle->installEventFilter(this);
        QTimer::singleShot(1000, this, &AKStartPaneController::checkServer);
        return;
    }
    // Removes the filter on whichever path led here, the timer or the expose event; removing one
    // that was never installed does nothing.
    if (handle)
        handle->removeEventFilter(this);
    veldry::ui::BusyGuard guard(m_busy);
    if (!guard)
        return;
    // The password comes before the server check because the check logs in with it. Once read, it
    // is held in memory, so the call to password() below does not go to the keyring again.
    if (m_passwordPending) {
        m_passwordPending = false;
        const QString password = readPassword();
        if (m_adminPassword)
            m_adminPassword->setText(password);
    }
    if (!m_checkPending)
        return;
    m_checkPending = false;
    m_checking = true;
    // Name and password are copied into byte arrays on the UI thread and captured by value,
    // because the account and its stores must not be touched from the worker thread.
    const ServerControl::Admin admin { adminAccount().user().toUtf8(),
                                       adminAccount().password().toUtf8() };
    const bool alive = waitOnServer(statusLine(), [admin](veldry::mysql::Connection &connection) {
        return ServerControl::isAlive(admin, &connection);
    });
    m_checking = false;
    showAlive(alive);
    // With the server not alive and the pane unlocked, the button is enabled as "Start"; if it is
    // alive, or the pane is still locked, it is disabled.
    if (startMySQLButton)
        startMySQLButton->setEnabled(!alive && unlocked());
}

void AKStartPaneController::showStatus(const QString &text)
{
    if (!m_statusText)
        return;
    m_statusText->setText(text);
    m_statusText->repaint();
}

bool AKStartPaneController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose) {
        auto *handle = qobject_cast<QWindow *>(watched);
        if (handle && handle->isExposed()) {
            handle->removeEventFilter(this);
            // Queued rather than called, so that the expose event is delivered first and the
            // blocking wait does not begin inside its handling.
            QTimer::singleShot(0, this, &AKStartPaneController::checkServer);
        }
    }
    return AKPaneController::eventFilter(watched, event);
}

veldry::ui::StatusLine AKStartPaneController::statusLine() const
{
    // Built anew for each use around the same three widgets, so a spinner started through one
    // StatusLine can be stopped through another, as keyringFeedback does.
    return veldry::ui::StatusLine(m_statusText, m_spinner, m_stopButton);
}

bool AKStartPaneController::unlocked() const
{
    // A checked button alone is not enough: the authorization must also still hold the right at
    // this moment.
    return authButton && authButton->isChecked() && authorizationRef
        && authorizationRef->hasRight();
}

void AKStartPaneController::saveFormSettings() { }

// Needs authorizationRef, so it must not be called before awakeFromNib. m_autostart follows only a
// successful write and so keeps matching what was last read or written.
int AKStartPaneController::autostart_set(bool on)
{
    const int result
        = Hostconfig::write(*authorizationRef, on, SystemTools::path(SystemPath::Hostconfig));
    if (result == 0)
        m_autostart = on ? Hostconfig::Autostart::On : Hostconfig::Autostart::Off;
    return result;
}

void AKStartPaneController::environmentStartupSelectorChanged()
{
    if (!environmentStartupSelector)
        return;
    veldry::ui::BusyGuard guard(m_busy);
    if (!guard)
        return;
    // Any text other than "ON" is written as off.
    const bool on = environmentStartupSelector->currentText() == QLatin1String("ON");
    if (autostart_set(on) != 0)
        showFileAutostart(); // never show a choice that was not written
}

void AKStartPaneController::startMySQLClicked()
{
    veldry::ui::BusyGuard guard(m_busy);
    if (!guard || !startMySQLButton)
        return;
    if (startMySQLButton->text() != QLatin1String(kStop))
        startServer();
    else
        stopServer();
}

void AKStartPaneController::startServer()
{
    // Starting the server also turns on start at boot. A failed write does not prevent the start:
    // the selector goes back to what the file says and the command is run regardless.
    if (autostart_set(true) == 0)
        selectAutostart(Hostconfig::Autostart::On);
    else
        showFileAutostart();

    const SystemTools::Command command = SystemTools::startupCommand();
    veldry::auth::ToolOutput whyNot;
    // A command that ran but reported failure does not end the start here; only one that was not
    // run, or an empty program that failed, does. In the other cases waitUntilAlive decides.
    const auto status = authorizationRef->execute(command.program, command.arguments, &whyNot);
    if (status == Authorization::NotRun
        || (status == Authorization::Failed && command.program.isEmpty())) {
        // Missing, not executable or refused by the helper: waiting for the server is pointless.
        veldry::auth::printToolOutput(whyNot.text);
        showAlive(false);
        startMySQLInfo->setText(
            QStringLiteral("The start-up command could not be run: %1.").arg(command.text));
        startMySQLButton->setEnabled(unlocked());
        return;
    }

    // The script may fail or return before the server listens: show what the server says.
    const bool alive = waitUntilAlive();
    showAlive(alive);
    startMySQLButton->setEnabled(!alive && unlocked());
}

// Asks the server repeatedly until it answers, the user stops the wait or m_startWaitMs is used
// up. Each attempt runs on a worker thread, and its end decides between finishing and another try
// 250 ms later. The time is checked only when an attempt ends, so the wait can run over: with
// 15000 ms, an attempt failing at 14900 leads to one more at about 15150, and the wait ends when
// that one does.
bool AKStartPaneController::waitUntilAlive()
{
    const ServerControl::Admin admin { adminAccount().user().toUtf8(),
                                       adminAccount().password().toUtf8() };
    QElapsedTimer clock;
    clock.start();
    bool alive = false;
    bool stopped = false;
    std::shared_ptr<veldry::mysql::Connection> current;
    QFutureWatcher<bool> watcher;
    QTimer retry;
    retry.setSingleShot(true);
    std::function<void()> finish;
    const int timeout = m_startWaitMs;
    auto attempt = [&] {
        // Each attempt gets a fresh connection. The worker holds its own reference, so replacing
        // `current` does not destroy a connection still in use.
        current = std::make_shared<veldry::mysql::Connection>();
        watcher.setFuture(QtConcurrent::run([admin, connection = current] {
            return ServerControl::isAlive(admin, connection.get());
        }));
    };
    veldry::ui::StatusLine status = statusLine();
    const auto stop = status.stopControl([&] {
        stopped = true;
        // Between attempts no worker is running whose end could finish the wait, so Stop has to
        // cancel the retry and finish it directly. During an attempt it interrupts the connection,
        // and the finished handler then sees `stopped`.
        if (retry.isActive()) {
            retry.stop();
            finish();
        } else if (current) {
            current->interrupt(); // the attempt returns at once and ends the wait
        }
    });
    beginWait(status);
    veldry::ui::waitUntilDone(
        [&](std::function<void()> done) {
            // The order matters: `finish` is stored and both signals are connected before the
            // first attempt, so that even a very quick result finds its handler and a way to end
            // the wait.
            finish = std::move(done);
            connect(&watcher, &QFutureWatcherBase::finished, &watcher, [&] {
                // After Stop the result is ignored, so a stopped start reports not alive even if
                // the server had just answered.
                alive = !stopped && watcher.result();
                if (alive || stopped || clock.elapsed() >= timeout)
                    finish();
                else
                    retry.start(250);
            });
            connect(&retry, &QTimer::timeout, &watcher, attempt);
            attempt();
        },
        stop);
    endWait(status, stop);
    return alive;
}

void AKStartPaneController::stopServer()
{
    const ServerControl::Admin admin { adminAccount().user().toUtf8(),
                                       adminAccount().password().toUtf8() };
    const auto outcome = waitOnServer(statusLine(), [admin](veldry::mysql::Connection &connection) {
        return ServerControl::shutdown(admin, &connection);
    });
    if (outcome.connected) {
        if (!outcome.commandOk) {
            say("Error shutting down.");
        } else {
            say("Shutdown sent.");
            // An accepted command shows the server as not alive straight away. If the outcome also
            // carries an error number, the branch below turns the display back to alive.
            showAlive(false);
        }
        if (outcome.errorNumber == 0) {
            say("shutdown processed.\n");
        } else {
            say("Error processing shutdown.\n");
            showAlive(true);
            startMySQLButton->setEnabled(false);
        }
    }
    if (outcome.errorNumber != 0)
        say("Error connecting\n");
}

// Shared by refresh and reload, which differ only in the option bits and wording: `command` names
// the action in the failure message, and `done` is printed when the error number is 0. Without a
// connection it reports that the server is not active and prints neither.
void AKStartPaneController::runRefresh(unsigned int options, const char *command, const char *done)
{
    veldry::ui::BusyGuard guard(m_busy);
    if (!guard)
        return;
    const ServerControl::Admin admin { adminAccount().user().toUtf8(),
                                       adminAccount().password().toUtf8() };
    const auto outcome
        = waitOnServer(statusLine(), [admin, options](veldry::mysql::Connection &connection) {
              return ServerControl::refresh(admin, options, &connection);
          });
    if (!outcome.connected) {
        say("Server not active\n");
        return;
    }
    if (!outcome.commandOk)
        std::printf("%s failed; error: '%s'", command, outcome.errorText.constData());
    if (outcome.errorNumber == 0)
        say(done);
    std::fflush(stdout);
}

void AKStartPaneController::controlRefresh()
{
    runRefresh(ServerControl::kRefreshOptions, "refresh", "Refresh done.\n");
}

void AKStartPaneController::controlReload()
{
    runRefresh(ServerControl::kReloadOptions, "reload", "Reload done.\n");
}

void AKStartPaneController::adminUserChanged()
{
    // editingFinished also arrives when the field merely loses focus, so the store is written only
    // if the name really differs.
    if (m_adminUser && m_adminUser->text() != adminAccount().user())
        adminAccount().setUser(m_adminUser->text());
}

veldry::keyring::CredentialStore::WaitFeedback AKStartPaneController::keyringFeedback()
{
    // The first callable is told when the keyring wait begins and ends, the second supplies the
    // Stop control. The control has an empty action because there is no server connection to
    // interrupt. Both capture the pane, and FeedbackScope in the callers limits their use to a
    // single keyring operation.
    return { [this](bool waiting) {
                // What the pane said before (e.g. an unreadable hostconfig) comes back afterwards.
                if (waiting)
                    m_statusBeforeWait = m_statusText ? m_statusText->text() : QString();
                showStatus(waiting ? tr("Waiting for the keyring...") : m_statusBeforeWait);
                auto status = statusLine();
                if (waiting)
                    status.startSpinner();
                else
                    status.stopSpinner();
            },
             [this] {
                 return statusLine().stopControl([] {});
             } };
}

QString AKStartPaneController::readPassword()
{
    if (auto *store = adminAccount().credentialStore()) {
        // The feedback applies only inside this block. Without a credential store there is nothing
        // to wait for, and the password comes straight from memory.
        const veldry::keyring::CredentialStore::FeedbackScope feedback(*store, keyringFeedback());
        return adminAccount().password();
    }
    return adminAccount().password();
}

void AKStartPaneController::adminPasswordChanged()
{
    // Leaving the field unchanged must not write to the keyring. Reading through readPassword also
    // covers an edit made before the password was first fetched, in which case the wait is shown
    // in the pane.
    if (!m_adminPassword || m_adminPassword->text() == readPassword())
        return;
    bool stored = false;
    if (auto *store = adminAccount().credentialStore()) {
        const veldry::keyring::CredentialStore::FeedbackScope feedback(*store, keyringFeedback());
        stored = adminAccount().setPassword(m_adminPassword->text());
    } else {
        stored = adminAccount().setPassword(m_adminPassword->text());
    }
    // Success clears the status text, including an earlier message that the password could not be
    // stored.
    if (stored)
        showStatus({});
    else
        showStatus(tr("The password could not be stored in the keyring; it is used only until "
                      "Zephra Admin Tool quits."));
}
