#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace veldry::auth {
class Authorization;
}

// The start-at-boot line of the hostconfig file: "MYSQLDBSERVER=-YES-" or "MYSQLDBSERVER=-NO-". A
// line belongs to the setting when its first 13 characters are "MYSQLDBSERVER". Lines are always
// handled whole, whatever their length.
namespace Hostconfig {

enum class Autostart { None, On, Off };

inline constexpr char kSettingName[] = "MYSQLDBSERVER";
inline constexpr char kOnLine[] = "MYSQLDBSERVER=-YES-\n";
inline constexpr char kOffLine[] = "MYSQLDBSERVER=-NO-\n";

// The setting as the file holds it; the last setting line wins, none reads as None.
Autostart parse(const QByteArray &contents);
// Reads `path`: a missing file reads as None; nullopt when the file exists but cannot be read.
std::optional<Autostart> read(const QString &path);

// The contents with every setting line replaced by the new line, or the new line appended (after
// a line end of its own when the last line had none) when there was no setting line.
QByteArray rewrite(const QByteArray &contents, bool on);

// The whole rewrite: reads the file, and has the administrator replace it with the new contents
// (the helper writes the bytes it is sent, keeping the file's mode and owner, in one step); the
// helper's answer is printed as tool output. 0 on success; -1 when the file cannot be read
// (nothing is created: a system without the file has nothing that would read it), or the write is
// refused or fails; `why`, when given, then receives the reason. Blocking, UI thread.
int write(veldry::auth::Authorization &auth,
          bool on,
          const QString &hostconfig,
          QByteArray *why = nullptr);

} // namespace Hostconfig
