#pragma once

#include "GrantStatements.h"

#include "db/AccountTables.h"
#include "db/ServerList.h"
#include "shell/WindowOperation.h"

#include <QWidget>
#include <memory>

namespace Ui {
class CreateUser;
}

namespace veldry::manager::create {

// The create-user window: grants the chosen privileges on a level to an account for a remote
// host, for localhost, or both (the remote grant first, each on its own connection). Where the
// server keeps its accounts out of reach of a grant (no writable `mysql.user` with a Password
// column: current MariaDB and MySQL servers, which refuse to make an account by granting to it),
// the account is created first with CREATE USER and the password, and dropped again when the
// server then refuses the grant. Whether the account was there is the server's answer on the same
// connection, as it compares account names (it folds the host to lower case): CREATE USER refusing
// an account that exists there, the count of the classic table's rows elsewhere; never the typed
// text. An account that was there is never dropped, and keeps its password: the grant then goes
// without the password part, and the status line says so after the outcome. The password travels
// only inside the statements and is kept nowhere else.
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
    // Runs the grant for one host on a connection of its own; `layout` is what an earlier
    // connection of the same operation learnt of the server, or is learnt on this one.
    // `keptPassword` is set when the account was there already and the typed password was
    // therefore not sent.
    Outcome grantFor(const ServerEntry &entry,
                     const AccountGrant &grant,
                     const QString &host,
                     std::optional<AccountTables> &layout,
                     bool &keptPassword);

    std::unique_ptr<Ui::CreateUser> m_ui;
    ServerList m_servers;
    WindowOperation m_op { this }; // one operation at a time
};

} // namespace veldry::manager::create
