/*
 * Fills the server pop-up from the shared server list, then turns a typed name into a "create
 * database" statement. The button and the Return key both lead to createDBDoCreate(), which
 * resolves the chosen entry in m_servers, the same list the pop-up was loaded from.
 */
#include "CreateDBController.h"
#include "ui_CreateDB.h"

#include "ServerSelection.h"

#include "shell/DbOperation.h"
#include "db/Statements.h"
#include "ui/StatusLine.h"

namespace veldry::manager::create {

CreateDBController::CreateDBController(QWidget *parent)
    : QWidget(parent)
{ }

CreateDBController::~CreateDBController() = default;

bool CreateDBController::initWithServer(const QString &)
{
    // A second call must stop here: connecting the signals again would make one click run
    // createDBDoCreate() twice, sending the statement twice.
    if (m_ui)
        return true;
    m_ui = std::make_unique<Ui::CreateDB>();
    m_ui->setupUi(this);
    m_servers = ServerList::loadShared(m_op.status());
    loadServerPopUp(m_ui->dbServerSelection, m_servers);
    m_ui->createDBName->setText(QStringLiteral("newDatabase"));
    connect(m_ui->createDBDoCreateButton, &QPushButton::clicked, this,
            &CreateDBController::createDBDoCreate);
    connect(m_ui->createDBName, &QLineEdit::returnPressed, this,
            &CreateDBController::createDBDoCreate);
    activateDoc();
    return true;
}

void CreateDBController::activateDoc()
{
    show();
    raise();
    activateWindow();
}

void CreateDBController::createDBDoCreate()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    ui::StatusLine status = m_op.status();
    const auto entry = chosenEntry(m_ui->dbServerSelection, m_servers);
    if (!entry) {
        status.showText(QStringLiteral("No database selected. Aborting."));
        return;
    }
    // Nothing checks the typed name here, so an empty or duplicate name is left to the server to
    // judge.
    DbOperation(status).runStatement(*entry,
                                     db::createDatabaseStatement(m_ui->createDBName->text()));
}

} // namespace veldry::manager::create
