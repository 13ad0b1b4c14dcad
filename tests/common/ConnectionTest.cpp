/*
 * Exercises the database connection against a sandbox server, and against a local listener that
 * stays silent for the time-out cases. The tests cover stored results, errors returned as values,
 * text encoding, escaping, interruption and multi-statements. Interruption is tested from a second
 * thread that sleeps briefly and then calls interrupt() while the main thread is blocked; the
 * thread is joined before the connection goes away. Where a test changes a global server setting,
 * it keeps the outcome of connect() in a variable and restores the setting before asserting on it.
 * The server's own state is then read back through the sandbox's scalar().
 */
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
    // The name given to rootParams() becomes the default database, so the query can say plain "t".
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
    // The longest value actually in the column, not the declared 20: "alpha" has 5 characters and
    // "bravo!" has 6.
    EXPECT_EQ(result->fields()[1].maxLength, 6u);
    EXPECT_EQ(result->rowCount(), 2u);

    StoredResult::Row row;
    ASSERT_TRUE(result->fetch(row));
    EXPECT_EQ(row.value(1), "alpha");
    EXPECT_TRUE(row.isNull(2));
    ASSERT_TRUE(result->fetch(row));
    // The second row's note is '', where the first row's was NULL. Both would look empty as plain
    // text, so isNull() has to tell them apart.
    EXPECT_FALSE(row.isNull(2));
    EXPECT_EQ(row.value(2).size(), 0);
    EXPECT_FALSE(result->fetch(row));
    // Rows count from 0, so this goes back to the second row, even though fetch() has already
    // reported the end.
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
    // Matches the rows holding 2 and 3 but not the one holding 1, hence two affected rows.
    ASSERT_TRUE(c.query("update mysql_err.t set v = v + 1 where v > 1"));
    EXPECT_EQ(c.affectedRows(), 2u);
    // An update has no columns, so there is no result to store; an empty storeResult() is not a
    // failure here.
    EXPECT_EQ(c.fieldCount(), 0u);
    EXPECT_FALSE(c.storeResult().has_value());

    EXPECT_FALSE(c.query("selec 1"));
    // 1064 is the server's syntax error.
    EXPECT_EQ(c.errorNumber(), 1064u);
    EXPECT_TRUE(c.errorText().contains("syntax"));
    // A rejected statement leaves the connection itself usable.
    EXPECT_TRUE(c.ping());

    auto wrong = sb.rootParams();
    wrong.password = "not the password";
    Connection refused;
    EXPECT_FALSE(refused.connect(wrong));
    // 1045 is the server's "access denied".
    EXPECT_EQ(refused.errorNumber(), 1045u);
    // A query on an object that never got connected returns false like any other failure.
    EXPECT_FALSE(refused.query("select 1"));
}

TEST(MysqlConnection, TextTravelsAsUtf8mb4)
{
    SANDBOX_OR_SKIP(sb);
    // Mixes characters of 2, 3 and 4 bytes in UTF-8. The last one, of 4 bytes, does not fit
    // MySQL's older 3-byte utf8.
    const QString text = QString::fromUtf8("Grüße – 日本 🐬");
    ASSERT_TRUE(sb.exec({ "drop database if exists mysql_utf", "create database mysql_utf",
                          "create table mysql_utf.t (v varchar(40)) character set utf8mb4",
                          "insert into mysql_utf.t values ('" + text + "')" }));
    // Compares the bytes the server stored. Text encoded wrongly on the way in and decoded wrongly
    // in the same way on the way out would pass the next check, but not this one.
    EXPECT_EQ(sb.scalar("select hex(v) from mysql_utf.t"),
              QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    EXPECT_EQ(sb.scalar("select v from mysql_utf.t"), text);
    EXPECT_EQ(sb.scalar("select @@character_set_connection"), "utf8mb4");
}

TEST(MysqlConnection, EscapeStringIsTheLibrarys)
{
    // The length 3 is given for the value with a zero byte, because a QByteArray made from a plain
    // literal would end at that byte. escapeString() is called without a connection, so its result
    // cannot depend on a server's mode.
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
    // Port 0 would mean that the listener did not get a port.
    ASSERT_NE(silent.port(), 0u);
    veldry::mysql::ConnectParams p;
    // A numeric address, because the client library on Unix takes "localhost" to mean the local
    // socket and would not use the port.
    p.host = "127.0.0.1";
    p.user = "root";
    p.port = silent.port();
    p.connectTimeout = 1;
    Connection c;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.connect(p));
    // The lower bound shows that the time-out of 1 second really ran, and that the connection was
    // not simply refused at once.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(c.errorNumber(), Connection::TimedOutError);
    EXPECT_FALSE(c.isConnected());

    // Interrupted while connecting: gives up at once, whatever the time-out.
    p.connectTimeout = 30;
    // A new object, since the first one has already failed with a time-out.
    Connection stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopped.interrupt();
    });
    clock.restart();
    EXPECT_FALSE(stopped.connect(p));
    stopper.join();
    // The interrupt comes after about 200 ms, which leaves some 500 ms for giving up; the time-out
    // of 30 seconds plays no part.
    EXPECT_LT(clock.elapsed(), 700);
    EXPECT_TRUE(stopped.wasInterrupted());
    EXPECT_EQ(stopped.errorNumber(), Connection::InterruptedError);
}

TEST(MysqlConnection, InterruptKillsTheRunningStatementOnTheServer)
{
    SANDBOX_OR_SKIP(sb);
    Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams()));
    // Taken while the connection is healthy; it is needed later to find the statement in the
    // server's process list.
    const unsigned long id = c.threadId();
    ASSERT_NE(id, 0u);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.interrupt();
    });
    QElapsedTimer clock;
    clock.start();
    // The header of a result comes before its rows: the server's kill shows when they are read.
    const bool ran = c.query("select sleep(30)") && c.storeResult().has_value();
    // Measured before join(), so time the other thread still spends inside interrupt() is not
    // counted against the blocked call.
    const qint64 took = clock.elapsed();
    EXPECT_FALSE(ran);
    stopper.join();
    // 300 ms until the interrupt plus 500 ms of allowance, against a statement that would sleep
    // for 30 seconds.
    EXPECT_LT(took, 300 + 500) << "the blocked statement did not return promptly";
    EXPECT_EQ(c.errorNumber(), Connection::InterruptedError);
    EXPECT_EQ(c.stopOutcome(), Connection::StopOutcome::Killed);
    EXPECT_TRUE(c.stopCutWork());
    EXPECT_FALSE(c.query("select 1")) << "an interrupted connection is done with";

    // The server no longer runs the statement either.
    QString still;
    // The server may need a moment to drop the statement, so the list is read up to 40 times with
    // pauses of 50 ms, about 2 seconds in all.
    for (int i = 0; i < 40; ++i) {
        // The id limits the count to the interrupted connection, and the pattern to the sleeping
        // statement, so a connection that is still listed but idle does not count.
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
    // Kept so that the server's own mode can be put back as it was.
    const QString oldMode = sb.scalar("select @@global.sql_mode");
    // Only connections made while the global mode holds it inherit it; put it back at once.
    ASSERT_TRUE(
        sb.exec({ "set global sql_mode = concat(@@global.sql_mode, ',NO_BACKSLASH_ESCAPES')" }));
    Connection c;
    // The outcome is stored, not asserted here: a failing ASSERT would leave the test with the
    // changed mode still set for the whole server.
    const bool connected = c.connect(sb.rootParams("mysql_nbe"));
    ASSERT_TRUE(sb.exec({ "set global sql_mode = '" + oldMode + "'" }));
    ASSERT_TRUE(connected);

    // Starts with a quote. Under NO_BACKSLASH_ESCAPES a backslash is an ordinary character, so the
    // escaped quote would end the literal, the rest would be read as SQL, and the trailing "-- "
    // would cut off the where clause and reach both rows.
    const QByteArray hostile = "', name=0x70776e6564 -- ";
    ASSERT_TRUE(
        c.query("update t set name='" + Connection::escapeString(hostile) + "' where id=1"));
    // One affected row shows that the where clause was still part of the statement.
    EXPECT_EQ(c.affectedRows(), 1u);
    EXPECT_EQ(sb.scalar("select name from mysql_nbe.t where id=1"), QString::fromUtf8(hostile));
    // The row that was not addressed keeps its value.
    EXPECT_EQ(sb.scalar("select name from mysql_nbe.t where id=2"), "two");
}

TEST(MysqlConnection, StopTellsKilledFromAbandonedFromFinished)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.createAccount("conn_single", "pw-single"));
    // One connection at a time: the kill cannot get in, so the statement is only abandoned and
    // runs on to its end on the server.
    ASSERT_TRUE(
        sb.exec({ "alter user 'conn_single'@'%' with max_user_connections 1",
                  "drop database if exists mysql_stop", "create database mysql_stop",
                  "create table mysql_stop.t (v int)", "insert into mysql_stop.t values (1)" }));
    // The same server and database as for root, but with the account limited to one connection.
    auto single = sb.rootParams("mysql_stop");
    single.user = "conn_single";
    single.password = "pw-single";
    {
        Connection c;
        ASSERT_TRUE(c.connect(single));
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            c.interrupt();
        });
        QElapsedTimer clock;
        clock.start();
        // The table has one row, so sleep(1) runs once; undisturbed it returns 0, the condition
        // holds and v becomes 2 after about a second.
        EXPECT_FALSE(c.query("update t set v = 2 where sleep(1) = 0"));
        const qint64 took = clock.elapsed();
        stopper.join();
        // The bound of 700 ms lies below the second the statement takes, so the call cannot have
        // waited for its end.
        EXPECT_LT(took, 200 + 500);
        EXPECT_EQ(c.stopOutcome(), Connection::StopOutcome::Abandoned);
    }
    // Together with the time before the stop, this is well past the second the abandoned statement
    // needs on the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(sb.scalar("select v from mysql_stop.t"), "2")
        << "an abandoned statement may complete";

    // A stop that comes between statements cuts none: what ran is real, nothing more runs.
    Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams("mysql_stop")));
    ASSERT_TRUE(c.query("update t set v = 3"));
    // Called on the same thread after the update has returned, so no statement is running at that
    // moment.
    c.interrupt();
    EXPECT_FALSE(c.query("update t set v = 4"));
    // No statement was cut, so the outcome is None. stopCutWork() is still true here, after a
    // further statement has been refused: callers must not take None to mean that their work is
    // complete.
    EXPECT_EQ(c.stopOutcome(), Connection::StopOutcome::None);
    EXPECT_TRUE(c.stopCutWork());
    EXPECT_EQ(sb.scalar("select v from mysql_stop.t"), "3");
}

TEST(MysqlConnection, BackslashEscapingHoldsWhenInitConnectSetsNoBackslashEscapes)
{
    SANDBOX_OR_SKIP(sb);
    // init_connect runs for accounts without SUPER, after the greeting has told the mode.
    ASSERT_TRUE(sb.exec({ "drop database if exists mysql_ic", "create database mysql_ic",
                          "create table mysql_ic.t (id int primary key, name varchar(60))",
                          "insert into mysql_ic.t values (1, 'one'), (2, 'two')",
                          "drop user if exists 'conn_ic'@'%'",
                          "create user 'conn_ic'@'%' identified by 'pw-ic'",
                          "grant select, update on mysql_ic.* to 'conn_ic'@'%'" }));
    // An ordinary account, because the server skips init_connect for root's privileges.
    auto params = sb.rootParams("mysql_ic");
    params.user = "conn_ic";
    params.password = "pw-ic";
    const QByteArray hostile = "', name=0x70776e6564 -- ";
    // An account met before is asked again: the mode may have been set meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Inside the quoted value a doubled quote stands for one quote, so the server stores a
        // statement that appends ',NO_BACKSLASH_ESCAPES' to the session's mode.
        ASSERT_TRUE(sb.exec({ "set global init_connect = 'SET SESSION sql_mode = "
                              "CONCAT(@@SESSION.sql_mode, '',NO_BACKSLASH_ESCAPES'')'" }));
        Connection c;
        const bool connected = c.connect(params);
        // Emptied before the outcome of connect() is asserted, so that a failure cannot leave it
        // set for later tests.
        ASSERT_TRUE(sb.exec({ "set global init_connect = ''" }));
        ASSERT_TRUE(connected) << c.errorText().constData();
        // The mode that init_connect added has been taken out again by the time connect() returns.
        EXPECT_FALSE(c.noBackslashEscapes());
        ASSERT_TRUE(
            c.query("update t set name='" + Connection::escapeString(hostile) + "' where id=1"));
        EXPECT_EQ(sb.scalar("select name from mysql_ic.t where id=1"), QString::fromUtf8(hostile));
        EXPECT_EQ(sb.scalar("select name from mysql_ic.t where id=2"), "two");
    }

    // A session that is to run what the user wrote for that server keeps the mode.
    ASSERT_TRUE(
        sb.exec({ "set global sql_mode = concat(@@global.sql_mode, ',NO_BACKSLASH_ESCAPES')" }));
    Connection kept;
    // Root is not subject to init_connect, so for this connection the mode comes from the global
    // sql_mode instead.
    auto keep = sb.rootParams("mysql_ic");
    // With this set, connect() leaves the mode alone. Code using such a session must not rely on
    // backslash escapes, and can ask noBackslashEscapes().
    keep.keepNoBackslashEscapes = true;
    const bool keptConnected = kept.connect(keep);
    ASSERT_TRUE(sb.exec(
        { "set global sql_mode = replace(@@global.sql_mode, 'NO_BACKSLASH_ESCAPES', '')" }));
    ASSERT_TRUE(keptConnected);
    EXPECT_TRUE(kept.noBackslashEscapes());
}

TEST(MysqlConnection, InterruptReachesALaterStatementOfAProcedure)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(
        sb.exec({ "drop database if exists mysql_proc", "create database mysql_proc",
                  "create procedure mysql_proc.p() begin select 1; select sleep(5); end" }));
    Connection c;
    ASSERT_TRUE(c.connect(sb.rootParams("mysql_proc")));
    // Returns with the first result, that of "select 1", while the procedure still has its 5
    // second sleep ahead.
    ASSERT_TRUE(c.query("call p()"));
    // The first result has to be read before nextResult() can move on to the second.
    ASSERT_TRUE(c.storeResult().has_value());
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.interrupt();
    });
    QElapsedTimer clock;
    clock.start();
    // The second statement's rows: its header or its rows carry the server's kill.
    const bool second = c.nextResult() && c.storeResult().has_value();
    const qint64 took = clock.elapsed();
    stopper.join();
    EXPECT_FALSE(second);
    // 800 ms in all, against the 5 seconds the procedure would otherwise take.
    EXPECT_LT(took, 300 + 500);
    EXPECT_TRUE(c.stopCutWork());
    // Either kind of cut is accepted; what matters is that the stop is not reported as having met
    // no statement.
    EXPECT_NE(c.stopOutcome(), Connection::StopOutcome::None);
}

// An init_connect switched on while the program runs (from its own console, say) is taken out
// before the next connection's first statement too, or an escaped value ends its literal.
TEST(MysqlConnection, InitConnectSwitchedOnLaterStillHasItsModeTakenOut)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(
        sb.exec({ "drop database if exists mysql_icl", "create database mysql_icl",
                  "create table mysql_icl.t (id int primary key, name varchar(40), v varchar(40))",
                  "insert into mysql_icl.t values (1,'a','x'),(2,'b','y')",
                  "drop user if exists 'mysql_icl'@'%'",
                  "create user 'mysql_icl'@'%' identified by 'pw-icl'",
                  "grant select, insert, update, delete on mysql_icl.* to 'mysql_icl'@'%'" }));
    auto params = sb.rootParams("mysql_icl");
    params.user = "mysql_icl";
    params.password = "pw-icl";
    {
        Connection first; // a session of the account before the change
        ASSERT_TRUE(first.connect(params));
    }
    // The inner quotes are escaped with backslashes here, where the earlier test doubles them; the
    // stored statement is the same.
    ASSERT_TRUE(sb.exec({ "set global init_connect = 'SET SESSION sql_mode = "
                          "CONCAT(@@SESSION.sql_mode, \\',NO_BACKSLASH_ESCAPES\\')'" }));
    Connection c;
    ASSERT_TRUE(c.connect(params)) << c.errorText().constData();
    // The result of the query is not checked, because the contents of the table decide the test,
    // whether the statement ran or failed.
    c.query("update t set v='" + Connection::escapeString("', name=0x70776e6564 -- ")
            + "' where id = 1");
    sb.exec({ "set global init_connect = ''" });
    // Joins both rows into one text, so a single comparison shows that row 1 took the value
    // literally, that its name is still "a", and that row 2 is unchanged.
    EXPECT_EQ(sb.scalar("select group_concat(concat(id, ':', name, ':', v) order by id separator ' "
                        "| ') from mysql_icl.t"),
              "1:a:', name=0x70776e6564 --  | 2:b:y");
}

// Several statements in one text: refused whole unless the connection asks for multi-statements;
// then one result per statement in order, and an error ends the text there with nothing left to
// read, so the connection answers the next statement.
TEST(MysqlConnection, MultiStatementsOnlyWhenAskedAndEachResultInTurn)
{
    SANDBOX_OR_SKIP(sb);
    ASSERT_TRUE(sb.exec({ "drop database if exists mysql_multi", "create database mysql_multi",
                          "create table mysql_multi.t (v int)" }));
    Connection plain;
    ASSERT_TRUE(plain.connect(sb.rootParams("mysql_multi")));
    // Without multi-statements the server parses the whole text as one statement, so the part
    // after the semicolon is a syntax error and not even the first insert runs.
    EXPECT_FALSE(plain.query("insert into t values (1); insert into t values (2)"));
    EXPECT_EQ(plain.errorNumber(), 1064u);
    EXPECT_EQ(sb.scalar("select count(*) from mysql_multi.t"), "0");

    auto params = sb.rootParams("mysql_multi");
    // Has to be set before connect(), which takes the parameters.
    params.multiStatements = true;
    Connection c;
    ASSERT_TRUE(c.connect(params));
    // An update, then a result set, then an error, then a statement never run.
    ASSERT_TRUE(c.query("insert into t values (1), (2); select v from t order by v; "
                        "select * from missing; insert into t values (3)"));
    // The insert has no result set. An empty storeResult() together with error number 0 means just
    // that; with another number it would be a failure.
    EXPECT_FALSE(c.storeResult().has_value());
    EXPECT_EQ(c.errorNumber(), 0u);
    EXPECT_EQ(c.affectedRows(), 2u);
    ASSERT_TRUE(c.moreResults());
    ASSERT_TRUE(c.nextResult());
    auto rows = c.storeResult();
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->rowCount(), 2u);
    // Still true although the third statement fails: its error is an answer that has yet to be
    // read, and nextResult() is what brings it out.
    ASSERT_TRUE(c.moreResults());
    EXPECT_FALSE(c.nextResult());
    // 1146 is the server's "table doesn't exist".
    EXPECT_EQ(c.errorNumber(), 1146u) << c.errorText().constData();
    EXPECT_FALSE(c.moreResults());
    // Works only if nothing of the earlier text is left unread; otherwise the client library would
    // refuse a new statement as out of order.
    ASSERT_TRUE(c.query("select count(*) from t"));
    auto count = c.storeResult();
    ASSERT_TRUE(count.has_value());
    StoredResult::Row row;
    ASSERT_TRUE(count->fetch(row));
    // The first insert added two rows, and the last one, after the error, never ran; otherwise the
    // count would be 3.
    EXPECT_EQ(row.value(0), "2");
    sb.exec({ "drop database mysql_multi" });
}
