#pragma once

#include <QTimer>
#include <QWidget>

namespace veldry::ui {

// An indeterminate progress indicator: a ring of dots turning while `running` is true. It is
// driven by a timer, so it keeps turning while an operation waits in runBlocking(). Hidden while
// stopped unless `displayedWhenStopped` is set.
class Spinner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(int step READ step)
    Q_PROPERTY(bool displayedWhenStopped READ isDisplayedWhenStopped WRITE setDisplayedWhenStopped)

public:
    explicit Spinner(QWidget *parent = nullptr);

    bool isRunning() const { return m_timer.isActive(); }
    int step() const { return m_step; }
    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool on);

    QSize sizeHint() const override { return {16, 16}; }

public slots:
    void start();
    void stop();

signals:
    void runningChanged(bool running);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_step = 0;
    bool m_displayedWhenStopped = false;
};

} // namespace veldry::ui
