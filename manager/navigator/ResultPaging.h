#pragma once

#include "RecordStatements.h" // RowPage
#include "TableReader.h"

#include "db/TableQueries.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace veldry::manager::navigator {

class DataViewController;

// The page of rows the navigator's result grid shows: read from viewStartPos (through the filter
// when it is on), put into the grid with its column widths, and paged with the window's arrows.
//
// How a page is found depends on the table. A table the server estimates at more rows than the
// preference NavKeyPagingRows (default 1,000,000) that has a key (primary, or unique and not null)
// is paged by its key ("where key > last order by key limit n"), whose cost does not grow with the
// page's place as an offset's does, and counted once when it is selected or read again with
// loadSelectedTable; every other table is read with the offset and counted at every page. A
// header click sorts the whole table on the server by that column (ascending, NULL first; a
// second click descending), the key columns breaking ties; a sorted table is read by offset over
// the ordered query. The range and total texts are the same whichever way a page was found.
//
// Part of one DataViewController, whose grid, filter and operation it works on. UI thread.
class ResultPaging
{
public:
    explicit ResultPaging(DataViewController &window);

    int start() const { return m_start; } // viewStartPos
    void toFirstPage() { m_start = 0; }
    // The page shown was read with a filter that hides fields: no row of it can be addressed.
    bool isFiltered() const { return m_filtered; }

    // A table was selected: the first page, no sort; reads how to page it and counts it (one
    // operation's connection) and the first page. Returns the count for the total text.
    qlonglong readNewTable(const QString &database, const QString &table,
                           std::optional<RowPage> &page);
    // No table (or another level) is shown.
    void forgetTable();
    // Puts a page read by read() into the grid; nothing shows no rows.
    void show(std::optional<RowPage> page);
    // loadSelectedTable inside a running operation; a table paged by key is counted again.
    void reload() { reload(true); }
    void fitLastColumn();

    // The sort of the result grid: the column the page is ordered by on the server, and whether
    // downwards; none when the page is in the table's own order.
    struct Sort
    {
        QString column;
        bool descending = false;
    };
    const std::optional<Sort> &sort() const { return m_sort; }
    // A click on the header of column `section`: sorts by it, or turns its sort around.
    void sortByColumn(int section);
    // Whether the selected table is paged by its key.
    bool pagesByKey() const { return m_byKey; }

    // The window's slots of the same names.
    void loadSelectedTable();
    void navBegin();
    void navPrev();
    void navNext();
    void navEnd();

private:
    // Where the page by key starts, from what the last page read by key left.
    struct Anchor
    {
        QString selection; // the select list and condition it was read with
        qint64 firstPos = 0;
        QList<db::KeyBound> first;
        qint64 lastPos = 0;
        QList<db::KeyBound> last;
        bool ended = false; // the page was not full: no rows after it
    };

    std::optional<RowPage> read(const QString &database, const QString &table, bool toEnd);
    // The page and, when `count` is not empty, that count after it on the same connection.
    TableReader::CountedPage read(const QString &database, const QString &table, bool toEnd,
                                  const QByteArray &count);
    void reload(bool recount, bool toEnd = false);
    QByteArray pageStatement(const QString &database, const QString &table, bool toEnd);
    std::optional<QList<db::KeyBound>> keyBounds(const RowPage &page, int row) const;
    void noteAnchor(const RowPage &page, const QString &selection);
    void showSortIndicator();
    void applyColumnWidths();
    qint64 keyPagingThreshold() const;

    DataViewController &w;
    int m_start = 0;
    QList<int> m_columnWidths; // computed widths of the result grid's columns, in pixels
    bool m_filtered = false;

    QStringList m_key; // the selected table's key columns (paging and ties of a sort)
    QStringList m_fields; // the selected table's fields, the ties of a sort without a key
    bool m_byKey = false;
    qlonglong m_total = 0; // the count of a table paged by key
    std::optional<Sort> m_sort;
    std::optional<Anchor> m_anchor;
};

} // namespace veldry::manager::navigator
