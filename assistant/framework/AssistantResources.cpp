/*
 * Reads what an assistant shows from Qt resources: its description, texts, images and pane
 * windows. Property lists go through one reader that logs a failure and yields an invalid
 * QVariant, which callers turn into an empty map or list. Strings tables are kept after their
 * first use, while the rest is read anew on each call.
 */
#include "AssistantResources.h"

#include "AKBox.h"
#include "AKListView.h"
#include "AssistantLog.h"
#include "plist/PropertyList.h"
#include "ui/Spinner.h"

#include <QFile>
#include <QHash>
#include <QUiLoader>

// Stays outside the namespaces because Q_INIT_RESOURCE declares a function that has to be found in
// the global one.
static void initFrameworkResources()
{
    Q_INIT_RESOURCE(assistant);
}

namespace AssistantResources {

namespace {

void ensureFrameworkResources()
{
    // The comma expression runs the initialisation and yields true; being a static's initialiser,
    // it runs once however often this is called.
    static const bool done = (initFrameworkResources(), true);
    Q_UNUSED(done);
}

QVariant readPlist(const QString &path)
{
    const auto value = veldry::plist::fromFile(path);
    if (!value) {
        qCWarning(lcAssistant, "Cannot read the resource %s", qPrintable(path));
        return {};
    }
    return *value;
}

// Builds the suite's own widgets by the class name in the .ui file and leaves other names to
// QUiLoader. A new custom widget needs a branch here.
class PaneLoader : public QUiLoader
{
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        QWidget *w = nullptr;
        if (className == QLatin1String("AKBox"))
            w = new AKBox(parent);
        else if (className == QLatin1String("AKListView"))
            w = new AKListView(parent);
        else if (className == QLatin1String("veldry::ui::Spinner"))
            w = new veldry::ui::Spinner(parent);
        if (!w)
            return QUiLoader::createWidget(className, parent, name);
        // findChild() by name depends on this, as the base class does not name the widgets made
        // here.
        w->setObjectName(name);
        return w;
    }
};

} // namespace

Description readDescription()
{
    ensureFrameworkResources();
    Description d;
    d.info = readPlist(QStringLiteral(":/InfoAssistant.plist")).toMap();
    d.panes = readPlist(QStringLiteral(":/PaneList.plist")).toList();
    return d;
}

QString localizedString(const QString &key, const QString &table)
{
    static QHash<QString, QVariantMap> tables;
    auto it = tables.find(table);
    if (it == tables.end()) {
        const QString path = QStringLiteral(":/strings/%1.plist").arg(table);
        QVariantMap texts;
        // A table without a file is stored as an empty map, so it is neither logged nor looked for
        // again.
        if (QFile::exists(path))
            texts = readPlist(path).toMap();
        it = tables.insert(table, texts);
    }
    const QVariant text = it->value(key);
    // Tests validity, not emptiness: a key whose text is empty gives the empty text, and an absent
    // one gives the key.
    return text.isValid() ? text.toString() : key;
}

QPixmap image(const QString &name)
{
    ensureFrameworkResources();
    return QPixmap(QStringLiteral(":/images/%1.png").arg(name));
}

QWidget *loadWindowResource(const QString &name)
{
    ensureFrameworkResources();
    QFile file(QStringLiteral(":/ui/%1.ui").arg(name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    PaneLoader loader;
    return loader.load(&file, nullptr);
}

} // namespace AssistantResources
