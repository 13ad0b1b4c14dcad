#pragma once

#include "db/ServerEntry.h"

#include <QObject>
#include <QString>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;

namespace veldry::manager {

// The fields of a sheet that edits one server entry (the add sheet's `addServer...` controls, the
// edit sheet's `editServer...`): the entry as typed, the file choosers of the certificate files,
// and the connection test. A child of its sheet. UI thread only.
class ServerSheet : public QObject
{
    Q_OBJECT

public:
    // Finds the controls named `prefix` + "Host", "User", ..., "Ssh", "Test", "TestProgress" and
    // "TestResult" inside `sheet`.
    ServerSheet(QDialog *sheet, const QString &prefix);

    ServerEntry entry() const;
    void setEntry(const ServerEntry &entry);
    // Clears what the last test said.
    void clearTestResult();

    struct TestOutcome
    {
        bool connected = false;
        QString serverVersion;
        QString cipher; // empty: not encrypted
        bool throughSsh = false;
        QString reason; // why it failed: the library's text, or what failed in the tunnel
    };
    // Blocking (the sheet paints and its spinner turns, Escape stops it): connects with the
    // fields as typed, nothing saved, and shows the outcome in the sheet.
    TestOutcome test();
    // The sentence shown for a connection that worked.
    static QString connectedText(const TestOutcome &outcome, const QString &sshDestination);

    QLineEdit *field(const char *name) const;
    QComboBox *securityChoice() const { return m_security; }

private:
    void choose(QLineEdit *target, const QString &title);

    QDialog *m_sheet;
    QString m_prefix;
    QComboBox *m_security = nullptr;
    QLabel *m_result = nullptr;
};

} // namespace veldry::manager
