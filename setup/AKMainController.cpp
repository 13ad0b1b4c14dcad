#include "AKMainController.h"

#include "assistant/framework/AKListView.h"
#include "assistant/framework/AssistantResources.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>

namespace veldry::setup {

AKMainController::AKMainController(QObject *parent)
    : ::AKMainController(parent)
{
    setPaneListClickable(false);
    listView()->setStyle(AKListView::Style::Progress);
    // The Quit command (and anything else that asks the application to quit) comes as a Quit
    // event to the application object, before Qt starts closing windows.
    qApp->installEventFilter(this);
    auto *quit = new QAction(tr("Quit"), window());
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (applicationShouldTerminate())
            QCoreApplication::quit();
    });
    window()->addAction(quit);
    // The session's end cannot wait for an answer given later: it is cancelled while the
    // question is asked, and "Quit" ends the program.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!applicationShouldTerminate())
            manager.cancel();
    });
}

AKMainController::~AKMainController()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool AKMainController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::Quit && !applicationShouldTerminate())
        return true;
    return ::AKMainController::eventFilter(watched, event);
}

bool AKMainController::windowShouldClose()
{
    if (m_quitChosen) {
        terminate();
        return true;
    }
    askQuitQuestion();
    return false;
}

bool AKMainController::applicationShouldTerminate()
{
    if (m_quitChosen)
        return true;
    askQuitQuestion();
    return false;
}

void AKMainController::askQuitQuestion()
{
    if (m_question) {
        m_question->raise();
        m_question->activateWindow();
        return;
    }
    const auto text = [](const char *key) {
        return AssistantResources::localizedString(QLatin1String(key));
    };
    auto *question
        = new QMessageBox(QMessageBox::Question, window()->windowTitle(),
                          text("Do you really want to quit ?"), QMessageBox::NoButton, window());
    question->setObjectName(QStringLiteral("quitQuestion"));
    QPushButton *quit = question->addButton(text("Quit"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("quitButton"));
    QPushButton *keep = question->addButton(text("Continue"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("continueButton"));
    question->setDefaultButton(quit);
    question->setEscapeButton(keep);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton *button) {
        if (button == quit)
            quitChosen();
    });
    // Answered means gone, even before the deferred delete: a new request asks anew.
    connect(question, &QDialog::finished, this, [this] { m_question = nullptr; });
    m_question = question;
    question->open();
}

void AKMainController::quitChosen()
{
    m_quitChosen = true;
    // The application's quit closes the window (which now answers yes) and ends the event loop;
    // without a running loop the window is closed here.
    terminate();
    if (window()->isVisible())
        window()->close();
}

} // namespace veldry::setup
