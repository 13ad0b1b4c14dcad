// An entry's socket and TLS fields, through the one place that turns them into connection
// options, against the sandbox server (TLS with a CA of its own) and its second server whose
// certificate names another host.

#include "db/ConnectionOptions.h"
#include "mysql/Connection.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using veldry::manager::ServerEntry;
namespace db = veldry::manager::db;

namespace {

struct TlsCase
{
    const char *name;
    const char *user;     // "root", "tls" or "x509"
    const char *security; // the entry's "Security" text
    const char *ca;       // a file of the sandbox's TLS folder, or ""
    bool clientCertificate;
    // "": the sandbox; "other": the server whose certificate names other.example; "plain": the
    // server without TLS.
    const char *server;
    bool connects;
    const char *reason; // part of the error text when it does not
};

const TlsCase tlsCases[] = {
    { "plain", "root", "", "", false, "", true, "" },
    { "tlsAccountWithoutTls", "tls", "", "", false, "", false, "Access denied" },
    { "tlsAccountRequired", "tls", "required", "", false, "", true, "" },
    { "x509WithoutCertificate", "x509", "required", "ca.pem", false, "", false, "Access denied" },
    { "x509WithCertificate", "x509", "required", "", true, "", true, "" },
    { "x509CertificateAloneEncrypts", "x509", "", "", true, "", true, "" },
    { "caChecked", "tls", "verify-ca", "ca.pem", false, "", true, "" },
    { "caOfAStranger", "tls", "verify-ca", "stranger-ca.pem", false, "", false, "TLS/SSL" },
    // No CA file: the system's CAs, which never signed the sandbox's certificate.
    { "caCheckWithoutCaFile", "tls", "verify-ca", "", false, "", false, "TLS/SSL" },
    { "identityChecked", "tls", "verify-identity", "ca.pem", false, "", true, "" },
    { "caCheckIgnoresTheName", "root", "verify-ca", "ca.pem", false, "other", true, "" },
    { "identityOfAnotherName", "root", "verify-identity", "ca.pem", false, "other", false,
      "Validation of SSL server certificate failed" },
    { "unknownModeIsTheStrictest", "root", "Verify-Identity ", "ca.pem", false, "other", false,
      "Validation of SSL server certificate failed" },
    // A server that does not encrypt is refused whenever TLS was asked for.
    { "plainServerByDefault", "root", "", "", false, "plain", true, "" },
    { "plainServerRequired", "root", "required", "", false, "plain", false, "not encrypt" },
    { "plainServerCaChecked", "root", "verify-ca", "ca.pem", false, "plain", false,
      "not encrypt" },
    { "plainServerIdentity", "root", "verify-identity", "ca.pem", false, "plain", false,
      "SSL|not encrypt" },
    { "plainServerCertificate", "root", "", "", true, "plain", false, "not encrypt" },
};

void PrintTo(const TlsCase &c, std::ostream *os)
{
    *os << c.name;
}

class TlsConnect : public ::testing::TestWithParam<TlsCase>
{
};

} // namespace

TEST_P(TlsConnect, ConnectsOrFailsWithTheLibrarysReason)
{
    SANDBOX_OR_SKIP(sb);
    const TlsCase &c = GetParam();
    if (sb.tlsDir.isEmpty())
        GTEST_SKIP() << "the sandbox server has no TLS";
    const QByteArrayView server(c.server);
    const QString port = server == "other" ? sb.otherNamePort
        : server == "plain"                ? sb.plainPort
                                           : sb.port;
    if (port.isEmpty())
        GTEST_SKIP() << "the sandbox's server \"" << c.server << "\" did not start";
    ServerEntry e;
    e.host = sb.host;
    e.port = port;
    e.user = c.user == QByteArrayView("tls")        ? sb.tlsUser
        : c.user == QByteArrayView("x509") ? sb.x509User
                                           : QStringLiteral("root");
    e.password = sb.password;
    e.tls = QString::fromLatin1(c.security);
    if (*c.ca)
        e.tlsCa = sb.tlsFile(c.ca);
    if (c.clientCertificate) {
        e.tlsCert = sb.tlsFile("client-cert.pem");
        e.tlsKey = sb.tlsFile("client-key.pem");
    }
    veldry::mysql::Connection connection;
    const bool connected = connection.connect(db::connectParams(e, QString()));
    ASSERT_EQ(connected, c.connects) << connection.errorText().constData();
    if (connected) {
        // Encrypted exactly when something asked for TLS.
        EXPECT_EQ(connection.tlsCipher().isEmpty(), e.tls.isEmpty() && e.tlsCert.isEmpty());
        EXPECT_TRUE(connection.serverVersion().contains("MariaDB"));
    } else {
        // "a|b": either reason (which check refuses first depends on whether the server's
        // greeting was already there when the library first read).
        const QString error = QString::fromUtf8(connection.errorText());
        const QStringList reasons = QString::fromUtf8(c.reason).split(u'|');
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                                [&](const QString &r) { return error.contains(r); }))
            << connection.errorText().constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, TlsConnect, ::testing::ValuesIn(tlsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A peer in the middle that strips TLS: it greets without offering TLS and asks for the password
// in clear text. An entry that asks for TLS sends it nothing at all, not even a login.
TEST(ConnectionOptions, ALoginAskingForTlsSendsNothingToAServerThatOffersNone)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const auto packet = [](unsigned char seq, const std::string &payload) {
        std::string p(4, '\0');
        p[0] = char(payload.size() & 0xff);
        p[1] = char((payload.size() >> 8) & 0xff);
        p[3] = char(seq);
        return p + payload;
    };
    std::string received;
    std::thread peer([&] {
        for (int attempt = 0; attempt < 2; ++attempt) { // the library may try again
            pollfd wait { listener, POLLIN, 0 };
            if (::poll(&wait, 1, attempt == 0 ? 10000 : 500) <= 0)
                return;
            const int c = ::accept(listener, nullptr, nullptr);
            // protocol 10, version, thread id, scramble, capabilities without TLS (0x0800)
            const unsigned caps = 0x1 | 0x200 | 0x2000 | 0x8000 | 0x80000;
            std::string greeting = std::string("\x0a", 1) + "5.5.5-10.11.0-MariaDB" + '\0'
                + std::string("\x07\0\0\0", 4) + "abcdefgh" + '\0' + char(caps & 0xff)
                + char((caps >> 8) & 0xff) + char(45) + std::string("\x02\0", 2)
                + char((caps >> 16) & 0xff) + char(caps >> 24) + char(21) + std::string(10, '\0')
                + "ijklmnopqrst" + '\0' + "mysql_native_password" + '\0';
            const std::string hello = packet(0, greeting);
            (void)::write(c, hello.data(), hello.size());
            const std::string askClear
                = packet(2, std::string("\xfe", 1) + "mysql_clear_password" + '\0');
            bool asked = false;
            for (;;) {
                pollfd in { c, POLLIN, 0 };
                if (::poll(&in, 1, 3000) <= 0)
                    break;
                char buffer[4096];
                const ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received.append(buffer, size_t(n));
                if (!asked) {
                    asked = true;
                    (void)::write(c, askClear.data(), askClear.size());
                }
            }
            ::close(c);
        }
    });
    ServerEntry e { QStringLiteral("127.0.0.1"), QStringLiteral("someone"),
                    QStringLiteral("Sekret-pw"), {}, QString::number(ntohs(address.sin_port)) };
    for (const char *security : { "required", "verify-ca" }) {
        e.tls = QString::fromLatin1(security);
        veldry::mysql::Connection c;
        EXPECT_FALSE(c.connect(db::connectParams(e, {}))) << security;
        EXPECT_TRUE(c.errorText().contains("TLS")) << c.errorText().constData();
        if (std::string(security) == "required")
            break; // one attempt shows it; the peer serves at most two connections
    }
    peer.join();
    ::close(listener);
    EXPECT_EQ(received.find("Sekret-pw"), std::string::npos) << "the password went out in clear";
    EXPECT_EQ(received.find("someone"), std::string::npos) << "a login went out unencrypted";
}

// The socket field counts for "localhost" only, as the client library uses it.
TEST(ConnectionOptions, SocketIsUsedForLocalhostOnly)
{
    SANDBOX_OR_SKIP(sb);
    ServerEntry e { QStringLiteral("localhost"), QStringLiteral("root"), sb.password, {}, {} };
    e.socket = sb.socket;
    EXPECT_EQ(db::connectParams(e, {}).unixSocket, sb.socket.toUtf8());
    veldry::mysql::Connection overSocket;
    EXPECT_TRUE(overSocket.connect(db::connectParams(e, {}))) << overSocket.errorText().data();

    e.socket = QStringLiteral("/nonexistent/veldry/mysqld.sock");
    veldry::mysql::Connection missing;
    EXPECT_FALSE(missing.connect(db::connectParams(e, {})));
    EXPECT_TRUE(missing.errorText().contains("/nonexistent/veldry/mysqld.sock"))
        << missing.errorText().data();

    e.host.clear(); // the library's local host as well
    EXPECT_EQ(db::connectParams(e, {}).unixSocket, e.socket.toUtf8());

    // Any other host connects over TCP, whatever the socket field holds.
    e.host = sb.host;
    e.port = sb.port;
    EXPECT_TRUE(db::connectParams(e, {}).unixSocket.isEmpty());
    veldry::mysql::Connection overTcp;
    EXPECT_TRUE(overTcp.connect(db::connectParams(e, {}))) << overTcp.errorText().data();
}

// TLS over the server's socket: the client library names the host "localhost" there too.
TEST(ConnectionOptions, TlsAccountOverTheSocket)
{
    SANDBOX_OR_SKIP(sb);
    if (sb.tlsDir.isEmpty())
        GTEST_SKIP() << "the sandbox server has no TLS";
    ServerEntry e { QStringLiteral("localhost"), sb.tlsUser, sb.password, {}, {} };
    e.socket = sb.socket;
    e.tls = QStringLiteral("verify-identity");
    e.tlsCa = sb.tlsFile("ca.pem");
    veldry::mysql::Connection c;
    ASSERT_TRUE(c.connect(db::connectParams(e, {}))) << c.errorText().data();
    EXPECT_FALSE(c.tlsCipher().isEmpty());
}

TEST(ConnectionOptions, SecurityTextsAndTheirWords)
{
    using veldry::mysql::TlsMode;
    EXPECT_EQ(db::tlsMode(""), TlsMode::Default);
    EXPECT_EQ(db::tlsMode("required"), TlsMode::Required);
    EXPECT_EQ(db::tlsMode("verify-ca"), TlsMode::VerifyCa);
    EXPECT_EQ(db::tlsMode("verify-identity"), TlsMode::VerifyIdentity);
    EXPECT_EQ(db::tlsMode("none"), TlsMode::VerifyIdentity);
    QStringList labels;
    for (const QString &text : db::tlsModeTexts())
        labels << db::tlsModeLabel(text);
    labels.removeDuplicates();
    EXPECT_EQ(labels.size(), 4);
}
