#include "shell/LevelBrowser.h"

#include <QListView>
#include <QStringListModel>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace veldry::manager;

namespace {

// Three levels of three rows; each handler notes its level, and the server level's handler
// chooses the first row below it, as a browsing window does.
class LevelBrowserTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int level = 0; level < 3; ++level) {
            auto view = std::make_unique<QListView>(&window);
            view->setModel(new QStringListModel({ "a", "b", "c" }, view.get()));
            EXPECT_EQ(browser.addLevel(view.get()), level);
            views.push_back(std::move(view));
        }
        for (int level = 0; level < 3; ++level) {
            browser.onLevelChanged(level, [this](int changed) {
                calls.push_back(changed);
                if (changed == 0)
                    browser.selectRow(1, 0);
            });
        }
    }

    QWidget window;
    LevelBrowser browser { &window };
    std::vector<std::unique_ptr<QListView>> views;
    std::vector<int> calls;
};

} // namespace

TEST_F(LevelBrowserTest, AChoiceRunsItsLevelsHandlerAndTheWindowsOwnChangesDoNot)
{
    EXPECT_EQ(browser.selectedRow(0), -1);
    browser.selectRow(0, 2);
    EXPECT_EQ(calls, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(browser.selectedRow(0), 2);
    EXPECT_EQ(browser.selectedRow(1), 0);

    // The row already chosen, chosen again, is handled again; a row that is not there is not.
    calls.clear();
    browser.selectRow(1, 0);
    browser.selectRow(1, 3);
    browser.selectRow(1, -1);
    EXPECT_EQ(calls, (std::vector<int> { 1 }));

    // A user's click reaches the handler through the selection as selectRow does.
    calls.clear();
    views[2]->selectionModel()->select(views[2]->model()->index(1, 0),
                                       QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(calls, (std::vector<int> { 2 }));

    calls.clear();
    browser.selectQuietly(2, 2);
    browser.clearBelow(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(browser.selectedRow(0), 2);
    EXPECT_EQ(browser.selectedRow(1), -1);
    EXPECT_EQ(browser.selectedRow(2), -1);
}

TEST_F(LevelBrowserTest, OnlyTheInnermostQuietChangeHoldsItsLevelOff)
{
    browser.quietly(1, [this] {
        EXPECT_TRUE(browser.changingQuietly(1));
        browser.quietly(2, [this] {
            EXPECT_FALSE(browser.changingQuietly(1));
            EXPECT_TRUE(browser.changingQuietly(2));
            browser.selectRow(1, 1); // level 1 is not the one changed quietly now
            browser.selectRow(2, 1);
        });
        EXPECT_TRUE(browser.changingQuietly(1));
        browser.selectRow(1, 2);
    });
    EXPECT_EQ(calls, (std::vector<int> { 1 }));
    EXPECT_FALSE(browser.changingQuietly(1));
    EXPECT_EQ(browser.selectedRow(1), 2);
    EXPECT_EQ(browser.selectedRow(2), 1);
}
