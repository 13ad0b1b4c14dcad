#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace veldry::launch {

// Launches an application by its name through the desktop's own registry: the installed desktop
// entry whose Name equals the name (GIO), started detached. A name with no entry: nothing happens.
// Not blocking beyond the spawn. UI thread.
class AppLauncher
{
public:
    virtual ~AppLauncher() = default;
    // True when an entry was found and started.
    virtual bool launch(const QString &name);
    // True when an installed desktop entry has the Name `name`: what a launch would find. Commands
    // that start a program are greyed out while this is false.
    virtual bool isInstalled(const QString &name);

    // The tooltip of a command whose program is not installed.
    static QString notInstalledToolTip() { return QStringLiteral("not installed"); }

    // The desktop entry id (e.g. "tollam-log-viewer.desktop") whose Name is `name`; empty if none.
    static QString desktopEntryFor(const QString &name);

    // The launcher the programs use; tests may install a recording one.
    static AppLauncher &instance();
    static void setInstance(std::unique_ptr<AppLauncher> launcher);
};

// Test double: remembers the names it was asked to launch and starts nothing. Every name counts
// as installed except those in `missing`.
class RecordingLauncher : public AppLauncher
{
public:
    bool launch(const QString &name) override
    {
        launched.append(name);
        return true;
    }
    bool isInstalled(const QString &name) override { return !missing.contains(name); }
    QStringList launched;
    QStringList missing;
};

} // namespace veldry::launch
