#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace veldry::manager::navigator {

// One browse list of the navigator (servers, databases, tables, fields): texts in row order,
// never editable, never dragged. UI thread.
class BrowseListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the whole list (a model reset: views drop their selection without a signal).
    void setValues(const QStringList &values);
    const QStringList &values() const { return m_values; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_values;
};

} // namespace veldry::manager::navigator
