#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace veldry::manager::dba {

// An alert sheet over `over` (modal to that window only), named `name`: `title` as its window
// title, `message` as its bold text, `about` (what it acts on, taken when it opened) as the
// informative text, all plain text. Return confirms and Escape cancels (confirms when there is no
// `otherButton`); `onDefault` runs only on the default button. The alert deletes itself when it
// closes. UI thread.
QMessageBox *openAlert(QWidget *over,
                       const char *name,
                       const QString &title,
                       const QString &message,
                       const QString &about,
                       const QString &defaultButton,
                       const QString &otherButton,
                       std::function<void()> onDefault);

} // namespace veldry::manager::dba
