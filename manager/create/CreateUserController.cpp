#include "CreateUserController.h"
#include "ui_CreateUser.h"

#include "ServerSelection.h"

#include "mysql/Connection.h"
#include "shell/DbOperation.h"
#include "ui/StatusLine.h"

#include <QScopeGuard>

namespace veldry::manager::create {

namespace {

// The warnings of the statement before; -1 when the server does not say.
int warningCount(mysql::Connection &c)
{
    if (!c.query("select @@warning_count"))
        return -1;
    auto result = c.storeResult();
    mysql::StoredResult::Row row;
    if (!result || !result->fetch(row) || row.isNull(0))
        return -1;
    bool ok = false;
    const int count = row.value(0).toByteArray().toInt(&ok);
    return ok ? count : -1;
}

} // namespace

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
                                                             const QString &host,
                                                             std::optional<AccountTables> &layout)
{
    struct Result
    {
        std::optional<AccountTables> layout;
        QString error; // empty: granted
    };
    const QByteArray createFirst = createAccountStatement(grant, host).toUtf8();
    const QByteArray dropAgain = dropAccountStatement(grant, host).toUtf8();
    const QByteArray grantSql = grantStatement(grant, host).toUtf8();
    // For an account CREATE USER has just made with the password, the password part of the grant
    // would only say it again, and MySQL 8 refuses a grant with one.
    AccountGrant withoutPassword = grant;
    withoutPassword.password.clear();
    const QByteArray grantToNewSql = grantStatement(withoutPassword, host).toUtf8();
    const std::optional<AccountTables> known = layout;
    DbOperation op(ui::StatusLine::forWindow(this));
    const auto result = op.withConnection(entry, QString(), [=](mysql::Connection &c) -> Result {
        Result r { known, {} };
        // A failed probe leaves the grant as it always was: the server's answer to it
        // then says what is wrong.
        if (!r.layout)
            r.layout = readAccountTables(c);
        auto run = [&c](const QByteArray &sql) {
            c.query(sql);
            if (c.errorNumber() != 0)
                return QString::fromUtf8(c.errorText());
            if (c.fieldCount() > 0)
                c.storeResult();
            return QString();
        };
        bool created = false;
        if (r.layout && !r.layout->writableUserTable) {
            r.error = run(createFirst);
            // IF NOT EXISTS only warns about an account that is already there.
            created = r.error.isEmpty() && warningCount(c) == 0;
        }
        if (r.error.isEmpty())
            r.error = run(created ? grantToNewSql : grantSql);
        // A refused grant leaves no account behind that this operation made for it.
        if (!r.error.isEmpty() && created)
            run(dropAgain);
        return r;
    });
    if (!result)
        return op.lastWasStopped() ? Outcome::Stopped : Outcome::Failed;
    layout = result->layout;
    if (!result->error.isEmpty()) {
        op.status().showText(DbOperation::errorText(result->error));
        return Outcome::Failed;
    }
    op.status().showText(DbOperation::idleText());
    return Outcome::Granted;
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

    std::optional<AccountTables> layout;
    QString remoteFailure;
    if (!remoteHost.isEmpty()) {
        switch (grantFor(*entry, grant, remoteHost, layout)) {
        case Outcome::Granted:
            break;
        case Outcome::Failed:
            remoteFailure = status.text();
            break;
        case Outcome::Stopped:
            return;
        }
    }
    if (local && grantFor(*entry, grant, QStringLiteral("localhost"), layout) != Outcome::Stopped
        && !remoteFailure.isEmpty()) {
        // The local outcome alone ("Status: Idle.") would hide that the remote grant failed.
        status.showText(remoteFailure + QStringLiteral(" Local grant: ") + status.text());
    }
}

} // namespace veldry::manager::create
