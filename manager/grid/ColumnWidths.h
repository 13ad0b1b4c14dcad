#pragma once

#include <QString>

namespace veldry::manager::grid {

// Column widths of the result grid, in points: 8 per character of the larger of the header
// title's length and the longest value of the page (the header only when strictly longer).
int columnWidthInPoints(const QString &title, unsigned long maxValueLength);
// Width of the last column once the table has fitted it to the remaining width: the fitted width,
// unless the computed one is larger.
int lastColumnWidth(int computedWidth, int viewportWidth, int otherColumnsWidth);

} // namespace veldry::manager::grid
