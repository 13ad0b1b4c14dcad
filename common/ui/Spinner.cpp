/*
 * Draws a ring whose brightest dot moves one place per timer tick. The timer's active state is the
 * running state, so start() and stop() switch it and signal only real changes. Each tick advances
 * m_step, from which paintEvent() derives every dot's opacity.
 */
#include "Spinner.h"

#include <QPainter>
#include <QtMath>

namespace veldry::ui {

namespace {
constexpr int kDots = 12;
constexpr int kIntervalMs = 50;
} // namespace

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wrapping at a multiple of kDots keeps the ring continuous: 11999 shows dot 11 brightest,
        // then 0 shows dot 0.
        m_step = (m_step + 1) % (kDots * 1000);
        update();
    });
}

void Spinner::setDisplayedWhenStopped(bool on)
{
    m_displayedWhenStopped = on;
    update();
}

void Spinner::start()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    update();
    emit runningChanged(true);
}

void Spinner::stop()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    update();
    emit runningChanged(false);
}

void Spinner::paintEvent(QPaintEvent *)
{
    if (!isRunning() && !m_displayedWhenStopped)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const qreal radius = side / 2.0 - side / 8.0;
    const qreal dot = side / 8.0;
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < kDots; ++i) {
        // Adding kDots keeps the age in 0..11, since C++ remainders can be negative: step 2, dot 5
        // gives -3, then 9.
        const int age = ((m_step - i) % kDots + kDots) % kDots;
        QColor c = base;
        c.setAlphaF(isRunning() ? qMax(0.15, 1.0 - age / qreal(kDots)) : 0.25);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        const qreal angle = 2 * M_PI * i / kDots;
        p.drawEllipse(QPointF(radius * qCos(angle), radius * qSin(angle)), dot, dot);
    }
}

} // namespace veldry::ui
