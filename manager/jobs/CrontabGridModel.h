#pragma once

#include "CrontabText.h"

#include <QAbstractTableModel>

namespace veldry::manager::jobs {

// The data source of one of the crontab editor's grids over the editor's model: the entry grid
// ("Active" as a check box, then the five time fields and the command) or the variable grid
// ("Variable", "Value"). Columns find their map by their header title; a missing value reads as
// "". Every cell is editable; a value holding a line break is refused. The model is the editor's
// and outlives this. UI thread only.
class CrontabGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class Grid { Entries, Variables };

    CrontabGridModel(CrontabText &model, Grid grid, QObject *parent = nullptr);

    // The header titles of a grid, in column order.
    static QStringList headerTitles(Grid grid);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The model changed as a whole (read, row added or deleted).
    void reload();

signals:
    // A value with a line break was refused; the cell keeps what it held.
    void lineBreakRefused();

private:
    QStringList *map(int column) const;

    CrontabText &m_model;
    Grid m_grid;
    QStringList m_titles;
};

} // namespace veldry::manager::jobs
