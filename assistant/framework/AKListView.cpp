/*
 * Draws the pane titles with a state image beside each, and turns a left click into a jump
 * request. The controller adds the titles at start-up and sets the marked row after each move. A
 * click does not move the mark itself: it calls the controller, which sets the new index here once
 * the pane has changed.
 */
#include "AKListView.h"

#include "AKMainController.h"
#include "AssistantResources.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

AKListView::AKListView(QWidget *parent)
    : QWidget(parent)
    , unselectedPaneImage_(AssistantResources::image(QStringLiteral("unselected")))
    , unProcessedPaneImage_(AssistantResources::image(QStringLiteral("unprocessed")))
    , selectedPaneImage_(AssistantResources::image(QStringLiteral("selected")))
{
}

// Built on the first call, so the QApplication must exist by then; later changes of the
// application font have no effect on it.
const QFont &AKListView::titleFont()
{
    static const QFont font = [] {
        QFont f = QApplication::font("QLabel");
        f.setPixelSize(13);
        return f;
    }();
    return font;
}

void AKListView::addPaneName(const QString &title)
{
    array_.append(title);
    update();
}

void AKListView::setCurrentPaneIndex(int index)
{
    currentPaneIndex_ = index;
    update();
}

void AKListView::setStyle(Style style)
{
    m_style = style;
    update();
}

void AKListView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setFont(titleFont());
    const QFontMetrics metrics(titleFont());
    // Only rows that fit completely are drawn: at a height of 100, rows 0 to 4 end at 95 and row 5
    // would need 114.
    for (int i = 0; i < array_.size() && (i + 1) * kRowHeight <= height(); ++i) {
        const int top = i * kRowHeight;
        const QPixmap *image = &selectedPaneImage_;
        if (i != currentPaneIndex_) {
            image = (m_style == Style::Progress && i > currentPaneIndex_) ? &unProcessedPaneImage_
                                                                          : &unselectedPaneImage_;
        }
        // The image's lower edge sits 4 pixels above the row's lower edge.
        const int imageHeight = int(image->height() / image->devicePixelRatio());
        // Dividing by the pixel ratio gives the height in view coordinates. A 20-pixel image at
        // ratio 2 counts as 10, so in row 2 it is drawn at y = 38 + 19 - 4 - 10 = 43.
        painter.drawPixmap(0, top + kRowHeight - 4 - imageHeight, *image);

        const QSize text = metrics.size(Qt::TextSingleLine, array_.at(i));
        painter.drawText(QRect(15, top + (kRowHeight - text.height()) / 2, text.width(),
                               text.height()),
                         Qt::TextSingleLine, array_.at(i));
    }
}

void AKListView::mousePressEvent(QMouseEvent *event)
{
    m_tracking = event->button() == Qt::LeftButton;
}

void AKListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    // The row under the release counts, not the one under the press. A release at y = 40 gives row
    // 2; the space below the last title and the row already marked are ignored.
    const int row = rowAt(int(event->position().y()));
    if (controller_ && row >= 0 && row < array_.size() && row != currentPaneIndex_)
        controller_->setCurrentPaneIndex(row);
}
