#pragma once

#include "grid/ResultGridModel.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace veldry::manager::grid {
class GridView;
}

namespace veldry::manager::navigator {

// The filter grid: the show flag as a check box that stores "1" or "0", the field name (never
// editable), the operator as the pop-up's item text over its index, and the value. Every edit is
// stored as it comes; nothing reaches a server. UI thread.
class FilterGridModel : public grid::ResultGridModel
{
    Q_OBJECT

public:
    explicit FilterGridModel(QObject *parent = nullptr);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
};

// The navigator's filter panel (`filterWindow`): a window of its own beside the navigator holding
// the filter grid (`filterList`), the filter switch (`filterActiveButton`), the pin (`filterPin`)
// and the Apply and Clear buttons. It only holds the settings; the navigator reads them when a
// page loads and answers the buttons. A child of the navigator window. UI thread.
class FilterPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FilterPanel(QWidget *navigator);

    FilterGridModel *model() const { return m_model; }
    grid::GridView *grid() const { return m_list; }
    const ResultGrid &settings() const { return m_model->grid(); }
    void setSettings(ResultGrid grid);
    void clearRows();

    bool isActive() const;
    void setActive(bool on);
    bool isPinned() const;
    // Floats above the other windows exactly while pinned; the panel can take the keyboard
    // whenever it is clicked.
    void applyPin();
    // Shows the panel in front without taking the keyboard from the navigator.
    void present();
    // Ends a cell edit in progress, so the grid holds what the user typed.
    void commitOpenEditor();

signals:
    void pinToggled();
    void applyClicked();
    void clearClicked();
    // The panel's window was closed (its close button): the navigator's Filter button follows.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FilterGridModel *m_model;
    grid::GridView *m_list;
    QCheckBox *m_active;
    QCheckBox *m_pin;
};

} // namespace veldry::manager::navigator
