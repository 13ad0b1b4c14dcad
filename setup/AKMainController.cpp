#include "AKMainController.h"

#include "assistant/framework/AKListView.h"
#include "assistant/framework/AssistantResources.h"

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
    m_question = question;
    question->open();
}

void AKMainController::quitChosen()
{
    m_quitChosen = true;
    // Closing the window asks windowShouldClose again, which now ends the program.
    if (window()->isVisible())
        window()->close();
    else
        terminate();
}

} // namespace veldry::setup
