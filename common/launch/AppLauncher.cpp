// GIO first: its headers use the word "signals", which Qt defines as a macro.
#include <gio/gio.h>

#include "AppLauncher.h"
#include "LaunchLog.h"

namespace veldry::launch {

namespace {

// Built on first use, so a call during static initialisation is fine too. The reference lets
// instance() fill the slot and setInstance() replace its content.
std::unique_ptr<AppLauncher> &slot()
{
    static std::unique_ptr<AppLauncher> launcher;
    return launcher;
}

// The first installed application whose display name is `name`, with a reference for the caller.
GAppInfo *findApp(const QString &name)
{
    const QByteArray wanted = name.toUtf8();
    GList *all = g_app_info_get_all();
    GAppInfo *found = nullptr;
    for (GList *l = all; l; l = l->next) {
        auto *info = G_APP_INFO(l->data);
        const char *appName = g_app_info_get_name(info);
        // The match is on exact UTF-8 bytes, case included. The first match gets its own
        // reference, because freeing the list below drops the one the list holds; the caller must
        // unref it.
        if (!found && appName && wanted == appName)
            found = G_APP_INFO(g_object_ref(info));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

} // namespace

bool AppLauncher::launch(const QString &name)
{
    GAppInfo *app = findApp(name);
    if (!app) {
        qCInfo(lcLaunch) << "no application named" << name;
        return false;
    }
    GError *error = nullptr;
    const bool ok = g_app_info_launch(app, nullptr, nullptr, &error);
    if (!ok) {
        qCWarning(lcLaunch) << "cannot launch" << name << (error ? error->message : "");
        g_clear_error(&error);
    }
    g_object_unref(app);
    return ok;
}

bool AppLauncher::isInstalled(const QString &name)
{
    GAppInfo *app = findApp(name);
    if (!app)
        return false;
    g_object_unref(app);
    return true;
}

QString AppLauncher::desktopEntryFor(const QString &name)
{
    GAppInfo *app = findApp(name);
    if (!app)
        return {};
    // The id may be null for an application without a desktop file; fromUtf8() turns that into an
    // empty string.
    const QString id = QString::fromUtf8(g_app_info_get_id(app));
    g_object_unref(app);
    return id;
}

AppLauncher &AppLauncher::instance()
{
    auto &l = slot();
    // After setInstance(nullptr) the next call lands here again and creates the default launcher.
    if (!l)
        l = std::make_unique<AppLauncher>();
    return *l;
}

void AppLauncher::setInstance(std::unique_ptr<AppLauncher> launcher)
{
    // Destroys the previous launcher, so references taken earlier from instance() dangle.
    slot() = std::move(launcher);
}

} // namespace veldry::launch
