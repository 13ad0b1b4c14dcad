#pragma once

#include "db/ServerList.h"
#include "shell/WindowOperation.h"

#include <QWidget>
#include <memory>

namespace Ui {
class CreateDB;
}

namespace veldry::manager::create {

// The create-database window: "create database" with the typed name, quoted, on the chosen server
// entry. Blocking while the statement runs (DbOperation); UI thread only.
class CreateDBController : public QWidget
{
    Q_OBJECT

public:
    explicit CreateDBController(QWidget *parent = nullptr);
    ~CreateDBController() override;

    // Loads the window resource and sets the window up; the argument is not used.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

public slots:
    void activateDoc();
    void createDBDoCreate();

private:
    std::unique_ptr<Ui::CreateDB> m_ui;
    ServerList m_servers;
    WindowOperation m_op { this }; // one operation at a time
};

} // namespace veldry::manager::create
