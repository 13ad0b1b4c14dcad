/*
 * Translates a stored server entry, kept as texts, into the parameters of a library connection and
 * into matching options for the command-line tools. Both routes read the security text through
 * tlsMode, so they agree on the mode. connectParams reports no errors itself, so validPort has to
 * be asked before it.
 */
#include "ConnectionOptions.h"

#include "prefs/PreferencesStore.h"

#include <QFile>

namespace veldry::manager::db {

int convertPort(const QString &portText)
{
    return prefs::textToInt(portText);
}

std::optional<unsigned int> validPort(const QString &portText)
{
    // "70000" and "-1" give nullopt, while an empty text converts to 0 and is accepted.
    const int port = convertPort(portText);
    if (port < 0 || port > 65535)
        return std::nullopt;
    return unsigned(port);
}

bool usesSocket(const QString &host)
{
    return host.isEmpty() || host == u"localhost";
}

mysql::TlsMode tlsMode(const QString &securityText)
{
    if (securityText.isEmpty())
        return mysql::TlsMode::Default;
    if (securityText == u"required")
        return mysql::TlsMode::Required;
    if (securityText == u"verify-ca")
        return mysql::TlsMode::VerifyCa;
    return mysql::TlsMode::VerifyIdentity;
}

// The texts have to be ones tlsMode knows, since any other would read as VerifyIdentity.
QStringList tlsModeTexts()
{
    return { QString(), QStringLiteral("required"), QStringLiteral("verify-ca"),
             QStringLiteral("verify-identity") };
}

QString tlsModeLabel(const QString &securityText)
{
    switch (tlsMode(securityText)) {
    case mysql::TlsMode::Default:
        return QStringLiteral("Encrypt only with a client certificate");
    case mysql::TlsMode::Required:
        return QStringLiteral("Always encrypt");
    case mysql::TlsMode::VerifyCa:
        return QStringLiteral("Encrypt and check the certificate");
    case mysql::TlsMode::VerifyIdentity:
        return QStringLiteral("Encrypt, check the certificate and the server name");
    }
    return {};
}

mysql::ConnectParams connectParams(const ServerEntry &entry, const QString &database)
{
    mysql::ConnectParams p;
    p.host = entry.host.toUtf8();
    p.user = entry.user.toUtf8();
    p.password = entry.password.toUtf8();
    p.database = database.toUtf8();
    p.port = validPort(entry.port).value_or(0);
    if (usesSocket(entry.host))
        p.unixSocket = QFile::encodeName(entry.socket);
    p.tls = tlsMode(entry.tls);
    p.tlsCa = QFile::encodeName(entry.tlsCa);
    p.tlsCert = QFile::encodeName(entry.tlsCert);
    p.tlsKey = QFile::encodeName(entry.tlsKey);
    return p;
}

} // namespace veldry::manager::db

namespace veldry::manager::db {

std::vector<ToolOption> toolTlsOptions(const ServerEntry &entry)
{
    std::vector<ToolOption> options;
    const mysql::TlsMode mode = tlsMode(entry.tls);
    // A client certificate or key also counts as asking for encryption, even in the default mode.
    // A CA file alone does not add --ssl.
    const bool asked = mode != mysql::TlsMode::Default || !entry.tlsCert.isEmpty()
        || !entry.tlsKey.isEmpty();
    if (asked)
        options.push_back({ QStringLiteral("--ssl"), {} });
    // A checking mode without its own CA file falls back on SystemCaFolder, so "verify-ca" alone
    // gives --ssl and --ssl-capath=.
    if (!entry.tlsCa.isEmpty())
        options.push_back({ QStringLiteral("--ssl-ca="), entry.tlsCa });
    else if (mode == mysql::TlsMode::VerifyCa || mode == mysql::TlsMode::VerifyIdentity)
        options.push_back(
            { QStringLiteral("--ssl-capath="), QString::fromLatin1(mysql::SystemCaFolder) });
    if (!entry.tlsCert.isEmpty())
        options.push_back({ QStringLiteral("--ssl-cert="), entry.tlsCert });
    if (!entry.tlsKey.isEmpty())
        options.push_back({ QStringLiteral("--ssl-key="), entry.tlsKey });
    if (mode == mysql::TlsMode::VerifyIdentity)
        options.push_back({ QStringLiteral("--ssl-verify-server-cert"), {} });
    return options;
}

bool toolsMayFallBackToPlain(const ServerEntry &entry)
{
    // The name check makes the tools refuse an unencrypted server, so VerifyIdentity is enforced.
    // With the default mode and neither certificate nor key, no encryption was asked for and the
    // answer is false too.
    const mysql::TlsMode mode = tlsMode(entry.tls);
    if (mode == mysql::TlsMode::VerifyIdentity)
        return false;
    return mode != mysql::TlsMode::Default || !entry.tlsCert.isEmpty() || !entry.tlsKey.isEmpty();
}

} // namespace veldry::manager::db
