#pragma once

// A test that owns one database of the sandbox server: made fresh before each case, dropped
// after it. Skips when the tests run without the sandbox.

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QString>
#include <optional>

namespace veldry::test {

class SandboxDatabaseTest : public ::testing::Test
{
protected:
    explicit SandboxDatabaseTest(QString database) : m_database(std::move(database)) { }

    void SetUp() override
    {
        auto sb = Sandbox::fromEnvironment();
        if (!sb)
            GTEST_SKIP() << "no sandbox server (run through scripts/test.sh)";
        m_sandbox = std::move(sb);
        ASSERT_TRUE(m_sandbox->exec({ "drop database if exists " + m_database,
                                      "create database " + m_database }));
    }
    void TearDown() override
    {
        if (m_sandbox)
            m_sandbox->exec({ "drop database if exists " + m_database });
    }

    const QString m_database;
    std::optional<Sandbox> m_sandbox;
};

} // namespace veldry::test
