/*
 * Turns the checked source button into an engine setting, or refuses to leave the pane. The button
 * group is looked up when the window resource loads, and its checked tag is read when Next asks
 * for the check. Tags 0 and 1 pass even with no matching engine, and then nothing is stored.
 */
#include "SASecondPaneController.h"

#include "HollinProcessEngine.h"
#include "TaggedButtons.h"
#include "assistant/framework/AKMainController.h"
#include "assistant/framework/AssistantResources.h"

#include <QMessageBox>

namespace {
constexpr auto kMakerAddress = "https://www.veldry.org";
}

void SASecondPaneController::awakeFromNib()
{
    IBmatrix_ = control<QWidget>("IBmatrix_");
}

bool SASecondPaneController::checkPaneValuesWithEngine(AKProcessEngine *engine)
{
    auto *hollin = qobject_cast<HollinProcessEngine *>(engine);
    switch (TaggedButtons::selectedTag(IBmatrix_)) {
    case 2: {
        const QString table = QStringLiteral("SASecondPane");
        const QString message
            = AssistantResources::localizedString(
                  QStringLiteral("Right now this installer can only be used with the MySQL "
                                 "distributions from"),
                  table)
              + QLatin1Char(' ') + QLatin1String(kMakerAddress) + QStringLiteral(" and Apple.");
        QWidget *window = mainController_ ? mainController_->window() : relativeRootView_.data();
        // Only one alert exists at a time. The QPointer becomes null when a closed alert deletes
        // itself, so this delete is harmless then.
        delete m_alert;
        m_alert = new QMessageBox(QMessageBox::Warning,
                                  AssistantResources::localizedString(QStringLiteral("Not supported"),
                                                                      table),
                                  message, QMessageBox::Ok, window);
        m_alert->setObjectName(QStringLiteral("notSupportedAlert"));
        m_alert->setWindowModality(Qt::WindowModal);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the refusal below reaches nextSlide() while the sheet is
        // still up.
        m_alert->open();
        return false;
    }
    case 0:
        if (hollin)
            hollin->setInstallationFrom(QStringLiteral("Veldry"));
        return true;
    case 1:
        if (hollin)
            hollin->setInstallationFrom(QStringLiteral("APPLE"));
        return true;
    // No checked button (-1) or another tag lets the user go on and leaves the engine's source
    // unchanged.
    default:
        return true;
    }
}
