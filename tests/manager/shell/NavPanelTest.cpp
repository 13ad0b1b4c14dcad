#include "shell/NavPanel.h"

#include <QApplication>
#include <QToolButton>
#include <gtest/gtest.h>

using veldry::manager::NavPanel;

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
