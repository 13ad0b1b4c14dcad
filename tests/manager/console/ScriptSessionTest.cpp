#include "console/ScriptSession.h"

#include <gtest/gtest.h>

using veldry::manager::console::ScriptSession;

namespace {

// Without a server: a port nothing listens on, so any connection attempt would show in the text.
veldry::mysql::ConnectParams nowhere()
{
    veldry::mysql::ConnectParams params;
    params.host = "127.0.0.1";
    params.user = "nobody";
    params.port = 1;
    params.connectTimeout = 2;
    return params;
}

TEST(ScriptSession, AfterStopNothingConnectsOrRuns)
{
    ScriptSession session(nowhere(), 20);
    const auto refused = session.run("select 1");
    EXPECT_TRUE(refused.text.startsWith("select 1\nERROR: Couldn't connect to engine!\n"))
        << refused.text.constData();
    EXPECT_FALSE(refused.endsRun());

    session.stop();
    EXPECT_TRUE(session.wasStopped());
    const auto skipped = session.run("select 2");
    EXPECT_EQ(skipped.text, "select 2\n" + ScriptSession::notRunText());
    EXPECT_EQ(skipped.end, veldry::manager::console::RunEnd::Stopped);
    EXPECT_FALSE(skipped.mayUse);
}

} // namespace
