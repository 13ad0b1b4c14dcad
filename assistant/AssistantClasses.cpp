#include "AssistantClasses.h"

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
    store.registerDefaults({ { QLatin1String(key), QStringLiteral("10") } });
    const int seconds = store.integer(QLatin1String(key));
    // A text that is no positive number must not mean "wait forever".
    mysql::setDefaultConnectTimeout(seconds > 0 ? seconds : 10);
}

QMessageBox *reportPreferencesReadProblem(const prefs::PreferencesStore &store, QWidget *window)
{
    using Problem = prefs::PreferencesStore::ReadProblem;
    const QString program = QApplication::applicationDisplayName();
    QString text, detail;
    switch (store.readProblem()) {
    case Problem::None:
    case Problem::RemovedWhileRunning: // only a later reading finds that
        return nullptr;
    case Problem::DamagedKeptAside:
        text = QObject::tr("The preferences file was damaged.");
        detail
            = QObject::tr("%1 started with the default settings. The damaged file is kept as %2.")
                  .arg(program, store.damagedFileKeptAs());
        break;
    case Problem::DamagedNotMoved:
        text = QObject::tr("The preferences file is damaged.");
        detail = QObject::tr("%1 started with the default settings. %2 could not be moved aside, "
                             "so it is left as it is and no settings are saved until it is "
                             "repaired or removed.")
                     .arg(program, store.filePath());
        break;
    case Problem::Unreadable:
        text = QObject::tr("The preferences could not be read.");
        detail = QObject::tr("%1 cannot read %2 (%3). It started with the default settings and "
                             "saves none until the file can be read.")
                     .arg(program, store.filePath(), store.readErrorText());
        break;
    }
    auto *alert = new QMessageBox(QMessageBox::Warning, program, text, QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("prefReadAlert"));
    alert->setInformativeText(detail);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
    return alert;
}

} // namespace veldry::assistant
