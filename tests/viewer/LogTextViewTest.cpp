// The log view on big files: the sparse line index, the first screen and the end before the count
// is done, a reload of the unchanged file, growth, and find.
#include "viewer/LogTextView.h"
#include "viewer/LineIndex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using veldry::viewer::countLineFeeds;
using veldry::viewer::LineIndex;
using veldry::viewer::LogTextView;

namespace {

// Every line start of `text`, the plain way.
std::vector<qsizetype> lineStarts(const QByteArray &text)
{
    std::vector<qsizetype> starts { 0 };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

TEST(LineIndex, MarksEveryStrideLineAndCountsLikeAPlainScan)
{
    // Line feeds at word edges, runs of them, long and empty lines, no line feed at the end.
    QByteArray text;
    for (int i = 0; i < 1000; ++i)
        text += QByteArray(i % 17, 'x') + (i % 5 == 0 ? "\n\n" : "\n");
    text += QByteArray(300, 'y');
    const std::vector<qsizetype> starts = lineStarts(text);
    // Counted in one go, and in pieces of odd sizes (as the background indexer and growth do).
    for (qsizetype piece : { text.size(), qsizetype(1), qsizetype(7), qsizetype(4093) }) {
        LineIndex index;
        for (qsizetype to = 0; to < text.size();) {
            to = std::min(text.size(), to + piece);
            index.scan(text.constData(), to);
        }
        ASSERT_EQ(index.lines, qsizetype(starts.size())) << piece;
        EXPECT_EQ(index.lastStart, starts.back());
        EXPECT_EQ(index.longestLine(), 300);
        ASSERT_EQ(index.marks.size(), (starts.size() + LineIndex::Stride - 1) / LineIndex::Stride);
        for (size_t k = 0; k < index.marks.size(); ++k)
            EXPECT_EQ(index.marks[k], starts[k * LineIndex::Stride]) << k;
    }
    for (qsizetype from : { 0, 1, 3, 9 })
        EXPECT_EQ(countLineFeeds(text.constData(), from, text.size() - 5),
                  std::count(text.begin() + from, text.end() - 5, '\n'))
            << from;
}

class BigLog : public ::testing::Test
{
protected:
    // `lines` lines "line 0000042\n" (13 bytes), written in pieces.
    QByteArray writeLines(qsizetype lines, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(mode));
        QByteArray chunk;
        for (qsizetype i = 0; i < lines; ++i) {
            chunk += "line " + QByteArray::number(i).rightJustified(7, '0') + '\n';
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        return chunk;
    }
    void waitForIndex()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isIndexComplete(); }, 20000));
    }
    void SetUp() override
    {
        view.resize(700, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("big.log"));
    LogTextView view;
};

TEST_F(BigLog, IsCountedInTheBackgroundWithUnderFourBytesALine)
{
    constexpr qsizetype lines = 3'000'000; // 39 MB
    writeLines(lines);
    QSignalSpy indexed(&view, &LogTextView::indexed);
    ASSERT_TRUE(view.showFile(path));
    EXPECT_FALSE(view.isIndexComplete()) << "the count is left to the indexer";
    EXPECT_TRUE(view.visibleText().startsWith("line 0000000\nline 0000001\n"));

    waitForIndex();
    EXPECT_EQ(indexed.count(), 1);
    EXPECT_EQ(view.lineCount(), lines + 1); // and the empty one after the last line feed
    for (int line : { 0, 63, 64, 65, 1234567, int(lines) - 1 })
        EXPECT_EQ(view.lineText(line), "line " + QString::number(line).rightJustified(7, '0'));
    EXPECT_LT(double(view.indexMemory()) / double(lines), 4.0);

    view.scrollToEnd();
    EXPECT_EQ(view.firstVisibleLine(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.visibleText().endsWith("line 2999999\n\n"));
    // A drag of the bar to a line lands on that line once the count is done.
    view.verticalScrollBar()->setValue(2'000'000);
    EXPECT_TRUE(view.visibleText().startsWith("line 2000000\n"));
}

TEST_F(BigLog, TheFirstScreenAndTheEndDoNotWaitForTheCount)
{
    // 1.5 GB, nearly all of it holes: lines at the start, then lines of a megabyte of zeros, then
    // the last lines.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("first line\nsecond line\n");
        for (qint64 mb = 1; mb <= 1536; ++mb) {
            ASSERT_TRUE(file.seek(mb << 20));
            file.write("\n");
        }
        for (int i = 0; i < 100; ++i)
            file.write("tail " + QByteArray::number(i) + '\n');
    }
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(view.showFile(path));
    view.viewport()->repaint();
    EXPECT_TRUE(view.visibleText().startsWith("first line\nsecond line\n"));
    view.scrollToEnd();
    view.viewport()->repaint();
    EXPECT_LT(timer.elapsed(), 500) << "neither waited for the 1.5 GB to be counted";
    EXPECT_FALSE(view.isIndexComplete());
    EXPECT_TRUE(view.isAtEnd());
    EXPECT_TRUE(view.visibleText().endsWith("tail 98\ntail 99\n\n"));
    // Up by keys from there, while the count goes on.
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_TRUE(view.visibleText().endsWith("tail 98\ntail 99\n"));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(view.visibleText().startsWith("first line\n"));
}

TEST_F(BigLog, AFirstLineOfAGigabyteIsNotReadWholeBeforeTheFirstScreen)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no line feed for a gigabyte: ");
        ASSERT_TRUE(file.resize(qint64(1) << 30));
        ASSERT_TRUE(file.seek(file.size()));
        file.write("\nlast\n");
    }
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(view.showFile(path));
    view.viewport()->repaint();
    EXPECT_LT(timer.elapsed(), 500);
    EXPECT_TRUE(view.visibleText().startsWith("no line feed for a gigabyte: "));
    view.scrollToEnd();
    EXPECT_TRUE(view.visibleText().endsWith("last\n\n"));
}

TEST_F(BigLog, AReloadOfTheUnchangedFileKeepsItsCountAndAChangedOneIsCountedAgain)
{
    writeLines(1'000'000);
    ASSERT_TRUE(view.showFile(path));
    waitForIndex();
    view.scrollToEnd();
    ASSERT_TRUE(view.showFile(path));
    EXPECT_TRUE(view.isIndexComplete()) << "read again, though nothing changed";
    EXPECT_EQ(view.firstVisibleLine(), 0) << "a reload shows the start, as any load";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("one more\n");
    file.close();
    ASSERT_TRUE(view.showFile(path));
    waitForIndex();
    EXPECT_EQ(view.lineCount(), 1'000'002);
    EXPECT_EQ(view.lineText(1'000'000), "one more");
}

TEST_F(BigLog, GrowthIsTakenInAndAReplacedOrShortenedFileAsksForAReload)
{
    writeLines(10);
    ASSERT_TRUE(view.showFile(path));
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Unchanged);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("appended\n");
    }
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Grew);
    EXPECT_TRUE(view.isShowingMappedFile());
    EXPECT_EQ(view.lineCount(), 12);
    EXPECT_EQ(view.lineText(10), "appended");

    ASSERT_TRUE(QFile::resize(path, 20));
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Replaced);

    const QString other = dir.filePath(QStringLiteral("rotated.log"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4000, 'n') + '\n');
    }
    ASSERT_TRUE(view.showFile(path));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
              0);
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Replaced) << "a new file under the name";
}

TEST_F(BigLog, AFileCutShortWhileItIsCountedEndsTheCountAndAsksForAReload)
{
    writeLines(3'000'000); // 39 MB: counted by the background indexer
    ASSERT_TRUE(view.showFile(path));
    ASSERT_FALSE(view.isIndexComplete());
    QTest::qWait(150); // the count has started
    ASSERT_TRUE(QFile::resize(path, 1000));
    waitForIndex();
    view.scrollToEnd();
    view.repaint();
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Replaced);
    ASSERT_TRUE(view.showFile(path));
    waitForIndex();
    EXPECT_EQ(view.lineCount(), 1000 / 13 + 1);
    EXPECT_EQ(view.lineText(1), "line 0000001");
}

TEST_F(BigLog, AFileThatGrowsWhileItIsCountedIsCountedToItsNewEnd)
{
    writeLines(3'000'000);
    ASSERT_TRUE(view.showFile(path));
    ASSERT_FALSE(view.isIndexComplete());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(6'000'000, 'g') + "\nlast\n");
    }
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Grew);
    waitForIndex();
    EXPECT_EQ(view.lineCount(), 3'000'003);
    EXPECT_EQ(view.lineText(3'000'001), "last");
    EXPECT_EQ(view.lineText(2'999'999), "line 2999999");
}

TEST_F(BigLog, AFileCutShortAndWrittenPastItsOldLengthAsksForAReload)
{
    // A rotation by truncation in place (logrotate's copytruncate), after which the program
    // wrote more than the old file held before the next look: same file, longer, other bytes.
    // Taken as growth, the old count would stand for lines that are no longer there.
    writeLines(10);
    ASSERT_TRUE(view.showFile(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(200, 'r') + "\nrotated\n");
    }
    EXPECT_EQ(view.growFile(), LogTextView::Growth::Replaced);
    ASSERT_TRUE(view.showFile(path));
    EXPECT_EQ(view.lineCount(), 3);
    EXPECT_EQ(view.lineText(1), "rotated");
}

TEST(LogTextViewFind, GoesRoundPastTheEndAndTheStartInEitherCase)
{
    LogTextView view;
    view.setPlainText(QStringLiteral("alpha\nBeta\nalpha beta\n"));
    using Found = LogTextView::Found;
    struct Step
    {
        const char *text;
        bool backwards;
        Found found;
        qsizetype at; // selection start after the step
    };
    const Step steps[] = {
        { "beta", false, Found::Yes, 6 },       { "beta", false, Found::Yes, 17 },
        { "beta", false, Found::AfterWrap, 6 }, { "beta", true, Found::AfterWrap, 17 },
        { "beta", true, Found::Yes, 6 },        { "ALPHA", false, Found::Yes, 11 },
        { "gamma", false, Found::No, 11 },      { "a\nal", true, Found::Yes, 9 },
    };
    for (const Step &s : steps) {
        EXPECT_EQ(view.find(QString::fromUtf8(s.text), s.backwards), s.found) << s.text;
        EXPECT_EQ(view.selectionStart(), s.at) << s.text;
    }
    EXPECT_EQ(view.selectedText(), "a\nal");
}

} // namespace
