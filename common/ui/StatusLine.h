#pragma once

#include "Spinner.h"

#include <QLabel>
#include <QPointer>
#include <QString>

namespace veldry::ui {

// A window's status text (`statusText`) and its spinner (`statusProgress`). showText() redraws the
// label at once instead of at the next pass of the event loop. Holds guarded pointers: a window
// closed during an operation leaves a StatusLine that does nothing. UI thread only.
class StatusLine
{
public:
    StatusLine() = default;
    StatusLine(QLabel *text, Spinner *progress);
    // Finds the controls named "statusText" and "statusProgress" inside `window`.
    static StatusLine forWindow(QWidget *window);

    void showText(const QString &text);
    QString text() const;
    void startSpinner();
    void stopSpinner();
    bool isSpinning() const;

    QLabel *textControl() const { return m_text; }
    // The window that contains the status text.
    QWidget *window() const;

private:
    QPointer<QLabel> m_text;
    QPointer<Spinner> m_progress;
};

} // namespace veldry::ui
