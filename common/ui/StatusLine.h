#pragma once

#include "BlockingCall.h"
#include "Spinner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QString>

namespace veldry::ui {

// A window's status text (`statusText`), its spinner (`statusProgress`) and, where the window waits
// on something that may not answer, its Stop button (`stopButton`, hidden while idle). showText()
// redraws the label at once instead of at the next pass of the event loop. A text wider than the
// label is drawn elided ("…") with the whole text as the label's tooltip; the label's `text`
// stays the whole text. Holds guarded pointers:
// a window closed during an operation leaves a StatusLine that does nothing. UI thread only.
class StatusLine
{
public:
    StatusLine() = default;
    StatusLine(QLabel *text, Spinner *progress, QAbstractButton *stop = nullptr);
    // Finds the controls named "statusText", "statusProgress" and "stopButton" inside `window`.
    static StatusLine forWindow(QWidget *window);

    void showText(const QString &text);
    QString text() const;
    void startSpinner();
    void stopSpinner();
    bool isSpinning() const;

    QLabel *textControl() const { return m_text; }
    QAbstractButton *stopButton() const { return m_stop; }
    // A Stop control for one wait: the stop button (when the window has one) calls onStop when
    // clicked, Escape in the window does the same. Without a button: Escape only.
    StopControl stopControl(std::function<void()> onStop) const;
    // The window that contains the status text.
    QWidget *window() const;

private:
    QPointer<QLabel> m_text;
    QPointer<Spinner> m_progress;
    QPointer<QAbstractButton> m_stop;
};

} // namespace veldry::ui
