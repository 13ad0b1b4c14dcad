#pragma once

#include "RecordStatements.h" // RowPage

#include <QList>
#include <QString>
#include <optional>

namespace veldry::manager::navigator {

class DataViewController;

// The page of rows the navigator's result grid shows: read from viewStartPos (through the filter
// when it is on), put into the grid with its column widths, and paged with the window's arrows.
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

    // The page at the start, with the filter when it is on; records whether it is filtered.
    std::optional<RowPage> read(const QString &database, const QString &table);
    // Puts a page read by read() into the grid; nothing shows no rows.
    void show(std::optional<RowPage> page);
    void reload(); // loadSelectedTable inside a running operation
    void fitLastColumn();

    // The window's slots of the same names.
    void loadSelectedTable();
    void navBegin();
    void navPrev();
    void navNext();
    void navEnd();

private:
    void showPending();
    void applyColumnWidths();

    DataViewController &w;
    int m_start = 0;
    std::optional<RowPage> m_pending; // read, not yet in the grid (reload)
    bool m_pagePending = false;
    QList<int> m_columnWidths; // computed widths of the result grid's columns, in pixels
    bool m_filtered = false;
};

} // namespace veldry::manager::navigator
