#include "console/LiveOutput.h"

#include <QList>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using veldry::manager::console::LiveOutput;

namespace {

// The window is woken once for all that comes before it takes, and again by the first add after
// a take; nothing is lost or reordered on the way, and the latest database is the one kept.
TEST(LiveOutput, WakesOncePerTakeAndKeepsEveryByteInOrder)
{
    std::atomic<int> wakes { 0 };
    const auto output = std::make_shared<LiveOutput>([&](std::shared_ptr<LiveOutput>) { ++wakes; });
    output->add("a\n");
    output->add("b\n", QStringLiteral("shop"));
    output->add({});
    output->add("c\n", QStringLiteral("stock"));
    EXPECT_EQ(wakes, 1);
    LiveOutput::Taken taken = output->take();
    EXPECT_EQ(taken.text, "a\nb\nc\n");
    EXPECT_EQ(taken.database, QStringLiteral("stock"));
    EXPECT_TRUE(output->take().isEmpty());
    output->add("d\n");
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(output->take().text, "d\n");

    // A worker adding while the window takes: every piece arrives once, in order.
    wakes = 0;
    constexpr int Pieces = 20000;
    std::thread worker([&] {
        for (int i = 0; i < Pieces; ++i)
            output->add(QByteArray::number(i) + '\n');
    });
    QByteArray all;
    while (all.count('\n') < Pieces)
        all += output->take().text;
    worker.join();
    all += output->take().text;
    const QList<QByteArray> lines = all.split('\n');
    ASSERT_EQ(lines.size(), Pieces + 1);
    for (int i = 0; i < Pieces; ++i)
        ASSERT_EQ(lines[i], QByteArray::number(i));
    EXPECT_LE(wakes, Pieces);
    EXPECT_GE(wakes, 1);
}

} // namespace
