#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace veldry::viewer {

// Where the lines of a text begin, kept sparse: the start of every Stride-th line, so a log of
// ten million lines costs about a megabyte of index (an eighth of a byte a line) instead of eight
// bytes a line. Any other line is found from the mark before it with at most Stride - 1 steps.
//
// The index covers the bytes [0, upTo) of the text; scan() extends it over more of them, so a
// growing file is indexed only for what it gained. A plain value: the background indexer of the
// log view fills one on its own thread and hands the marks it found over to the view's.
struct LineIndex
{
    static constexpr qsizetype Stride = 64;

    std::vector<qsizetype> marks { 0 }; // marks[k] = start of line k * Stride
    qsizetype lines = 1; // lines begun in [0, upTo]: the line feeds found, plus one
    qsizetype lastStart = 0; // start of the last line begun
    qsizetype longest = 0; // longest finished line, in bytes, line feed excluded
    qsizetype upTo = 0;

    // Extends the index over [upTo, to) of `data`, which holds at least `to` bytes. Marks found
    // are appended to `marks`; a caller that moves them elsewhere may clear it between calls.
    void scan(const char *data, qsizetype to);
    // The longest line so far, the unfinished last one included.
    qsizetype longestLine() const { return std::max(longest, upTo - lastStart); }
    // Bytes the index holds.
    qsizetype memoryBytes() const { return qsizetype(marks.capacity() * sizeof(qsizetype)); }
};

// Counts the line feeds of [from, to), eight bytes at a time.
qsizetype countLineFeeds(const char *data, qsizetype from, qsizetype to);

} // namespace veldry::viewer
