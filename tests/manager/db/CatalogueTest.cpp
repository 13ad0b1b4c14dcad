// The catalogue reads and listing statements of the database layer, on plain connections.
#include "db/Catalogue.h"
#include "db/FieldGrid.h"
#include "db/MySQLAdmin.h"
#include "db/ResultGrid.h"
#include "db/Statements.h"
#include "db/TableFields.h"
#include "mysql/StoredResult.h"
#include "support/SandboxDatabaseTest.h"

#include <gtest/gtest.h>

using namespace veldry::manager;

namespace {

const QString Database = QStringLiteral("db_catalogue");

class CatalogueTest : public veldry::test::SandboxDatabaseTest
{
protected:
    CatalogueTest() : SandboxDatabaseTest(Database) { }

    // A skip or fatal failure inside the base SetUp only returns from that call, so it is checked
    // here before m_sandbox is used. The base class has to run first because the connection goes
    // to the database it is given by name.
    void SetUp() override
    {
        SandboxDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_connection = m_sandbox->connectRoot(Database.toUtf8());
        ASSERT_TRUE(m_connection);
    }
    // Reverses the order of SetUp: the connection is released before the base class tears down its
    // part.
    void TearDown() override
    {
        m_connection.reset();
        SandboxDatabaseTest::TearDown();
    }
    // Runs one listing statement and reads its whole result as a list. A failed query and a
    // missing result both give nullopt, so a comparison with an expected list fails on either,
    // while a statement that merely finds nothing can still be told apart as an empty list.
    std::optional<KeyedList> list(const QString &statement)
    {
        if (!m_connection->query(statement.toUtf8()))
            return std::nullopt;
        auto result = m_connection->storeResult();
        if (!result)
            return std::nullopt;
        return keyedListFrom(*result);
    }

    std::unique_ptr<veldry::mysql::Connection> m_connection;
};

} // namespace

TEST_F(CatalogueTest, ColumnsOfATableByName)
{
    // The columns cover separate cases: a name that information_schema uses itself, a text default
    // that looks like a call, a real expression default, an invisible column and a column with a
    // CHECK.
    ASSERT_TRUE(m_sandbox->exec(
        { "create table t (id int primary key, "
          "column_name varchar(10) character set latin1 collate latin1_bin default 'now()', "
          "stamp timestamp not null default current_timestamp() on update current_timestamp(), "
          "hidden int invisible comment 'kept out of select *', "
          "price int check (price > 0))" },
        Database.toUtf8()));
    const auto catalogue = db::readTableCatalogue(*m_connection, Database, "t");
    ASSERT_TRUE(catalogue);
    EXPECT_FALSE(catalogue->serverVersion.isEmpty());
    ASSERT_EQ(catalogue->columns.size(), 5u);
    EXPECT_EQ(catalogue->columns[0].name, "id");
    // An unknown name gives a null pointer, which is why the lookups below assert on the pointer
    // before they read through it.
    EXPECT_EQ(catalogue->column("nothing"), nullptr);

    // A column named like a column of the catalogue is found under its own name, with its own row.
    const db::CatalogueColumn *named = catalogue->column("column_name");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->type, "varchar(10)");
    EXPECT_EQ(named->characterSet, "latin1");
    EXPECT_EQ(named->collation, "latin1_bin");
    // MariaDB quotes a literal default and writes an expression bare.
    EXPECT_EQ(named->columnDefault, "'now()'");
    const db::CatalogueColumn *stamp = catalogue->column("stamp");
    ASSERT_NE(stamp, nullptr);
    EXPECT_EQ(stamp->columnDefault, "current_timestamp()");
    EXPECT_TRUE(stamp->extra.contains("on update current_timestamp()", Qt::CaseInsensitive))
        << stamp->extra.toStdString();
    // A timestamp has no character set, and the catalogue reports that as an absent value rather
    // than as an empty text.
    EXPECT_EQ(stamp->characterSet, std::nullopt);

    const db::CatalogueColumn *hidden = catalogue->column("hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->extra.contains("INVISIBLE")) << hidden->extra.toStdString();
    EXPECT_EQ(hidden->comment, "kept out of select *");
    EXPECT_EQ(hidden->columnDefault, "NULL") << "a nullable column's default as MariaDB writes it";

    // The column's own CHECK stays with that column only.
    const db::CatalogueColumn *price = catalogue->column("price");
    ASSERT_NE(price, nullptr);
    // The expected text is the server's own rendering of the condition, with the column name in
    // backquotes and without the outer parentheses, not the text of the create statement.
    EXPECT_EQ(price->checkClause, "`price` > 0");
    EXPECT_TRUE(catalogue->column("id")->checkClause.isEmpty());
}

// The field definitions the DBA panel's column sheets open with: the grid of every column (the
// invisible one too) and, by row, what the catalogue adds.
TEST_F(CatalogueTest, FieldDefinitionsOfATable)
{
    ASSERT_TRUE(m_sandbox->exec(
        { "create table t (id int auto_increment primary key, "
          "column_name varchar(10) default 'now()', "
          "stamp datetime default current_timestamp() on update current_timestamp(), "
          "hidden int invisible default 3, "
          "price int not null comment 'in cents' check (price > 0))" },
        Database.toUtf8()));
    const auto d = db::readFieldDefinitions(*m_connection, Database, "t");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->grid.rowCount(), 5);
    ASSERT_EQ(d->catalogue.size(), 5u);
    QStringList names, invisible;
    // Rows are collected in grid order, so the comparisons below also prove that the grid keeps
    // the order of the table's columns. The entries of d->catalogue are then addressed by the same
    // row numbers.
    for (int r = 0; r < d->grid.rowCount(); ++r) {
        names << d->grid.value(db::DefName, r);
        invisible << d->grid.value(db::DefInvisible, r);
    }
    EXPECT_EQ(names, (QStringList { "id", "column_name", "stamp", "hidden", "price" }));
    EXPECT_EQ(invisible, (QStringList { "", "", "", "INVISIBLE", "" }));
    EXPECT_EQ(d->grid.value(db::DefPrimaryKey, 0), "1");

    const auto &text = d->catalogue[1];
    // The catalogue holds this default as 'now()' in quotes. The quotes are taken off and the flag
    // stays false, so that the two parts together still tell the text from a call of now().
    EXPECT_EQ(text.defaultValue, (db::ColumnDefault { "now()", false })) << "a text, not the call";
    // The create statement names no character set for this column, so the one found here is
    // inherited. Only its presence is checked, because the value depends on the defaults in force.
    EXPECT_FALSE(text.kept.characterSet.isEmpty());
    const auto &stamp = d->catalogue[2];
    EXPECT_EQ(stamp.defaultValue, (db::ColumnDefault { "current_timestamp()", true }));
    EXPECT_EQ(stamp.keptOptions, "on update current_timestamp()");
    EXPECT_TRUE(stamp.kept.characterSet.isEmpty());
    const auto &hidden = d->catalogue[3];
    EXPECT_TRUE(hidden.kept.invisible);
    // MariaDB writes the number 3 bare, just as it writes an expression, yet a plain number counts
    // as a literal.
    EXPECT_EQ(hidden.defaultValue, (db::ColumnDefault { "3", false }));
    const auto &price = d->catalogue[4];
    EXPECT_EQ(price.kept.checkClause, "`price` > 0");
    // The comment travels in the kept options, while the CHECK condition has its own field and
    // does not appear here a second time.
    EXPECT_EQ(price.keptOptions, "comment 'in cents'");
    EXPECT_FALSE(price.kept.generated || price.kept.invisible);
    EXPECT_TRUE(d->catalogue[0].kept.checkClause.isEmpty());

    // The navigator's grid of the same table is the same grid.
    const auto grid = db::readFieldGrid(*m_connection, Database, "t");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns, d->grid.columns);

    // A missing table gives no value at all from these two readers. readTableCatalogue differs: in
    // the next test a name that matches nothing gives a catalogue without columns.
    EXPECT_FALSE(db::readFieldDefinitions(*m_connection, Database, "missing"));
    EXPECT_FALSE(db::readFieldGrid(*m_connection, Database, "missing"));
}

// Names that are not names: the catalogue reads them as values.
TEST_F(CatalogueTest, HostileTableNameReadsNothingElse)
{
    ASSERT_TRUE(m_sandbox->exec({ "create table t (a int)" }, Database.toUtf8()));
    // Pasted into a quoted condition, this name would end the text early and add a test that is
    // true for every row, so columns would come back. As a value it matches no table: the read
    // succeeds and finds nothing.
    const auto catalogue = db::readTableCatalogue(*m_connection, Database, "t' or '1'='1");
    ASSERT_TRUE(catalogue);
    EXPECT_TRUE(catalogue->columns.empty());
}

TEST_F(CatalogueTest, DatabasesTablesAndTheTablesABackupWrites)
{
    // The name holds both a quote and a backquote, so it breaks a statement that forgets to escape
    // it either as a text value or as an identifier.
    const QString other = QStringLiteral("db_catalogue'`x");
    // The second database is dropped before it is created, so one left behind by an interrupted
    // run does not make the setup fail.
    ASSERT_TRUE(m_sandbox->exec(
        { "create table t1 (a int)", "create table t2 (a int)",
          "drop database if exists " + MySQLAdmin::dbQuoteIdentifier(other),
          "create database " + MySQLAdmin::dbQuoteIdentifier(other),
          "create table " + MySQLAdmin::dbQualifiedName(other, "t3") + " (a int)" },
        Database.toUtf8()));
    const auto databases = list(db::showDatabasesStatement());
    ASSERT_TRUE(databases);
    EXPECT_TRUE(databases->contains(Database));
    EXPECT_TRUE(databases->contains(other));
    EXPECT_EQ(list(db::showTablesStatement()), (KeyedList { "t1", "t2" }));

    auto tables = list(db::backupTablesStatement(Database));
    ASSERT_TRUE(tables);
    // Sorting first keeps the check independent of the order in which the statement returns the
    // tables.
    tables->sort();
    EXPECT_EQ(*tables, (KeyedList { "t1", "t2" }));
    EXPECT_EQ(list(db::backupTablesStatement(other)), KeyedList { "t3" });
    // Every database's tables but the server's own.
    const auto all = list(db::backupTablesStatement(QString()));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->contains("t1") && all->contains("t3"));
    EXPECT_FALSE(all->contains("SCHEMATA")) << "information_schema";
    m_sandbox->exec({ "drop database " + MySQLAdmin::dbQuoteIdentifier(other) });
}
