// An entry's socket and TLS fields, through the one place that turns them into connection
// options, against the sandbox server (TLS with a CA of its own) and its second server whose
// certificate names another host.

#include "db/ConnectionOptions.h"
#include "mysql/Connection.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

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
    { "plainServerIdentity", "root", "verify-identity", "ca.pem", false, "plain", false, "SSL" },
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
        EXPECT_TRUE(connection.errorText().contains(c.reason)) << connection.errorText().constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, TlsConnect, ::testing::ValuesIn(tlsCases),
                         [](const auto &info) { return std::string(info.param.name); });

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
