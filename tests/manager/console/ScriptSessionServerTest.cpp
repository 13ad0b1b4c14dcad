#include "console/ScriptSession.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

using veldry::manager::console::ScriptSession;

namespace {

// A session that runs multi-statement texts tells the database only when a text moved it, not
// with every statement: each such word goes to the window (the Database field) and costs the run a
// wake-up of the window.
TEST(ScriptSessionOnServer, TellsTheDatabaseOnlyWhenATextMovedIt)
{
    const auto sandbox = veldry::test::Sandbox::fromEnvironment();
    if (!sandbox)
        GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
    ASSERT_TRUE(
        sandbox->exec({ "drop database if exists con_track", "create database con_track",
                        "drop database if exists con_track2", "create database con_track2" }));
    auto params = sandbox->rootParams("con_track");
    params.multiStatements = true;
    ScriptSession session(params, 20);
    struct Step
    {
        const char *statement;
        std::optional<QByteArray> database;
    };
    const Step steps[] = {
        { "select 1", std::nullopt },
        { "select 2", std::nullopt },
        { "use con_track2; select 3", QByteArray("con_track2") },
        { "select 4", std::nullopt },
        { "create table t (v int)", std::nullopt },
        { "use con_track; use con_track2", QByteArray("con_track2") }, // away and back
        { "select 5", std::nullopt },
        { "use con_track", QByteArray("con_track") },
    };
    for (const Step &step : steps) {
        const auto outcome = session.run(step.statement);
        EXPECT_FALSE(outcome.endsRun()) << step.statement;
        EXPECT_EQ(outcome.database, step.database) << step.statement << "\n"
                                                   << outcome.text.toStdString();
    }
    EXPECT_EQ(sandbox->scalar("select count(*) from information_schema.tables where "
                              "table_schema = 'con_track2' and table_name = 't'"),
              "1");
    session.close();
    sandbox->exec({ "drop database con_track", "drop database con_track2" });
}

} // namespace
