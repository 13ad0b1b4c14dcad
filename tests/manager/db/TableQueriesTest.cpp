// The page statements of the navigator: ordered pages and pages found by key, checked against the
// server's own order of the whole table.
#include "db/TableQueries.h"
#include "mysql/StoredResult.h"
#include "support/SandboxDatabaseTest.h"

#include <gtest/gtest.h>

using namespace veldry;
using namespace veldry::manager::db;

namespace {

const QString Database = QStringLiteral("db_table_queries");

TEST(TableQueries, KeyPagesWriteTheRowComparisonOut)
{
    const QList<KeyBound> bounds { { "a", "it's", false }, { "b", "7", false } };
    EXPECT_EQ(keyPageQuery("d", "t", {}, { "a", "b" }, KeySeek::After, bounds, 20),
              "select * from `d`.`t` where `a` > 'it\\'s' or (`a` = 'it\\'s' and (`b` > '7'))"
              " order by `a`, `b` limit 20");
    EXPECT_EQ(keyPageQuery("d", "t", { "`a`", "`c` like '%x%'" }, { "a" }, KeySeek::Before,
                           { { "a", "\x89PNG", false } }, 5),
              "select * from (select `a` from `d`.`t` where (`c` like '%x%') and (`a` < X'89504E47')"
              " order by `a` desc limit 5) as page order by `a`");
    EXPECT_EQ(keyPageQuery("d", "t", {}, { "id" }, KeySeek::First, {}, 20),
              "select * from `d`.`t` order by `id` limit 20");
    EXPECT_EQ(orderedPageQuery("d", "t", { "*", "`n` = '1'" },
                               { { "v", true }, { "id", true } }, 40, 20),
              "select * from `d`.`t` where `n` = '1' order by `v` desc, `id` desc limit 40,20");
    EXPECT_EQ(valueLiteral(QByteArray("\x01", 1), true), "1");
}

TEST(TableQueries, KeyColumnsPreferThePrimaryKeyThenAUniqueKeyWithoutNull)
{
    struct Case
    {
        const char *name;
        QList<IndexColumn> index;
        QStringList key;
    };
    const Case cases[] = {
        { "primary over unique",
          { { "u", false, 1, "u", false, false }, { "PRIMARY", false, 2, "b", false, false },
            { "PRIMARY", false, 1, "a", false, false } },
          { "a", "b" } },
        { "nullable unique names no row",
          { { "n", false, 1, "n", true, false }, { "m", true, 1, "m", false, false } },
          {} },
        { "unique not null, whole columns first",
          { { "p", false, 1, "p", false, true }, { "u2", false, 2, "y", false, false },
            { "u2", false, 1, "x", false, false } },
          { "x", "y" } },
        { "only a prefix", { { "p", false, 1, "p", false, true } }, { "p" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyColumnsOf(c.index), c.key) << c.name;
}

class KeyPagesTest : public veldry::test::SandboxDatabaseTest
{
protected:
    KeyPagesTest() : SandboxDatabaseTest(Database) { }

    // The rows of `statement`, each as its values joined by "|".
    QStringList rows(const QString &statement)
    {
        auto c = m_sandbox->connectRoot(Database.toUtf8());
        if (!c || !c->query(statement.toUtf8())) {
            ADD_FAILURE() << statement.toStdString();
            return {};
        }
        auto result = c->storeResult();
        QStringList out;
        mysql::StoredResult::Row row;
        while (result && result->fetch(row)) {
            QStringList values;
            for (int k = 0; k < row.columnCount(); ++k)
                values.append(row.isNull(k) ? "NULL" : QString::fromLatin1(row.value(k).toByteArray().toHex()));
            out.append(values.join(u'|'));
        }
        return out;
    }
    QList<KeyBound> boundsOf(const QString &row)
    {
        const QStringList values = row.split(u'|');
        return { { "a", QByteArray::fromHex(values[0].toLatin1()), false },
                 { "b", QByteArray::fromHex(values[1].toLatin1()), false } };
    }
};

// A key of a binary text with quotes, backslashes and bytes that are not UTF-8, and a number:
// every page found by key, forwards, backwards and from the end, is the page at that offset of
// the table in key order.
TEST_F(KeyPagesTest, EveryPageByKeyIsThePageAtItsOffset)
{
    QStringList inserts;
    for (int i = 0; i < 53; ++i) {
        inserts.append(QStringLiteral("(%1, %2, %3)")
                           .arg(i % 3 == 0   ? QStringLiteral("'it''s'")
                                : i % 3 == 1 ? QStringLiteral("'back\\\\slash'")
                                             : QStringLiteral("X'89FF0%1'").arg(i % 5))
                           .arg(i)
                           .arg(i % 4 == 0 ? QStringLiteral("NULL") : QString::number(i % 7)));
    }
    ASSERT_TRUE(m_sandbox->exec({ "create table t (a varbinary(12) not null, b int not null, "
                                  "v int, primary key (a, b))",
                                  "insert into t values " + inserts.join(", ") },
                                Database.toUtf8()));
    const QStringList all = rows("select * from t order by a, b");
    ASSERT_EQ(all.size(), 53);
    const int p = 10;
    const QStringList key { "a", "b" };
    QStringList page = rows(keyPageQuery(Database, "t", {}, key, KeySeek::First, {}, p));
    QStringList walked = page;
    while (page.size() == p) {
        EXPECT_EQ(rows(keyPageQuery(Database, "t", {}, key, KeySeek::From, boundsOf(page.first()),
                                    p)),
                  page);
        page = rows(keyPageQuery(Database, "t", {}, key, KeySeek::After, boundsOf(page.last()), p));
        walked += page;
    }
    EXPECT_EQ(walked, all);
    // Backwards from the last page to the first.
    page = rows(keyPageQuery(Database, "t", {}, key, KeySeek::Last, {}, p));
    EXPECT_EQ(page, all.mid(all.size() - p));
    for (qsizetype start = all.size() - 2 * p; start >= 0; start -= p) {
        page = rows(keyPageQuery(Database, "t", {}, key, KeySeek::Before, boundsOf(page.first()),
                                 p));
        EXPECT_EQ(page, all.mid(start, p)) << start;
    }
    // With a condition, the key condition is added to it, not put in its place.
    const PageSelection some { "*", "`v` = 3 or `v` is null" };
    const QStringList filtered = rows("select * from t where v = 3 or v is null order by a, b");
    ASSERT_GT(filtered.size(), 4);
    EXPECT_EQ(rows(keyPageQuery(Database, "t", some, key, KeySeek::After, boundsOf(filtered[1]), 3)),
              filtered.mid(2, 3));
    // Sorted by a column with ties and NULLs, the key breaking the ties: the pages put together
    // are the server's own order of the whole table, NULL first upwards.
    for (const bool down : { false, true }) {
        const QList<OrderColumn> order { { "v", down }, { "a", down }, { "b", down } };
        QStringList sorted;
        for (int start = 0; start < 60; start += p)
            sorted += rows(orderedPageQuery(Database, "t", {}, order, start, p));
        EXPECT_EQ(sorted, rows(QStringLiteral("select * from t order by v%1, a%1, b%1")
                                   .arg(down ? " desc" : "")));
        EXPECT_EQ(sorted.first().endsWith("NULL"), !down);
    }
}

} // namespace
