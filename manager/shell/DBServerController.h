#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class ControlServer;
}

namespace veldry::manager {

// The server control window (resource "ControlServer"). Its commands do nothing here: starting,
// stopping and the start-at-boot setting belong to Zephra Admin Tool, and the window says so.
// A top-level window that deletes itself on close. UI thread only.
class DBServerController : public QMainWindow
{
    Q_OBJECT

public:
    explicit DBServerController(QWidget *parent = nullptr);
    ~DBServerController() override;

    // Loads the window; the server name is ignored.
    bool initWithServer(const QString &serverName);

public slots:
    void activateDoc();
    void controlStartup();
    void controlShutdown();
    void controlReload();
    void controlRefresh();
    void environmentStartupSelectorChanged();

private:
    std::unique_ptr<Ui::ControlServer> m_ui;
};

} // namespace veldry::manager
