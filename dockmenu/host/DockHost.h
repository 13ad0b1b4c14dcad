#pragma once

#include "DocklingInterface.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace veldry::dockmenu {

// Loads a dockling bundle, gives it a tile window and shows the tile as a system-tray icon whose
// menu is the plug-in's menu, built again at every opening, with the items of programs that are
// not installed greyed out and a "Quit" item of the host's own below. UI thread.
class DockHost : public QObject
{
    Q_OBJECT
public:
    explicit DockHost(QObject *parent = nullptr);
    ~DockHost() override;

    // The bundle beside the program (the build tree), else where the package installs it.
    static QString findBundle();

    // Loads the bundle's library and starts the plug-in. False, with errorString(), on failure.
    bool load(const QString &bundlePath);
    QString errorString() const { return m_error; }

    // Shows the tray icon (when the desktop has a tray).
    void showIcon();

    QMenu *menu() const { return m_menu.get(); }
    QWidget *tile() const { return m_tile.get(); }
    QSystemTrayIcon *trayIcon() const { return m_tray; }

signals:
    // The menu's "Quit" was picked: the program ends the host.
    void quitRequested();

public slots:
    // Fills the menu from the plug-in's current description.
    void rebuildMenu();
    // Ends the plug-in (also done at destruction).
    void terminate();

private:
    QString m_error;
    QLibrary m_library;
    DocklingGetMenuFunction m_getMenu = nullptr;
    DocklingDoMenuCommandFunction m_doCommand = nullptr;
    DocklingTerminateFunction m_terminate = nullptr;
    DocklingGetMenuItemApplicationFunction m_getApplication = nullptr;
    std::unique_ptr<QWidget> m_tile;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_started = false;
};

} // namespace veldry::dockmenu
