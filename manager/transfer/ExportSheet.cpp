/*
 * Lets the user choose format, rows and file, then runs the export by one of two routes. The
 * window first calls setTable(), setHeldRows() or both, which enable the matching row choices;
 * target() later turns the widgets into an ExportTarget. exportDoExport() either calls the stored
 * callback for held rows directly or runs exportTable() through a DbOperation, whose worker
 * reports progress back to the bar. An outcome from either route ends in finish(), which closes
 * the sheet on success and keeps it open with the error otherwise. m_running spans the whole run
 * and blocks a second start and the Cancel button.
 */
#include "ExportSheet.h"

#include "shell/DbOperation.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace veldry::manager::transfer {

namespace {

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template<typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

ExportSheet::ExportSheet(QWidget *window)
    : QDialog(window, Qt::Sheet)
{
    setObjectName(QStringLiteral("exportWindow"));
    setWindowTitle(tr("Export"));
    setWindowModality(Qt::WindowModal);

    m_format = named(new QComboBox(this), "exportFormat");
    // The enum value travels as item data and is cast back to ExportFormat when read, so neither
    // the translated text nor the position in the list matters.
    m_format->addItem(tr("CSV"), int(ExportFormat::Csv));
    m_format->addItem(tr("JSON"), int(ExportFormat::Json));
    m_format->addItem(tr("SQL INSERT statements"), int(ExportFormat::Sql));
    m_allRows = named(new QRadioButton(tr("All rows of the table"), this), "exportAllRows");
    m_selectedRows = named(new QRadioButton(tr("Selected rows"), this), "exportSelectedRows");
    m_path = named(new QLineEdit(this), "exportPath");
    auto *choose = named(new QPushButton(tr("Choose..."), this), "exportChooseFile");
    m_header = named(new QCheckBox(tr("Column names in the first line"), this), "exportHeader");
    m_header->setChecked(true);
    m_separator = named(new QComboBox(this), "exportSeparator");
    m_separator->addItem(tr("Comma (,)"), QStringLiteral(","));
    m_separator->addItem(tr("Semicolon (;)"), QStringLiteral(";"));
    m_separator->addItem(tr("Tab"), QStringLiteral("\t"));
    m_separator->addItem(tr("Vertical bar (|)"), QStringLiteral("|"));
    // Two characters, a backslash and a capital N; the C++ literal doubles the backslash.
    m_nullText = named(new QLineEdit(QStringLiteral("\\N"), this), "exportNullText");
    m_nullText->setToolTip(tr("Written for NULL; a text equal to it is written in quotes."));
    m_progress = named(new QProgressBar(this), "exportProgress");
    // A range of 0 to 1 at value 0 draws an empty, idle bar; a range of 0 to 0 would show it as
    // busy.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    auto *statusText = named(new QLabel(this), "exportStatusText");
    statusText->setWordWrap(true);
    auto *spinner = named(new ui::Spinner(this), "exportStatusProgress");
    auto *stop = named(new QPushButton(tr("Stop"), this), "exportStopButton");
    stop->hide();
    m_status = ui::StatusLine(statusText, spinner, stop);
    m_export = named(new QPushButton(tr("Export"), this), "exportDoExport");
    m_export->setDefault(true);
    m_cancel = named(new QPushButton(tr("Cancel"), this), "exportCancel");

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_path, 1);
    fileRow->addWidget(choose);
    auto *rows = new QVBoxLayout;
    rows->addWidget(m_allRows);
    rows->addWidget(m_selectedRows);
    auto *form = new QFormLayout;
    form->addRow(tr("Format:"), m_format);
    form->addRow(tr("Rows:"), rows);
    form->addRow(tr("File:"), fileRow);
    form->addRow(QString(), m_header);
    form->addRow(tr("Separator:"), m_separator);
    form->addRow(tr("NULL as:"), m_nullText);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(spinner);
    statusRow->addWidget(statusText, 1);
    statusRow->addWidget(stop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_export);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_progress);
    layout->addLayout(statusRow);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(choose, &QPushButton::clicked, this, &ExportSheet::exportChooseFile);
    connect(m_export, &QPushButton::clicked, this, &ExportSheet::exportDoExport);
    connect(m_cancel, &QPushButton::clicked, this, &ExportSheet::exportCancel);
    connect(m_format, &QComboBox::currentIndexChanged, this, &ExportSheet::exportFormatChanged);
    // Neither choice can be picked until setTable() or setHeldRows() offers its rows.
    m_allRows->setEnabled(false);
    m_selectedRows->setEnabled(false);
}

void ExportSheet::setTable(const ServerEntry &entry,
                           const QString &database,
                           const QString &table,
                           int pageSize)
{
    m_entry = entry;
    m_database = database;
    m_table = table;
    // A page size of zero or less becomes 1, so a page asks for at least one row.
    m_pageSize = qMax(1, pageSize);
    m_allRows->setEnabled(true);
    m_allRows->setText(tr("All rows of %1").arg(table));
    // A choice of held rows made earlier stands, so calling setHeldRows() before or after
    // setTable() gives the same selection.
    if (!m_selectedRows->isChecked())
        m_allRows->setChecked(true);
}

void ExportSheet::setHeldRows(int count, HeldRows write)
{
    m_heldCount = count;
    m_held = std::move(write);
    // An empty std::function tests false, so a count without a callback leaves the choice
    // disabled.
    m_selectedRows->setEnabled(count > 0 && m_held);
    m_selectedRows->setText(count == 1 ? tr("The selected row")
                                       : tr("The %1 selected rows").arg(count));
    // Held rows win over the whole table whenever they are offered; when they are withdrawn the
    // choice falls back to the table, if setTable() has enabled it.
    if (count > 0 && m_held)
        m_selectedRows->setChecked(true);
    else if (m_allRows->isEnabled())
        m_allRows->setChecked(true);
}

void ExportSheet::setSqlTable(const QString &database, const QString &table)
{
    // A table from setTable() has priority. This fills in names for the SQL text but leaves
    // m_entry unset, so it does not make a whole-table export possible.
    if (m_table.isEmpty()) {
        m_database = database;
        m_table = table;
    }
}

QString ExportSheet::statusText() const
{
    return m_status.text();
}

ExportTarget ExportSheet::target() const
{
    // A snapshot by value: the export works from this copy, so later edits in the widgets do not
    // reach it. The CSV fields are filled in for the other formats too.
    ExportTarget target;
    target.format = ExportFormat(m_format->currentData().toInt());
    target.path = m_path->text();
    // INSERT statements need some table name, so rows without a known table get this fixed one.
    target.table = m_table.isEmpty() ? QStringLiteral("exported") : m_table;
    target.database = m_database;
    target.csvHeader = m_header->isChecked();
    // front() needs a non-empty string. Every separator item carries exactly one ASCII character
    // as its data; a new item must do the same, since further characters would be dropped.
    target.csv.separator = m_separator->currentData().toString().toLatin1().front();
    target.csv.nullText = m_nullText->text().toUtf8();
    return target;
}

void ExportSheet::exportFormatChanged()
{
    const bool csv = m_format->currentData().toInt() == int(ExportFormat::Csv);
    m_header->setEnabled(csv);
    m_separator->setEnabled(csv);
    m_nullText->setEnabled(csv);
    const QString path = m_path->text();
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        const QString extension = formatExtension(ExportFormat(m_format->currentData().toInt()));
        // Swaps the extension only when it is one of the three known ones, compared
        // case-sensitively, so t.txt or t.CSV stays as typed. Going from CSV to JSON, /tmp/t.csv
        // has 10 characters and a suffix of 3; the first 7, "/tmp/t.", are kept and "json" is
        // appended.
        for (const ExportFormat other :
             { ExportFormat::Csv, ExportFormat::Json, ExportFormat::Sql }) {
            if (info.suffix() == formatExtension(other)) {
                m_path->setText(path.left(path.size() - info.suffix().size()) + extension);
                break;
            }
        }
    }
}

void ExportSheet::exportChooseFile()
{
    // Opened without blocking: this method returns at once, the chosen path arrives later through
    // fileSelected, and the dialog deletes itself when closed.
    auto *dialog = new QFileDialog(this, tr("Export to"));
    dialog->setObjectName(QStringLiteral("exportFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QString extension = formatExtension(ExportFormat(m_format->currentData().toInt()));
    dialog->setDefaultSuffix(extension);
    dialog->selectFile((m_table.isEmpty() ? QStringLiteral("export") : m_table) + u'.' + extension);
    connect(dialog, &QFileDialog::fileSelected, m_path, &QLineEdit::setText);
    dialog->open();
}

void ExportSheet::exportCancel()
{
    if (!m_running)
        reject();
}

void ExportSheet::exportDoExport()
{
    // The program still handles Stop and bar updates during a table export, so this slot could be
    // entered again before the first run returns.
    if (m_running)
        return;
    const ExportTarget target = this->target();
    if (target.path.isEmpty()) {
        m_status.showText(tr("Choose the file to export to."));
        return;
    }
    if (QFileInfo(target.path).isDir()) {
        m_status.showText(tr("%1 is a folder; choose a file name.").arg(target.path));
        return;
    }
    m_running = true;
    m_export->setEnabled(false);
    // Shows a busy bar until the first progress report supplies a real range.
    m_progress->setRange(0, 0);
    // Held rows are written on this thread before the call returns, with no DbOperation, so there
    // are no progress steps and no Stop.
    if (m_selectedRows->isChecked() && m_held) {
        m_status.showText(tr("Exporting..."));
        const ExportOutcome outcome = m_held(target);
        m_running = false;
        finish(outcome);
        return;
    }
    if (!m_entry) {
        m_running = false;
        m_export->setEnabled(true);
        m_status.showText(tr("There is no table to export."));
        return;
    }
    QPointer<QProgressBar> bar = m_progress;
    auto progress = [bar](quint64 done, quint64 total) {
        // From the worker thread: the bar is set on its own thread, when the sheet still has it.
        QMetaObject::invokeMethod(bar.data(), [bar, done, total] {
            if (!bar)
                return;
            // The bar counts in thousandths, since its range is an int.
            bar->setRange(0, 1000);
            // The product is taken in 64 bits and only the quotient is narrowed: 2500 of 10000
            // rows gives 250. A total of zero would divide by zero, so an empty table shows a full
            // bar.
            bar->setValue(total ? int(done * 1000 / total) : 1000);
        });
    };
    DbOperation op(m_status);
    // Copied into locals for the lambda, so the worker thread never reads members of the sheet.
    const QString database = m_database;
    const QString table = m_table;
    const int pageSize = m_pageSize;
    // Failure has two levels: an empty optional means the operation gave no outcome at all, while
    // an outcome with ok false carries exportTable()'s own error and goes to finish().
    const std::optional<ExportOutcome> outcome = op.withConnection(
        *m_entry, QString(), [database, table, target, pageSize, progress](mysql::Connection &c) {
            return exportTable(c, database, table, target, pageSize, progress);
        });
    m_running = false;
    if (!outcome) {
        // DbOperation said why (login failed, "Stopped."); no file was written.
        m_status.stopSpinner();
        m_export->setEnabled(true);
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
        return;
    }
    finish(*outcome);
}

void ExportSheet::finish(const ExportOutcome &outcome)
{
    m_status.stopSpinner();
    // Enabled again before the result is examined, so after an error the user can correct the path
    // or options and retry in the same sheet.
    m_export->setEnabled(true);
    m_progress->setRange(0, 1);
    m_progress->setValue(outcome.ok ? 1 : 0);
    if (!outcome.ok) {
        m_status.showText(outcome.error);
        return;
    }
    const QString text = outcome.rows == 1
        ? tr("Exported 1 row to %1.").arg(m_path->text())
        : tr("Exported %1 rows to %2.").arg(outcome.rows).arg(m_path->text());
    m_status.showText(text);
    // Emitted before accept(), so receivers connected directly get the text while the sheet is
    // still open.
    emit exported(text);
    accept();
}

} // namespace veldry::manager::transfer
