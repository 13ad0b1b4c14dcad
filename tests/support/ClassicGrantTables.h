#pragma once

// Grant tables of the classic layout on the sandbox server: a writable mysql.user with a Password
// column and the privilege columns, and a mysql.host. The server keeps authenticating from its own
// account table, so its account view can be set aside for a suite and put back afterwards. The
// grant tables then change under every other test: a suite that uses them is RUN_SERIAL.

#include "Sandbox.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace veldry::test {

namespace classic {

// The privilege columns of the classic tables: mysql.user's when `user`, else mysql.host's
// (mysql.db has the same ones).
inline QStringList privilegeColumns(bool user)
{
    QStringList c { "Select_priv", "Insert_priv", "Update_priv",     "Delete_priv", "Create_priv",
                    "Drop_priv",   "Grant_priv",  "References_priv", "Index_priv",  "Alter_priv" };
    if (user)
        c << "Reload_priv"
          << "Shutdown_priv"
          << "Process_priv"
          << "File_priv";
    return c;
}

// Puts the server's account view back where install() moved it; does nothing when it is there.
inline void restore(const Sandbox &sandbox)
{
    if (sandbox.scalar("select count(*) from information_schema.TABLES where TABLE_SCHEMA = "
                       "'mysql' and TABLE_NAME = 'veldry_saved_user'")
        != "1")
        return;
    if (sandbox.scalar("select TABLE_TYPE from information_schema.TABLES where TABLE_SCHEMA = "
                       "'mysql' and TABLE_NAME = 'user'")
        == "BASE TABLE")
        sandbox.exec({ "drop table mysql.user" });
    sandbox.exec({ "drop table if exists mysql.host",
                   "rename table mysql.veldry_saved_user to mysql.user" });
}

// Sets the account view aside (after putting back what a run that died half-way left) and makes
// the classic tables, empty. False when that failed.
inline bool install(const Sandbox &sandbox)
{
    restore(sandbox);
    const auto definitions = [](bool user) {
        QStringList defs;
        for (const QString &name : privilegeColumns(user))
            defs << name + " enum('N','Y') not null default 'N'";
        return defs.join(", ");
    };
    return sandbox.exec(
        { "rename table mysql.user to mysql.veldry_saved_user",
          "create table mysql.user (Host char(255) not null default '', User char(128) not null "
          "default '', Password char(41) not null default '', "
              + definitions(true) + ", primary key (Host, User))",
          "create table mysql.host (Host char(60) not null default '', Db char(64) not null "
          "default '', "
              + definitions(false) + ", primary key (Host, Db))" });
}

} // namespace classic

// A fixture `Base` whose suite runs on the classic grant tables: they are made before the suite's
// first case and the server's own are back after its last. A case fails at once when they could
// not be made.
template<typename Base> class OnClassicGrantTables : public Base
{
public:
    static void SetUpTestSuite()
    {
        if (auto sandbox = Sandbox::fromEnvironment())
            s_installed = classic::install(*sandbox);
    }
    static void TearDownTestSuite()
    {
        if (auto sandbox = Sandbox::fromEnvironment())
            classic::restore(*sandbox);
    }

protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        ASSERT_TRUE(s_installed) << "the classic grant tables could not be set up";
    }

private:
    static inline bool s_installed = false;
};

} // namespace veldry::test
