#pragma once

#include "GrantReader.h"

#include <QString>

namespace veldry::manager {
struct ServerEntry;
}

namespace veldry::manager::privileges {

// The privilege editor's status and reload texts.
QString noServerText(); // "No server selected. Aborting."
QString noHostTableText(); // "This server has no host table"
// A save whose UPDATE matched no row, or whose account is gone.
QString noEntryMatchedText();
QString roleGoneText();
QString reloadDoneText();
QString reloadFailedText(const QString &error);
// The grid and detail loads show the server without its port.
QString accessingTextWithoutPort(const ServerEntry &entry);
// The status text of a read that did not succeed; empty for ReadState::Ok.
QString readFailureText(ReadState state);

} // namespace veldry::manager::privileges
