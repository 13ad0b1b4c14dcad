// The ssh argument words made from what a user typed: what is refused, and what ssh gets.
#include "db/SshCommand.h"

#include <gtest/gtest.h>

using veldry::manager::ServerEntry;
using veldry::manager::db::SshCommand;

TEST(SshCommand, DestinationWords)
{
    struct Case
    {
        const char *typed;
        const char *word; // nullptr: refused
    };
    const Case cases[] = {
        {"admin@db.example.org", "admin@db.example.org"},
        {"admin@db.example.org:2222", "ssh://admin@db.example.org:2222"},
        {"bastion-db", "bastion-db"},
        {"db.example.org:22", "ssh://db.example.org:22"},
        {"admin@[2001:db8::5]:2222", "ssh://admin@[2001:db8::5]:2222"},
        {"admin@[2001:db8::5]", nullptr},
        {"", nullptr},
        {"-oProxyCommand=touch /tmp/x", nullptr},
        {"-F/tmp/evil", nullptr},
        {"admin@-oProxyCommand=x", nullptr},
        {"-admin@host", nullptr},
        {"admin@host;touch x", nullptr},
        {"admin@$(touch x)", nullptr},
        {"admin@host name", nullptr},
        {"admin@host\n-oProxyCommand=x", nullptr},
        {"admin@host:0", nullptr},
        {"admin@host:70000", nullptr},
        {"admin@host:", nullptr},
        {"%h@host", nullptr},
    };
    for (const Case &c : cases) {
        QString error;
        const auto word = SshCommand::destinationWord(QString::fromUtf8(c.typed), &error);
        if (c.word) {
            // The fallback puts the refusal's text into the failure message, so a wrongly refused
            // case shows why.
            EXPECT_EQ(word.value_or("<refused: " + error + ">").toStdString(), c.word) << c.typed;
        } else {
            EXPECT_FALSE(word) << c.typed << " gave " << word.value_or("").toStdString();
            EXPECT_FALSE(error.isEmpty()) << c.typed;
        }
    }
}

TEST(SshCommand, FarEnds)
{
    struct Case
    {
        ServerEntry entry;
        const char *far; // nullptr: refused
    };
    auto entry = [](const char *host, const char *port, const char *socket = "") {
        ServerEntry e;
        e.host = QString::fromUtf8(host);
        e.port = QString::fromUtf8(port);
        e.socket = QString::fromUtf8(socket);
        return e;
    };
    // An empty port and 0 both mean 3306, while 70000 is refused instead of replaced. A relative
    // socket path is refused, and so is one with a colon, because the colon separates the parts of
    // ssh's -L word; an IPv6 host gets brackets for the same reason.
    const Case cases[] = {
        {entry("10.0.0.7", "3307"), "10.0.0.7:3307"},
        {entry("db.internal", ""), "db.internal:3306"},
        {entry("db.internal", "0"), "db.internal:3306"},
        // The port as every other route reads it (its leading digits), not 3306 in its place.
        {entry("db.internal", "3307 (test)"), "db.internal:3307"},
        {entry("db.internal", "3307.0"), "db.internal:3307"},
        {entry("db.internal", "\t+3307"), "db.internal:3307"},
        {entry("db.internal", "70000"), nullptr},
        {entry("localhost", "3306", "/run/mysqld/mysqld.sock"), "/run/mysqld/mysqld.sock"},
        {entry("", "", "/run/mysqld/mysqld.sock"), "/run/mysqld/mysqld.sock"},
        {entry("localhost", "3310"), "localhost:3310"},
        // The socket is the library's for "localhost" only; another host goes over TCP.
        {entry("10.0.0.7", "3306", "/run/mysqld/mysqld.sock"), "10.0.0.7:3306"},
        {entry("fd00::7", "3306"), "[fd00::7]:3306"},
        {entry("localhost", "", "run/mysqld.sock"), nullptr},
        {entry("localhost", "", "/run/a:b.sock"), nullptr},
        {entry("db host", "3306"), nullptr},
        {entry("-oProxyCommand=x", "3306"), nullptr},
    };
    for (const Case &c : cases) {
        QString error;
        const auto far = SshCommand::farEnd(c.entry, &error);
        if (c.far)
            EXPECT_EQ(far.value_or("<refused: " + error + ">").toStdString(), c.far);
        else
            EXPECT_FALSE(far) << far.value_or("").toStdString();
    }
}

TEST(SshCommand, TunnelArgumentsEndWithTheDestinationAfterDoubleDash)
{
    // The last argument is the connect timeout in seconds, which must arrive as ConnectTimeout=10.
    const QStringList args = SshCommand::tunnelArguments("/home/u/cfg", "/run/user/1/v/t0.sock",
                                                         "db:3306", "ssh://a@b:2", 10);
    ASSERT_GE(args.size(), 4);
    EXPECT_EQ(args.mid(0, 2), (QStringList{"-F", "/home/u/cfg"}));
    // The -- ends the options, so what follows it is read as the destination.
    EXPECT_EQ(args.mid(args.size() - 2), (QStringList{"--", "ssh://a@b:2"}));
    // BatchMode keeps ssh from prompting, and strict checking makes it refuse an unknown key.
    // ExitOnForwardFailure ends ssh when the forward cannot be set up, so it does not run on
    // without a tunnel.
    for (const char *option : {"BatchMode=yes", "StrictHostKeyChecking=yes",
                               "ExitOnForwardFailure=yes", "ControlMaster=no", "ConnectTimeout=10"})
        EXPECT_TRUE(args.contains(QString::fromLatin1(option))) << option;
    const qsizetype forward = args.indexOf("-L");
    // indexOf gives -1 when -L is absent, and forward + 1 would then point at the first word.
    ASSERT_GE(forward, 0);
    EXPECT_EQ(args.at(forward + 1), "/run/user/1/v/t0.sock:db:3306");
}

TEST(SshCommand, UnknownAndChangedHostKeys)
{
    // "Host key verification failed" stands in both the unknown and the changed case, so it cannot
    // decide between them. Only the first may count as unknown; a changed key must give false.
    EXPECT_TRUE(SshCommand::isUnknownHostKey(
        "No ED25519 host key is known for [127.0.0.1]:2222 and you have requested strict "
        "checking.\nHost key verification failed.\n"));
    EXPECT_FALSE(SshCommand::isUnknownHostKey(
        "@@@@@@@\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n@@@@@@@\n"
        "Host key for [127.0.0.1]:2222 has changed and you have requested strict checking.\n"
        "Host key verification failed.\n"));
    EXPECT_FALSE(SshCommand::isUnknownHostKey("admin@db: Permission denied (publickey).\n"));
    // The lines that start with @ are dropped and the rest are joined with a blank into one line.
    EXPECT_EQ(SshCommand::reasonText("@@@@\n@ WARNING @\nHost key for x has changed.\nHost key "
                                     "verification failed.\n"),
              "Host key for x has changed. Host key verification failed.");
}
