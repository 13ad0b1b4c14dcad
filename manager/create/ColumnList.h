#pragma once

#include "CreateTableStatement.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace veldry::manager::create {

// The designer's column list: six maps keyed "0", "1", ... that always hold the same dense set of
// keys. Column c (0..5) is col<c+1>Dictionary: the name, the type index, the length text, the
// NULL index, the options index and the default text. Rows are added at the end and removed with
// the later rows moved up one place. Value class, UI thread.
class ColumnList
{
public:
    static constexpr int ColumnCount = 6;
    enum Column { Name, DataType, Length, Null, Options, Default };

    // "Column", "Data Type", "Length", "NULL", "Options", "Default"
    static QString headerTitle(int column);
    // "Column 1" .. "Column 6"
    static QString identifier(int column);
    // The column a header title stands for; -1 for any other text.
    static int columnForTitle(const QString &title);
    static bool isPopUp(int column)
    {
        return column == DataType || column == Null || column == Options;
    }

    int rowCount() const { return int(m_maps[0].size()); }
    // ("newColumn", 0, "", 0, 0, "") under key n; returns n.
    int addRow();
    // Rows after r move up one place and the last key goes; r out of range does nothing.
    void removeRow(int row);

    // Texts for the text cells, item indexes for the pop-up cells; invalid for a missing cell.
    QVariant value(int row, int column) const;
    bool setValue(int row, int column, const QVariant &value);
    const QMap<QString, QVariant> &map(int column) const { return m_maps.at(column); }

    QList<ColumnDesign> designs() const;

private:
    std::array<QMap<QString, QVariant>, ColumnCount> m_maps;
};

} // namespace veldry::manager::create
