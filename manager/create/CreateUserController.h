#pragma once

#include "GrantStatements.h"

#include "shell/ServerList.h"

#include <QWidget>
#include <memory>

namespace Ui {
class CreateUser;
}

namespace veldry::manager::create {

// The create-user window: grants the chosen privileges on a level to an account for a remote
// host, for localhost, or both (the remote grant first, each on its own connection). The password
// travels only inside the statements and is kept nowhere else.
//
// Blocking while a statement runs (DbOperation); Stop ends the wait and nothing after it runs. UI
// thread only.
class CreateUserController : public QWidget
{
    Q_OBJECT

public:
    explicit CreateUserController(QWidget *parent = nullptr);
    ~CreateUserController() override;

    // Loads the window resource and sets the window up; the argument is not used.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

public slots:
    void activateDoc();
    void createUserDoCreate();

private:
    enum class Outcome { Granted, Failed, Stopped };
    Outcome grantFor(const ServerEntry &entry, const AccountGrant &grant, const QString &host);

    std::unique_ptr<Ui::CreateUser> m_ui;
    ServerList m_servers;
    bool m_busy = false;
};

} // namespace veldry::manager::create
