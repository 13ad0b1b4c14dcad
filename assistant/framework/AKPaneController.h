#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class AKMainController;
class AKProcessEngine;

// Base of every assistant pane, and the pane protocol the main controller drives. A pane keeps its
// own state and reaches the shared engine only through the engine argument (which may be null
// when the description names no known engine). Panes are children of the main controller; their
// root views live in the assistant's box once shown. UI thread.
class AKPaneController : public QObject
{
    Q_OBJECT

public:
    explicit AKPaneController(QObject *parent = nullptr);
    ~AKPaneController() override;

    // Loads the window resource `nibName` once; on success runs awakeFromNib(), on failure logs
    // "A problem occured while loading the nib <name>" and beeps.
    void loadPaneNib(const QString &nibName, AKMainController *mainController);
    // Right after the window resource has loaded: find the controls, connect them.
    virtual void awakeFromNib();
    QWidget *relativeRootView() const { return relativeRootView_; }

    // Each time the pane becomes current through Next.
    virtual void initPaneWithEngine(AKProcessEngine *engine);
    // The "List Title" of the pane Next goes to; a null string for the next one in list order.
    virtual QString nextPaneName();
    // Before Next leaves the pane: validate, store the values in the engine. False keeps the
    // assistant here (the pane tells the user why).
    virtual bool checkPaneValuesWithEngine(AKProcessEngine *engine);
    // The pane's part of the run (AKMainController::processPaneController).
    virtual void processWithEngine(AKProcessEngine *engine);

    int previousPaneIndex() const { return previousPaneIndex_; }
    void setPreviousPaneIndex(int index) { previousPaneIndex_ = index; }

    AKMainController *mainController() const { return mainController_; }

protected:
    // The control named `name` inside the root view; nullptr when there is none.
    template<typename T>
    T *control(const char *name) const
    {
        return relativeRootView_ ? relativeRootView_->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    QPointer<QWidget> relativeRootView_;
    AKMainController *mainController_ = nullptr;
    int previousPaneIndex_ = -1;
};
