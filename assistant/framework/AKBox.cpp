/*
 * Paints a white ground inside a one-pixel frame and keeps the direct child widgets, hidden ones
 * included, at the size of that ground.
 */
#include "AKBox.h"

#include <QPainter>
#include <QResizeEvent>

AKBox::AKBox(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
}

void AKBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // A 200 x 100 box gets a 198 x 98 ground at (1, 1), leaving the outer pixel to the frame.
    painter.fillRect(QRect(1, 1, width() - 2, height() - 2), Qt::white);
}

void AKBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QSize inner = event->size() - QSize(2, 2);
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->resize(inner);
}
