#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace veldry::plist {

// Property lists (XML form) to and from QVariant, through libplist.
// dict -> QVariantMap, array -> QVariantList, string -> QString, integer -> qlonglong,
// real -> double, boolean -> bool, date -> QDateTime (UTC), data -> QByteArray.
// Pure functions; callable from any thread.
std::optional<QVariant> fromXml(const QByteArray &xml);
std::optional<QVariant> fromFile(const QString &path);
QByteArray toXml(const QVariant &value);

} // namespace veldry::plist
