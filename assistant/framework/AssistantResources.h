#pragma once

#include <QPixmap>
#include <QString>
#include <QVariant>
#include <memory>

class QWidget;

// The program's resources as the assistants name them. All live in the program's Qt resources:
//   ":/InfoAssistant.plist", ":/PaneList.plist"   the assistant description (XML property lists)
//   ":/strings/<table>.plist"                      strings tables (a dictionary of texts)
//   ":/images/<name>.png"                          images ("selected", the logo, ...)
//   ":/ui/<name>.ui"                               pane window resources (Qt Designer files)
// UI thread.
namespace AssistantResources {

struct Description
{
    QVariantMap info;   // "InfoAssistant"
    QVariantList panes; // "PaneList"
};

// The program's description; what cannot be read stays empty (and is logged).
Description readDescription();

// The text for `key` in the strings table `table`; the key itself when the table has none.
QString localizedString(const QString &key, const QString &table = QStringLiteral("Localizable"));

QPixmap image(const QString &name);

// Loads the window resource `name` (its root widget, without a parent); nullptr when it cannot.
// Knows the suite's own widgets (AKBox, AKListView, veldry::ui::Spinner) by class name.
QWidget *loadWindowResource(const QString &name);

} // namespace AssistantResources
