/*
 * Stores window geometry as Base64 text, because the binary data from saveGeometry() would not
 * survive as a string, and decodes it on restore.
 */
#include "WindowFrames.h"

#include "prefs/PreferencesStore.h"

#include <QWidget>

namespace veldry::ui {

void saveFrame(prefs::PreferencesStore &store, const QString &frameName, const QWidget *window)
{
    // A null window leaves any earlier saved frame untouched.
    if (window)
        store.setValue(frameName, QString::fromLatin1(window->saveGeometry().toBase64()));
}

bool restoreFrame(const prefs::PreferencesStore &store, const QString &frameName, QWidget *window)
{
    if (!window)
        return false;
    const QString saved = store.text(frameName);
    if (saved.isEmpty())
        return false;
    return window->restoreGeometry(QByteArray::fromBase64(saved.toLatin1()));
}

} // namespace veldry::ui
