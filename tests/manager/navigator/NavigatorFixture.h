#pragma once

// A navigator window against the sandbox server: a private preferences store with two server
// entries (0: root with its password, 1: root with a wrong one), passwords in an in-memory
// credential store, and the test database nav_t.

#include "navigator/DataViewController.h"
#include "support/Sandbox.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace veldry::test {

class NavigatorTest : public ::testing::Test
{
protected:
    static constexpr auto Db = "nav_t";

    void SetUp() override;
    void TearDown() override;

    // Creates the test database once per run, and the tables every test may read.
    bool prepareDatabase();
    // Drops and creates one table of nav_t, then runs the inserts.
    bool recreate(const QString &table, const QString &definition, const QStringList &inserts = {});

    manager::navigator::DataViewController *openNavigator();
    QAbstractItemView *list(const char *name) const;
    QString text(const char *name) const;
    QPushButton *button(const char *name) const;
    // Selects the row showing `value` in a browse list (ADD_FAILURE when it is not there).
    bool select(const char *listName, const QString &value);
    void selectRow(const char *listName, int row);
    // Server 0, nav_t, then `table`.
    bool openTable(const QString &table);
    QStringList listValues(const char *name) const;
    // Cell text of the result grid.
    QString cell(int row, int column) const;
    int gridRows() const;
    bool editCell(int row, int column, const QString &text);
    // Opens the grid's own editor on a cell as the user does (the cell made current, F2) and
    // returns it; nullptr when none opened. Shows the window.
    QWidget *openEditor(int row, int column);
    // The row of the result grid whose cell in `column` shows `value`; -1 when none does.
    int rowShowing(int column, const QString &value) const;
    void setPageSize(const QString &rows);

    std::optional<Sandbox> m_sandbox;
    std::unique_ptr<ScratchHome> m_home;
    QPointer<manager::navigator::DataViewController> m_nav;
};

} // namespace veldry::test
