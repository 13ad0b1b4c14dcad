/*
 * Pins the exact SQL text of the statement builders; createDatabaseStatement is the one that takes
 * input here, and it must return that input as one quoted name.
 */
#include "db/Statements.h"

#include <gtest/gtest.h>

using namespace veldry::manager;

TEST(DbStatements, PlainStatementsAndTheQuotedDatabaseName)
{
    EXPECT_EQ(db::showDatabasesStatement(), "show databases");
    EXPECT_EQ(db::showTablesStatement(), "show tables");
    EXPECT_EQ(db::createDatabaseStatement("shop"), "create database `shop`");
    // The inner backtick is doubled, so the semicolon stays inside the name.
    EXPECT_EQ(db::createDatabaseStatement("a`b; drop database mysql"),
              "create database `a``b; drop database mysql`");
    EXPECT_EQ(db::startTransactionStatement(), "start transaction");
    EXPECT_EQ(db::commitStatement(), "commit");
    EXPECT_EQ(db::rollbackStatement(), "rollback");
    EXPECT_EQ(db::showWarningsStatement(), "show warnings");
}
