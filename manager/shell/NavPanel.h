#pragma once

#include <QMainWindow>

class QToolButton;

namespace veldry::manager {

// The navigation panel: a small window of tool buttons, each bound to a launch action of the main
// controller. It comes in a horizontal and a vertical variant; the main controller shows one of
// them at a time. The window only lays out and forwards; the controller decides what opens.
class NavPanel : public QMainWindow
{
    Q_OBJECT

public:
    // `controller` receives the buttons' actions by slot name and must outlive the panel.
    NavPanel(Qt::Orientation orientation, QObject *controller, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }

    // Enables each button whose tool is installed (buttons that launch by name stay enabled).
    void updateEnabled();

    // True once the panel has been on screen in this run.
    bool wasShown() const { return m_wasShown; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Button
    {
        QToolButton *button;
        QString tool;
        QString application; // started by name: greyed out while it is not installed
        QString toolTip;
    };
    Qt::Orientation m_orientation;
    QList<Button> m_buttons;
    bool m_wasShown = false;
};

} // namespace veldry::manager
