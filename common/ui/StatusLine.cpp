#include "StatusLine.h"

#include "Spinner.h"

#include <QLabel>

namespace veldry::ui {

StatusLine::StatusLine(QLabel *text, Spinner *progress)
    : m_text(text)
    , m_progress(progress)
{}

StatusLine StatusLine::forWindow(QWidget *window)
{
    if (!window)
        return {};
    return StatusLine(window->findChild<QLabel *>(QStringLiteral("statusText")),
                      window->findChild<Spinner *>(QStringLiteral("statusProgress")));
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

QWidget *StatusLine::window() const
{
    return m_text ? m_text->window() : nullptr;
}

} // namespace veldry::ui
