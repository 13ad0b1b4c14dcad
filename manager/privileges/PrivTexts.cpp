/*
 * Builds the status and reload messages of the privilege editor as plain strings. Only three take
 * input: the reload failure quotes the server's error, the access line joins host and user, and
 * the read failure maps a state to its text and reuses the missing host table message, so that
 * wording exists once.
 */
#include "PrivTexts.h"

#include "db/ServerEntry.h"

namespace veldry::manager::privileges {

QString noServerText()
{
    return QStringLiteral("No server selected. Aborting.");
}

QString noHostTableText()
{
    return QStringLiteral("This server has no host table");
}

QString noEntryMatchedText()
{
    return QStringLiteral(
        "ERROR: No entry matched what the fields show (it may have been deleted meanwhile): "
        "nothing was saved.");
}

QString roleGoneText()
{
    return QStringLiteral("ERROR: This role does not exist any more: nothing was saved.");
}

QString reloadDoneText()
{
    return QStringLiteral("Reload Done. All changes to the privilege system have been activated");
}

QString reloadFailedText(const QString &error)
{
    return QStringLiteral("Reload failed. Error: '") + error + u'\'';
}

QString accessingTextWithoutPort(const ServerEntry &entry)
{
    return QStringLiteral("Accessing Server ") + entry.host + QStringLiteral(" with user ")
        + entry.user;
}

QString readFailureText(ReadState state)
{
    switch (state) {
    case ReadState::QueryFailed:
        return QStringLiteral("ERROR: Query failed.");
    case ReadState::NoResult:
        return QStringLiteral("ERROR: Couldn't get Result.");
    case ReadState::NoHostTable:
        return noHostTableText();
    case ReadState::Ok:
        // Ok leaves the switch and yields the empty string, which callers can take as nothing to
        // report.
        break;
    }
    return {};
}

} // namespace veldry::manager::privileges
