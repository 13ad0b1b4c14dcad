#pragma once

// What the privilege editor's window tests share: a private preferences store whose server list
// points at the sandbox, both hosts of the editor, and ways to drive their controls as a user
// does (clicks on grid rows, check boxes and buttons, typing into the sheets).

#include "PrivConPanel.h"
#include "PrivConnectionsController.h"
#include "support/Sandbox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <gtest/gtest.h>

namespace veldry::test {

class PrivTest : public ::testing::Test
{
protected:
    // Server entries of the store: the sandbox's root, root with a wrong password, and an
    // account that may read the grant tables but change nothing.
    enum Entry { Root = 0, WrongPassword = 1, ReadOnly = 2 };
    static constexpr auto ReadOnlyUser = "priv_reader";

    void SetUp() override;
    void TearDown() override;

    // The editor window with pop-up item `entry + 1` chosen (the grids are then loaded).
    manager::privileges::PrivConnectionsController *openWindow(int entry = Root);
    // The embedded editor inside a host window; its server is m_embeddedEntry.
    manager::privileges::PrivConPanel *openEmbedded(int entry = Root);

    static QString statusOf(QWidget *editor);
    template<typename T> static T *child(QWidget *editor, const char *name)
    {
        T *found = editor->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QTableView *grid(QWidget *editor, const char *name)
    {
        return child<QTableView>(editor, name);
    }
    // The first row whose cells are `values` (in grid column order), or -1.
    static int findRow(QTableView *grid, const QStringList &values);
    static int rowCount(QTableView *grid) { return grid->model()->rowCount(); }
    // Shows the grid's tab and clicks the row.
    static void clickRow(QTableView *grid, int row);
    // Shows the widget's tab and clicks it (it must be enabled).
    static void click(QWidget *widget);
    static void showTabOf(QWidget *widget);
    // Clicks every privilege box of the table (prefix "db", "host", "user") whose state is not
    // `on`.
    static void setAllBoxes(QWidget *editor, const QString &prefix, bool on);
    static QList<QCheckBox *> boxes(QWidget *editor, const QString &prefix);
    // Opens the table's new-entry sheet with its Add button, types the fields and clicks Create.
    static void addEntry(QWidget *editor, const char *addButton, const QStringList &fields);
    // Clicks the table's Delete button and then the sheet's Delete.
    static void deleteSelected(QWidget *editor, const char *delButton);

    std::optional<Sandbox> m_sandbox;
    std::unique_ptr<ScratchHome> m_home;
    QPointer<manager::privileges::PrivConnectionsController> m_window;
    std::unique_ptr<QWidget> m_embeddedHost;
    int m_embeddedEntry = Root;
};

} // namespace veldry::test
