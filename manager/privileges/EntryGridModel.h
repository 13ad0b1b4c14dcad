#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace veldry::manager::privileges {

// One entry grid of the privilege editor: column maps keyed by the row number (dense, so lists),
// one per grid column, each named by its header title ("Host", "Database", "User"). A cell is
// found by the title of its column; a column with another title shows nothing. The row count is
// the length of the first map. Nothing is editable. UI thread only.
class EntryGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    EntryGridModel(QStringList titles, QObject *parent = nullptr);

    // Replaces every map (missing ones become empty) and resets the view.
    void setColumns(std::vector<QStringList> columns);
    void clear() { setColumns({}); }
    const QStringList &titles() const { return m_titles; }
    // The value of the column titled `title` in `row`; empty when there is none.
    QString value(const QString &title, int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_titles;
    std::vector<QStringList> m_columns;
};

} // namespace veldry::manager::privileges
