#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

namespace veldry::dockmenu {

// A plug-in bundle folder: Info.plist (BundleIdentifier, BundleExecutable, DocklingClass and the
// optional DocklingWarningVersion), Resources/ with the tile image, and the shared library.
class DocklingBundle
{
public:
    // Null when the folder holds no readable Info.plist property-list dictionary.
    static std::shared_ptr<DocklingBundle> open(const QString &path);

    QString path() const { return m_path; }
    QString identifier() const;
    QString docklingClass() const;
    // The integer under `key`, 0 when it is absent or not a number.
    qlonglong integerValue(const QString &key) const;
    QString resourcePath(const QString &name) const;
    QVariantMap info() const { return m_info; }

private:
    QString m_path;
    QVariantMap m_info;
};

} // namespace veldry::dockmenu
