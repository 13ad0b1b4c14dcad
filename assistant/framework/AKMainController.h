#pragma once

#include "AssistantResources.h"

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QVariantList>

class AKBox;
class AKListView;
class AKPaneController;
class AKProcessEngine;
class AssistantWindow;

// The assistant: reads the description ("InfoAssistant", "PaneList"), creates the engine and one
// pane controller per entry by class name, and moves between the panes on Next, Previous and
// clicks in the pane list. Owns its window, the engine and the panes. A child of the application
// object, so it lives until the program ends. UI thread.
class AKMainController : public QObject
{
    Q_OBJECT

public:
    explicit AKMainController(QObject *parent = nullptr);
    ~AKMainController() override;

    // Start-up from the program's own description resources.
    void awakeFromNib();
    // Start-up from a given description (tests give their own).
    void awakeFromNib(const AssistantResources::Description &description);

    AKPaneController *paneControllerAtIndex(int index) const;
    int indexOfPaneControllerWithName(const QString &name) const;
    void setPaneTitleForPaneAtIndex(int index);
    // The process chain: the panes on the path to `pane` do their work, earliest first.
    void processPaneController(AKPaneController *pane, AKProcessEngine *engine);

    // Both end the program at once here; an assistant that asks first overrides them.
    Q_INVOKABLE virtual bool windowShouldClose();
    Q_INVOKABLE virtual bool applicationShouldTerminate();

    // Whether clicks in the pane list jump to a pane (on unless turned off before start-up).
    void setPaneListClickable(bool clickable) { m_listClickable = clickable; }

    // Shows the buttons of viewLog and viewConfig (Zephra Admin Tool has them).
    void setLaunchActionsShown(bool shown);

    QWidget *window() const;
    AKListView *listView() const { return IBlist_; }
    AKProcessEngine *processEngine() const { return processEngine_; }
    bool privilegeNeeded() const { return privilegeNeeded_; }
    int currentPaneIndex() const { return currentPaneIndex_; }
    AKPaneController *currentPaneController() const { return currentPaneController_; }
    int paneCount() const { return int(paneControllerArray_.size()); }

public slots:
    void nextSlide();
    void previousSlide();
    void absoluteSlide(int index);
    void setCurrentPaneIndex(int index);
    void finishSetUp();
    void endAssistant();
    void viewLog();
    void viewConfig();

signals:
    // The assistant asks the application to end (endAssistant, closing the window).
    void terminationRequested();

protected:
    // Asks the application to end (once).
    void terminate();

private:
    void showPane(AKPaneController *pane);
    void processChain(AKPaneController *pane, AKProcessEngine *engine,
                      QList<AKPaneController *> &visited);

    QPointer<AssistantWindow> m_window;

    AKBox *IBbox_ = nullptr;
    AKListView *IBlist_ = nullptr;
    QLabel *IBlogo_ = nullptr;
    QPushButton *IBnextSlide_ = nullptr;
    QLabel *IBpaneTitle_ = nullptr;
    QPushButton *IBpreviousSlide_ = nullptr;
    QWidget *IBwindow_ = nullptr;
    QVariantList infoArray_;
    QList<AKPaneController *> paneControllerArray_;
    AKProcessEngine *processEngine_ = nullptr;
    bool privilegeNeeded_ = false;
    QPointer<QWidget> currentRelativeRootView_;
    int currentPaneIndex_ = 0;
    AKPaneController *currentPaneController_ = nullptr;
    bool m_terminating = false;
    bool m_listClickable = true;
};
