#pragma once

#include "shell/DbOperation.h"

namespace veldry::manager::privileges {

// The editor's connect-run-close exchange: DbOperation::withConnection, but with the access text
// the caller gives (the grid and detail loads show the server without its port). Connects
// without a default database. nullopt after "Login failed. Check preferences.", an invalid port
// or Stop, as DbOperation says. Blocking; UI thread only.
template<typename Work>
auto withPrivConnection(ui::StatusLine &status,
                        const ServerEntry &entry,
                        const QString &accessingText,
                        Work work) -> std::optional<std::invoke_result_t<Work, mysql::Connection &>>
{
    using R = std::invoke_result_t<Work, mysql::Connection &>;
    if (!DbOperation::validPort(entry.port)) {
        status.showText(DbOperation::invalidPortText(entry.port));
        status.stopSpinner();
        return std::nullopt;
    }
    status.startSpinner();
    status.showText(accessingText);
    const mysql::ConnectParams params = DbOperation::connectParams(entry, QString());
    auto connection = std::make_shared<mysql::Connection>();
    const ui::StopControl stop = status.stopControl([connection] { connection->interrupt(); });
    std::optional<R> result
        = ui::runBlocking(stop, [params, connection, work = std::move(work)]() mutable {
              if (!connection->connect(params))
                  return std::optional<R>();
              return std::optional<R>(work(*connection));
          });
    if (stop.wasStopped() && connection->stopCutWork()) {
        result.reset();
        status.showText(connection->stopOutcome() == mysql::Connection::StopOutcome::Abandoned
                            ? DbOperation::stoppedUnconfirmedText()
                            : DbOperation::stoppedText());
    } else if (!result) {
        status.showText(DbOperation::loginFailedText());
    }
    status.stopSpinner();
    return result;
}

// "Accessing Server " + host + " with user " + user.
inline QString accessingTextWithoutPort(const ServerEntry &entry)
{
    return QStringLiteral("Accessing Server ") + entry.host + QStringLiteral(" with user ")
        + entry.user;
}

} // namespace veldry::manager::privileges
