/*
 * Checks the two kinds of quoting that SQL text needs, first as plain strings and then against a
 * live server. Values go through dbEscapeString and still need their surrounding single quotes
 * from the caller; identifiers come back from dbQuoteIdentifier and dbQualifiedName with their
 * backticks on. The server test builds a hostile table and a bystander, fills both, and reads them
 * back to show that the names and values arrived whole.
 */
#include "db/MySQLAdmin.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

using veldry::manager::MySQLAdmin;

TEST(MySQLAdmin, QuotesAndEscapesAsDocumented)
{
    EXPECT_EQ(MySQLAdmin::dbEscapeString("O'Brien"), "O\\'Brien");
    EXPECT_EQ(MySQLAdmin::dbEscapeString("C:\\"), "C:\\\\");
    EXPECT_EQ(MySQLAdmin::dbQuoteIdentifier("a`b"), "`a``b`");
    EXPECT_EQ(MySQLAdmin::dbQuoteIdentifier(""), "``");
    // Each part is quoted by itself, so the dot in t.x stays inside the table name.
    EXPECT_EQ(MySQLAdmin::dbQualifiedName("d`b", "t.x"), "`d``b`.`t.x`");
}

// Hostile names and values go through a real create/insert/select and touch nothing else.
TEST(MySQLAdmin, HostileNamesAndValuesRoundTripThroughTheServer)
{
    SANDBOX_OR_SKIP(sb);
    const QString db = QStringLiteral("shell_esc`; drop database mysql; --");
    const QString table = QString::fromUtf8("t 'quoted' \"dbl\" `bq` \\ ü");
    const QString column = QString::fromUtf8("c`) values (1); --");
    // The NUL value passes its length of 10, since fromUtf8 would otherwise stop after the first
    // three characters.
    const QStringList values = {
        "O'Brien", "ends with \\", QString::fromUtf8("NUL\0inside", 10), "new\nline\r",
        "'); drop table x; --", QString::fromUtf8("日本語 🐬"), "\"double\"", QString(QChar(26)),
    };
    const QString qualified = MySQLAdmin::dbQualifiedName(db, table);
    QStringList statements = {
        "drop database if exists " + MySQLAdmin::dbQuoteIdentifier(db),
        "create database " + MySQLAdmin::dbQuoteIdentifier(db),
        "create table " + qualified + " (id int primary key, " + MySQLAdmin::dbQuoteIdentifier(column)
            + " varchar(40) character set utf8mb4)",
        "create table " + MySQLAdmin::dbQualifiedName(db, "bystander") + " (v varchar(10))",
        "insert into " + MySQLAdmin::dbQualifiedName(db, "bystander") + " values ('untouched')",
    };
    for (int i = 0; i < values.size(); ++i)
        statements << "insert into " + qualified + " values (" + QString::number(i) + ", '"
                          + MySQLAdmin::dbEscapeString(values[i]) + "')";
    ASSERT_TRUE(sb.exec(statements));

    for (int i = 0; i < values.size(); ++i) {
        // Comparing hex keeps control characters out of the check: QChar(26) must come back as 1A.
        const QString hex = sb.scalar("select hex(" + MySQLAdmin::dbQuoteIdentifier(column) + ") from "
                                      + qualified + " where id = " + QString::number(i));
        EXPECT_EQ(hex, QString::fromLatin1(values[i].toUtf8().toHex().toUpper())) << i;
    }
    EXPECT_EQ(sb.scalar("select count(*) from " + qualified), QString::number(values.size()));
    EXPECT_EQ(sb.scalar("select v from " + MySQLAdmin::dbQualifiedName(db, "bystander")), "untouched");
    EXPECT_EQ(sb.scalar("select count(*) from information_schema.schemata where schema_name = 'mysql'"), "1");
    // Here the database name is a value in a comparison, so it is escaped as a string rather than
    // quoted with backticks.
    EXPECT_EQ(sb.scalar("select count(*) from information_schema.tables where table_schema = '"
                        + MySQLAdmin::dbEscapeString(db) + "'"),
              "2");
    ASSERT_TRUE(sb.exec({"drop database " + MySQLAdmin::dbQuoteIdentifier(db)}));
}
