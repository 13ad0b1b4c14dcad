#include "ColumnWidths.h"

#include <algorithm>

namespace veldry::manager::grid {

int columnWidthInPoints(const QString &title, unsigned long maxValueLength)
{
    const auto titleLength = qsizetype(title.size());
    const auto longest
        = titleLength > qsizetype(maxValueLength) ? titleLength : qsizetype(maxValueLength);
    // Sections of a header view cannot grow beyond about a million pixels.
    return int(std::min<qsizetype>(longest, 100000)) * 8;
}

int lastColumnWidth(int computedWidth, int viewportWidth, int otherColumnsWidth)
{
    return std::max(computedWidth, viewportWidth - otherColumnsWidth);
}

} // namespace veldry::manager::grid
