#pragma once

#include <QFrame>

// The assistant's framed box: the frame as the style draws it, then a white ground one pixel
// inside it, where the current pane's root view sits at (1, 1). Panes shown in it follow its size.
class AKBox : public QFrame
{
    Q_OBJECT

public:
    explicit AKBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
