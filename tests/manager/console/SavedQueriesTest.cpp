/*
 * Checks a list of saved queries held as two text maps, one of names and one of codes, where the
 * same decimal key ties a name to its code. Adding and removing must keep the keys of both maps
 * running from 0 without gaps. Rebasing replays one console's edits on maps that another has
 * changed since, and a table model shows the names and removes rows.
 */
#include "console/SavedQueries.h"

#include <gtest/gtest.h>

using namespace veldry::manager::console;

namespace {

SavedQueries three()
{
    SavedQueries q;
    q.add(QStringLiteral("first"), QStringLiteral("select 1"));
    q.add(QStringLiteral("second"), QStringLiteral("select 2"));
    q.add(QStringLiteral("third"), QStringLiteral("select 3"));
    return q;
}

TEST(SavedQueries, AddUsesTheNextDenseKeyAndRefusesAnEmptyName)
{
    SavedQueries q;
    EXPECT_FALSE(q.add(QString(), QStringLiteral("select 0")));
    // A refused add uses up no key, so the first accepted query still gets "0".
    EXPECT_EQ(q.count(), 0);
    EXPECT_TRUE(q.add(QStringLiteral("same"), QStringLiteral("a")));
    EXPECT_TRUE(q.add(QStringLiteral("same"), QStringLiteral("b")));
    // The key alone identifies a row, so equal names sit side by side and neither replaces the
    // other.
    EXPECT_EQ(q.queryDictionary(), (veldry::prefs::TextMap { { "0", "same" }, { "1", "same" } }));
    EXPECT_EQ(q.codeDictionary(), (veldry::prefs::TextMap { { "0", "a" }, { "1", "b" } }));
}

TEST(SavedQueries, RemoveMovesLaterRowsUpInBothMaps)
{
    struct Case
    {
        // Rows 3 and -1 lie outside the three-row list and must leave both maps as they were.
        int row;
        std::vector<const char *> names;
        std::vector<const char *> codes;
    };
    const Case cases[] = {
        { 0, { "second", "third" }, { "select 2", "select 3" } },
        { 1, { "first", "third" }, { "select 1", "select 3" } },
        { 2, { "first", "second" }, { "select 1", "select 2" } },
        { 3, { "first", "second", "third" }, { "select 1", "select 2", "select 3" } },
        { -1, { "first", "second", "third" }, { "select 1", "select 2", "select 3" } },
    };
    for (const Case &c : cases) {
        SavedQueries q = three();
        q.remove(c.row);
        veldry::prefs::TextMap names, codes;
        for (size_t k = 0; k < c.names.size(); ++k) {
            // Expected keys are counted afresh from 0, so a gap fails the test: after removing row
            // 0, "second" must move from key "1" to "0".
            names.insert(QString::number(k), QString::fromUtf8(c.names[k]));
            codes.insert(QString::number(k), QString::fromUtf8(c.codes[k]));
        }
        EXPECT_EQ(q.queryDictionary(), names) << "row " << c.row;
        EXPECT_EQ(q.codeDictionary(), codes) << "row " << c.row;
    }
}

// This console read a, b, c, removed b and added d; meanwhile another removed c and added x.
TEST(SavedQueries, ChangesAreMadeToTheListAsStoredNow)
{
    using veldry::prefs::TextMap;
    SavedQueries q;
    // Merged rows are the starting point, not edits, so the rebase must not bring back "c", which
    // the stored maps below no longer hold.
    q.merge({ { "0", "a" }, { "1", "b" }, { "2", "c" } },
            { { "0", "select a" }, { "1", "select b" }, { "2", "select c" } });
    q.remove(1);
    q.add(QStringLiteral("d"), QStringLiteral("select d"));
    // Key "10" leaves a gap and sorts before "2" as text; the result must follow numeric order,
    // with "later" after "x", and close the gap.
    const SavedQueries now = q.rebasedOnto(
        { { "0", "a" }, { "1", "b" }, { "2", "x" }, { "10", "later" } },
        { { "0", "select a" }, { "1", "select b" }, { "2", "select x" }, { "10", "select l" } });
    EXPECT_EQ(now.queryDictionary(),
              (TextMap { { "0", "a" }, { "1", "x" }, { "2", "later" }, { "3", "d" } }));
    EXPECT_EQ(
        now.codeDictionary(),
        (TextMap {
            { "0", "select a" }, { "1", "select x" }, { "2", "select l" }, { "3", "select d" } }));
}

TEST(SavedQueriesModel, ShowsNamesAndEditsNothingInPlace)
{
    SavedQueries q = three();
    SavedQueriesModel model(q);
    // Stops the test here on a wrong count, since the checks below index into these rows.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("second"));
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
    model.remove(0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("second"));
}

} // namespace
