#pragma once

#include "BlockingCall.h"
#include "Spinner.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QString>

namespace veldry::ui {

// A window's status text (`statusText`), its spinner (`statusProgress`) and, where the window waits
// on something that may not answer, its Stop button (`stopButton`, hidden while idle, its place in
// the row kept). showText() redraws the label at once instead of at the next pass of the event
// loop. A text wider than the label is drawn elided ("…") with the whole text as the label's
// tooltip; the label's `text` stays the whole text. A failure may carry its reason (the client library's text, what failed in
// TLS or a tunnel): showReason() puts it in a second, smaller label beside the text
// (`statusReason`, made on first use when the window has none), whole as its tooltip; every
// showText() clears it, so a reason never outlives its failure. Holds guarded pointers:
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
    // Call after showText(): the reason of the failure that text reports.
    void showReason(const QString &reason);
    QString reason() const;
    void startSpinner();
    void stopSpinner();
    bool isSpinning() const;

    QLabel *textControl() const { return m_text; }
    QLabel *reasonControl() const { return m_reason; }
    QAbstractButton *stopButton() const { return m_stop; }
    // A Stop control for one wait: the stop button (when the window has one) calls onStop when
    // clicked, Escape in the window does the same. Without a button: Escape only.
    StopControl stopControl(std::function<void()> onStop) const;
    // The window that contains the status text.
    QWidget *window() const;

private:
    QPointer<QLabel> m_text;
    QPointer<QLabel> m_reason;
    QPointer<Spinner> m_progress;
    QPointer<QAbstractButton> m_stop;
};

} // namespace veldry::ui
