#pragma once

#include <QString>
#include <optional>

namespace veldry::dockmenu {

// System versions in packed decimal: 0xMMmb for major MM (two digits), minor m and bugfix b, one
// digit each, so 10.0.4 is 0x1004. A part that does not fit is clamped (99, 9, 9).
int packedVersion(const QString &versionText);

// The running system's version: the distribution's VERSION_ID from os-release (Debian 12 is
// 0x1200), else the kernel release. 0 when neither can be read.
int systemVersion();

namespace seams {
// Makes systemVersion() answer `version` (nullopt: read the system again).
void setSystemVersion(std::optional<int> version);
} // namespace seams

} // namespace veldry::dockmenu
