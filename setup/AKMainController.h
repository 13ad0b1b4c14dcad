#pragma once

#include "assistant/framework/AKMainController.h"

#include <QMessageBox>
#include <QPointer>

namespace veldry::setup {

// The setup assistant's main controller: the framework's, with a pane list that only shows where
// the user stands (drawn in the progress style, clicks ignored) and a question before the program
// ends. Closing the window, the Quit command (quitAction, Ctrl+Q, or any request that reaches the
// application as its Quit event) and the session's end all ask "Do you really want to quit ?";
// while the question is open a further request only brings it to the front. "Continue" leaves
// everything as it was; "Quit" closes the window and ends the program without asking again. UI
// thread.
class AKMainController : public ::AKMainController
{
    Q_OBJECT

public:
    explicit AKMainController(QObject *parent = nullptr);
    ~AKMainController() override;

    // No: the question is opened (or raised) and the window stays until "Quit" is chosen.
    bool windowShouldClose() override;
    // No, likewise, unless "Quit" was chosen; the application's quit request is held meanwhile.
    bool applicationShouldTerminate() override;

    // The open quit question (objectName "quitQuestion"); nullptr when none is open.
    QMessageBox *quitQuestion() const { return m_question; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void askQuitQuestion();
    void quitChosen();

    QPointer<QMessageBox> m_question;
    bool m_quitChosen = false;
};

} // namespace veldry::setup
