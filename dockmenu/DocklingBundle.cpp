/*
 * Reads a bundle folder's Info.plist once, on opening; later lookups use that copy and do not
 * notice changes on disk. A missing key gives an empty string or 0, not an error.
 */
#include "DocklingBundle.h"

#include "plist/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace veldry::dockmenu {

std::shared_ptr<DocklingBundle> DocklingBundle::open(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return nullptr;
    const std::optional<QVariant> info
        = plist::fromFile(QDir(path).filePath(QStringLiteral("Info.plist")));
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return nullptr;
    auto bundle = std::make_shared<DocklingBundle>();
    // Made absolute now, so that resourcePath() still holds after a change of working directory.
    bundle->m_path = QDir(path).absolutePath();
    bundle->m_info = info->toMap();
    return bundle;
}

QString DocklingBundle::identifier() const
{
    return m_info.value(QStringLiteral("BundleIdentifier")).toString();
}

QString DocklingBundle::docklingClass() const
{
    return m_info.value(QStringLiteral("DocklingClass")).toString();
}

qlonglong DocklingBundle::integerValue(const QString &key) const
{
    bool ok = false;
    // Numeric text converts too: "12" gives 12, while "12a" fails and gives 0.
    const qlonglong value = m_info.value(key).toLongLong(&ok);
    return ok ? value : 0;
}

QString DocklingBundle::resourcePath(const QString &name) const
{
    return QDir(m_path).filePath(QStringLiteral("Resources/") + name);
}

} // namespace veldry::dockmenu
