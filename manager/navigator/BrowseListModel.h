#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace veldry::manager::navigator {

class TableDropTarget;

// One browse list of the navigator (servers, databases, tables, fields): texts in row order,
// never editable, never dragged. A list given a drop target takes table descriptions dropped
// onto its rows. UI thread.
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

    void setDropTarget(TableDropTarget *target) { m_dropTarget = target; }
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data,
                         Qt::DropAction action,
                         int row,
                         int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data,
                      Qt::DropAction action,
                      int row,
                      int column,
                      const QModelIndex &parent) override;

private:
    QStringList m_values;
    TableDropTarget *m_dropTarget = nullptr;
};

} // namespace veldry::manager::navigator
