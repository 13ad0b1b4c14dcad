/*
 * Fills the assistants' class registry and carries out two start-up steps that depend on the
 * program's preferences. Each class is registered under a string equal to its own name, by which
 * the descriptions refer to it, so the registering functions have to run before a description that
 * uses those names is loaded. The other two functions take the preferences store from the caller:
 * one turns a stored number into the connection time-out, the other passes read problems on to the
 * shared alert.
 */
#include "AssistantClasses.h"

#include "ui/PreferencesProblemAlert.h"

#include "control/AKStartPaneController.h"
#include "engine/AKStopPaneController.h"
#include "engine/HollinProcessEngine.h"
#include "engine/SAFourthPaneController.h"
#include "engine/SASecondPaneController.h"
#include "engine/SAThirdPaneController.h"
#include "framework/AssistantRegistry.h"
#include "mysql/MysqlTypes.h"
#include "prefs/PreferencesStore.h"

#include <QApplication>
#include <QMessageBox>

namespace veldry::assistant {

void registerSetupClasses()
{
    AssistantRegistry::registerEngine<HollinProcessEngine>(QStringLiteral("HollinProcessEngine"));
    AssistantRegistry::registerPane<SASecondPaneController>(
        QStringLiteral("SASecondPaneController"));
    AssistantRegistry::registerPane<SAThirdPaneController>(QStringLiteral("SAThirdPaneController"));
    AssistantRegistry::registerPane<SAFourthPaneController>(
        QStringLiteral("SAFourthPaneController"));
    AssistantRegistry::registerPane<AKStopPaneController>(QStringLiteral("AKStopPaneController"));
}

void registerServerControlClasses()
{
    AssistantRegistry::registerPane<AKStartPaneController>(QStringLiteral("AKStartPaneController"));
}

void applyConnectTimeout(prefs::PreferencesStore &store)
{
    constexpr auto key = "ConnectTimeout";
    // The default goes in before the read, so a store without the key yields 10. A stored "30"
    // gives 30 seconds, while "-5" or "0" falls back to 10 below.
    store.registerDefaults({ { QLatin1String(key), QStringLiteral("10") } });
    const int seconds = store.integer(QLatin1String(key));
    // A text that is no positive number must not mean "wait forever".
    mysql::setDefaultConnectTimeout(seconds > 0 ? seconds : 10);
}

QMessageBox *reportPreferencesReadProblem(const prefs::PreferencesStore &store, QWidget *window)
{
    return ui::reportPreferencesReadProblem(ui::PreferencesReadProblem::of(store),
                                            QObject::tr("the default settings"),
                                            QObject::tr("settings"), window);
}

} // namespace veldry::assistant
