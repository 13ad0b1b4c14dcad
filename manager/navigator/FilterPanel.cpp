/*
 * Shows a table's filter settings as an editable grid and holds them as text cells until the
 * navigator reads them. An edit travels from the delegate's editor through the model's setData
 * into the stored grid, where the operator is kept as an index and the show flag as "1" or "0";
 * the model turns the index back into words for display alone. The buttons and the pin are relayed
 * as signals, so the owner decides what follows. A value still being typed lives in the cell
 * editor, so commitOpenEditor has to run before the settings are read.
 */
#include "FilterPanel.h"

#include "FloatingPanel.h"

#include "FilterQuery.h"
#include "db/FieldGrid.h"

#include "grid/GridView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace veldry::manager::navigator {

using namespace db; // the field grids, table reads and statements of the database layer

namespace {

// The operator cells open a small pop-up of the operators; the value cells a line editor; the
// show flag is toggled by its check box and the name opens nothing.
class FilterCellDelegate : public grid::PlainTextDelegate
{
public:
    using PlainTextDelegate::PlainTextDelegate;

    // A null result tells the view to open no editor. The combo box belongs to the parent the view
    // passes in, and the view disposes of it once closeEditor is emitted.
    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (index.column() == FilterShow || index.column() == FilterName)
            return nullptr;
        if (index.column() != FilterOperator)
            return PlainTextDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        combo->addItems(filterOperatorItems());
        combo->setFrame(false);
        // A choice in the pop-up is the edit: store it at once and close the cell.
        connect(combo, &QComboBox::activated, combo, [this, combo] {
            if (!combo->isVisible())
                return; // already closed, waiting to be deleted
            // This method is const but the two signals are not, hence the cast. The commit has to
            // come first: it makes the view call setModelData, which still reads the choice from
            // the open combo box.
            auto *self = const_cast<FilterCellDelegate *>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        // Opened by a click: the pop-up opens with it, so one click chooses. Moving through the
        // grid with the keyboard opens the cell without its pop-up.
        if (QApplication::mouseButtons() & Qt::LeftButton)
            QTimer::singleShot(0, combo, &QComboBox::showPopup);
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // A stored "3" selects "<". Empty text reads as 0, and an index outside the list, such
            // as "12", also falls back to ALL; committing the cell then overwrites the old text
            // with the index selected here.
            const int op = leadingInteger(index.data(Qt::EditRole).toString());
            combo->setCurrentIndex(op >= 0 && op < combo->count() ? op : 0);
            return;
        }
        PlainTextDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            // The index is stored, not the word: filterSelection reads the cell with
            // leadingInteger, which would turn "LIKE" into 0 and so drop the condition.
            model->setData(index, QString::number(combo->currentIndex()), Qt::EditRole);
            return;
        }
        PlainTextDelegate::setModelData(editor, model, index);
    }
};

} // namespace

FilterGridModel::FilterGridModel(QObject *parent)
    : ResultGridModel(parent)
{
    setCheckBoxColumn(FilterShow);
    setEditable([](int, int column) { return column != FilterName; });
    // Accepts every edit without looking at it, as there is no server statement that could fail.
    setEditHandler([](int, int, const QString &) { return true; });
}

Qt::ItemFlags FilterGridModel::flags(const QModelIndex &index) const
{
    // Qt's item delegates toggle a check box on a click only when the cell carries the
    // user-checkable flag, so it is added for the show column.
    Qt::ItemFlags f = ResultGridModel::flags(index);
    if (index.isValid() && index.column() == FilterShow)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant FilterGridModel::data(const QModelIndex &index, int role) const
{
    // Only the display text is translated. The edit role keeps returning the stored index, which
    // setEditorData needs to preselect the pop-up's item.
    if (index.isValid() && index.column() == FilterOperator && role == Qt::DisplayRole) {
        // The pop-up shows the operator's item; a value that names none is shown as it is.
        const QString stored = ResultGridModel::data(index, Qt::EditRole).toString();
        bool number = false;
        const int op = stored.trimmed().toInt(&number);
        const QStringList &items = filterOperatorItems();
        // An empty cell means no condition to filterSelection as well, so it is shown as ALL.
        if (stored.isEmpty())
            return items[0];
        // "3" is shown as "<" and "8" as CONTAINS, while "12" or "abc" appears unchanged.
        return number && op >= 0 && op < items.size() ? items[op] : stored;
    }
    return ResultGridModel::data(index, role);
}

bool FilterGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::CheckStateRole && index.isValid() && index.column() == FilterShow) {
        // The grid keeps the flag as the query reads it, "1" or "0" (not Qt's state 2).
        const bool checked = value.toInt() == Qt::Checked;
        // Anything but the fully checked state is stored as "0", and filterShowsField accepts only
        // 1 as shown.
        storeCell(index.row(), index.column(), checked ? QStringLiteral("1") : QStringLiteral("0"));
        return true;
    }
    return ResultGridModel::setData(index, value, role);
}

FilterPanel::FilterPanel(QWidget *navigator)
    : QWidget(navigator, Qt::Tool)
    , m_model(new FilterGridModel(this))
{
    setObjectName(QStringLiteral("filterWindow"));
    setWindowTitle(tr("Filter"));
    // Showing the panel leaves the keyboard focus where it is, so the user can go on working in
    // the navigator.
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_list = new grid::GridView(this);
    m_list->setObjectName(QStringLiteral("filterList"));
    // CurrentChanged opens a cell's editor as soon as it becomes the current one. Together with
    // the delegate's delayed showPopup, a single click on an operator cell brings up the choices.
    m_list->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                            | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->verticalHeader()->hide();
    // A view neither owns nor deletes the delegate it is given, so replacing one would leave the
    // old object alive until the view goes. The pointer is fetched first because itemDelegate()
    // returns the new delegate afterwards.
    QAbstractItemDelegate *plain = m_list->itemDelegate();
    m_list->setItemDelegate(new FilterCellDelegate(m_list));
    delete plain;
    // One title per grid column, eight in all. The grid and the model have to be in place before
    // columns are hidden or resized, since the header has no sections to act on until then.
    m_model->setGrid(emptyGrid(FilterColumnCount),
                     { QString(), tr("Field"), tr("Operator"), tr("Value"), QString(), QString(),
                       QString(), QString() });
    m_list->setModel(m_model);
    for (int c = FilterValue + 1; c < FilterColumnCount; ++c)
        m_list->setColumnHidden(c, true);
    QHeaderView *header = m_list->horizontalHeader();
    header->resizeSection(FilterShow, 28);
    header->resizeSection(FilterName, 150);
    header->resizeSection(FilterOperator, 100);
    // With the columns after it hidden, Value is the last visible section and takes the width the
    // others leave.
    header->setStretchLastSection(true);

    m_active = new QCheckBox(tr("Filter active"), this);
    m_active->setObjectName(QStringLiteral("filterActiveButton"));
    m_pin = new QCheckBox(tr("Keep in front"), this);
    m_pin->setObjectName(QStringLiteral("filterPin"));
    auto *apply = new QPushButton(tr("Apply"), this);
    apply->setObjectName(QStringLiteral("filterApplyButton"));
    apply->setAutoDefault(false);
    auto *clear = new QPushButton(tr("Clear"), this);
    clear->setObjectName(QStringLiteral("filterClearButton"));
    clear->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto *switches = new QHBoxLayout;
    switches->addWidget(m_active);
    switches->addWidget(m_pin);
    switches->addStretch();
    switches->addWidget(clear);
    switches->addWidget(apply);
    layout->addLayout(switches);
    resize(460, 320);

    // Toggling the pin changes no window flags by itself; that happens when applyPin is called.
    connect(m_pin, &QCheckBox::toggled, this, &FilterPanel::pinToggled);
    connect(apply, &QPushButton::clicked, this, &FilterPanel::applyClicked);
    connect(clear, &QPushButton::clicked, this, &FilterPanel::clearClicked);
}

// Replaces all rows at once and hands the current titles back, because setGrid takes both.
void FilterPanel::setSettings(ResultGrid grid)
{
    m_model->setGrid(std::move(grid), m_model->titles());
}

void FilterPanel::clearRows()
{
    m_model->clearRows();
}

bool FilterPanel::isActive() const
{
    return m_active->isChecked();
}

// The panel relays no signal for this switch, so setting it changes only what isActive returns.
void FilterPanel::setActive(bool on)
{
    m_active->setChecked(on);
}

bool FilterPanel::isPinned() const
{
    return m_pin->isChecked();
}

// The constructor's plain tool window matches neither the pinned nor the unpinned flags, so the
// first call sets them in either case. Later calls return early while the pin is unchanged.
void FilterPanel::applyPin()
{
    applyPanelPin(this, isPinned());
}

void FilterPanel::present()
{
    presentPanel(this);
}

void FilterPanel::commitOpenEditor()
{
    m_list->commitOpenEditor();
}

// The base class handles the event first, so that closed() is emitted only for a close that was
// accepted.
void FilterPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace veldry::manager::navigator
