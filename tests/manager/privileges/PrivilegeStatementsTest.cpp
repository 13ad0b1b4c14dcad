/*
 * Checks the SQL text the privilege editor's statement builders produce, along with the two
 * helpers that interpret server values, without connecting to a server. Most expectations are
 * exact strings, so column order, spacing and letter case are all part of what is pinned down.
 * Table updates write Y or N into the grant tables, while the account and role builders express
 * the same column names as GRANT and REVOKE. A change to the saved privileges or their order
 * therefore shows up in several tests at once.
 */
#include "PrivilegeStatements.h"

#include <gtest/gtest.h>

using namespace veldry::manager::privileges;

namespace {

// Stands for an editor with every box of the table checked; the columns come in save order.
QStringList allColumns(GrantTable table)
{
    QStringList columns;
    for (const Privilege &p : savedPrivileges(table))
        columns << p.column;
    return columns;
}

} // namespace

// The checked columns are passed as a list and the rest must be written as N, so an update also
// clears privileges. The where clause depends on the table: the same identity yields host, db and
// user for Db, but no user for Host.
TEST(PrivilegeStatements, UpdateWritesEveryPrivilegeInSaveOrderAndUncheckedAsN)
{
    EntryIdentity id { QStringLiteral("%"), QStringLiteral("shop"), QStringLiteral("ann"), {} };
    EXPECT_EQ(updateStatement(GrantTable::Db, { QStringLiteral("Select_priv") }, id).toStdString(),
              "update mysql.db set Alter_priv='N' , Create_priv='N' , Delete_priv='N' , "
              "Drop_priv='N' , Grant_priv='N' , Index_priv='N' , Insert_priv='N' , "
              "Select_priv='Y' , Update_priv='N' , References_priv='N' "
              "where Host='%' and Db='shop' and User='ann'");
    EXPECT_EQ(updateStatement(GrantTable::Host, allColumns(GrantTable::Host), id).toStdString(),
              "update mysql.host set Alter_priv='Y' , Create_priv='Y' , Delete_priv='Y' , "
              "Drop_priv='Y' , Grant_priv='Y' , Index_priv='Y' , Insert_priv='Y' , "
              "Select_priv='Y' , Update_priv='Y' , References_priv='Y' "
              "where Host='%' and Db='shop'");
    // For the User table a password in the identity joins the where clause, between host and user.
    // Its quote must be escaped: *AB'C becomes *AB\'C in the SQL, the second backslash being C++
    // notation.
    id.password = QStringLiteral("*AB'C");
    const std::string user = updateStatement(GrantTable::User, {}, id).toStdString();
    EXPECT_NE(user.find("References_priv='N' , File_priv='N' , Process_priv='N' , "
                        "Reload_priv='N' , Shutdown_priv='N' where Host='%' and "
                        "Password='*AB\\'C' and User='ann'"),
              std::string::npos)
        << user;
}

TEST(PrivilegeStatements, ValuesAreEscapedEverywhere)
{
    const QString evil = QStringLiteral("o'n\\");
    const EntryIdentity id { evil, evil, evil, evil };
    const std::string escaped = "o\\'n\\\\";
    for (const QString &sql :
         { detailStatement(GrantTable::Db, id), detailStatement(GrantTable::Host, id),
           detailStatement(GrantTable::User, id), deleteStatement(GrantTable::Db, id),
           deleteStatement(GrantTable::User, id), deleteStatement(GrantTable::Host, id),
           insertDbStatement(evil, evil, evil), insertUserStatement(evil, evil, evil),
           insertHostStatement(evil, evil), createUserStatement(evil, evil, evil),
           dropUserStatement(evil, evil), accountGrantsStatement(evil, evil) }) {
        const std::string s = sql.toStdString();
        EXPECT_NE(s.find(escaped), std::string::npos) << s;
        // Finding the escaped form proves only that one place is right. The raw o'n cannot occur
        // inside it, since a backslash precedes the quote, so this check catches any other place
        // left raw.
        EXPECT_EQ(s.find("o'n"), std::string::npos) << s;
    }
}

// Detail queries read privileges in a different order from the one updates write: Select_priv
// comes first here, Alter_priv there. Code that reads the result by position depends on this
// order.
TEST(PrivilegeStatements, DetailAndListStatements)
{
    const EntryIdentity id { QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("u"), {} };
    EXPECT_EQ(detailStatement(GrantTable::User, id).toStdString(),
              "select host, user, password, Select_priv, Insert_priv, Update_priv, Delete_priv, "
              "Create_priv, Drop_priv, Reload_priv, Shutdown_priv, Process_priv, File_priv, "
              "Grant_priv, References_priv, Index_priv, Alter_priv from mysql.user where "
              "host='h' and user='u'");
    EXPECT_EQ(detailStatement(GrantTable::Host, id).toStdString(),
              "select host, db, Select_priv, Insert_priv, Update_priv, Delete_priv, Create_priv, "
              "Drop_priv, Grant_priv, References_priv, Index_priv, Alter_priv from mysql.host "
              "where host='h' and db='d'");
    EXPECT_EQ(listStatement(GrantTable::Db).toStdString(), "select host, db, user from mysql.db");
    EXPECT_EQ(insertUserStatement("h", "u", "p").toStdString(),
              "insert into mysql.user (host, user, password) values ('h', 'u', password('p'))");
    EXPECT_EQ(deleteStatement(GrantTable::User, id).toStdString(),
              "Delete from mysql.user where host='h' and user='u'");
}

// Only a leading capital Y grants, so "Yes" passes while "y" and " Y" do not. The empty value must
// give false without its first byte being read.
TEST(PrivilegeStatements, YRule)
{
    struct Case
    {
        const char *value;
        bool granted;
    } cases[] = { { "Y", true }, { "Yes", true }, { "N", false },
                  { "", false }, { "y", false },  { " Y", false } };
    for (const Case &c : cases)
        EXPECT_EQ(isGranted(QByteArrayView(c.value)), c.granted) << c.value;
}

// The User table has 14 saved privileges: two are checked, so GRANT names 2 and REVOKE the other
// 12, in save order. Grant_priv has to become GRANT OPTION, as the column name alone is no SQL
// privilege.
TEST(PrivilegeStatements, AccountSaveGrantsTheCheckedAndRevokesTheRest)
{
    const QStringList statements
        = accountSaveStatements({ QStringLiteral("Grant_priv"), QStringLiteral("Select_priv") },
                                QStringLiteral("bo'b"), QStringLiteral("%"));
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0].toStdString(), "GRANT GRANT OPTION, SELECT ON *.* TO 'bo\\'b'@'%'");
    EXPECT_EQ(statements[1].toStdString(),
              "REVOKE ALTER, CREATE, DELETE, DROP, INDEX, INSERT, UPDATE, REFERENCES, FILE, "
              "PROCESS, RELOAD, SHUTDOWN ON *.* FROM 'bo\\'b'@'%'");
    EXPECT_EQ(accountSaveStatements({}, "u", "h").size(), 1); // nothing to grant
    // With everything checked the REVOKE is left out, since a statement with an empty privilege
    // list would be a syntax error.
    EXPECT_EQ(accountSaveStatements(allColumns(GrantTable::User), "u", "h").size(), 1);
}

// A role has no host part and is quoted with backticks: a backtick in the name is doubled and a
// single quote stays as it is. The existence query compares the name as a string, so there the
// quote takes a backslash instead.
TEST(PrivilegeStatements, RolesAreNamedAloneAsIdentifiers)
{
    const QStringList statements
        = roleSaveStatements({ QStringLiteral("File_priv") }, QStringLiteral("ops`r'x"));
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0].toStdString(), "GRANT FILE ON *.* TO `ops``r'x`");
    EXPECT_TRUE(statements[1].startsWith("REVOKE ALTER, CREATE,"));
    EXPECT_TRUE(statements[1].endsWith(" ON *.* FROM `ops``r'x`"));
    EXPECT_EQ(dropRoleStatement(QStringLiteral("ops`r")).toStdString(), "DROP ROLE `ops``r`");
    EXPECT_EQ(roleExistsStatement(QStringLiteral("o'r")).toStdString(),
              "select count(*) from mysql.user where host='' and user='o\\'r' and is_role='Y'");
}

// Taking the first number avoids depending on the server's language: the German text gives 12, not
// the 3 changed rows. A row that matched but already held the values still counts, and nullopt
// keeps "no number" apart from a real 0.
TEST(PrivilegeStatements, RowsMatchedIsTheFirstNumberOfTheServersText)
{
    const std::pair<const char *, std::optional<quint64>> cases[] = {
        { "Rows matched: 1  Changed: 0  Warnings: 0", 1 },
        { "Rows matched: 0  Changed: 0  Warnings: 0", 0 },
        { "Zeilen gefunden: 12  Verändert: 3  Warnungen: 0", 12 },
        { "", std::nullopt },
        { "no numbers", std::nullopt },
    };
    for (const auto &[info, matched] : cases)
        EXPECT_EQ(rowsMatched(QByteArrayView(info)), matched) << info;
}
