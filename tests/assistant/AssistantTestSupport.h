#pragma once

// Small helpers shared by the assistant tests.

#include "assistant/engine/SystemTools.h"
#include "assistant/engine/TaggedButtons.h"
#include "assistant/framework/AssistantResources.h"
#include "auth/Authorization.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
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

// For the life of a test: a fresh shared preferences store and the unprivileged helper, both
// dropped again at the end.
class UnprivilegedHelperSession
{
public:
    UnprivilegedHelperSession()
    {
        prefs::PreferencesStore::resetShared();
        useUnprivilegedHelper();
    }
    ~UnprivilegedHelperSession()
    {
        auth::AuthorizationBackend::setInstance(nullptr);
        prefs::PreferencesStore::resetShared();
    }
    UnprivilegedHelperSession(const UnprivilegedHelperSession &) = delete;
    UnprivilegedHelperSession &operator=(const UnprivilegedHelperSession &) = delete;
};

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

// The setup steps pointed at a folder of the test's own: a hostconfig file there that holds
// "HOSTNAME=-AUTOMATIC-", tools that show their arguments instead of changing the machine (tar,
// mkdir, chown and cp are echo) and a start-up script that does nothing. `paths` changes more.
class SetupStepsFolder
{
    QTemporaryDir m_dir; // made before `paths`, whose table names files in it
    bool m_written = false;

public:
    SetupStepsFolder()
    {
        QFile file(hostconfigPath());
        m_written = file.open(QIODevice::WriteOnly) && file.write("HOSTNAME=-AUTOMATIC-\n") > 0;
        file.close();
        paths.set(prefs::SystemPath::Hostconfig, hostconfigPath());
        for (const char *key : { prefs::SystemPath::Tar, prefs::SystemPath::Mkdir,
                                 prefs::SystemPath::Chown, prefs::SystemPath::Cp })
            paths.set(key, QStringLiteral("/bin/echo"));
        paths.set(prefs::SystemPath::StartupScript, QStringLiteral("/bin/true"));
    }
    bool isValid() const { return m_dir.isValid() && m_written; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString hostconfigPath() const { return filePath(QStringLiteral("hostconfig")); }
    // What the hostconfig file holds now.
    QByteArray hostconfig() const
    {
        QFile f(hostconfigPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    SystemPathsFile paths;
};

// Sets the steps pane's choices in `window`: start at boot, DBA user, system databases, start
// now, links, manuals.
inline void chooseSteps(
    QWidget *window, bool boot, bool dba, bool systemDb, bool startNow, bool links, bool manuals)
{
    QWidget *application = window->findChild<QWidget *>(QStringLiteral("IBapplicationSettings_"));
    QWidget *documents = window->findChild<QWidget *>(QStringLiteral("IBdocumentSettings_"));
    TaggedButtons::setOn(application, 0, boot);
    TaggedButtons::setOn(application, 1, dba);
    TaggedButtons::setOn(application, 2, systemDb);
    TaggedButtons::setOn(application, 3, startNow);
    TaggedButtons::setOn(documents, 0, links);
    TaggedButtons::setOn(documents, 1, manuals);
}

// The start-up command is not waited for: gives `path` a moment to appear.
inline bool appears(const QString &path)
{
    for (int i = 0; i < 50 && !QFileInfo::exists(path); ++i)
        QTest::qWait(100);
    return QFileInfo::exists(path);
}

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
