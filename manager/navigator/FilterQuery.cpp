/*
 * Turns the filter grid into the text of a page query. Each row can add its field to the select
 * list and, independently, a condition to the where clause; filteredPageQuery joins both with the
 * table name and the page limits. Cells are text, so flags and operators go through
 * leadingInteger, and an operator's index has to mean the same in filterOperatorItems and in the
 * comparison table of filterSelection.
 */
#include "FilterQuery.h"

#include "db/FieldGrid.h"

#include "db/MySQLAdmin.h"

namespace veldry::manager::navigator {

using namespace db; // the field grids, table reads and statements of the database layer

// The order is part of the stored data: inserting or moving an item changes the meaning of indexes
// already in a grid.
const QStringList &filterOperatorItems()
{
    static const QStringList items { QStringLiteral("ALL"),     QStringLiteral("="),
                                     QStringLiteral("!="),      QStringLiteral("<"),
                                     QStringLiteral("<="),      QStringLiteral(">"),
                                     QStringLiteral(">="),      QStringLiteral("LIKE"),
                                     QStringLiteral("CONTAINS") };
    return items;
}

// "-12x" gives -12. The range is checked after each digit, so n cannot overflow however long the
// text is: "4000000000" stops at the largest int, and with a minus sign at the smallest.
int leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        n = n * 10 + (text[i].unicode() - u'0');
        if (n > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -n : n);
}

bool filterShowsField(const ResultGrid &filter, int row)
{
    return leadingInteger(filter.value(FilterShow, row)) == 1;
}

// A filter without rows counts as showing every field.
bool filterShowsEveryField(const ResultGrid &filter)
{
    for (int i = 0; i < filter.rowCount(); ++i) {
        if (!filterShowsField(filter, i))
            return false;
    }
    return true;
}

PageSelection filterSelection(const ResultGrid &filter)
{
    // Condition texts by operator index; CONTAINS (8) is a like with the value between %.
    static const char *const comparisons[]
        = { nullptr, " = ", " <> ", " < ", " <= ", " > ", " >= ", " like ", " like " };
    QStringList shown;
    QString conditions;
    // A grid too narrow to have a value column yields an empty select list and no condition.
    if (filter.columnCount() > FilterValue) {
        for (int i = 0; i < filter.rowCount(); ++i) {
            const QString name = MySQLAdmin::dbQuoteIdentifier(filter.value(FilterName, i));
            // The flag decides only about the select list; a field that is not shown can still
            // restrict the rows below.
            if (filterShowsField(filter, i))
                shown.append(name);
            const int op = leadingInteger(filter.value(FilterOperator, i));
            if (op <= 0 || op > 8)
                continue; // ALL, or no operator of the pop-up: no condition
            QString typed = filter.value(FilterValue, i);
            // CONTAINS looks for the text itself; LIKE (7) keeps its wildcards as typed.
            if (op == 8) {
                // Backslashes are doubled first, otherwise the ones added for % and _ would be
                // doubled too: 5%_a becomes 5\%\_a. This happens before dbEscapeString because the
                // server undoes the string literal before it reads the pattern.
                typed.replace(u'\\', QStringLiteral("\\\\"))
                    .replace(u'%', QStringLiteral("\\%"))
                    .replace(u'_', QStringLiteral("\\_"));
            }
            const QString value = MySQLAdmin::dbEscapeString(typed);
            if (!conditions.isEmpty())
                conditions += QStringLiteral(" and ");
            // For field age with operator 5 and value 18 this adds `age` > '18'; values are quoted
            // whatever the field's type.
            conditions += name + QLatin1String(comparisons[op]);
            conditions += op == 8 ? QStringLiteral("'%") + value + QStringLiteral("%'")
                                  : u'\'' + value + u'\'';
        }
    }
    return PageSelection { shown.join(QStringLiteral(", ")), conditions };
}

QString filteredPageQuery(const QString &database,
                          const QString &table,
                          const ResultGrid &filter,
                          int offset,
                          int pageSize)
{
    const PageSelection rows = filterSelection(filter);
    // arg() applies to the limit text alone, so a %1 inside a name or value stays as it is. Offset
    // 200 and size 100 give " limit 200,100".
    return QStringLiteral("select ") + rows.fields + QStringLiteral(" from ")
        + MySQLAdmin::dbQualifiedName(database, table)
        + (rows.condition.isEmpty() ? QString() : QStringLiteral(" where ") + rows.condition)
        + QStringLiteral(" limit %1,%2").arg(offset).arg(pageSize);
}

} // namespace veldry::manager::navigator
