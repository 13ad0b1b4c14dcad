#pragma once

// The entry points a dockling bundle's library exports, with C linkage, looked up by name by the
// host that loads it. One plug-in per process; every call on the host's UI thread.

#include <plist/plist.h>

#if defined(__GNUC__)
#define VELDRY_DOCKLING_EXPORT __attribute__((visibility("default")))
#else
#define VELDRY_DOCKLING_EXPORT
#endif

extern "C" {

// windowID: the host's tile widget (a QWidget *), bundleURL: the bundle's folder as a path or a
// file URL; the two integers and the callback are not used. 0 on success, -1 on failure.
VELDRY_DOCKLING_EXPORT int
DocklingInit(void *windowID, const char *bundleURL, int reserved1, int reserved2, void *callback);
// The menu description: an array of dictionaries (see DocklingModule.cpp). The caller owns the
// returned copy and frees it with plist_free.
VELDRY_DOCKLING_EXPORT plist_t DocklingGetMenu(void);
// Performs the item that `command` numbers in the description handed out last. Always 0.
VELDRY_DOCKLING_EXPORT int DocklingDoMenuCommand(int command);
VELDRY_DOCKLING_EXPORT int DocklingToggle(void);
VELDRY_DOCKLING_EXPORT void DocklingTerminate(void);
// Optional (a host does without it): the name of the application the item numbered `command` in
// the description handed out last starts, as a plist string ("" for an item that starts none), or
// NULL for a number that names no item. The caller frees it with plist_free. The host greys out
// the items whose application is not installed here.
VELDRY_DOCKLING_EXPORT plist_t DocklingGetMenuItemApplication(int command);

typedef int (*DocklingInitFunction)(void *, const char *, int, int, void *);
typedef plist_t (*DocklingGetMenuFunction)(void);
typedef int (*DocklingDoMenuCommandFunction)(int);
typedef int (*DocklingToggleFunction)(void);
typedef void (*DocklingTerminateFunction)(void);
typedef plist_t (*DocklingGetMenuItemApplicationFunction)(int);
}
