#include "CreateUserController.h"
#include "ui_CreateUser.h"

#include "ServerSelection.h"

#include "mysql/Connection.h"
#include "shell/DbOperation.h"
#include "ui/StatusLine.h"

#include <QScopeGuard>

namespace veldry::manager::create {

namespace {

// The number a count query answers; nullopt when the server does not say.
std::optional<int> countOf(mysql::Connection &c, const QByteArray &sql)
{
    if (!c.query(sql) || c.errorNumber() != 0)
        return std::nullopt;
    auto result = c.storeResult();
    mysql::StoredResult::Row row;
    if (!result || !result->fetch(row) || row.isNull(0))
        return std::nullopt;
    bool ok = false;
    const int count = row.value(0).toByteArray().toInt(&ok);
    return ok ? std::optional<int>(count) : std::nullopt;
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
    m_servers = ServerList::loadShared(m_op.status());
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
                                                             std::optional<AccountTables> &layout,
                                                             bool &keptPassword)
{
    struct Result
    {
        std::optional<AccountTables> layout;
        QString error; // empty: granted
        bool existed = false;
    };
    const QByteArray createFirst = createAccountStatement(grant, host).toUtf8();
    const QByteArray dropAgain = dropAccountStatement(grant, host).toUtf8();
    const QByteArray existsSql = accountExistsStatement(grant, host).toUtf8();
    const QByteArray grantSql = grantStatement(grant, host).toUtf8();
    // The password part is left out for an account CREATE USER has just made with the password
    // (it would only say it again, and MySQL 8 refuses a grant with one), and for an account that
    // was there before: its password belongs to whoever uses it, and a grant must not lock them
    // out.
    AccountGrant withoutPassword = grant;
    withoutPassword.password.clear();
    const QByteArray grantWithoutPasswordSql = grantStatement(withoutPassword, host).toUtf8();
    const bool password = !grant.password.isEmpty();
    const std::optional<AccountTables> known = layout;
    DbOperation op = m_op.db();
    const auto result = op.withConnection(entry, QString(), [=](mysql::Connection &c) -> Result {
        Result r { known, {}, false };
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
            // The server decides whether the account is there, as it compares account names
            // (it folds the host to lower case, for one): CREATE USER refuses an account that
            // exists and changes nothing. Only an account this statement made may be dropped
            // again.
            c.query(createFirst);
            if (c.errorNumber() == AccountExistsError)
                r.existed = true;
            else if (c.errorNumber() != 0)
                r.error = QString::fromUtf8(c.errorText());
            else
                created = true;
        } else if (password) {
            // Here the grant itself makes the account; whether it is there already decides
            // whether the password part may go with it. Unreadable: the grant as it always was.
            const std::optional<int> count = countOf(c, existsSql);
            r.existed = count && *count > 0;
        }
        if (r.error.isEmpty())
            r.error = run(created || r.existed ? grantWithoutPasswordSql : grantSql);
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
    keptPassword = password && result->existed;
    op.status().showText(DbOperation::idleText());
    return Outcome::Granted;
}

void CreateUserController::createUserDoCreate()
{
    const auto guard = m_op.begin();
    if (!guard)
        return;
    ui::StatusLine status = m_op.status();
    status.startSpinner();
    const auto finish = qScopeGuard([&status] { status.stopSpinner(); });

    if (m_ui->createUserDB->text().isEmpty()) {
        status.showText(QStringLiteral("No Database specified. Execution aborted."));
        return;
    }
    const AccountGrant grant { m_ui->accessPrivilegeSelection->currentText(),
                               m_ui->createUserDB->text(), m_ui->createUserName->text(),
                               m_ui->createUserPassword->text() };
    const bool local = m_ui->accessLocalSelection->currentText() == QLatin1String("Enabled");
    // The server folds host names to lower case: a remote "LocalHost" names the local account,
    // which the local grant makes; granted twice, the second would call it one that was there.
    QString remoteHost = m_ui->accessRemote->text();
    if (local && remoteHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        remoteHost.clear();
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
    QStringList keptPasswords; // accounts that were there already, as the user would write them
    bool kept = false;
    if (!remoteHost.isEmpty()) {
        switch (grantFor(*entry, grant, remoteHost, layout, kept)) {
        case Outcome::Granted:
            if (kept)
                keptPasswords << accountName(grant, remoteHost);
            break;
        case Outcome::Failed:
            remoteFailure = status.text();
            break;
        case Outcome::Stopped:
            return;
        }
    }
    if (local) {
        kept = false;
        const Outcome outcome = grantFor(*entry, grant, QStringLiteral("localhost"), layout, kept);
        if (outcome == Outcome::Stopped)
            return;
        if (kept)
            keptPasswords << accountName(grant, QStringLiteral("localhost"));
        // The local outcome alone ("Status: Idle.") would hide that the remote grant failed.
        if (!remoteFailure.isEmpty())
            status.showText(remoteFailure + QStringLiteral(" Local grant: ") + status.text());
    }
    if (!keptPasswords.isEmpty())
        status.showText(status.text() + u' ' + keptPasswordText(keptPasswords));
}

} // namespace veldry::manager::create
