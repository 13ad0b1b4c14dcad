/*
 * Builds the assistant from its description and moves between panes. Start-up creates the engine
 * and the panes, fills the title list and shows pane 0. The description entries, the controllers
 * and the list rows share one index, which the moves depend on. Next validates the current pane
 * and records in the new one where it was reached from; Previous and the final processing both
 * follow those recorded indexes backwards.
 */
#include "AKMainController.h"

#include "AKBox.h"
#include "AKListView.h"
#include "AKPaneController.h"
#include "AKProcessEngine.h"
#include "AssistantLog.h"
#include "AssistantRegistry.h"
#include "AssistantWindow.h"
#include "launch/AppLauncher.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
void writeOut(const char *text)
{
    // Flushed at once so that the text appears before the program launch that follows, even when
    // stdout is buffered.
    std::fputs(text, stdout);
    std::fflush(stdout);
}
} // namespace

AKMainController::AKMainController(QObject *parent)
    : QObject(parent)
    , m_window(new AssistantWindow(this))
{
    IBwindow_ = m_window;
    // The controls are found by object name, and later code uses most of them without a null
    // check, so these names must match the ones the window gives its widgets.
    IBbox_ = m_window->findChild<AKBox *>(QStringLiteral("IBbox_"));
    IBlist_ = m_window->findChild<AKListView *>(QStringLiteral("IBlist_"));
    IBlogo_ = m_window->findChild<QLabel *>(QStringLiteral("IBlogo_"));
    IBnextSlide_ = m_window->findChild<QPushButton *>(QStringLiteral("IBnextSlide_"));
    IBpaneTitle_ = m_window->findChild<QLabel *>(QStringLiteral("IBpaneTitle_"));
    IBpreviousSlide_ = m_window->findChild<QPushButton *>(QStringLiteral("IBpreviousSlide_"));

    connect(IBnextSlide_, &QPushButton::clicked, this, &AKMainController::nextSlide);
    connect(IBpreviousSlide_, &QPushButton::clicked, this, &AKMainController::previousSlide);
    auto *logButton = m_window->findChild<QPushButton *>(QStringLiteral("viewLogButton"));
    auto *configButton = m_window->findChild<QPushButton *>(QStringLiteral("viewConfigButton"));
    connect(logButton, &QPushButton::clicked, this, &AKMainController::viewLog);
    connect(configButton, &QPushButton::clicked, this, &AKMainController::viewConfig);
    setLaunchActionsShown(false);
}

AKMainController::~AKMainController()
{
    // The window goes first and takes the pane views parented to its box with it. The panes'
    // QPointers are then null when QObject deletes the panes, so no view is deleted twice.
    delete m_window;
}

QWidget *AKMainController::window() const
{
    return m_window;
}

void AKMainController::setLaunchActionsShown(bool shown)
{
    const std::pair<const char *, QString> buttons[] = {
        { "viewLogButton", QStringLiteral("Tollam Log Viewer") },
        { "viewConfigButton", QStringLiteral("Tollam Config Editor") },
    };
    for (const auto &[name, application] : buttons) {
        auto *button = m_window->findChild<QPushButton *>(QLatin1String(name));
        if (!button)
            continue;
        button->setVisible(shown);
        // A program that is not installed here cannot be started: its button says so.
        auto &launcher = veldry::launch::AppLauncher::instance();
        // Hiding skips the installation lookup and leaves the button enabled with no tooltip.
        const bool installed = !shown || launcher.isInstalled(application);
        button->setEnabled(installed);
        button->setToolTip(installed ? QString() : launcher.notInstalledToolTip());
    }
}

void AKMainController::awakeFromNib()
{
    awakeFromNib(AssistantResources::readDescription());
}

// Meant to run once per controller, since panes and titles are appended to what is already there.
// The engine and the panes become children of this object, which then owns them.
void AKMainController::awakeFromNib(const AssistantResources::Description &description)
{
    const QVariantMap &info = description.info;
    const QString engineName = info.value(QStringLiteral("ProcessEngine Name")).toString();
    processEngine_ = AssistantRegistry::createEngine(engineName);
    if (processEngine_)
        processEngine_->setParent(this);
    else
        qCWarning(lcAssistant, "No process engine class named %s", qPrintable(engineName));

    infoArray_ = description.panes;
    const int n = int(infoArray_.size());
    paneControllerArray_.reserve(n);
    // The list learns of its controller only here, so setPaneListClickable() has no effect after
    // this point.
    if (m_listClickable)
        IBlist_->setSuperController(this);

    for (int i = 0; i < n; ++i) {
        const QVariantMap entry = infoArray_.at(i).toMap();
        const QString className = entry.value(QStringLiteral("Class Name")).toString();
        AKPaneController *pane = AssistantRegistry::createPane(className);
        if (pane) {
            pane->setParent(this);
            pane->loadPaneNib(entry.value(QStringLiteral("Nib Name")).toString(), this);
            // Every pane's controls belong to the window from the start; only the current one shows.
            if (QWidget *view = pane->relativeRootView()) {
                view->hide();
                // From here the box owns the view, and the pane's destructor leaves it alone.
                view->setParent(IBbox_);
            }
        } else {
            // The entry keeps its place in the list; moves to it take the not-found paths.
            qCWarning(lcAssistant, "No pane class named %s", qPrintable(className));
        }
        IBlist_->addPaneName(entry.value(QStringLiteral("List Title")).toString());
        // A null pane is appended too. Dropping it would shift the later controllers against
        // infoArray_ and the list rows.
        paneControllerArray_.append(pane);
    }

    m_window->setWindowTitle(AssistantResources::localizedString(QStringLiteral("Window Title")));
    IBlogo_->setPixmap(AssistantResources::image(
        info.value(QStringLiteral("Assistant Logo Name")).toString()));

    currentRelativeRootView_ = nullptr;
    // Only the exact text "YES" counts; a missing key, "yes" or a boolean true gives false.
    privilegeNeeded_ = info.value(QStringLiteral("Privileges Needed")).toString()
                       == QLatin1String("YES");

    currentPaneIndex_ = 0;
    currentPaneController_ = paneControllerAtIndex(0);
    // Without a first pane the box and the title stay as they are, but Next can still move on to
    // index 1.
    if (!currentPaneController_)
        return;
    showPane(currentPaneController_);
    IBpreviousSlide_->setEnabled(false);
    setPaneTitleForPaneAtIndex(0);
}

// Changes only what the box shows; the callers update the index, title, buttons and list. The old
// view is hidden first, so a pane without a view leaves the box empty.
void AKMainController::showPane(AKPaneController *pane)
{
    if (currentRelativeRootView_)
        currentRelativeRootView_->hide();
    QWidget *view = pane->relativeRootView();
    currentRelativeRootView_ = view;
    if (!view)
        return;
    // setParent() hides the widget, so show() has to come last. In a 400 x 300 box the view
    // becomes 398 x 298 at (1, 1), inside the frame.
    view->setParent(IBbox_);
    view->move(1, 1);
    view->resize(IBbox_->size() - QSize(2, 2));
    view->show();
}

// Null means either an index out of range or an entry whose class was unknown; the moves treat
// both as not found.
AKPaneController *AKMainController::paneControllerAtIndex(int index) const
{
    if (index < 0 || index >= paneControllerArray_.size())
        return nullptr;
    return paneControllerArray_.at(index);
}

// Matches the "List Title" exactly, and the first of several equal titles wins. The index returned
// may belong to an entry with a null controller.
int AKMainController::indexOfPaneControllerWithName(const QString &name) const
{
    for (int i = 0; i < paneControllerArray_.size() && i < infoArray_.size(); ++i) {
        if (infoArray_.at(i).toMap().value(QStringLiteral("List Title")).toString() == name)
            return i;
    }
    return -1;
}

void AKMainController::setPaneTitleForPaneAtIndex(int index)
{
    if (index < 0 || index >= infoArray_.size())
        return;
    IBpaneTitle_->setText(infoArray_.at(index).toMap().value(QStringLiteral("Pane Title")).toString());
}

// Nothing changes until the check has passed and the target pane is known, so a refusal or a wrong
// name leaves the assistant where it was.
void AKMainController::nextSlide()
{
    if (currentPaneController_ && !currentPaneController_->checkPaneValuesWithEngine(processEngine_))
        return;
    const QString name = currentPaneController_ ? currentPaneController_->nextPaneName() : QString();
    // Only a null name means the next pane in order. An empty but non-null string is looked up as
    // a title, and an unknown title gives -1, which finds no pane.
    const int target = name.isNull() ? currentPaneIndex_ + 1 : indexOfPaneControllerWithName(name);
    AKPaneController *pane = paneControllerAtIndex(target);
    if (!pane) {
        qCWarning(lcAssistant, "The next pane was not found");
        return;
    }
    showPane(pane);
    const int old = currentPaneIndex_;
    if (old == 0)
        IBpreviousSlide_->setEnabled(true);
    // Records the real path, not the list order: going from pane 2 to pane 5 by name stores 2 in
    // pane 5, so Previous returns to 2 and processing skips 3 and 4.
    pane->setPreviousPaneIndex(old);
    currentPaneIndex_ = target;
    currentPaneController_ = pane;
    setPaneTitleForPaneAtIndex(target);
    if (currentPaneIndex_ == paneCount() - 1)
        IBnextSlide_->setEnabled(false);
    IBlist_->setCurrentPaneIndex(currentPaneIndex_);
    // Called last, so the pane finds the controller's index, title and buttons already set for it.
    pane->initPaneWithEngine(processEngine_);
}

// Goes back to the pane recorded by Next. It neither checks the pane being left nor initialises
// the one returned to, and the recorded indexes stay as they are.
void AKMainController::previousSlide()
{
    const int p = currentPaneController_ ? currentPaneController_->previousPaneIndex() : -1;
    // -1 is the value set at loading, so this is a pane that Next has not yet reached.
    if (p == -1) {
        qCWarning(lcAssistant, "No previous pane is defined for this pane");
        return;
    }
    AKPaneController *pane = paneControllerAtIndex(p);
    if (!pane) {
        qCWarning(lcAssistant, "The previous pane was not found");
        return;
    }
    showPane(pane);
    if (currentPaneIndex_ == paneCount() - 1)
        IBnextSlide_->setEnabled(true);
    currentPaneIndex_ = p;
    currentPaneController_ = pane;
    setPaneTitleForPaneAtIndex(p);
    if (currentPaneIndex_ == 0)
        IBpreviousSlide_->setEnabled(false);
    IBlist_->setCurrentPaneIndex(currentPaneIndex_);
}

// Jumps straight to a pane, as a click in the list does. There is no check or initialisation, and
// the pane keeps the previous index it had, so a jump does not become part of the processing path.
void AKMainController::absoluteSlide(int index)
{
    if (index == -1) {
        qCWarning(lcAssistant, "No pane is defined for this index");
        return;
    }
    AKPaneController *pane = paneControllerAtIndex(index);
    if (!pane) {
        qCWarning(lcAssistant, "The pane was not found");
        return;
    }
    showPane(pane);
    currentPaneIndex_ = index;
    currentPaneController_ = pane;
    setPaneTitleForPaneAtIndex(index);
    // Both buttons are set outright, since a jump can start from any index and cross either end.
    IBnextSlide_->setEnabled(index != paneCount() - 1);
    IBpreviousSlide_->setEnabled(index != 0);
    IBlist_->setCurrentPaneIndex(currentPaneIndex_);
}

void AKMainController::setCurrentPaneIndex(int index)
{
    absoluteSlide(index);
}

void AKMainController::processPaneController(AKPaneController *pane, AKProcessEngine *engine)
{
    QList<AKPaneController *> visited;
    processChain(pane, engine, visited);
}

// Recurses to the earlier panes before doing this pane's work, which gives the earliest-first
// order. After the path 0, 1, 3, pane 3 leads to pane 1, whose previous index 0 ends the walk:
// pane 1 works, then pane 3.
void AKMainController::processChain(AKPaneController *pane, AKProcessEngine *engine,
                                    QList<AKPaneController *> &visited)
{
    // A nextPaneName that leads back along the path would make the chain return to itself: a pane
    // met again ends the walk back.
    if (!pane || visited.contains(pane))
        return;
    visited.append(pane);
    const int p = pane->previousPaneIndex();
    // Pane 0 is not processed as a predecessor, only when the chain starts at it. An index of -1
    // also ends the walk, because no pane is found for it.
    if (p != 0) {
        if (AKPaneController *previous = paneControllerAtIndex(p))
            processChain(previous, engine, visited);
    }
    pane->processWithEngine(engine);
}

// Brackets the panes' work between the engine's start and end calls. Without an engine the chain
// still runs, and the panes receive null.
void AKMainController::finishSetUp()
{
    if (processEngine_)
        processEngine_->startProcess();
    processPaneController(currentPaneController_, processEngine_);
    if (processEngine_)
        processEngine_->endProcess();
}

// Protected by a flag: quitting closes the window, whose close asks windowShouldClose again.
void AKMainController::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    // Emitted before quit(), so directly connected slots run before the application is asked to
    // end.
    emit terminationRequested();
    QCoreApplication::quit();
}

void AKMainController::endAssistant()
{
    terminate();
}

// Returns true on a repeated call as well, so the close that quitting causes is not refused.
bool AKMainController::windowShouldClose()
{
    terminate();
    return true;
}

bool AKMainController::applicationShouldTerminate()
{
    return true;
}

void AKMainController::viewLog()
{
    writeOut("Log.\n");
    veldry::launch::AppLauncher::instance().launch(QStringLiteral("Tollam Log Viewer"));
}

void AKMainController::viewConfig()
{
    writeOut("Config.\n");
    veldry::launch::AppLauncher::instance().launch(QStringLiteral("Tollam Config Editor"));
}
