#pragma once

// Windows of the creation tools against the sandbox server: a scratch home whose server list holds
// entry "0" (the sandbox as root) and entry "1" (the same server with a wrong password), and the
// ways a user drives them (keyboard choices in pop-ups, typing into grid cells).

#include "support/Sandbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace veldry::test {

class CreateWindows : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a new controller of the given class through its initWithServer; the fixture keeps it.
    template<typename C> C &open()
    {
        auto window = std::make_unique<C>();
        EXPECT_TRUE(window->initWithServer(QStringLiteral("localhost")));
        C &ref = *window;
        m_windows.push_back(std::move(window));
        return ref;
    }
    template<typename T> static T *control(QWidget &window, const char *name)
    {
        T *c = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(c) << name;
        return c;
    }
    static QString status(QWidget &window) { return control<QLabel>(window, "statusText")->text(); }
    static QStringList items(QComboBox *popUp);
    // Chooses an item as the keyboard does, so the pop-up reports it as the user's choice.
    static void pick(QComboBox *popUp, int item);
    static void pick(QWidget &window, const char *popUp, const QString &item);
    static void click(QWidget &window, const char *button);
    // Types into a text cell through the grid's own editor; Return stores it unless `leaveOpen`.
    static void typeIntoCell(
        QTableView *grid, int row, int column, const QString &text, bool leaveOpen = false);
    // Chooses an item of a pop-up cell through the grid's editor.
    static void pickInCell(QTableView *grid, int row, int column, int item);
    static QStringList cellPopUpItems(QTableView *grid, int row, int column);

    // The "Create Table" text of show create table, up to the table options.
    QString tableDefinition(const QString &database, const QString &table) const;
    // Runs a statement as root, expecting success.
    void root(const QString &statement) const;

    std::optional<Sandbox> sandbox;

private:
    std::unique_ptr<ScratchHome> m_home;
    std::vector<std::unique_ptr<QWidget>> m_windows;
};

} // namespace veldry::test
