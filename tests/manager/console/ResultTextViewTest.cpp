/*
 * Feeds a text widget UTF-8 bytes and reads it back as QString, to pin down what it stores, how it
 * splits lines, what selection and clipboard give, where its scroll bar stands and how often it
 * paints. The first two tests work on a view that is never shown; the later ones show it and wait
 * for its exposure, because mouse, key and paint events depend on real geometry. Line counts
 * include the piece after the last line feed, so text ending in a line feed has one line more than
 * it has line feeds.
 */
#include "ui/ResultTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using veldry::ui::ResultTextView;

namespace {

TEST(ResultTextView, AppendKeepsEveryByteAndIndexesLines)
{
    ResultTextView view;
    view.setPlainText(QStringLiteral("first\n"));
    // This piece stops in the middle of a line, so the next one ends that line instead of starting
    // another: 4 line feeds in all, hence 5 lines with the empty last one.
    view.appendUtf8("| id |\n|  1 |");
    view.appendUtf8("\n\n");
    EXPECT_EQ(view.toPlainText(), QStringLiteral("first\n| id |\n|  1 |\n\n"));
    EXPECT_EQ(view.property("plainText").toString(), view.toPlainText());
    ASSERT_EQ(view.lineCount(), 5);
    EXPECT_EQ(view.lineText(2), QStringLiteral("|  1 |"));
    EXPECT_EQ(view.lineText(4), QString());

    // A piece longer than the text so far is taken over, the text so far kept before it.
    QByteArray table = "| n |\n";
    for (int i = 0; i < 100; ++i)
        table += "| " + QByteArray::number(i) + " |\n";
    const QString before = view.toPlainText();
    view.appendUtf8Moved(QByteArray(table));
    view.appendUtf8Moved(QByteArray("x"));
    EXPECT_EQ(view.toPlainText(), before + QString::fromUtf8(table) + "x");
    ASSERT_EQ(view.lineCount(), 5 + 101);
    EXPECT_EQ(view.lineText(4), QStringLiteral("| n |"));
    EXPECT_EQ(view.lineText(5 + 100), QStringLiteral("x"));
    const QByteArray shared = table; // still held elsewhere: copied, not taken
    view.appendUtf8Moved(QByteArray(shared));
    EXPECT_EQ(shared, table);
    EXPECT_EQ(view.lineCount(), 5 + 101 + 101);

    view.setProperty("plainText", QStringLiteral("Content cleared.\n"));
    EXPECT_EQ(view.lineCount(), 2);
    EXPECT_EQ(view.lineText(0), QStringLiteral("Content cleared."));
}

TEST(ResultTextView, SelectsAndCopiesMultiByteText)
{
    ResultTextView view;
    view.setPlainText(QStringLiteral("| Zoë |\n| 東京 |\n"));
    view.selectAll();
    EXPECT_EQ(view.selectedText(), view.toPlainText());
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), view.toPlainText());

    const QByteArray bytes = view.utf8Text();
    const qsizetype start = bytes.indexOf("東京");
    // Selection offsets are bytes of utf8Text(), not characters: the two characters take three
    // bytes each, so the end lies at start + 6.
    view.setSelection(start + 6, start); // reversed order selects the same bytes
    EXPECT_EQ(view.selectedText(), QStringLiteral("東京"));
    view.clearSelection();
    EXPECT_FALSE(view.hasSelection());
}

TEST(ResultTextView, MouseDragAndKeysSelectAndCopy)
{
    ResultTextView view;
    view.resize(400, 200);
    view.setPlainText(QStringLiteral("alpha beta\ngamma delta\n"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget *vp = view.viewport();
    QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha"));

    const int lh = view.fontMetrics().lineSpacing();
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(2, 5));
    // The event is built by hand because a drag must carry the left button in its held buttons
    // while the button that caused the event is none. The height, 4 + 1.5 line spacings, lands in
    // the second line with whatever font is in use.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 4 + lh + lh / 2),
                     vp->mapToGlobal(QPointF(300, 4 + lh + lh / 2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(300, 4 + lh + lh / 2));
    EXPECT_EQ(view.selectedText(), QStringLiteral("alpha beta\ngamma delta"));

    QApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha beta\ngamma delta"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), view.toPlainText());
}

TEST(ResultTextView, ScrollsOverManyAppendedRuns)
{
    ResultTextView view;
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int run = 0; run < 1000; ++run)
        view.appendUtf8("select 1\n\n| 1 |\n|  1 |\nNumber of Results: 1\n\n");
    EXPECT_EQ(view.lineCount(), 6000 + 1);
    view.scrollToEnd();
    QScrollBar *v = view.verticalScrollBar();
    EXPECT_EQ(v->value(), v->maximum());
    EXPECT_GT(v->maximum(), 5900);
    EXPECT_LE(view.firstVisibleLine() + v->pageStep(), view.lineCount());
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->value(), 0);
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(v->value(), v->pageStep());
}

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget; true would swallow the paint and leave the
        // view blank.
        return false;
    }
    int count = 0;
};

// Output that arrives in many small pieces, one per turn of the event loop (a script's statements
// as they run), is painted about once a frame, not once a piece, and yet all of it shows.
TEST(ResultTextView, PaintsAppendsInQuickTurnsOncePerFrame)
{
    ResultTextView view;
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Paints caused by showing the window pass before the counter is installed.
    QTest::qWait(50);
    PaintCounter paints(view.viewport());
    QElapsedTimer clock;
    clock.start();
    constexpr int Pieces = 400;
    for (int i = 0; i < Pieces; ++i) {
        view.appendUtf8("select " + QByteArray::number(i) + "\nRESULT: 0 Rows affected.\n\n");
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    // The limit grows with the time measured, so a slow machine does not fail it: 160 ms allow 160
    // / 16 + 3 = 13 paints for the 400 pieces.
    EXPECT_LE(paints.count, elapsed / 16 + 3) << "in " << elapsed << " ms";

    // Within a frame, the last piece is on screen and the scroll range covers every line.
    QTest::qWait(60);
    EXPECT_EQ(view.lineCount(), 3 * Pieces + 1);
    QScrollBar *v = view.verticalScrollBar();
    EXPECT_EQ(v->maximum(), view.lineCount() - v->pageStep());
    EXPECT_GE(paints.count, 1);
    view.scrollToEnd();
    QTest::qWait(60);
    const QImage shown = view.viewport()->grab().toImage();
    bool inked = false;
    for (int y = 0; y < shown.height() && !inked; ++y) {
        for (int x = 0; x < shown.width() && !inked; ++x)
            inked = shown.pixelColor(x, y) != shown.pixelColor(0, 0);
    }
    EXPECT_TRUE(inked);
    EXPECT_EQ(view.firstVisibleLine(), v->maximum());
    // Each piece ends in two line feeds, so the last two lines are empty and the result line is
    // third from the end.
    EXPECT_EQ(view.lineText(view.lineCount() - 3), QStringLiteral("RESULT: 0 Rows affected."));
}

} // namespace
