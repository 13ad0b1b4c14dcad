/*
 * Ties the controls of a dialog to a ServerEntry by object name: prefix plus field name, looked up
 * each time a text field is read or written. The constructor fills the security choice and
 * connects the file choosers, setEntry and entry() move values in and out, and test() tries a
 * connection with what entry() returns. A text field, security choice or result label that the
 * dialog lacks is skipped or read as empty, so a sheet may leave some out.
 */
#include "ServerSheet.h"

#include "DbOperation.h"
#include "db/ConnectionOptions.h"
#include "ui/Spinner.h"
#include "ui/StatusLine.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veldry::manager {

// The sheet is also the QObject parent, so this object goes with it and m_sheet stays valid for
// its lifetime. The dialog's controls must exist before this runs, because the security choice,
// the result label and the chooser buttons are looked up here once.
ServerSheet::ServerSheet(QDialog *sheet, const QString &prefix)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_prefix(prefix)
{
    m_security = sheet->findChild<QComboBox *>(prefix + QStringLiteral("Security"));
    m_result = sheet->findChild<QLabel *>(prefix + QStringLiteral("TestResult"));
    // The reason of a failed test, under its text: smaller, as in a status line.
    if (auto *reason = sheet->findChild<QLabel *>(QStringLiteral("statusReason"))) {
        QFont font = reason->font();
        // Scaled from the label's own size, so it follows the platform font: 10 points become 8.5.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        reason->setFont(font);
        reason->setForegroundRole(QPalette::PlaceholderText);
    }
    if (m_security) {
        // Each item shows a label and carries the mode's text as its data. entry() reads that data
        // back, and setEntry selects by the mode's number, so the order of tlsModeTexts() has to
        // match the values tlsMode() returns.
        for (const QString &text : db::tlsModeTexts())
            m_security->addItem(db::tlsModeLabel(text), text);
    }
    const struct
    {
        const char *field;
        const char *title;
    } choosers[] = {
        { "TlsCa", "Choose the CA Certificate" },
        { "TlsCert", "Choose Your Client Certificate" },
        { "TlsKey", "Choose the Key of Your Client Certificate" },
    };
    // A chooser is connected only when both the field and its button exist. For the prefix
    // "addServer" the first pair is "addServerTlsCa" and "addServerTlsCaChoose".
    for (const auto &c : choosers) {
        QLineEdit *target = field(c.field);
        auto *button = sheet->findChild<QPushButton *>(prefix + QLatin1String(c.field)
                                                       + QStringLiteral("Choose"));
        if (target && button)
            connect(button, &QPushButton::clicked, this,
                    [this, target, title = tr(c.title)] { choose(target, title); });
    }
}

// Returns null when the sheet has no line edit of that name; callers have to check.
QLineEdit *ServerSheet::field(const char *name) const
{
    return m_sheet->findChild<QLineEdit *>(m_prefix + QLatin1String(name));
}

// Takes the texts exactly as typed, without trimming or checking them; a bad port only shows up
// when a connection is tried.
ServerEntry ServerSheet::entry() const
{
    const auto text = [this](const char *name) {
        const QLineEdit *edit = field(name);
        return edit ? edit->text() : QString();
    };
    ServerEntry e;
    e.host = text("Host");
    e.user = text("User");
    e.password = text("Password");
    e.displayName = text("DisplayName");
    e.port = text("Port");
    e.socket = text("Socket");
    // The stored value is the mode's text from the item data, not the translated label on screen.
    e.tls = m_security ? m_security->currentData().toString() : QString();
    e.tlsCa = text("TlsCa");
    e.tlsCert = text("TlsCert");
    e.tlsKey = text("TlsKey");
    e.ssh = text("Ssh");
    return e;
}

void ServerSheet::setEntry(const ServerEntry &e)
{
    const auto set = [this](const char *name, const QString &value) {
        if (QLineEdit *edit = field(name))
            edit->setText(value);
    };
    set("Host", e.host);
    set("User", e.user);
    set("Password", e.password);
    set("DisplayName", e.displayName);
    set("Port", e.port);
    set("Socket", e.socket);
    set("TlsCa", e.tlsCa);
    set("TlsCert", e.tlsCert);
    set("TlsKey", e.tlsKey);
    set("Ssh", e.ssh);
    if (m_security) {
        // A text the choice does not know reads as the strictest mode, as the connection does.
        m_security->setCurrentIndex(int(db::tlsMode(e.tls)));
    }
    // The old result was about the previous values, so it must not stay beside the new ones.
    clearTestResult();
}

void ServerSheet::clearTestResult()
{
    if (!m_result)
        return;
    // A status line made just for this call, with no spinner, is enough to empty the label.
    ui::StatusLine(m_result, nullptr).showText(QString());
}

// For version "V", cipher "C" and destination "gate" through a tunnel this gives "Connected to V,
// encrypted (C), through SSH gate." An empty cipher reads as "not encrypted".
QString ServerSheet::connectedText(const TestOutcome &outcome, const QString &sshDestination)
{
    QString text = tr("Connected to %1, ").arg(outcome.serverVersion);
    text += outcome.cipher.isEmpty() ? tr("not encrypted")
                                     : tr("encrypted (%1)").arg(outcome.cipher);
    if (outcome.throughSsh)
        text += tr(", through SSH %1").arg(sshDestination);
    return text + u'.';
}

// Reads the fields once at the start, so the connection and the sentence shown afterwards are
// about the same entry. The outcome is both shown in the sheet and returned.
ServerSheet::TestOutcome ServerSheet::test()
{
    TestOutcome outcome;
    const ServerEntry e = entry();
    DbOperation op(ui::StatusLine(
        m_result, m_sheet->findChild<ui::Spinner *>(m_prefix + QStringLiteral("TestProgress"))));
    struct Session
    {
        QString version;
        QString cipher;
    };
    // The connection is at hand only inside the callback, so what the outcome needs is converted
    // to QString and carried out in a Session. An empty result means that the exchange failed or
    // was stopped.
    const auto session = op.withConnection(e, QString(), [](mysql::Connection &c) {
        return Session { QString::fromUtf8(c.serverVersion()), QString::fromUtf8(c.tlsCipher()) };
    });
    if (!session) {
        // Not every failure leaves a reason. Without one, the text already in the status line is
        // used, so the caller has something to show.
        outcome.reason = op.lastFailureReason();
        if (outcome.reason.isEmpty())
            outcome.reason = op.status().text(); // "Invalid port: ...", "Stopped."
        return outcome;
    }
    outcome.connected = true;
    outcome.serverVersion = session->version;
    outcome.cipher = session->cipher;
    // The one route takes an entry with an SSH destination through its tunnel, or fails.
    outcome.throughSsh = !e.ssh.isEmpty();
    op.status().showText(connectedText(outcome, e.ssh));
    return outcome;
}

void ServerSheet::choose(QLineEdit *target, const QString &title)
{
    // Starts where the field points: "/etc/ssl/ca.pem" opens "/etc/ssl". An empty field starts in
    // the home directory.
    const QFileInfo current(target->text());
    auto *dialog = new QFileDialog(m_sheet, title,
                                   target->text().isEmpty() ? QDir::homePath() : current.path());
    // Built from the field's full object name, for example "addServerTlsCaChooser".
    dialog->setObjectName(target->objectName() + QStringLiteral("Chooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({ tr("Certificates and keys (*.pem *.crt *.cer *.key)"),
                             tr("All files (*)") });
    if (!target->text().isEmpty())
        dialog->selectFile(target->text());
    // fileSelected comes only when a file is accepted, so cancelling leaves the field as it was.
    // open() returns at once, which is why the dialog lives on the heap and deletes itself on
    // close.
    connect(dialog, &QFileDialog::fileSelected, target, &QLineEdit::setText);
    dialog->open();
}

} // namespace veldry::manager
