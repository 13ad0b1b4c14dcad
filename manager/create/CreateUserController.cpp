#include "CreateUserController.h"
#include "ui_CreateUser.h"

#include "ServerSelection.h"

#include "shell/DbOperation.h"
#include "ui/StatusLine.h"

#include <QScopeGuard>

namespace veldry::manager::create {

CreateUserController::CreateUserController(QWidget *parent)
    : QWidget(parent)
{ }

CreateUserController::~CreateUserController() = default;

bool CreateUserController::initWithServer(const QString &)
{
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::CreateUser>();
    m_ui->setupUi(this);
    m_servers = ServerList::loadShared(ui::StatusLine::forWindow(this));
    loadServerPopUp(m_ui->dbServerSelection, m_servers);
    connect(m_ui->createUserDoCreateButton, &QPushButton::clicked, this,
            &CreateUserController::createUserDoCreate);
    activateDoc();
    return true;
}

void CreateUserController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

CreateUserController::Outcome CreateUserController::grantFor(const ServerEntry &entry,
                                                             const AccountGrant &grant,
                                                             const QString &host)
{
    DbOperation op(ui::StatusLine::forWindow(this));
    if (op.runStatement(entry, grantStatement(grant, host)))
        return Outcome::Granted;
    return op.lastWasStopped() ? Outcome::Stopped : Outcome::Failed;
}

void CreateUserController::createUserDoCreate()
{
    ui::BusyGuard guard(m_busy);
    if (!guard)
        return;
    ui::StatusLine status = ui::StatusLine::forWindow(this);
    status.startSpinner();
    const auto finish = qScopeGuard([&status] { status.stopSpinner(); });

    if (m_ui->createUserDB->text().isEmpty()) {
        status.showText(QStringLiteral("No Database specified. Execution aborted."));
        return;
    }
    const AccountGrant grant { m_ui->accessPrivilegeSelection->currentText(),
                               m_ui->createUserDB->text(), m_ui->createUserName->text(),
                               m_ui->createUserPassword->text() };
    const QString remoteHost = m_ui->accessRemote->text();
    const bool local = m_ui->accessLocalSelection->currentText() == QLatin1String("Enabled");
    if (!local && remoteHost.isEmpty()) {
        status.showText(QStringLiteral("Specify local or remote access. Execution aborted."));
        return;
    }
    const auto entry = chosenEntry(m_ui->dbServerSelection, m_servers);
    if (!entry) {
        status.showText(QStringLiteral("No database selected. Aborting."));
        return;
    }

    QString remoteFailure;
    if (!remoteHost.isEmpty()) {
        switch (grantFor(*entry, grant, remoteHost)) {
        case Outcome::Granted:
            break;
        case Outcome::Failed:
            remoteFailure = status.text();
            break;
        case Outcome::Stopped:
            return;
        }
    }
    if (local && grantFor(*entry, grant, QStringLiteral("localhost")) != Outcome::Stopped
        && !remoteFailure.isEmpty()) {
        // The local outcome alone ("Status: Idle.") would hide that the remote grant failed.
        status.showText(remoteFailure + QStringLiteral(" Local grant: ") + status.text());
    }
}

} // namespace veldry::manager::create
