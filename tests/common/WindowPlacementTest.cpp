// Window placement on a 1600x1000 screen at QT_SCALE_FACTOR=2 (800x500 pixels for the program),
// the offscreen platform's screen set by the test's configuration file.
#include "ui/WindowPlacement.h"
#include "ui/WindowFrames.h"

#include "prefs/PreferencesStore.h"
#include "support/Sandbox.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using veldry::ui::WindowPlacement;

namespace {

const QRect Area(0, 0, 800, 500);

struct RectCase
{
    const char *name;
    QRect frame;
    QRect expected;
};

TEST(WindowPlacement, FitIntoCapsTheSizeAndMovesTheFrameOntoTheArea)
{
    const RectCase cases[] = {
        { "inside stays", QRect(10, 20, 300, 200), QRect(10, 20, 300, 200) },
        { "too big is capped", QRect(0, 0, 1100, 760), QRect(0, 0, 800, 500) },
        { "title bar above the screen", QRect(0, -30, 300, 200), QRect(0, 0, 300, 200) },
        { "left of the screen", QRect(-500, 100, 300, 200), QRect(0, 100, 300, 200) },
        { "off the bottom right", QRect(700, 450, 300, 200), QRect(500, 300, 300, 200) },
        { "big and far away", QRect(2000, 1500, 2200, 1520), QRect(0, 0, 800, 500) },
    };
    for (const RectCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::fitInto(c.frame, Area), c.expected);
    }
}

TEST(WindowPlacement, BesideTakesTheFirstSideWithRoomElseOverlapsLeast)
{
    const int g = WindowPlacement::Gap;
    const RectCase cases[] = {
        // frame: the anchor; the new frame is 200x150.
        { "right", QRect(10, 10, 300, 200), QRect(311 + g - 1, 10, 200, 150) },
        { "left", QRect(500, 10, 250, 200), QRect(500 - g - 200, 10, 200, 150) },
        { "below", QRect(10, 10, 700, 200), QRect(10, 210 + g, 200, 150) },
        { "above", QRect(10, 300, 700, 200), QRect(10, 300 - g - 150, 200, 150) },
        { "kept on screen vertically", QRect(10, 400, 300, 100), QRect(310 + g, 350, 200, 150) },
    };
    for (const RectCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = WindowPlacement::beside(QSize(200, 150), c.frame, Area);
        EXPECT_EQ(placed, c.expected);
        EXPECT_FALSE(placed.intersects(c.frame));
        EXPECT_TRUE(Area.contains(placed));
    }
    // A full-screen anchor leaves no side: the frame stays on screen, over it.
    const QRect over = WindowPlacement::beside(QSize(200, 150), Area, Area);
    EXPECT_TRUE(Area.contains(over));
}

TEST(WindowPlacement, FreePlaceFillsTheScreenSideBySideWithoutOverlap)
{
    QList<QRect> taken;
    const QSize size(380, 230);
    for (int i = 0; i < 4; ++i) {
        const auto place = WindowPlacement::freePlace(size, taken, Area);
        ASSERT_TRUE(place) << i;
        EXPECT_TRUE(Area.contains(*place));
        for (const QRect &t : std::as_const(taken))
            EXPECT_FALSE(place->intersects(t)) << i;
        taken.append(*place);
    }
    EXPECT_EQ(taken[0].topLeft(), Area.topLeft());
    EXPECT_EQ(taken[1].top(), 0); // the second to the right of the first
    EXPECT_FALSE(WindowPlacement::freePlace(size, taken, Area));
    EXPECT_FALSE(WindowPlacement::freePlace(QSize(900, 100), {}, Area));
}

TEST(WindowPlacement, CascadeStepsDownAndRightAndStartsAgainAtTheTop)
{
    const int s = WindowPlacement::CascadeStep;
    EXPECT_EQ(WindowPlacement::cascadeFrom(QRect(10, 10, 300, 200), QSize(300, 200), Area),
              QRect(10 + s, 10 + s, 300, 200));
    EXPECT_EQ(WindowPlacement::cascadeFrom(QRect(100, 290, 300, 200), QSize(300, 200), Area),
              QRect(100 + s, 0, 300, 200));
    EXPECT_EQ(WindowPlacement::cascadeFrom(QRect(490, 290, 300, 200), QSize(300, 200), Area),
              QRect(0, 0, 300, 200));
    EXPECT_EQ(WindowPlacement::cascadeFrom(QRect(0, 0, 800, 500), QSize(900, 600), Area), Area);
}

// --- windows on the offscreen screen ---

class PlacedWindows : public ::testing::Test
{
protected:
    void SetUp() override { WindowPlacement::reset(); }
    void TearDown() override { WindowPlacement::reset(); }

    QWidget *window(QSize size)
    {
        auto *w = new QWidget;
        w->resize(size);
        m_windows.emplace_back(w);
        return w;
    }
    static QRect frame(QWidget *w) { return w->frameGeometry(); }
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    std::vector<std::unique_ptr<QWidget>> m_windows;
};

TEST_F(PlacedWindows, TheScreenIsThatOfTheConfigurationFile)
{
    EXPECT_EQ(screenArea().size(), QSize(800, 500));
}

TEST_F(PlacedWindows, FirstWindowsStandSideBySideLaterOnesCascadeFromTheLast)
{
    QWidget *panel = window({ 700, 90 });
    QWidget *navigator = window({ 600, 300 });
    for (QWidget *w : { panel, navigator }) {
        WindowPlacement::placeNew(w);
        w->show();
    }
    WindowPlacement::finishStartup();
    EXPECT_FALSE(frame(panel).intersects(frame(navigator)));
    for (QWidget *w : { panel, navigator })
        EXPECT_TRUE(screenArea().contains(frame(w))) << frame(w).x() << "," << frame(w).y();

    QWidget *later = window({ 600, 300 });
    WindowPlacement::placeNew(later);
    later->show();
    EXPECT_EQ(frame(later).topLeft(),
              frame(navigator).topLeft()
                  + QPoint(WindowPlacement::CascadeStep, WindowPlacement::CascadeStep));

    // Two windows that remember the same frame never open at the same place.
    veldry::test::ScratchHome home;
    veldry::prefs::PreferencesStore store(QStringLiteral("veldry-placement-test"));
    veldry::ui::saveFrame(store, QStringLiteral("Frame"), later);
    QWidget *again = window({ 100, 100 });
    ASSERT_TRUE(WindowPlacement::restoreFrame(store, QStringLiteral("Frame"), again));
    WindowPlacement::placeNew(again);
    again->show();
    EXPECT_NE(frame(again).topLeft(), frame(later).topLeft());
    EXPECT_TRUE(screenArea().contains(frame(again)));
}

TEST_F(PlacedWindows, AFirstWindowTooLargeForTheRoomLeftOpensSmallerBesideTheOthers)
{
    // The navigation panel across the top, then a navigator that wants the whole screen.
    QWidget *panel = window({ 790, 110 });
    WindowPlacement::placeNew(panel);
    panel->show();
    auto *navigator = new QMainWindow;
    m_windows.emplace_back(navigator);
    auto *content = new QLabel(QStringLiteral("grid"));
    content->setMinimumSize(700, 450);
    navigator->setCentralWidget(content);
    navigator->resize(1100, 760);
    WindowPlacement::placeNew(navigator);
    navigator->show();
    EXPECT_FALSE(frame(navigator).intersects(frame(panel)));
    EXPECT_TRUE(screenArea().contains(frame(navigator)));
    EXPECT_GE(frame(navigator).height(), screenArea().height() / 3);
    EXPECT_NE(navigator->findChild<QScrollArea *>(QStringLiteral("windowScrollArea")), nullptr);
}

TEST_F(PlacedWindows, ARememberedFrameOffTheScreenIsMovedOntoIt)
{
    veldry::test::ScratchHome home;
    veldry::prefs::PreferencesStore store(QStringLiteral("veldry-placement-test"));
    // Saved on a bigger screen: far right, and larger than this one.
    QWidget *big = window({ 1100, 760 });
    big->move(1500, 900);
    veldry::ui::saveFrame(store, QStringLiteral("Big"), big);

    QWidget *restored = window({ 200, 100 });
    ASSERT_TRUE(WindowPlacement::restoreFrame(store, QStringLiteral("Big"), restored));
    restored->show();
    EXPECT_TRUE(screenArea().contains(frame(restored)))
        << frame(restored).x() << "," << frame(restored).y() << " " << frame(restored).width()
        << "x" << frame(restored).height();
    EXPECT_FALSE(WindowPlacement::restoreFrame(store, QStringLiteral("Unsaved"), restored));
}

TEST_F(PlacedWindows, ContentLargerThanTheScreenScrollsInsideAWindowThatFits)
{
    // A row of tool buttons wider than the screen, as the horizontal navigation panel at scale 2.
    QWidget *panel = window({ 100, 100 });
    auto *row = new QHBoxLayout(panel);
    for (int i = 0; i < 11; ++i) {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("button%1").arg(i));
        button->setMinimumWidth(90);
        row->addWidget(button);
    }
    panel->adjustSize();
    ASSERT_GT(panel->minimumSizeHint().width(), 800);
    // A main window whose central widget needs more than the screen, as the navigator.
    auto *main = new QMainWindow;
    m_windows.emplace_back(main);
    auto *central = new QLabel(QStringLiteral("content"));
    central->setObjectName(QStringLiteral("content"));
    central->setMinimumSize(1100, 760);
    main->setCentralWidget(central);

    for (QWidget *w : { static_cast<QWidget *>(panel), static_cast<QWidget *>(main) }) {
        WindowPlacement::placeNew(w);
        w->show();
        EXPECT_TRUE(screenArea().contains(frame(w)))
            << frame(w).width() << "x" << frame(w).height();
        EXPECT_NE(w->findChild<QScrollArea *>(QStringLiteral("windowScrollArea")), nullptr);
    }
    // Every control is still there, by name, inside the scroll area.
    auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("windowScrollArea"));
    for (int i = 0; i < 11; ++i) {
        auto *button = panel->findChild<QToolButton *>(QStringLiteral("button%1").arg(i));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(scroll->widget()->isAncestorOf(button));
    }
    EXPECT_EQ(scroll->widget()->width(), scroll->widget()->minimumSizeHint().width());
    // The row scrolls sideways only: the window grew by the scroll bar's height.
    EXPECT_GE(scroll->viewport()->height(), scroll->widget()->minimumSizeHint().height());
    EXPECT_EQ(main->centralWidget()->objectName(), QStringLiteral("windowScrollArea"));
    EXPECT_TRUE(main->findChild<QLabel *>(QStringLiteral("content")));

    // A window that fits is left as it was.
    QWidget *small = window({ 300, 200 });
    new QVBoxLayout(small);
    small->layout()->addWidget(new QPushButton(QStringLiteral("OK")));
    WindowPlacement::placeNew(small);
    EXPECT_EQ(small->findChild<QScrollArea *>(), nullptr);
}

TEST_F(PlacedWindows, AFloatingPanelOpensOnScreenBesideItsWindow)
{
    QWidget *navigator = window({ 500, 400 });
    WindowPlacement::placeNew(navigator);
    navigator->show();
    QWidget *filter = window({ 250, 300 });
    // Where the toolkit leaves a new panel: its client area at 0,0, its title bar above it.
    filter->move(0, -30);
    WindowPlacement::placeBeside(filter, navigator);
    filter->show();
    EXPECT_TRUE(screenArea().contains(frame(filter)));
    EXPECT_FALSE(frame(filter).intersects(frame(navigator)));

    // A second panel does not open on top of the first.
    QWidget *blob = window({ 160, 150 });
    WindowPlacement::placeBeside(blob, navigator);
    blob->show();
    EXPECT_TRUE(screenArea().contains(frame(blob)));
    EXPECT_FALSE(frame(blob).intersects(frame(filter)));
    EXPECT_FALSE(frame(blob).intersects(frame(navigator)));
    blob->hide();

    // A panel put back where it was and still on screen stays there.
    filter->hide();
    filter->move(520, 10);
    WindowPlacement::placeBeside(filter, navigator);
    filter->show();
    EXPECT_EQ(frame(filter).topLeft(), QPoint(520, 10));
}

} // namespace
