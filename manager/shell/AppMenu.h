#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace veldry::manager {

// The application menu of Veldry Manager (File, Schema, Tools and Help), built once and shown in
// the menu bar of every window of the program: Linux has no global menu bar, so each window gets a
// bar holding these same menus and actions.
//
// A command the database navigator has of its own goes to the navigator when a navigator window is
// active (its controller's class is DataViewController and it has the slot); every other command,
// and every command while no navigator is active, goes to the main controller. UI thread only.
class AppMenu : public QObject
{
    Q_OBJECT

public:
    // `admin` receives the commands (AdminController); it must outlive the menu.
    explicit AppMenu(QObject *admin, QObject *parent = nullptr);
    ~AppMenu() override;

    QMenu *fileMenu() const { return m_file.get(); }
    QMenu *schemaMenu() const { return m_schema.get(); }
    QMenu *toolsMenu() const { return m_tools.get(); }

    // Gives `window` a menu bar with the shared menus: a QMainWindow's own bar (its menus keep
    // their place between File and Schema), or the menu bar of a plain window's layout.
    void attachTo(QWidget *window);

    // The navigator controller the navigator's commands go to: the active window (or the window a
    // sheet of it belongs to) when its class is DataViewController; nullptr otherwise.
    static QObject *activeNavigator();

    // Enables each item by where its command would go now: "Create Table..." only while a
    // navigator is active, a tool's item only while that tool is installed, an item that starts a
    // program only while its desktop entry is installed ("not installed" as its tooltip otherwise).
    // Done when a menu opens; a change of the active window updates all but the programs.
    void updateEnabled();

private:
    struct Command
    {
        QPointer<QAction> action;
        QByteArray navigatorSlot; // empty: never routed to a navigator
        QByteArray adminSlot; // empty: only a navigator handles it
        QString tool; // the controller class this command opens, if any
        QString application; // the program this command starts by name, if any
        bool installed = true; // `application` as the desktop last said
    };

    QAction *addCommand(QMenu *menu,
                        const QString &objectName,
                        const QString &title,
                        const QByteArray &navigatorSlot,
                        const QByteArray &adminSlot,
                        const QString &tool = {},
                        const QString &application = {});
    void run(const Command &command);
    // updateEnabled(), asking the desktop about the programs only when `lookUpPrograms`; else
    // with what it said last time.
    void updateStates(bool lookUpPrograms);

    QObject *m_admin;
    std::unique_ptr<QMenu> m_file;
    std::unique_ptr<QMenu> m_schema;
    std::unique_ptr<QMenu> m_tools;
    std::unique_ptr<QMenu> m_replication;
    std::unique_ptr<QMenu> m_help;
    std::vector<Command> m_commands;
};

} // namespace veldry::manager
