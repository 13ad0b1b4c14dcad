#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

class AKMainController;

// The list of pane titles down the side of the assistant. Rows are 19 pixels high from the top:
// row r is drawn at y = 19 r with the "selected" image when it is the marked row and "unselected"
// otherwise (or, in the progress style, "unselected" above the marked row and "unprocessed"
// below it); a release of the left button at y asks the controller to jump to row y / 19. Without
// a controller the list ignores clicks. UI thread.
class AKListView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int currentPaneIndex READ currentPaneIndex WRITE setCurrentPaneIndex)
    Q_PROPERTY(QStringList titles READ titles)

public:
    static constexpr int kRowHeight = 19;

    enum class Style { Marker, Progress };

    explicit AKListView(QWidget *parent = nullptr);

    void addPaneName(const QString &title);
    int currentPaneIndex() const { return currentPaneIndex_; }
    void setCurrentPaneIndex(int index);
    void setSuperController(AKMainController *controller) { controller_ = controller; }
    void setStyle(Style style);

    QStringList titles() const { return array_; }
    // The row a point in the view's own coordinates falls on (it may be past the last title).
    static int rowAt(int y) { return y < 0 ? -1 : y / kRowHeight; }
    // The font of every list view: the label font at 13 pixels, made once per process.
    static const QFont &titleFont();

    QSize sizeHint() const override { return {170, 300}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int currentPaneIndex_ = 0;
    QStringList array_;
    QPixmap unselectedPaneImage_;
    QPixmap unProcessedPaneImage_;
    QPixmap selectedPaneImage_;
    AKMainController *controller_ = nullptr;
    Style m_style = Style::Marker;
    bool m_tracking = false;
};
