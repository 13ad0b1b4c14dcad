#pragma once

#include "db/ResultGrid.h"
#include "db/TableQueries.h"

#include <QString>
#include <QStringList>

namespace veldry::manager::navigator {

// The page query built from the filter grid (one row per field: show flag, name, operator index,
// value; see GridBuilding.h). Names pass through dbQuoteIdentifier, values through
// dbEscapeString. No server involved; any thread.

// The operator pop-up's items, index 0 to 8.
const QStringList &filterOperatorItems();

// A cell as the old toolkit read numbers from text: leading blanks, an optional sign and the
// digits that follow; 0 when there are none ("1" and " 1x" read as 1, "2" or "" do not).
int leadingInteger(const QString &text);
// The field of filter row `row` is named in the select list.
bool filterShowsField(const ResultGrid &filter, int row);
// Every field of the filter grid is shown (a page read with it has the table's fields in order).
bool filterShowsEveryField(const ResultGrid &filter);

// The select list and the condition of the filter: "`a`, `b`" and "`a` like '%ann%' and `b` =
// '2'" (empty when no field has an operator).
db::PageSelection filterSelection(const ResultGrid &filter);

// "select `a`, `b` from `db`.`t` where `a` like '%ann%' and `b` = '2' limit offset,size". A
// filter that shows no field gives a select without names, which the server refuses.
QString filteredPageQuery(const QString &database,
                          const QString &table,
                          const ResultGrid &filter,
                          int offset,
                          int pageSize);

} // namespace veldry::manager::navigator
