// The result grids' page of rows, column widths, cell drawing and grid view, without a server.
#include "grid/CellText.h"
#include "grid/ColumnWidths.h"
#include "grid/GridView.h"
#include "grid/RowPage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStandardItemModel>
#include <functional>
#include <gtest/gtest.h>

using namespace veldry::manager::grid;

// Widths count 8 points per character, taking the larger of the header's length and the longest
// value's: "id" with a value length of 7 gives 7 * 8 = 56, and "verylongheader" with 3 gives 14 *
// 8 = 112.
TEST(ColumnWidths, ColumnWidthFollowsTheLongerOfHeaderAndValues)
{
    EXPECT_EQ(columnWidthInPoints("name", 0), 32); // all NULL: the header
    EXPECT_EQ(columnWidthInPoints("name", 4), 32); // equal: the values, same width
    EXPECT_EQ(columnWidthInPoints("id", 7), 56); // values longer
    EXPECT_EQ(columnWidthInPoints("verylongheader", 3), 112);
    EXPECT_EQ(columnWidthInPoints("ü", 0), 8); // characters, not bytes
    // The last column takes what the other columns leave, 600 - 300 = 300, but never less than its
    // own computed width, so 400 stays 400.
    EXPECT_EQ(lastColumnWidth(80, 600, 300), 300); // fitted to the remaining width
    EXPECT_EQ(lastColumnWidth(400, 600, 300), 400); // unless the computed one is larger
}

TEST(RowPage, PackedValuesChangedCellsAndTheNewRow)
{
    RowPage p = RowPage::fromRows({ "id", "name", "note" },
                                  { { "1", "Ann", "" }, { "2", "Zoë O'Neil", "x" } });
    ASSERT_EQ(p.rowCount(), 2);
    ASSERT_EQ(p.columnCount(), 3);
    // The column comes first and the row second, here and in setValue(): value(2, 0) is the note
    // of the first row.
    EXPECT_EQ(p.value(1, 1), "Zoë O'Neil");
    EXPECT_EQ(p.value(2, 0), "");
    // "Zoë O'Neil" has 10 characters but 11 bytes, because ë takes two in UTF-8.
    EXPECT_EQ(p.fields()[1].maxLength, 11u); // bytes of the longest value
    EXPECT_EQ(p.value(3, 0), ""); // out of range
    EXPECT_EQ(p.value(0, 2), "");

    // The new value is longer than the packed "Ann", so the next value must still read correctly
    // after the edit.
    p.setValue(1, 0, "Anne");
    EXPECT_EQ(p.value(1, 0), "Anne");
    EXPECT_EQ(p.value(1, 1), "Zoë O'Neil");

    p.appendEmptyRow();
    ASSERT_EQ(p.rowCount(), 3);
    EXPECT_EQ(p.value(0, 2), "");
    p.setValue(1, 2, "typed");
    EXPECT_EQ(p.value(1, 2), "typed");
    p.removeLastRow();
    EXPECT_EQ(p.rowCount(), 2);
    p.appendEmptyRow(); // the typed text went with the row
    EXPECT_EQ(p.value(1, 2), "");
    p.removeLastRow();

    p.removeLastRow(); // a packed row, e.g. the page read again shorter
    EXPECT_EQ(p.rowCount(), 1);
    EXPECT_EQ(p.value(1, 0), "Anne");
    // The new row takes index 1, where the removed "Zoë O'Neil" was packed; it must read as empty
    // and not show the old value.
    p.appendEmptyRow();
    EXPECT_EQ(p.value(1, 1), "");

    // Only the rows go. The columns stay, so the page can still describe its fields while it is
    // empty.
    p.clearRows();
    EXPECT_EQ(p.rowCount(), 0);
    EXPECT_EQ(p.columnCount(), 3);
    p.removeLastRow(); // nothing to remove
    EXPECT_EQ(p.rowCount(), 0);
    EXPECT_EQ(RowPage().columnCount(), 0);
}

TEST(RowPage, ReorderMovesWholeRowsWithTheirChangesAndKeepsNewRowsLast)
{
    RowPage p = RowPage::fromRows({ "id", "name" }, { { "1", "a" }, { "2", "b" }, { "3", "c" } });
    p.setValue(1, 0, "a*"); // an edit of the first row
    p.appendEmptyRow();
    p.setValue(1, 3, "typed");
    // Each entry names the old row that moves to that position: old row 2 comes first, the edited
    // row 0 goes to index 1 and row 1 to index 2. The appended row is not listed, so three entries
    // serve a page of four rows.
    p.reorder({ 2, 0, 1 });
    EXPECT_EQ(p.value(0, 0), "3");
    EXPECT_EQ(p.value(1, 1), "a*");
    EXPECT_EQ(p.bytes(1, 1), "a*");
    EXPECT_EQ(p.value(0, 2), "2");
    EXPECT_EQ(p.value(1, 3), "typed"); // the new row stays last
    EXPECT_EQ(p.rowCount(), 4);
    // An order that does not name each row once changes nothing.
    for (const std::vector<int> &bad : { std::vector<int> { 0, 1 }, std::vector<int> { 0, 1, 3 },
                                         std::vector<int> { 0, 0, 1 } }) {
        // The three orders are too short, name index 3 (the appended row, which may not be moved),
        // and name row 0 twice.
        p.reorder(bad);
        EXPECT_EQ(p.value(0, 0), "3");
    }
}

TEST(CellText, HexIsCutForTheCellAndTooltipsComeInLines)
{
    const QByteArray big(HexDisplayBytes + 10, '\xAB');
    const QString shown = hexDisplay(big);
    // "0x", two digits for each byte kept, and one ellipsis character for the rest.
    EXPECT_EQ(shown.size(), 2 + 2 * HexDisplayBytes + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // The length is given explicitly, so the array holds exactly two bytes: 0x89 and 'P', which is
    // 0x50.
    EXPECT_EQ(hexDisplay(QByteArray("\x89P", 2)), "0x8950");
    EXPECT_EQ(displayText(QByteArray("Zo\xC3\xAB")), "Zoë");

    const QStringList tip = bytesToolTip(big).split(u'\n');
    // Each line covers 32 bytes, and one more line at the end gives the size. That size is of the
    // whole value, not of the part shown.
    ASSERT_EQ(tip.size(), int(HexToolTipBytes / 32) + 1);
    // 32 bytes make 64 digits; the first line also carries the "0x" prefix.
    EXPECT_EQ(tip[0].size(), 2 + 64);
    EXPECT_EQ(tip.last(), QStringLiteral("(%1 bytes)").arg(big.size()));

    // A short text on one line needs no tooltip, while a line break earns one even for a short
    // text, since the cell draws everything on one line.
    EXPECT_EQ(textToolTip("short"), "");
    EXPECT_EQ(textToolTip("two\nlines"), "two\nlines");
    // 500 characters with blanks to break at, so the tooltip has to wrap them into lines of at
    // most 100.
    const QString words = QString("word ").repeated(100);
    for (const QString &line : textToolTip(words).split(u'\n'))
        EXPECT_LE(line.size(), 100);
    EXPECT_TRUE(textToolTip(QString(ToolTipChars + 5, u'y')).endsWith(QChar(0x2026)));
}

TEST(PlainTextDelegate, LineBreaksAreDrawnAsBlanksOnOneLine)
{
    QStandardItemModel model(1, 1);
    PlainTextDelegate delegate;
    auto render = [&](const QString &text) {
        // setData() defaults to the edit role, which a standard item shares with the display role,
        // so the delegate finds this text.
        model.setData(model.index(0, 0), text);
        QImage image(240, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    };
    const QImage blanks = render("one two three");
    EXPECT_NE(blanks, render("one")); // the comparison sees the text
    for (const QString &broken : { QString("one\ntwo\rthree"), QString("one two\nthree") })
        EXPECT_EQ(render(broken), blanks) << broken.toStdString();
}

TEST(PlainTextDelegate, ACellOfItsOwnColourStaysApartInASelectedRow)
{
    // A grey NULL beside the text "NULL", both selected: drawn in different colours.
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), "NULL");
    model.setData(model.index(0, 1), "NULL");
    model.setData(model.index(0, 1), QBrush(Qt::gray), Qt::ForegroundRole);
    PlainTextDelegate delegate;
    // Collects a set of colours because smoothed glyph edges give several shades. The background
    // is read from the bottom right corner, pixel (79, 21), which the short text at the left
    // leaves free; this way a selection's fill does not count as ink.
    auto inks = [&](int column, QStyle::State state) {
        QImage image(80, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | QStyle::State_Active | state;
        delegate.paint(&painter, option, model.index(0, column));
        // Painting has to be finished before the pixels are read.
        painter.end();
        // The colours other than the background the cell was filled with.
        const QRgb back = image.pixel(image.width() - 1, image.height() - 1);
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != back)
                    colours.insert(image.pixel(x, y));
        return colours;
    };
    for (const QStyle::State state : { QStyle::State_None, QStyle::State_Selected }) {
        const QSet<QRgb> text = inks(0, state), null = inks(1, state);
        // An empty set would differ from a filled one, so the comparison below means something
        // only when both cells drew text.
        ASSERT_FALSE(text.isEmpty());
        ASSERT_FALSE(null.isEmpty());
        EXPECT_NE(text, null) << (state == QStyle::State_Selected ? "selected" : "plain");
    }
}

TEST(PlainTextDelegate, TextIsPlacedAsTheTextEngineWouldPlaceIt)
{
    // Latin texts are drawn from the font's glyphs without the text engine; where the ink lands
    // must not differ from the engine's drawing beyond a pixel or two of kerning.
    QStandardItemModel model(1, 1);
    PlainTextDelegate delegate;
    const QRect cell(0, 0, 300, 24);
    // Returns the bounding box of the dark pixels. The threshold of 160 drops faint smoothing at
    // the glyph edges; an image without ink gives an empty box.
    const auto ink = [](const QImage &image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 160)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    };
    const auto image = [&](const std::function<void(QPainter &, const QRect &)> &draw) {
        QImage out(cell.size(), QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        draw(painter, cell);
        return out;
    };
    // Plain and accented Latin, a currency sign, then texts that need more than one glyph per
    // character in a row: Japanese with Arabic, and an e followed by a combining accent.
    for (const QString &text :
         { QString("Customer 42"), QString("Ölçü ñ 3.50"), QString("3.50 €"),
           QString::fromUtf8("\u65e5\u672c \u0645\u0631\u062d"), QString("e\u0301 combining") }) {
        model.setData(model.index(0, 0), text);
        const QImage byDelegate = image([&](QPainter &painter, const QRect &rect) {
            QStyleOptionViewItem option;
            option.rect = rect;
            option.state = QStyle::State_Enabled;
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter; // as the grid has it
            delegate.paint(&painter, option, model.index(0, 0));
        });
        QStyleOptionViewItem probe;
        // Item view styles inset the text by this margin, so the engine's reference drawing has to
        // start at the same place.
        const int margin
            = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, nullptr)
            + 1;
        const QImage byEngine = image([&](QPainter &painter, const QRect &rect) {
            // The same text colour as the delegate's default keeps the darkness threshold fair to
            // both drawings.
            painter.setPen(probe.palette.color(QPalette::Text));
            painter.drawText(rect.adjusted(margin, 0, -margin, 0),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        });
        const QRect drawn = ink(byDelegate), expected = ink(byEngine);
        ASSERT_FALSE(drawn.isEmpty()) << text.toStdString();
        EXPECT_NEAR(drawn.left(), expected.left(), 1) << text.toStdString();
        // Kerning differences add up along the line, so the right edge gets more room than the
        // left. The vertical edges must match exactly, as kerning does not move them.
        EXPECT_NEAR(drawn.right(), expected.right(), 3) << text.toStdString();
        EXPECT_EQ(drawn.top(), expected.top()) << text.toStdString();
        EXPECT_EQ(drawn.bottom(), expected.bottom()) << text.toStdString();
    }
}

TEST(GridView, DrawsItsGridLinesAndBackground)
{
    QStandardItemModel model(4, 3);
    // Empty texts leave only background and grid lines in the picture, so a pixel that differs
    // from the base colour must be a line.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            model.setData(model.index(r, c), QString());
    GridView grid;
    grid.setModel(&model);
    // Alternating colours would give some rows another background than the base colour compared
    // below.
    grid.setAlternatingRowColors(false);
    grid.resize(400, 300);
    grid.show();
    QApplication::processEvents();
    const auto viewportImage = [&] {
        return grid.viewport()->grab().toImage();
    };
    // A cell's lines are expected on its last pixel column and row: a column at 0 that is 100 wide
    // has its line at x = 99. The middle of row 1 keeps y clear of row lines, and x - 5 stays
    // clear of the column line.
    const int x = grid.columnViewportPosition(0) + grid.columnWidth(0) - 1;
    const int y = grid.rowViewportPosition(1) + grid.rowHeight(1) / 2;
    const int rowLine = grid.rowViewportPosition(1) + grid.rowHeight(1) - 1;
    const QImage withLines = viewportImage();
    const QRgb base = withLines.pixel(x - 5, y);
    EXPECT_EQ(base, grid.viewport()->palette().color(QPalette::Base).rgb());
    EXPECT_NE(withLines.pixel(x, y), base); // a column line
    EXPECT_NE(withLines.pixel(x - 5, rowLine), base); // a row line
    // Below the last row: background only, no column line.
    const int below = grid.rowViewportPosition(3) + grid.rowHeight(3) + 10;
    // The probe point must lie inside the image, so the view has to be taller than its four rows.
    ASSERT_LT(below, withLines.height());
    EXPECT_EQ(withLines.pixel(x, below), base);

    grid.setGridLinesShown(false);
    QApplication::processEvents();
    const QImage without = viewportImage();
    // The same points as before are read again, which relies on hiding the lines leaving the cell
    // sizes and positions unchanged.
    EXPECT_EQ(without.pixel(x, y), base);
    EXPECT_EQ(without.pixel(x - 5, rowLine), base);
}
