// The one-row change of the navigator's cell edits and deletes, on a plain connection.
#include "db/MySQLAdmin.h"
#include "db/RowChange.h"
#include "db/Statements.h"
#include "support/SandboxDatabaseTest.h"

#include <gtest/gtest.h>

using namespace veldry::manager;
using veldry::manager::db::RowChange;

namespace {

const QString Database = QStringLiteral("db_row_change");

class RowChangeTest : public veldry::test::SandboxDatabaseTest
{
protected:
    RowChangeTest() : SandboxDatabaseTest(Database) { }

    // Table t (id, k, v) of `engine` with rows (1, 5, 'a'), (2, 5, 'b'), (3, 7, 'c').
    void makeTable(const QString &engine)
    {
        ASSERT_TRUE(m_sandbox->exec(
            { "create table t (id int primary key, k int, v varchar(4) not null) engine=" + engine,
              "insert into t values (1, 5, 'a'), (2, 5, 'b'), (3, 7, 'c')" },
            Database.toUtf8()));
    }
    QString values() const
    {
        return m_sandbox->scalar("select group_concat(id, v order by id) from t", Database.toUtf8());
    }
    db::RowChangeOutcome change(const QString &count, const QString &statement,
                                RowChange kind = RowChange::Update)
    {
        auto c = m_sandbox->connectRoot(Database.toUtf8());
        if (!c)
            return {};
        return db::changeOneRow(*c, count.toUtf8(),
                                db::transactionalTableStatement(Database, "t").toUtf8(),
                                statement.toUtf8(), kind, progress);
    }

    db::RowChangeProgress progress;
};

} // namespace

TEST_F(RowChangeTest, OneRowUpdatedIsCommitted)
{
    makeTable("InnoDB");
    const auto o = change("select count(*) from t where id = 1", "update t set v = 'x' where id = 1");
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.rows, 1u);
    EXPECT_FALSE(o.keptAnyway);
    EXPECT_EQ(progress.stage, db::RowChangeProgress::ChangeMade);
    EXPECT_TRUE(progress.rollsBack);
    EXPECT_EQ(values(), "1x,2b,3c");
}

// A change the server killed is undone only by an engine with transactions: on another one it
// may have changed the row.
TEST_F(RowChangeTest, AKilledChangeMayHaveHappenedWhereTheEngineCannotUndoIt)
{
    for (const auto &[engine, rollsBack] : { std::pair { "InnoDB", true },
                                             std::pair { "MyISAM", false } }) {
        SCOPED_TRACE(engine);
        ASSERT_TRUE(m_sandbox->exec({ "drop table if exists t" }, Database.toUtf8()));
        makeTable(engine);
        const auto o
            = change("select count(*) from t where id = 1", "update t set v = 'x' where id = 1");
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        EXPECT_EQ(progress.rollsBack, rollsBack);
        progress.stage = db::RowChangeProgress::ChangeSent;
        progress.stop = int(veldry::mysql::Connection::StopOutcome::Killed);
        EXPECT_EQ(progress.mayHaveHappened(), !rollsBack);
        progress.stop = int(veldry::mysql::Connection::StopOutcome::None);
    }
}

// An update whose value equals the old one matched the row: the server's "Changed: 0" is no
// failure.
TEST_F(RowChangeTest, UnchangedValueCountsAsTheOneRowMatched)
{
    makeTable("InnoDB");
    const auto o = change("select count(*) from t where id = 2", "update t set v = 'b' where id = 2");
    EXPECT_TRUE(o.error.isEmpty());
    EXPECT_EQ(o.rows, 1u);
}

TEST_F(RowChangeTest, CountOtherThanOneSendsNothing)
{
    makeTable("InnoDB");
    for (const auto &[count, rows] : { std::pair { "select count(*) from t where id = 9", 0u },
                                       std::pair { "select count(*) from t where k = 5", 2u } }) {
        progress.stage = db::RowChangeProgress::Preparing;
        const auto o = change(count, "update t set v = 'x'");
        EXPECT_TRUE(o.error.isEmpty()) << count;
        EXPECT_EQ(o.rows, rows) << count;
        EXPECT_EQ(progress.stage, db::RowChangeProgress::Preparing) << count;
        EXPECT_FALSE(progress.mayHaveHappened());
    }
    EXPECT_EQ(values(), "1a,2b,3c");
}

// The key was widened after the count (another client added a row): the change reached two rows
// and is taken back.
TEST_F(RowChangeTest, ChangeReachingTwoRowsIsRolledBack)
{
    makeTable("InnoDB");
    const auto o = change("select count(*) from t where id = 1", "update t set v = 'x' where k = 5");
    EXPECT_TRUE(o.error.isEmpty());
    EXPECT_EQ(o.rows, 2u);
    EXPECT_FALSE(o.keptAnyway);
    EXPECT_EQ(values(), "1a,2b,3c");

    const auto d = change("select count(*) from t where id = 1", "delete from t where k = 5",
                          RowChange::Delete);
    EXPECT_EQ(d.rows, 2u);
    EXPECT_FALSE(d.keptAnyway);
    EXPECT_EQ(values(), "1a,2b,3c");
}

// An engine without transactions keeps what the rollback could not undo, and says so.
TEST_F(RowChangeTest, TwoRowsOfATableWithoutTransactionsAreKeptAnyway)
{
    makeTable("MyISAM");
    const auto o = change("select count(*) from t where id = 1", "update t set v = 'x' where k = 5");
    EXPECT_TRUE(o.error.isEmpty());
    EXPECT_EQ(o.rows, 2u);
    EXPECT_TRUE(o.keptAnyway);
    EXPECT_TRUE(progress.mayHaveHappened());
    EXPECT_EQ(values(), "1x,2x,3c");
}

TEST_F(RowChangeTest, OneRowDeleted)
{
    makeTable("InnoDB");
    const auto o = change("select count(*) from t where id = 3", "delete from t where id = 3",
                          RowChange::Delete);
    EXPECT_TRUE(o.error.isEmpty());
    EXPECT_EQ(o.rows, 1u);
    EXPECT_EQ(values(), "1a,2b");
}

// A refused update (a key taken by another row) is the server's text, and the row keeps its value.
TEST_F(RowChangeTest, RefusedUpdateIsTheServersError)
{
    makeTable("InnoDB");
    const auto o = change("select count(*) from t where id = 1", "update t set id = 2 where id = 1");
    EXPECT_FALSE(o.rows.has_value());
    EXPECT_TRUE(o.error.contains("Duplicate entry")) << o.error.toStdString();
    EXPECT_EQ(progress.stage, db::RowChangeProgress::ChangeSent);
    EXPECT_EQ(values(), "1a,2b,3c");

    const auto bad = change("select count(*) from missing_table", "update t set v = 'x'");
    EXPECT_TRUE(bad.error.contains("missing_table")) << bad.error.toStdString();
    EXPECT_EQ(values(), "1a,2b,3c");
}

TEST(RowsMatched, FirstNumberOfTheServersText)
{
    EXPECT_EQ(db::rowsMatched("Rows matched: 1  Changed: 0  Warnings: 0"), 1u);
    EXPECT_EQ(db::rowsMatched("Rows matched: 12  Changed: 3  Warnings: 1"), 12u);
    EXPECT_EQ(db::rowsMatched("Lignes correspondantes: 0  Changées: 0"), 0u);
    EXPECT_EQ(db::rowsMatched(""), std::nullopt);
    EXPECT_EQ(db::rowsMatched("no numbers"), std::nullopt);
}
