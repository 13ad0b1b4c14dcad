#pragma once

// Small helpers shared by the assistant tests.

#include "assistant/engine/SystemTools.h"
#include "assistant/framework/AssistantResources.h"
#include "auth/Authorization.h"
#include "prefs/SystemPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>
#include <unistd.h>

namespace veldry::test {

// Collects the messages the program logs while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { messages() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    bool contains(const QString &text) const { return messages().contains(text); }
    int count(const QString &text) const { return int(messages().count(text)); }

private:
    QtMessageHandler m_previous = nullptr;
};

// Runs the helper of this build with the test's own rights.
inline void useUnprivilegedHelper()
{
    auth::AuthorizationBackend::setInstance(
        std::make_unique<auth::DirectHelperBackend>(QStringLiteral(VELDRY_TEST_HELPER_PATH)));
}

// Stands for a user who cancels the password question: the helper never starts.
class RefusingBackend : public auth::AuthorizationBackend
{
public:
    QStringList helperCommand() const override { return { QStringLiteral("/bin/false") }; }
};

inline void useRefusingBackend()
{
    auth::AuthorizationBackend::setInstance(std::make_unique<RefusingBackend>());
}

// The test's own system-path file, in an owner-only temporary folder, trusted as if the test's
// user were root, and installed as the assistants' path table. Each change writes the file anew
// and installs a fresh table, as a new start of the program would read it.
class SystemPathsFile
{
public:
    SystemPathsFile() { install(); }
    ~SystemPathsFile() { SystemTools::setPathTable(nullptr); }

    void set(const char *key, const QString &value)
    {
        m_values.insert(QLatin1String(key), value);
        install();
    }
    QString filePath() const { return m_dir.filePath(QStringLiteral("system-paths.json")); }
    QString folder() const { return m_dir.path(); }

private:
    void install()
    {
        QFile file(filePath());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(QJsonDocument(m_values).toJson());
            file.close();
        }
        SystemTools::setPathTable(std::make_unique<prefs::SystemPathTable>(filePath(), geteuid()));
    }

    QTemporaryDir m_dir;
    QJsonObject m_values;
};

inline QVariantMap paneEntry(const QString &className,
                             const QString &nib,
                             const QString &title,
                             const QString &paneTitle = {})
{
    return { { QStringLiteral("Class Name"), className },
             { QStringLiteral("Nib Name"), nib },
             { QStringLiteral("List Title"), title },
             { QStringLiteral("Pane Title"),
               paneTitle.isEmpty() ? title + QStringLiteral(" pane") : paneTitle } };
}

inline AssistantResources::Description description(const QVariantList &panes,
                                                   const QString &engine = {},
                                                   const QString &privileges
                                                   = QStringLiteral("YES"))
{
    AssistantResources::Description d;
    d.info = { { QStringLiteral("ProcessEngine Name"), engine },
               { QStringLiteral("Assistant Logo Name"), QStringLiteral("selected") },
               { QStringLiteral("Privileges Needed"), privileges } };
    d.panes = panes;
    return d;
}

} // namespace veldry::test
