#pragma once

// Stand-ins for tool windows in the tests of the main controller: each is a top-level window that
// deletes itself on close and records the commands it receives. Their class names end in the
// documented controller names, so the application menu treats them as the real tools.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace veldry::shelltest {

class FakeTool : public QMainWindow
{
    Q_OBJECT

public:
    FakeTool();
    ~FakeTool() override;

    QStringList received; // slot names, in order

    // Every fake tool opened and not yet deleted.
    static QList<QPointer<FakeTool>> &live();
    static int liveCount(const char *className);
    static void deleteAll();

public slots:
    void activateDoc();
};

class DataViewController : public FakeTool
{
    Q_OBJECT

public slots:
    void menuCreateTable() { received << "menuCreateTable"; }
    void menuCreate() { received << "menuCreate"; }
    void menuRefresh() { received << "menuRefresh"; }
    void menuSQLConsole() { received << "menuSQLConsole"; }
};

class SQLConsoleController : public FakeTool
{
    Q_OBJECT
};

class MySQLDBAPanel : public FakeTool
{
    Q_OBJECT
};

// Stands in for the main controller: records which launch action a menu item or panel button ran.
class RecordingController : public QObject
{
    Q_OBJECT

public:
    QStringList received;

public slots:
    void adminDetails() { received << "adminDetails"; }
    void menuSQLConsole() { received << "menuSQLConsole"; }
    void adminDesigner() { received << "adminDesigner"; }
    void menuTablePrivileges() { received << "menuTablePrivileges"; }
    void menuConnectionPrivileges() { received << "menuConnectionPrivileges"; }
    void menuMySQLDBA() { received << "menuMySQLDBA"; }
    void menuCreateTable() { received << "menuCreateTable"; }
    void menuBackup() { received << "menuBackup"; }
    void menuRestore() { received << "menuRestore"; }
    void menuJobsUser() { received << "menuJobsUser"; }
    void adminViewLogs() { received << "adminViewLogs"; }
    void menuPreferences() { received << "menuPreferences"; }
};

// Registers the three fakes under their controller names.
void registerFakeTools();

} // namespace veldry::shelltest
