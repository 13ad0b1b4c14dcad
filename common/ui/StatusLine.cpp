#include "StatusLine.h"

#include "Spinner.h"

#include <QLabel>

namespace veldry::ui {

StatusLine::StatusLine(QLabel *text, Spinner *progress, QAbstractButton *stop)
    : m_text(text)
    , m_progress(progress)
    , m_stop(stop)
{ }

StatusLine StatusLine::forWindow(QWidget *window)
{
    if (!window)
        return {};
    return StatusLine(window->findChild<QLabel *>(QStringLiteral("statusText")),
                      window->findChild<Spinner *>(QStringLiteral("statusProgress")),
                      window->findChild<QAbstractButton *>(QStringLiteral("stopButton")));
}

void StatusLine::showText(const QString &text)
{
    if (!m_text)
        return;
    m_text->setText(text);
    m_text->repaint();
}

QString StatusLine::text() const
{
    return m_text ? m_text->text() : QString();
}

void StatusLine::startSpinner()
{
    if (m_progress)
        m_progress->start();
}

void StatusLine::stopSpinner()
{
    if (m_progress)
        m_progress->stop();
}

bool StatusLine::isSpinning() const
{
    return m_progress && m_progress->isRunning();
}

StopControl StatusLine::stopControl(std::function<void()> onStop) const
{
    QWidget *win = window();
    if (!win && m_stop)
        win = m_stop->window();
    StopControl control = veldry::ui::stopControl(m_stop.data(), win, std::move(onStop));
    if (m_stop) {
        // One connection per wait: its context belongs to the control, so it ends with it.
        auto *context = new QObject;
        QObject::connect(m_stop.data(), &QAbstractButton::clicked, context, control.trigger());
        control.adopt(context);
    }
    return control;
}

QWidget *StatusLine::window() const
{
    return m_text ? m_text->window() : nullptr;
}

} // namespace veldry::ui
