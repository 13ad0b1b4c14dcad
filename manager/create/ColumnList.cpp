/*
 * Keeps the designer's rows in one map per column, with the row number as text for the key. The
 * maps sort these keys as text ("10" before "2"), so rows are reached by counting up to rowCount()
 * and not by walking a map.
 */
#include "ColumnList.h"

namespace veldry::manager::create {

namespace {

QString key(int row)
{
    return QString::number(row);
}

} // namespace

QString ColumnList::headerTitle(int column)
{
    static const QStringList titles
        = { QStringLiteral("Column"), QStringLiteral("Data Type"), QStringLiteral("Length"),
            QStringLiteral("NULL"),   QStringLiteral("Options"),   QStringLiteral("Default") };
    return titles.value(column);
}

QString ColumnList::identifier(int column)
{
    return QStringLiteral("Column %1").arg(column + 1);
}

int ColumnList::columnForTitle(const QString &title)
{
    for (int c = 0; c < ColumnCount; ++c) {
        if (headerTitle(c) == title)
            return c;
    }
    return -1;
}

int ColumnList::addRow()
{
    // Read once before the loop: rowCount() looks at the first map, which grows with the first
    // insert.
    const int row = rowCount();
    const QVariant fresh[ColumnCount]
        = { QStringLiteral("newColumn"), 0, QString(), 0, 0, QString() };
    for (int c = 0; c < ColumnCount; ++c)
        m_maps[c].insert(key(row), fresh[c]);
    return row;
}

void ColumnList::removeRow(int row)
{
    // Also fixed up front, as the first map shrinks before the others are done. With 4 rows,
    // removing row 1 copies "2" to "1" and "3" to "2", then drops "3".
    const int n = rowCount();
    if (row < 0 || row >= n)
        return;
    for (auto &map : m_maps) {
        for (int k = row; k < n - 1; ++k)
            map[key(k)] = map.value(key(k + 1));
        map.remove(key(n - 1));
    }
}

QVariant ColumnList::value(int row, int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    return m_maps[column].value(key(row));
}

bool ColumnList::setValue(int row, int column, const QVariant &value)
{
    // The row check keeps operator[] from inserting a new key into one map only, which would break
    // the common set of keys.
    if (column < 0 || column >= ColumnCount || row < 0 || row >= rowCount())
        return false;
    m_maps[column][key(row)]
        = isPopUp(column) ? QVariant(value.toInt()) : QVariant(value.toString());
    return true;
}

QList<ColumnDesign> ColumnList::designs() const
{
    QList<ColumnDesign> rows;
    for (int k = 0; k < rowCount(); ++k) {
        rows.append({ value(k, Name).toString(), value(k, DataType).toInt(),
                      value(k, Length).toString(), value(k, Null).toInt(),
                      value(k, Options).toInt(), value(k, Default).toString() });
    }
    return rows;
}

} // namespace veldry::manager::create
