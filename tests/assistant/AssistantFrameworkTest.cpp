// The assistant framework with test panes: start-up, Next, Previous, jumps, the pane list, the
// process chain, the not-found paths and the launch actions.
#include "AssistantTestSupport.h"

#include "assistant/framework/AKListView.h"
#include "assistant/framework/AKMainController.h"
#include "assistant/framework/AKPaneController.h"
#include "assistant/framework/AKProcessEngine.h"
#include "assistant/framework/AssistantRegistry.h"
#include "assistant/AssistantClasses.h"
#include "launch/AppLauncher.h"
#include "prefs/PreferencesStore.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using veldry::test::description;
using veldry::test::LogCapture;
using veldry::test::paneEntry;

namespace {

// What the test panes were asked to do, in order: "init <title>", "check <title>", ...
QStringList g_calls;
// A title with no entry gives an empty name, which leaves the choice to list order: with A, B, C
// and no entries, Next goes from 0 to 1.
QHash<QString, QString> g_nextName; // pane title -> what its nextPaneName answers
// Titles whose check answers false, which makes Next stay on that pane.
QSet<QString> g_failingCheck;

// Writes into the same list as the panes, so one comparison shows the order of engine and pane
// calls together.
class RecordingEngine : public AKProcessEngine
{
public:
    void startProcess() override { g_calls << QStringLiteral("start"); }
    void endProcess() override { g_calls << QStringLiteral("end"); }
};

// Learns its title from the label of its window resource, which the test sets after start-up.
class TestPane : public AKPaneController
{
public:
    // Empty until make() fills it after awakeFromNib. A call during start-up would be logged
    // without a title, but would still leave g_calls non-empty.
    QString title;
    void initPaneWithEngine(AKProcessEngine *engine) override
    {
        g_calls << QStringLiteral("init ") + title;
        lastEngine = engine;
    }
    // Logs before it answers, so a refused check leaves its trace too.
    bool checkPaneValuesWithEngine(AKProcessEngine *) override
    {
        g_calls << QStringLiteral("check ") + title;
        return !g_failingCheck.contains(title);
    }
    // Not logged, so the expected call lists need no entry for it.
    QString nextPaneName() override { return g_nextName.value(title); }
    // Does not touch the engine, so it also runs with nullptr, as happens when the engine's class
    // is unknown.
    void processWithEngine(AKProcessEngine *) override { g_calls << QStringLiteral("process ") + title; }
    // Not owned; stays nullptr until the first init, so a test can tell whether the controller
    // handed over its own engine.
    AKProcessEngine *lastEngine = nullptr;
};

// Tests build an assistant with make(), or fill m_controller themselves when a setting has to come
// before awakeFromNib. They then drive the controller and read the outcome from the window's
// widgets, the list view and g_calls. The lookup helpers dereference m_controller, so the
// assistant must exist first.
class AssistantFrameworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Descriptions name their classes as strings, so these names must be registered before
        // awakeFromNib looks them up.
        AssistantRegistry::registerPane<TestPane>(QStringLiteral("TestPane"));
        AssistantRegistry::registerEngine<RecordingEngine>(QStringLiteral("RecordingEngine"));
        // gtest makes a new fixture object for each test but leaves globals alone; without this,
        // one test's rules and calls would leak into the next.
        g_calls.clear();
        g_nextName.clear();
        g_failingCheck.clear();
    }

    // An assistant whose panes are TestPanes titled as given.
    AKMainController *make(const QStringList &titles, const QString &engine = QStringLiteral("RecordingEngine"))
    {
        // paneEntry derives the heading from the title: "A" is listed as "A" and headed "A pane".
        QVariantList panes;
        for (const QString &t : titles)
            panes << paneEntry(QStringLiteral("TestPane"), QStringLiteral("TestPane"), t);
        return make(description(panes, engine));
    }
    AKMainController *make(const AssistantResources::Description &d)
    {
        // The assignment deletes the assistant of an earlier make() in the same test, so pointers
        // into that one must not be used afterwards. The fixture keeps ownership of the returned
        // pointer.
        m_controller = std::make_unique<AKMainController>();
        m_controller->awakeFromNib(d);
        // Runs after awakeFromNib because the pane controllers do not exist before it. Index i
        // counts description entries, so it fits d.panes as well.
        for (int i = 0; i < m_controller->paneCount(); ++i) {
            // An entry whose class is unknown has no controller; the cast then gives nullptr and
            // the entry is skipped.
            if (auto *pane = dynamic_cast<TestPane *>(m_controller->paneControllerAtIndex(i)))
                pane->title = d.panes.at(i).toMap().value(QStringLiteral("List Title")).toString();
        }
        return m_controller.get();
    }

    QPushButton *next() const { return button("IBnextSlide_"); }
    QPushButton *previous() const { return button("IBpreviousSlide_"); }
    QString paneTitle() const
    {
        return m_controller->window()->findChild<QLabel *>(QStringLiteral("IBpaneTitle_"))->text();
    }
    QPushButton *button(const char *name) const
    {
        return m_controller->window()->findChild<QPushButton *>(QLatin1String(name));
    }
    // nullptr when entry i has no controller or one of another class, so callers that dereference
    // it must know that i is a TestPane.
    TestPane *pane(int i) const { return dynamic_cast<TestPane *>(m_controller->paneControllerAtIndex(i)); }

    std::unique_ptr<AKMainController> m_controller;
};

TEST_F(AssistantFrameworkTest, StartUpShowsTheFirstPaneFromTheDescription)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_STREQ(c->metaObject()->className(), "AKMainController");
    EXPECT_EQ(c->paneCount(), 3);
    EXPECT_EQ(c->listView()->titles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(c->listView()->currentPaneIndex(), 0);
    EXPECT_EQ(c->currentPaneIndex(), 0);
    EXPECT_EQ(paneTitle(), QStringLiteral("A pane"));
    EXPECT_EQ(c->window()->windowTitle(), QStringLiteral("Test Assistant"));
    // description() writes "YES" for the privileges unless a test passes something else.
    EXPECT_TRUE(c->privilegeNeeded());
    EXPECT_NE(dynamic_cast<RecordingEngine *>(c->processEngine()), nullptr);
    EXPECT_FALSE(previous()->isEnabled());
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_TRUE(g_calls.isEmpty()) << "start-up runs no initPaneWithEngine";

    // Pane 0's root view sits in the box at (1, 1) on the white ground.
    QWidget *root = pane(0)->relativeRootView();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parentWidget()->objectName(), QStringLiteral("IBbox_"));
    EXPECT_EQ(root->pos(), QPoint(1, 1));
    EXPECT_NE(root->findChild<QLabel *>(QStringLiteral("testLabel")), nullptr);
    // -1 stands for "no previous pane"; start-up records no way back for any of the three.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pane(i)->previousPaneIndex(), -1);
}

TEST_F(AssistantFrameworkTest, PrivilegesNeededOnlyForYes)
{
    // The comparison is exact: "yes" in lower case counts as no, and so does an empty value.
    for (const char *value : {"NO", "yes", ""}) {
        auto *c = make(description({paneEntry("TestPane", "TestPane", "A")}, {}, QLatin1String(value)));
        EXPECT_FALSE(c->privilegeNeeded()) << value;
    }
}

TEST_F(AssistantFrameworkTest, WithOnePaneNextFindsNoPaneAndChangesNothing)
{
    // contains() compares whole messages, so the expected text must match a logged message
    // completely.
    LogCapture log;
    auto *c = make({QStringLiteral("Only")});
    EXPECT_FALSE(previous()->isEnabled());
    // Pane 0 is the last one here too, yet Next starts enabled, so a press is possible and has to
    // end in the not-found message.
    EXPECT_TRUE(next()->isEnabled());
    c->nextSlide();
    EXPECT_TRUE(log.contains(QStringLiteral("The next pane was not found")));
    // The pane's check has run although no pane follows, and no init comes after it.
    EXPECT_EQ(g_calls, QStringList{QStringLiteral("check Only")});
    EXPECT_EQ(c->currentPaneIndex(), 0);
    EXPECT_EQ(paneTitle(), QStringLiteral("Only pane"));
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_FALSE(previous()->isEnabled());
    EXPECT_TRUE(pane(0)->relativeRootView()->isVisibleTo(c->window()));
}

TEST_F(AssistantFrameworkTest, NextByNameThatMatchesNothingStays)
{
    LogCapture log;
    auto *c = make({QStringLiteral("A"), QStringLiteral("B")});
    g_nextName[QStringLiteral("A")] = QStringLiteral("Nowhere");
    EXPECT_EQ(c->indexOfPaneControllerWithName(QStringLiteral("Nowhere")), -1);
    // A name that matches nothing does not fall back to list order: B at index 1 would be next by
    // position, but the assistant stays at 0.
    c->nextSlide();
    EXPECT_TRUE(log.contains(QStringLiteral("The next pane was not found")));
    EXPECT_EQ(c->currentPaneIndex(), 0);
    EXPECT_EQ(c->listView()->currentPaneIndex(), 0);
}

TEST_F(AssistantFrameworkTest, AFailedCheckKeepsThePane)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("B")});
    g_failingCheck << QStringLiteral("A");
    c->nextSlide();
    EXPECT_EQ(c->currentPaneIndex(), 0);
    // No "init B" here: a refused check ends the step before the next pane is prepared.
    EXPECT_EQ(g_calls, QStringList{QStringLiteral("check A")});
}

TEST_F(AssistantFrameworkTest, DuplicateTitlesTheFirstWins)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("Twin"), QStringLiteral("B"),
                    QStringLiteral("Twin")});
    EXPECT_EQ(c->indexOfPaneControllerWithName(QStringLiteral("Twin")), 1);
    // A jump records no previous index, so the value checked at the end can come only from the
    // Next below.
    c->absoluteSlide(2);
    g_nextName[QStringLiteral("B")] = QStringLiteral("Twin");
    // The name search takes the first match in the list, not the nearest one ahead: from index 2
    // "Twin" is found at 1, not at 3, so Next moves backwards.
    c->nextSlide();
    EXPECT_EQ(c->currentPaneIndex(), 1);
    // The previous index is the pane Next came from, even when that pane stands later in the list.
    EXPECT_EQ(pane(1)->previousPaneIndex(), 2);
}

TEST_F(AssistantFrameworkTest, NextPreviousNextRunsInitAgainAndKeepsThePath)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    c->nextSlide();
    EXPECT_EQ(c->currentPaneIndex(), 1);
    EXPECT_EQ(pane(1)->previousPaneIndex(), 0);
    EXPECT_EQ(pane(1)->lastEngine, c->processEngine());
    EXPECT_TRUE(previous()->isEnabled());
    EXPECT_EQ(paneTitle(), QStringLiteral("B pane"));
    EXPECT_EQ(c->listView()->currentPaneIndex(), 1);
    // isVisibleTo() asks whether the view would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(pane(0)->relativeRootView()->isVisibleTo(c->window()));
    EXPECT_TRUE(pane(1)->relativeRootView()->isVisibleTo(c->window()));

    c->previousSlide();
    EXPECT_EQ(c->currentPaneIndex(), 0);
    EXPECT_FALSE(previous()->isEnabled());
    EXPECT_EQ(pane(1)->previousPaneIndex(), 0) << "going back changes no previous index";
    EXPECT_TRUE(pane(0)->relativeRootView()->isVisibleTo(c->window()));

    c->nextSlide();
    // Previous adds nothing to the list; the second "check A" and "init B" come from the second
    // Next, so a pane is initialised again each time Next arrives at it.
    EXPECT_EQ(g_calls, (QStringList{"check A", "init B", "check A", "init B"}));

    c->nextSlide(); // to the last pane: Next off
    EXPECT_FALSE(next()->isEnabled());
    c->previousSlide(); // leaving the last pane: Next on again
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_EQ(c->currentPaneIndex(), 1);
    EXPECT_TRUE(previous()->isEnabled());
}

TEST_F(AssistantFrameworkTest, PreviousWithoutAPathLogs)
{
    LogCapture log;
    auto *c = make({QStringLiteral("A"), QStringLiteral("B")});
    c->previousSlide();
    EXPECT_TRUE(log.contains(QStringLiteral("No previous pane is defined for this pane")));
    c->absoluteSlide(1); // a jump records no previous index
    c->previousSlide();
    // One message comes from pane 0 at the start and one from pane 1 after the jump; both still
    // had -1.
    EXPECT_EQ(log.count(QStringLiteral("No previous pane is defined for this pane")), 2);
    EXPECT_EQ(c->currentPaneIndex(), 1);
    // With two panes, 7 is a recorded index that points nowhere, and it gets a different message
    // from the -1 case.
    pane(1)->setPreviousPaneIndex(7);
    c->previousSlide();
    EXPECT_TRUE(log.contains(QStringLiteral("The previous pane was not found")));
    EXPECT_EQ(c->currentPaneIndex(), 1);
}

TEST_F(AssistantFrameworkTest, JumpsSetNextAndPreviousByPosition)
{
    LogCapture log;
    auto *c = make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Position alone decides the buttons after a jump: Previous is on above index 0 and Next below
    // index 2, though no path was recorded. The run ends at 2, which the last check of the test
    // relies on.
    const struct
    {
        int index;
        bool next, previous;
    } jumps[] = {{2, false, true}, {1, true, true}, {0, true, false}, {2, false, true}};
    for (const auto &j : jumps) {
        c->absoluteSlide(j.index);
        EXPECT_EQ(c->currentPaneIndex(), j.index);
        EXPECT_EQ(c->listView()->currentPaneIndex(), j.index);
        EXPECT_EQ(next()->isEnabled(), j.next) << j.index;
        EXPECT_EQ(previous()->isEnabled(), j.previous) << j.index;
    }
    EXPECT_TRUE(g_calls.isEmpty()) << "a jump runs no check and no init";

    c->absoluteSlide(-1);
    EXPECT_TRUE(log.contains(QStringLiteral("No pane is defined for this index")));
    // Valid indexes are 0 to 2. The two calls report a bad index in different words, and neither
    // moves the assistant.
    c->setCurrentPaneIndex(3);
    EXPECT_TRUE(log.contains(QStringLiteral("The pane was not found")));
    EXPECT_EQ(c->currentPaneIndex(), 2);
}

TEST_F(AssistantFrameworkTest, ClicksInTheListJumpToTheRowUnderThePointer)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    AKListView *list = c->listView();
    // At 200 pixels the list is taller than its three titles (57 pixels), so the clicks at y 58
    // and y 150 land on the list but on no title.
    list->resize(170, 200);
    // The row is y divided by 19, rounded down: 39 and 56 give row 2, 58 gives row 3, which has no
    // title, and 19 gives row 1.
    const struct
    {
        int y;
        int expected;
    } clicks[] = {
        {19 * 2 + 1, 2},   // row 2 (from the top)
        {19 * 2 + 18, 2},  // still row 2, already marked: nothing
        {19 * 3 + 1, 2},   // below the last title: nothing
        {150, 2},          // far below: nothing
        {0, 0},            // top edge is row 0
        {19 * 1, 1},       // first pixel of row 1
    };
    // The clicks build on each other: where nothing should happen, the expected 2 is left over
    // from the first click.
    for (const auto &click : clicks) {
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(30, click.y));
        EXPECT_EQ(c->currentPaneIndex(), click.expected) << "y " << click.y;
        EXPECT_EQ(list->currentPaneIndex(), click.expected) << "y " << click.y;
    }
    // A release without a press on the list does not count.
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(30, 1));
    // Still 1 from the last click; had the release counted, y 1 would have led to row 0.
    EXPECT_EQ(c->currentPaneIndex(), 1);
}

TEST_F(AssistantFrameworkTest, AListThatIsNotClickableIgnoresClicks)
{
    // Built by hand because make() runs awakeFromNib at once, and here the list is made
    // unclickable before that.
    m_controller = std::make_unique<AKMainController>();
    m_controller->setPaneListClickable(false);
    m_controller->awakeFromNib(description({paneEntry("TestPane", "TestPane", "A"),
                                            paneEntry("TestPane", "TestPane", "B")}));
    m_controller->listView()->resize(170, 200);
    // y 24 lies in row 1, so a clickable list would have jumped to B.
    QTest::mouseClick(m_controller->listView(), Qt::LeftButton, {}, QPoint(30, 19 + 5));
    EXPECT_EQ(m_controller->currentPaneIndex(), 0);
    EXPECT_EQ(m_controller->listView()->currentPaneIndex(), 0);
}

TEST_F(AssistantFrameworkTest, ListDrawsRowsOf19PixelsFromTheTop)
{
    AKListView list;
    // The height is 67: three rows take 57, and the 10 pixels left are too few for D.
    list.resize(170, 19 * 3 + 10); // room for three rows
    for (const char *t : {"A", "B", "C", "D"})
        list.addPaneName(QLatin1String(t));
    list.setCurrentPaneIndex(1);
    auto draw = [&list] {
        QImage image(list.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        // DrawChildren without DrawWindowBackground leaves the widget's background out, so pixels
        // the list does not paint keep the white fill.
        list.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QImage image = draw();

    // The images are 12 pixels square, their lower edge 4 pixels above the row's lower edge: the
    // centre of row r's image is at (6, 19 r + 9). "selected" is filled blue, "unselected" only a
    // grey ring, so its centre stays white.
    auto isBlue = [&](int row) {
        const QColor c = image.pixelColor(6, 19 * row + 9);
        // White fails on its high red value, and a grey fails because its red equals its blue and
        // cannot be under 120 while blue is over 150.
        return c.blue() > 150 && c.red() < 120;
    };
    EXPECT_FALSE(isBlue(0));
    EXPECT_TRUE(isBlue(1));
    EXPECT_FALSE(isBlue(2));
    // Titles start at x = 15; the fourth row does not fit and is not drawn.
    auto hasInk = [&](int x0, int x1, int y0, int y1) {
        // The bounds are half-open, and a pixel darker than mid-grey counts as ink.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.pixelColor(x, y).lightness() < 128)
                    return true;
        return false;
    };
    // Looks for the title of row 2, "C", between y 38 and y 56.
    EXPECT_TRUE(hasInk(15, 40, 19 * 2, 19 * 3));
    // Covers the full width of the strip below row 2, so neither an image nor a title of the
    // fourth row may show there.
    EXPECT_FALSE(hasInk(0, 170, 19 * 3, image.height()));
    EXPECT_EQ(AKListView::titleFont().pixelSize(), 13);

    // The progress style draws rows still ahead with "unprocessed", a grey disc.
    list.setStyle(AKListView::Style::Progress);
    // Only the style has changed; the current index is still 1, so row 2 is the one still ahead.
    const QImage progress = draw();
    auto isGreyDisc = [&](int row) {
        const QColor c = progress.pixelColor(6, 19 * row + 9);
        // The lightness limit rules out the white ground, and nearly equal red and blue rule out a
        // blue image.
        return c.lightness() < 235 && qAbs(c.red() - c.blue()) < 10;
    };
    EXPECT_FALSE(isGreyDisc(0));
    EXPECT_TRUE(isGreyDisc(2));
}

TEST_F(AssistantFrameworkTest, ProcessChainRunsThePathEarliestFirst)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                    QStringLiteral("D")});
    g_nextName[QStringLiteral("B")] = QStringLiteral("D"); // 0 -> 1 -> 3
    c->nextSlide();
    c->nextSlide();
    ASSERT_EQ(c->currentPaneIndex(), 3);
    // D points back to B, from which it was reached, and not to its neighbour C, which is not on
    // the path.
    EXPECT_EQ(pane(3)->previousPaneIndex(), 1);
    EXPECT_FALSE(next()->isEnabled());
    // Drops the checks and inits of the two steps, leaving just what finishSetUp calls.
    g_calls.clear();
    c->finishSetUp();
    // The chain follows previous indexes back from D to B, then runs them in forward order between
    // start and end. A, the pane at index 0 where the path began, gets no process call.
    EXPECT_EQ(g_calls, (QStringList{"start", "process B", "process D", "end"}));
}

TEST_F(AssistantFrameworkTest, ProcessChainStopsAtAPaneMetAgain)
{
    auto *c = make({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    c->nextSlide();                                          // A -> B
    g_nextName[QStringLiteral("B")] = QStringLiteral("C");   // B -> C
    c->nextSlide();
    g_nextName[QStringLiteral("C")] = QStringLiteral("B");   // C -> B: B now points back to C
    c->nextSlide();
    // These three must hold before the chain is tried: without panes 1 and 2 pointing at each
    // other there is no loop to stop.
    ASSERT_EQ(c->currentPaneIndex(), 1);
    ASSERT_EQ(pane(1)->previousPaneIndex(), 2);
    ASSERT_EQ(pane(2)->previousPaneIndex(), 1);
    g_calls.clear();
    // Called directly, so the engine's start and end are not in the list. From B the chain goes
    // back to C, whose previous pane is B again; it stops there, and C and B run once each.
    c->processPaneController(pane(1), c->processEngine());
    EXPECT_EQ(g_calls, (QStringList{"process C", "process B"}));
}

TEST_F(AssistantFrameworkTest, UnknownClassesAndWindowResourcesTakeTheNotFoundPaths)
{
    LogCapture log;
    auto *c = make(description({paneEntry("TestPane", "TestPane", "A"),
                                paneEntry("NoSuchPane", "TestPane", "Ghost"),
                                paneEntry("TestPane", "NoSuchNib", "Bare")},
                               QStringLiteral("NoSuchEngine")));
    EXPECT_EQ(c->processEngine(), nullptr);
    // The entry with the unknown class keeps its place in the count and the list, so indexes still
    // match the description; just its controller is null.
    EXPECT_EQ(c->paneCount(), 3);
    EXPECT_EQ(c->listView()->titles(), (QStringList{"A", "Ghost", "Bare"}));
    EXPECT_EQ(c->paneControllerAtIndex(1), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("A problem occured while loading the nib NoSuchNib")));

    c->nextSlide(); // to the pane without a class
    // Index 1 exists but has no controller, which Next reports in the same words as running past
    // the end.
    EXPECT_TRUE(log.contains(QStringLiteral("The next pane was not found")));
    EXPECT_EQ(c->currentPaneIndex(), 0);

    c->absoluteSlide(2); // a pane without a root view can still be current
    EXPECT_EQ(c->currentPaneIndex(), 2);
    EXPECT_EQ(pane(2)->relativeRootView(), nullptr);
    // The old pane's view is hidden even though the new pane has none to put in its place.
    EXPECT_FALSE(pane(0)->relativeRootView()->isVisibleTo(c->window()));
    c->finishSetUp(); // no engine: the panes still run, with none
    // g_calls also holds the check from the Next tried above, so the test asks for this one entry
    // instead of comparing the whole list.
    EXPECT_TRUE(g_calls.contains(QStringLiteral("process Bare")));
}

TEST_F(AssistantFrameworkTest, AnEmptyPaneListLeavesAnEmptyBox)
{
    auto *c = make(description({}, QStringLiteral("RecordingEngine")));
    EXPECT_EQ(c->paneCount(), 0);
    // With no current pane, the nextSlide below has nothing to check and must still end in the
    // not-found message.
    EXPECT_EQ(c->currentPaneController(), nullptr);
    EXPECT_TRUE(c->listView()->titles().isEmpty());
    LogCapture log;
    c->nextSlide();
    EXPECT_TRUE(log.contains(QStringLiteral("The next pane was not found")));
}

TEST_F(AssistantFrameworkTest, LaunchActionsAndTermination)
{
    auto *c = make({QStringLiteral("A")});
    auto recorder = std::make_unique<veldry::launch::RecordingLauncher>();
    // Taken before the move, which leaves recorder empty. Only ownership of the launcher moves, so
    // the address of its list stays valid.
    auto *launched = &recorder->launched;
    veldry::launch::AppLauncher::setInstance(std::move(recorder));

    testing::internal::CaptureStdout();
    c->viewLog();
    c->viewConfig();
    // Each action prints a line besides launching its program; this call also ends the capture.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Log.\nConfig.\n");
    EXPECT_EQ(*launched, (QStringList{"Tollam Log Viewer", "Tollam Config Editor"}));

    // Shown, a button whose program has no desktop entry here is greyed out and says why.
    static_cast<veldry::launch::RecordingLauncher &>(veldry::launch::AppLauncher::instance())
        .missing = QStringList{"Tollam Config Editor"};
    c->setLaunchActionsShown(true);
    auto *logButton = c->window()->findChild<QPushButton *>(QStringLiteral("viewLogButton"));
    auto *configButton = c->window()->findChild<QPushButton *>(QStringLiteral("viewConfigButton"));
    // Both pointers are dereferenced below, so a missing button has to end the test here.
    ASSERT_NE(logButton, nullptr);
    ASSERT_NE(configButton, nullptr);
    EXPECT_TRUE(logButton->isEnabled());
    EXPECT_FALSE(configButton->isEnabled());
    EXPECT_EQ(configButton->toolTip(), QStringLiteral("not installed"));
    EXPECT_NE(logButton->toolTip(), QStringLiteral("not installed"));
    // The launcher instance is not part of the fixture, so the recorder is taken out by hand;
    // `launched` is not read after this.
    veldry::launch::AppLauncher::setInstance(nullptr);

    // Connected before the first request to end, so the count of 1 below covers both questions
    // together.
    QSignalSpy ends(c, &AKMainController::terminationRequested);
    EXPECT_TRUE(c->applicationShouldTerminate());
    EXPECT_TRUE(c->windowShouldClose());
    EXPECT_EQ(ends.count(), 1);
    c->endAssistant();
    EXPECT_EQ(ends.count(), 1) << "termination is asked for once";
}

} // namespace

// A damaged preferences file is moved aside and named in an alert at start; the program's own
// window stays usable behind it.
TEST(AssistantStartUp, ADamagedPreferencesFileIsNamedInAnAlert)
{
    veldry::test::ScratchHome home;
    const QString id = QStringLiteral("zephra-alert-test");
    {
        // A temporary store supplies the path and is gone before the damaged file is written.
        const QString path = veldry::prefs::PreferencesStore(id).filePath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON breaks off inside a string value. Leaving the block closes the file, so the
        // text is on disk before the next store reads it.
        file.write("{\"ConnectTimeout\": \"3");
    }
    veldry::prefs::PreferencesStore damaged(id);
    QWidget window;
    window.show();
    QMessageBox *alert = veldry::assistant::reportPreferencesReadProblem(damaged, &window);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->objectName(), "prefReadAlert");
    EXPECT_TRUE(alert->isVisible());
    // Must stop the test when empty: contains() is true for an empty string, so the next check
    // would pass without proving anything.
    ASSERT_FALSE(damaged.damagedFileKeptAs().isEmpty());
    EXPECT_TRUE(alert->informativeText().contains(damaged.damagedFileKeptAs()));
    // The alert is a child of the window it was given, and the only message box there.
    EXPECT_EQ(window.findChildren<QMessageBox *>().size(), 1);

    veldry::prefs::PreferencesStore fine(id); // the damaged file is aside now: nothing to say
    EXPECT_EQ(veldry::assistant::reportPreferencesReadProblem(fine, &window), nullptr);
}
