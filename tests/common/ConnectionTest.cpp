#include "mysql/Connection.h"
#include "support/Sandbox.h"

#include "support/SilentListener.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mysql.h>
#include <thread>

using veldry::mysql::Connection;
using veldry::mysql::StoredResult;

TEST(MysqlConnection, StoresAResultWithFieldsAndNullsKeptApart)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.exec(
        { "drop database if exists mysql_conn", "create database mysql_conn",
          "create table mysql_conn.t (id int primary key auto_increment, name "
          "varchar(20) not null, note text)",
          "insert into mysql_conn.t (name, note) values ('alpha', NULL), ('bravo!', '')" }));

    Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams("mysql_conn")));
    ASSERT_TRUE(c.query("select id, name, note from t order by id"));
    auto result = c.storeResult();
    c.close(); // a stored result outlives its connection
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->fieldCount(), 3);
    EXPECT_EQ(result->fields()[0].name, "id");
    EXPECT_EQ(result->fields()[0].type, MYSQL_TYPE_LONG);
    EXPECT_TRUE(result->fields()[0].flags & PRI_KEY_FLAG);
    EXPECT_TRUE(result->fields()[1].flags & NOT_NULL_FLAG);
    EXPECT_EQ(result->fields()[1].maxLength, 6u);
    EXPECT_EQ(result->rowCount(), 2u);

    StoredResult::Row row;
    ASSERT_TRUE(result->fetch(row));
    EXPECT_EQ(row.value(1), "alpha");
    EXPECT_TRUE(row.isNull(2));
    ASSERT_TRUE(result->fetch(row));
    EXPECT_FALSE(row.isNull(2));
    EXPECT_EQ(row.value(2).size(), 0);
    EXPECT_FALSE(result->fetch(row));
    result->seek(1);
    ASSERT_TRUE(result->fetch(row));
    EXPECT_EQ(row.value(1), "bravo!");
}

TEST(MysqlConnection, ErrorsAndAffectedRowsAreValues)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.exec({ "drop database if exists mysql_err", "create database mysql_err",
                          "create table mysql_err.t (v int)",
                          "insert into mysql_err.t values (1),(2),(3)" }));
    Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams()));
    ASSERT_TRUE(c.query("update mysql_err.t set v = v + 1 where v > 1"));
    EXPECT_EQ(c.affectedRows(), 2u);
    EXPECT_EQ(c.fieldCount(), 0u);
    EXPECT_FALSE(c.storeResult().has_value());

    EXPECT_FALSE(c.query("selec 1"));
    EXPECT_EQ(c.errorNumber(), 1064u);
    EXPECT_TRUE(c.errorText().contains("syntax"));
    EXPECT_TRUE(c.ping());

    auto wrong = sb.rootParams();
    wrong.password = "not the password";
    Connection refused;
    EXPECT_FALSE(refused.connect(wrong));
    EXPECT_EQ(refused.errorNumber(), 1045u);
    EXPECT_FALSE(refused.query("select 1"));
}

TEST(MysqlConnection, TextTravelsAsUtf8mb4)
{
    SANDBOX_OR_SKIP(sb);
    const QString text = QString::fromUtf8("Grüße – 日本 🐬");
    ASSERT_TRUE(sb.exec({ "drop database if exists mysql_utf", "create database mysql_utf",
                          "create table mysql_utf.t (v varchar(40)) character set utf8mb4",
                          "insert into mysql_utf.t values ('" + text + "')" }));
    EXPECT_EQ(sb.scalar("select hex(v) from mysql_utf.t"),
              QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    EXPECT_EQ(sb.scalar("select v from mysql_utf.t"), text);
    EXPECT_EQ(sb.scalar("select @@character_set_connection"), "utf8mb4");
}

TEST(MysqlConnection, EscapeStringIsTheLibrarys)
{
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        { "O'Brien", "O\\'Brien" },
        { "ends\\", "ends\\\\" },
        { QByteArray("a\0b", 3), "a\\0b" },
        { "line\nfeed\r", "line\\nfeed\\r" },
        { "say \"hi\"", "say \\\"hi\\\"" },
        { "\x1a", "\\Z" },
        { "", "" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Connection::escapeString(in), out) << in.toStdString();
}

using veldry::test::SilentListener;

TEST(MysqlConnection, ConnectGivesUpOnAPeerThatNeverAnswers)
{
    SilentListener silent;
    ASSERT_NE(silent.port(), 0u);
    veldry::mysql::ConnectParams p;
    p.host = "127.0.0.1";
    p.user = "root";
    p.port = silent.port();
    p.connectTimeout = 1;
    Connection c;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.connect(p));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(c.errorNumber(), Connection::TimedOutError);
    EXPECT_FALSE(c.isConnected());

    // Interrupted while connecting: gives up at once, whatever the time-out.
    p.connectTimeout = 30;
    Connection stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopped.interrupt();
    });
    clock.restart();
    EXPECT_FALSE(stopped.connect(p));
    stopper.join();
    EXPECT_LT(clock.elapsed(), 700);
    EXPECT_TRUE(stopped.wasInterrupted());
    EXPECT_EQ(stopped.errorNumber(), Connection::InterruptedError);
}

TEST(MysqlConnection, InterruptKillsTheRunningStatementOnTheServer)
{
    SANDBOX_OR_SKIP(sb);
    Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams()));
    const unsigned long id = c.threadId();
    ASSERT_NE(id, 0u);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.interrupt();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.query("select sleep(30)"));
    const qint64 took = clock.elapsed();
    stopper.join();
    EXPECT_LT(took, 300 + 500) << "the blocked statement did not return promptly";
    EXPECT_EQ(c.errorNumber(), Connection::InterruptedError);
    EXPECT_FALSE(c.query("select 1")) << "an interrupted connection is done with";

    // The server no longer runs the statement either.
    QString still;
    for (int i = 0; i < 40; ++i) {
        still = sb.scalar(QStringLiteral("select count(*) from information_schema.processlist "
                                         "where id = %1 and info like 'select sleep%'")
                              .arg(id));
        if (still == "0")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(still, "0");
}

TEST(MysqlConnection, BackslashEscapingHoldsOnAServerWithNoBackslashEscapes)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.exec({ "drop database if exists mysql_nbe", "create database mysql_nbe",
                          "create table mysql_nbe.t (id int primary key, name varchar(60))",
                          "insert into mysql_nbe.t values (1, 'one'), (2, 'two')" }));
    const QString oldMode = sb.scalar("select @@global.sql_mode");
    // Only connections made while the global mode holds it inherit it; put it back at once.
    ASSERT_TRUE(
        sb.exec({ "set global sql_mode = concat(@@global.sql_mode, ',NO_BACKSLASH_ESCAPES')" }));
    Connection c;
    const bool connected = c.connect(sb.rootParams("mysql_nbe"));
    ASSERT_TRUE(sb.exec({ "set global sql_mode = '" + oldMode + "'" }));
    ASSERT_TRUE(connected);

    const QByteArray hostile = "', name=0x70776e6564 -- ";
    ASSERT_TRUE(
        c.query("update t set name='" + Connection::escapeString(hostile) + "' where id=1"));
    EXPECT_EQ(c.affectedRows(), 1u);
    EXPECT_EQ(sb.scalar("select name from mysql_nbe.t where id=1"), QString::fromUtf8(hostile));
    EXPECT_EQ(sb.scalar("select name from mysql_nbe.t where id=2"), "two");
}
