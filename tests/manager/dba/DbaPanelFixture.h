#pragma once

// A DBA panel against the sandbox server: a private preferences store with server entries
// (0: root, 1: root with a wrong password, 2: an account that may see no database of its own),
// passwords in an in-memory credential store, and the test database dba_t.

#include "dba/MySQLDBAPanel.h"
#include "support/Sandbox.h"

#include <QPointer>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

class QMessageBox;
class QPushButton;

// Readable failures: texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace veldry::test {

class DbaPanelTest : public ::testing::Test
{
protected:
    static constexpr auto Db = "dba_t";
    static constexpr auto LimitedUser = "dba_limited";

    void SetUp() override;
    void TearDown() override;

    // Drops and creates one table of dba_t, then runs the inserts.
    bool recreate(const QString &table, const QString &definition, const QStringList &inserts = {});

    manager::dba::MySQLDBAPanel *panel() const { return m_panel; }
    QTableView *list(const char *name) const;
    QString text(const char *name) const;
    QPushButton *button(const char *name) const;
    // The "value" texts of a level list, or column `column` of a result list.
    QStringList values(const char *name, int column = 1) const;
    // Clicks a row of a list through the window system.
    void clickRow(const char *name, int row);
    // Clicks the row showing `value` in `column`; fails the test when there is none.
    bool clickValue(const char *name, const QString &value, int column = 1);
    // Server 0, then dba_t, then `table` (when given).
    bool openDatabase(const QString &database = QString::fromLatin1(Db));
    bool openTable(const QString &table);
    // Selects the row of the table status list that names `table`.
    bool pickStatusRow(const QString &table);
    // Types a new name into a level's "value" cell with the list's own editor and commits it.
    bool renameInBrowser(const char *name, int row, const QString &text);
    // The alert named `name` that is open now, or nullptr.
    QMessageBox *openAlert(const char *name) const;
    void clickAlertButton(QMessageBox *alert, const QString &text);
    QString currentView() const;
    QString scalar(const QString &statement) const { return m_sandbox->scalar(statement); }

    std::optional<Sandbox> m_sandbox;
    std::unique_ptr<ScratchHome> m_home;
    QPointer<manager::dba::MySQLDBAPanel> m_panel;
};

} // namespace veldry::test
