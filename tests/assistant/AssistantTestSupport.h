#pragma once

// Small helpers shared by the assistant tests.

#include "assistant/framework/AssistantResources.h"
#include "auth/Authorization.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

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
    QStringList helperCommand() const override { return {QStringLiteral("/bin/false")}; }
};

inline void useRefusingBackend()
{
    auth::AuthorizationBackend::setInstance(std::make_unique<RefusingBackend>());
}

inline QVariantMap paneEntry(const QString &className, const QString &nib, const QString &title,
                             const QString &paneTitle = {})
{
    return {{QStringLiteral("Class Name"), className},
            {QStringLiteral("Nib Name"), nib},
            {QStringLiteral("List Title"), title},
            {QStringLiteral("Pane Title"), paneTitle.isEmpty() ? title + QStringLiteral(" pane")
                                                               : paneTitle}};
}

inline AssistantResources::Description description(const QVariantList &panes,
                                                   const QString &engine = {},
                                                   const QString &privileges = QStringLiteral("YES"))
{
    AssistantResources::Description d;
    d.info = {{QStringLiteral("ProcessEngine Name"), engine},
              {QStringLiteral("Assistant Logo Name"), QStringLiteral("selected")},
              {QStringLiteral("Privileges Needed"), privileges}};
    d.panes = panes;
    return d;
}

} // namespace veldry::test
