/*
 * Shows the chosen setup steps as check boxes and runs them through a HollinProcessEngine. A click
 * enters configure(), which ends the assistant, asks about an existing data folder, or calls
 * finishSetUp() on the main controller. The run itself is processWithEngine(): it acquires the
 * administrator right, then runSteps() takes the steps in order and stops at the first that fails.
 * The text of IBbutton_ is the state that links the two, since configure() starts a run only while
 * it reads "Configure".
 */
#include "AKStopPaneController.h"

#include "HollinProcessEngine.h"
#include "TaggedButtons.h"
#include "assistant/framework/AKMainController.h"
#include "ui/Spinner.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

void AKStopPaneController::awakeFromNib()
{
    IBprogress_ = control<QProgressBar>("IBprogress_");
    IBsettings_ = control<QWidget>("IBsettings_");
    IBbutton_ = control<QPushButton>("IBbutton_");
    m_spinner = control<veldry::ui::Spinner>("progressSpinner");
    m_info = control<QLabel>("conclusionInfo");
    m_output = control<QPlainTextEdit>("conclusionOutput");
    if (IBbutton_)
        connect(IBbutton_, &QPushButton::clicked, this, &AKStopPaneController::configure);
    // The check boxes only show the choices made on the earlier panes.
    if (IBsettings_) {
        // Transparent to the mouse rather than disabled, so the boxes keep their enabled look
        // while clicks pass them by.
        for (QAbstractButton *box : IBsettings_->findChildren<QAbstractButton *>())
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void AKStopPaneController::initPaneWithEngine(AKProcessEngine *engine)
{
    // With any other kind of engine the cast gives null and the boxes stay as they are.
    auto *hollin = qobject_cast<HollinProcessEngine *>(engine);
    if (!hollin)
        return;
    TaggedButtons::setOn(IBsettings_, 0, hollin->startOnReboot());
    TaggedButtons::setOn(IBsettings_, 1, hollin->createDBAUser());
    TaggedButtons::setOn(IBsettings_, 2, hollin->createSystemDB());
    TaggedButtons::setOn(IBsettings_, 3, hollin->createApplicationLinks());
    TaggedButtons::setOn(IBsettings_, 4, hollin->installManPages());
    TaggedButtons::setOn(IBsettings_, 5, hollin->startMySQL());
}

void AKStopPaneController::configure()
{
    if (!mainController_)
        return;
    // The comparison is with the untranslated text, so a changed or translated label would make
    // the button end the assistant instead of starting the run. A missing button counts as
    // finished too.
    if (!IBbutton_ || IBbutton_->text() != QLatin1String("Configure")) {
        mainController_->endAssistant();
        return;
    }
    auto *hollin = qobject_cast<HollinProcessEngine *>(mainController_->processEngine());
    // The question matters only with start at boot chosen: the recursive chown is in
    // createStartupEnvironment(), which runSteps() calls only in that case.
    if (hollin && hollin->startOnReboot() && HollinProcessEngine::dataFolderPresent()) {
        askAboutDataFolder(hollin);
        return;
    }
    mainController_->finishSetUp();
}

void AKStopPaneController::askAboutDataFolder(HollinProcessEngine *engine)
{
    // Pressing Configure again while the question is open brings it to the front instead of
    // stacking a second one.
    if (m_dataFolderAlert) {
        m_dataFolderAlert->raise();
        return;
    }
    QWidget *window = relativeRootView_ ? relativeRootView_->window() : nullptr;
    auto *alert = new QMessageBox(window);
    alert->setObjectName(QStringLiteral("dataFolderAlert"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(tr("The data folder exists"));
    alert->setText(tr("%1 is there already.").arg(HollinProcessEngine::dataFolder()));
    // The folder named here is the parent of the data folder, because the chown runs over the
    // whole installation: for /usr/local/mysql/var the text says /usr/local/mysql.
    alert->setInformativeText(
        tr("Preparing the installation's folders gives everything in %1 to mysql.staff, the "
           "databases in the data folder included. Keep their owners, or change them?")
            .arg(QFileInfo(HollinProcessEngine::dataFolder()).path()));
    QPushButton *keep = alert->addButton(tr("Keep Owners"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("keepOwnersButton"));
    QPushButton *change = alert->addButton(tr("Change Owners"), QMessageBox::DestructiveRole);
    change->setObjectName(QStringLiteral("changeOwnersButton"));
    alert->setDefaultButton(keep);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_dataFolderAlert = alert;
    // open() returns at once, so the answer arrives later: the QPointer turns null if the engine
    // has gone by then, and `this` as context drops the connection with the pane. The handler
    // clears m_dataFolderAlert because the alert deletes itself on closing.
    connect(alert, &QMessageBox::finished, this,
            [this, alert, keep, change, engine = QPointer<HollinProcessEngine>(engine)] {
                QAbstractButton *answer = alert->clickedButton();
                m_dataFolderAlert = nullptr;
                if (!engine || (answer != keep && answer != change))
                    return; // closed without an answer: nothing runs, Configure stays
                // Set before finishSetUp(), so that the choice is in place when
                // createStartupEnvironment() reads it.
                engine->setReownDataFolder(answer == change);
                if (mainController_)
                    mainController_->finishSetUp();
            });
    alert->open();
}

void AKStopPaneController::setProgress(int value)
{
    if (!IBprogress_)
        return;
    IBprogress_->setValue(value);
    // The steps block the UI thread, so the bar is painted at once instead of waiting for the
    // event loop.
    IBprogress_->repaint();
}

// The step has already run when this is entered, as its result is an argument. The engine's
// stepFailure() therefore still describes that step, and must be read before another one begins
// and resets it.
bool AKStopPaneController::step(HollinProcessEngine *engine, const QString &name, bool succeeded)
{
    if (!succeeded)
        showFailure(name, engine);
    return succeeded;
}

void AKStopPaneController::showFailure(const QString &name, HollinProcessEngine *engine)
{
    const HollinProcessEngine::StepFailure &failure = engine->stepFailure();
    QString text;
    // The order of these cases matters. A copy with a missing entry has exit status 0 and would
    // otherwise read as "ended with status 0"; a failed file write has status -1 and would
    // otherwise read as a tool that could not be started.
    if (!failure.missing.isEmpty())
        text = tr("%1 failed: %2 ended, but %3 is not there.")
                   .arg(name, failure.tool, failure.missing);
    else if (failure.fileWrite)
        text = tr("%1 failed: %2 could not be rewritten.").arg(name, failure.tool);
    else if (failure.exitStatus >= 0)
        text = tr("%1 failed: %2 ended with status %3.")
                   .arg(name, failure.tool)
                   .arg(failure.exitStatus);
    else
        text = tr("%1 failed: %2 could not be started.").arg(name, failure.tool);
    text += QLatin1Char('\n')
        + (failure.changed.isEmpty()
               ? tr("Nothing else was changed by this step.")
               : tr("Changed by this step: %1.").arg(failure.changed.join(QStringLiteral("; "))));
    if (m_info) {
        m_info->setText(text);
        m_info->show();
    }
    // The invitation to press Configure no longer holds.
    if (auto *intro = control<QLabel>("conclusionIntro"))
        intro->setText(
            tr("The setup stopped at a step that failed; the steps before it are done."));
    if (m_output) {
        const QString output = QString::fromLocal8Bit(failure.output).trimmed();
        m_output->setPlainText(
            output.isEmpty()
                ? tr("(Nothing on its standard output; its error messages, if any, went to "
                     "the standard error of this program.)")
                : output);
        m_output->show();
    }
}

bool AKStopPaneController::runSteps(HollinProcessEngine *hollin)
{
    // The bar moves before each step, not after it: if creating the system databases fails, it
    // stays at 20. A step that was not chosen is skipped, but the bar still moves on.
    setProgress(10);
    if (hollin->startOnReboot()) {
        // The || stops at the first failure, so the start-up item is not installed when the boot
        // setting could not be written. setAutostartOption() answers 0 for success, unlike the
        // other steps, which answer true.
        if (!step(hollin, tr("Starting MySQL at boot"), hollin->setAutostartOption(true) == 0)
            || !step(hollin, tr("Installing the start-up item"), hollin->createStartupItem())
            || !step(hollin, tr("Preparing the installation's folders"),
                     hollin->createStartupEnvironment()))
            return false;
    }
    setProgress(20);
    if (hollin->createSystemDB()
        && !step(hollin, tr("Creating the system databases"), hollin->createMySQLStartupDB()))
        return false;
    setProgress(30);
    if (hollin->createApplicationLinks()
        && !step(hollin, tr("Installing the command-line programs"), hollin->createAppleCLI()))
        return false;
    setProgress(50);
    if (hollin->installManPages()
        && !step(hollin, tr("Installing the manual pages"), hollin->copyAppleManPages()))
        return false;
    setProgress(70);
    if (hollin->startMySQL() && !step(hollin, tr("Starting MySQL"), hollin->startMySQLNow()))
        return false;
    setProgress(100);
    return true;
}

void AKStopPaneController::processWithEngine(AKProcessEngine *engine)
{
    auto *hollin = qobject_cast<HollinProcessEngine *>(engine);
    if (!hollin)
        return;
    // The administrator's yes to re-owning the data folder holds for this run only.
    const auto forThisRun = qScopeGuard([hollin] { hollin->setReownDataFolder(false); });
    // Comes before every step, since their tools run through the authorization created here. The
    // guard is already set at this point, so a refusal also withdraws the yes to re-owning.
    if (!hollin->authUserExec())
        return; // refused: the button keeps "Configure", so the user may try again

    if (m_spinner)
        m_spinner->start();
    // A failed step ends the run where it stands; what is done stays done, so the button closes.
    runSteps(hollin);
    // Reached after success and failure alike; the result of runSteps() is not needed, because
    // step() has already shown the failure.
    if (m_spinner)
        m_spinner->stop();
    if (IBbutton_)
        IBbutton_->setText(QStringLiteral("Close"));
}
