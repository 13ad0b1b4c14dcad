#pragma once

#include <QAbstractTableModel>

namespace veldry::viewer {

class LogFileList;

// The data source of the preferences table `dbTable`: one row per entry, the columns
// "Display Name" and "Log File"; every cell may be edited, and an edit changes the list in memory
// only. The list is owned by the controller and outlives the model.
class LogFileTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { DisplayNameColumn = 0, LogFileColumn = 1 };

    explicit LogFileTableModel(LogFileList &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // The list changed under the model (read anew, an entry added or removed).
    void reload();

private:
    LogFileList &m_list;
};

} // namespace veldry::viewer
