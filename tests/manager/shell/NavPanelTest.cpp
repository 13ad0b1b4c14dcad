#include "shell/NavIcons.h"
#include "shell/NavPanel.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

using veldry::manager::NavIcon;
using veldry::manager::navIcon;
using veldry::manager::NavPanel;

// An icon size is drawn once: the panels of both orientations and every later paint get the same
// cached picture; a greyed-out button gets its own.
TEST(NavPanel, IconsAreDrawnOnceAndCached)
{
    const QPixmap first = navIcon(NavIcon::Logs).pixmap(32, 32);
    const QPixmap again = navIcon(NavIcon::Logs).pixmap(32, 32);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(32, 32));
    EXPECT_EQ(first.cacheKey(), again.cacheKey());
    EXPECT_NE(navIcon(NavIcon::Console).pixmap(32, 32).toImage(), first.toImage());
    const QPixmap greyed = navIcon(NavIcon::Logs).pixmap(32, 32, QIcon::Disabled);
    EXPECT_NE(greyed.toImage(), first.toImage());
    EXPECT_EQ(greyed.cacheKey(), navIcon(NavIcon::Logs).pixmap(32, 32, QIcon::Disabled).cacheKey());
}

// However small the window is made, no button title is squeezed below what it needs.
TEST(NavPanel, ButtonTitlesAreNeverElided)
{
    for (const auto orientation : {Qt::Horizontal, Qt::Vertical}) {
        QObject controller;
        NavPanel panel(orientation, &controller);
        panel.show();
        panel.resize(1, 1); // the window stops at its minimum size
        QApplication::processEvents();
        const auto buttons = panel.findChildren<QToolButton *>();
        ASSERT_FALSE(buttons.isEmpty());
        for (const QToolButton *b : buttons) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
        }
    }
}

// On the screen the test runs on (also 1600x1000 at scale 2, where the horizontal panel is wider
// than the screen), the panel fits and every button, Logs and Preferences included, can be
// scrolled into view.
TEST(NavPanel, FitsTheScreenAndReachesEveryButton)
{
    veldry::ui::WindowPlacement::reset();
    for (const auto orientation : { Qt::Horizontal, Qt::Vertical }) {
        QObject controller;
        NavPanel panel(orientation, &controller);
        veldry::ui::WindowPlacement::placeNew(&panel);
        panel.show();
        QApplication::processEvents();
        const QRect area = panel.screen()->availableGeometry();
        EXPECT_TRUE(area.contains(panel.frameGeometry()))
            << panel.frameGeometry().width() << "x" << panel.frameGeometry().height();
        auto *scroll = panel.findChild<QScrollArea *>();
        for (const char *name : { "navButton_adminViewLogs", "navButton_menuPreferences" }) {
            auto *button = panel.findChild<QToolButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            if (scroll)
                scroll->ensureWidgetVisible(button);
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(area.contains(onScreen)) << name;
            EXPECT_TRUE(panel.frameGeometry().contains(onScreen)) << name;
        }
        veldry::ui::WindowPlacement::reset();
    }
}
