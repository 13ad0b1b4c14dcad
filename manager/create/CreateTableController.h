#pragma once

#include "ColumnList.h"

#include "db/ServerList.h"
#include "shell/WindowOperation.h"

#include <QWidget>
#include <memory>

namespace Ui {
class CreateTable;
}

namespace veldry::manager::create {

class ColumnListModel;

// The table designer: a server entry, one of its databases, a table name and a grid of columns
// (six maps, see ColumnList) from which one "create table" statement is built and sent. Each
// window has its own column list and its own snapshot of the server list. The data type list is
// the expert one while the ExpertMode preference reads "YES".
//
// Blocking: reading the database list and creating the table hold the window (DbOperation) while
// its status line keeps turning; Stop ends the wait. UI thread only.
class CreateTableController : public QWidget
{
    Q_OBJECT

public:
    explicit CreateTableController(QWidget *parent = nullptr);
    ~CreateTableController() override;

    // Loads the window resource and sets the window up; the argument is not used.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

    const ColumnList &columnList() const { return m_columns; }

public slots:
    void activateDoc();
    void dbServerSelectionChanged();
    void refresh();
    void createTableAddColumn();
    void createTableDeleteColumn();
    void createTableDoCreate();

private:
    void loadServerList();
    bool expertMode() const;

    std::unique_ptr<Ui::CreateTable> m_ui;
    ColumnList m_columns;
    ColumnListModel *m_model = nullptr;
    ServerList m_servers;
    bool m_expertAtOpen = true; // the type list the Data Type pop-up offers
    WindowOperation m_op { this }; // one operation at a time
};

} // namespace veldry::manager::create
