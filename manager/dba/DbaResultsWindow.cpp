/*
 * Builds the windows in which the panel shows its results, and leaves reading and filling them to
 * other classes. The main window is a stack of pages, one for each View value, and that value
 * serves both as index into m_views and as position in the stack. makeView() lays out a page as
 * heading, optional filter, optional list and a last row for buttons; addButton() and the code
 * that inserts further widgets depend on that order. Whoever fills a list sets the grid on its
 * model first and then calls showGridIn() to fit the columns.
 */
#include "DbaResultsWindow.h"

#include "grid/GridView.h"
#include "grid/ResultGridModel.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

namespace veldry::manager::dba {

namespace {

// The list does not own its model; callers give the model a parent that lives as long as the list.
grid::GridView *makeList(QWidget *parent, const char *name, grid::ResultGridModel *model)
{
    auto *list = new grid::GridView(parent);
    list->setObjectName(QLatin1String(name));
    list->setModel(model);
    // Rows, several at once for copying; the actions on "the selected row" want exactly one.
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortMode(grid::GridView::SortMode::HeldRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->setDefaultSectionSize(20);
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return list;
}

QLabel *makeHeading(QWidget *parent, const char *name)
{
    auto *heading = new QLabel(parent);
    heading->setObjectName(QLatin1String(name));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignoring the text's width lets the window be narrower than a long heading, which would
    // otherwise set the minimum width.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return heading;
}

} // namespace

// Call after the model has its new grid, as the widths come from the contents.
void showGridIn(QTableView *list)
{
    QHeaderView *header = list->horizontalHeader();
    // Fitting reads every cell: a long list is fitted on the rows in view.
    header->setResizeContentsPrecision(200);
    list->resizeColumnsToContents();
    for (int c = 0; c < header->count(); ++c) {
        // One long value must not push the other columns out of sight: a column fitted to 900
        // pixels is cut to 360, one of 120 is left alone. The user can still widen it.
        if (header->sectionSize(c) > 360)
            header->resizeSection(c, 360);
    }
    // Fitting the last column to its contents took it out of stretching to the edge.
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
    list->viewport()->update();
}

// A window of its own that is still owned by its parent and destroyed with it.
DbaResultsWindow::DbaResultsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("resultsWindow_"));
    setWindowTitle(tr("DBA Results"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_box = new QStackedWidget(this);
    m_box->setObjectName(QStringLiteral("resultsView_"));
    layout->addWidget(m_box);

    // The calls must follow ascending View values. QStackedWidget appends a page whose index is
    // beyond its end, so a page with value 3 put into an empty stack would land at 0 and
    // showView() would open the wrong one.
    m_views[ProcessList] = makeView(ProcessList, "processListWindow_", "pcResultsText", "pcList");
    m_views[ServerStatus]
        = makeView(ServerStatus, "serverStatusWindow_", "sStatusResultsText", "sStatusList");
    m_views[ServerVariables]
        = makeView(ServerVariables, "serverVariablesWindow_", "sVarResultsText", "sVarList");
    m_views[ServerPrivileges]
        = makeView(ServerPrivileges, "serverPrivilegesWindow_", "privStatusText", nullptr);
    m_views[TableStatus]
        = makeView(TableStatus, "tableStatusWindow_", "tmtsResultsText", "tmtsList");
    m_views[OpenTables] = makeView(OpenTables, "openTablesWindow_", "tmotResultsText", "tmotList");
    m_views[TableDefinition]
        = makeView(TableDefinition, "tableDefinitionWindow_", "schemaResultsText", "schemaList");
    m_views[CreateTableCommand]
        = makeView(CreateTableCommand, "createTableCommandWindow_", "ctResultsText", nullptr);
    m_views[IndexDefinition]
        = makeView(IndexDefinition, "indexDefinitionWindow_", "idxResultsText", "idxList");
    m_views[Replication]
        = makeView(Replication, "replicationWindow_", "replResultsText", "replReplicaList");

    // The creation statement as text that can be read and copied but not changed.
    ResultView &ct = m_views[CreateTableCommand];
    // This page was made without a list, so its layout holds just the heading and the button row.
    // The text goes in at position 1, between them, and takes the spare height.
    ct.text = new QPlainTextEdit(ct.page);
    ct.text->setObjectName(QStringLiteral("ctList"));
    ct.text->setReadOnly(true);
    ct.text->setLineWrapMode(QPlainTextEdit::NoWrap);
    ct.text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ct.body = ct.text;
    static_cast<QVBoxLayout *>(ct.page->layout())->insertWidget(1, ct.text, 1);

    resize(760, 420);
}

// With a null list name the page gets no model, list or body; the constructor adds the text for
// the creation statement and setPrivilegesEditor() adds the editor.
ResultView
DbaResultsWindow::makeView(View v, const char *page, const char *heading, const char *list)
{
    ResultView view;
    view.page = new QWidget(m_box);
    view.page->setObjectName(QLatin1String(page));
    auto *layout = new QVBoxLayout(view.page);
    layout->setContentsMargins(0, 0, 0, 0);
    view.heading = makeHeading(view.page, heading);
    layout->addWidget(view.heading);
    if (list) {
        view.model = new grid::ResultGridModel(view.page);
        view.list = makeList(view.page, list, view.model);
        view.body = view.list;
        // The filter stands above the list and moves it from position 1 to 2. Only these three
        // pages have one, so code that inserts by position into another page, such as the
        // replication view, can count on the list being at 1.
        if (v == ProcessList || v == ServerStatus || v == ServerVariables) {
            view.filter = new QLineEdit(view.page);
            view.filter->setObjectName(QLatin1String(list) + QStringLiteral("Filter"));
            view.filter->setPlaceholderText(tr("Filter"));
            view.filter->setClearButtonEnabled(true);
            grid::GridView *grid = view.list;
            connect(view.filter, &QLineEdit::textChanged, grid, &grid::GridView::setRowFilter);
            layout->addWidget(view.filter);
        }
        // Rows of the definition must stay in the order they were read, because their row number
        // is also used to find the matching catalogue entry.
        if (v == TableDefinition)
            view.list->setSortMode(grid::GridView::SortMode::None);
        layout->addWidget(view.list, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->addStretch();
    layout->addLayout(buttons);
    // The page's position in the stack has to equal v, since showView() and currentView() convert
    // directly between the two.
    m_box->insertWidget(v, view.page);
    return view;
}

QPushButton *DbaResultsWindow::addButton(View v, const QString &action, const QString &text)
{
    QWidget *page = m_views[v].page;
    auto *button = new QPushButton(text, page);
    button->setObjectName(action + QStringLiteral("Button"));
    button->setAutoDefault(false);
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    // Finds the button row as the last layout item, so nothing may be added to a page after it;
    // insert further widgets before it. New buttons go to the right of the earlier ones, behind
    // the stretch.
    auto *row = static_cast<QHBoxLayout *>(layout->itemAt(layout->count() - 1)->layout());
    row->addWidget(button);
    return button;
}

void DbaResultsWindow::setPrivilegesEditor(QWidget *editor)
{
    ResultView &view = m_views[ServerPrivileges];
    // The editor comes from outside, and from here on the page owns it.
    editor->setParent(view.page);
    view.body = editor;
    static_cast<QVBoxLayout *>(view.page->layout())->insertWidget(1, editor, 1);
    // The box would be as tall as its tallest view needs; this one does not count, so the other
    // views may be small (the browser makes the window tall enough when this one is chosen).
    view.page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
}

void DbaResultsWindow::showView(View v)
{
    m_box->setCurrentIndex(v);
    m_box->update();
}

DbaResultsWindow::View DbaResultsWindow::currentView() const
{
    return View(m_box->currentIndex());
}

// Done on show because the native window handle does not exist yet in the constructor.
void DbaResultsWindow::showEvent(QShowEvent *event)
{
    // A window-modal alert or sheet blocks every window its own window descends from: tied to the
    // panel, the results window would take the browser down with it while an alert is open.
    if (QWindow *handle = windowHandle())
        handle->setTransientParent(nullptr);
    QWidget::showEvent(event);
}

void DbaResultsWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the event is accepted, so directly connected receivers run while the window
    // is still open. Nothing here refuses the close.
    emit closing();
    event->accept();
}

// A separate window for a single list, with no stack and no buttons. It uses the same heading and
// list makers, so selection and copying behave as in the main results window.
MaintenanceResultsWindow::MaintenanceResultsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("tmResultsWindow"));
    setWindowTitle(tr("Maintenance Results"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_heading = makeHeading(this, "tmResultsText");
    layout->addWidget(m_heading);
    m_model = new grid::ResultGridModel(this);
    m_list = makeList(this, "tmList", m_model);
    layout->addWidget(m_list, 1);
    resize(620, 220);
}

} // namespace veldry::manager::dba
