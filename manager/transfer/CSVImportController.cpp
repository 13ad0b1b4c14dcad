/*
 * Builds the CSV import dialog and runs its import. The target comes from the server, database and
 * table boxes, where each choice reads the next list from the server, or from setTarget, which
 * fixes all three. importTableSelected puts the table's columns into m_columns and calls
 * importUpdatePreview, which reads the first records of the file and fills both the preview and
 * the column mapping. importDoImport collects the fields through settings() and passes them to
 * importCsv over one connection. m_filling and m_running hold the selection handlers back while
 * boxes are filled or an import runs.
 */
#include "CSVImportController.h"

#include "db/MySQLAdmin.h"
#include "db/Statements.h"
#include "db/TableQueries.h"
#include "shell/DbOperation.h"
#include "ui/Spinner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veldry::manager::transfer {

namespace {

// Counts the data rows shown, not the records read: the preview asks for one more, to leave room
// for a header line.
constexpr int PreviewRecords = 10;

// Hands back the same pointer with its own type, so a control can be created, named and assigned
// in one expression.
template<typename W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The first item of each mapping box. settings() recognizes it by its index 0 and not by this
// text, so a table column that happens to be called "(skip)" still works.
QString skipText()
{
    return QObject::tr("(skip)");
}

} // namespace

// With a parent the dialog is a sheet that blocks only that window; without one it is a window of
// its own. All controls are built in code, and their object names are the handles by which they
// can be found.
CSVImportController::CSVImportController(QWidget *parent)
    : QDialog(parent, parent ? Qt::Sheet : Qt::Window)
{
    setObjectName(QStringLiteral("importWindow"));
    setWindowTitle(tr("Import CSV"));
    if (parent)
        setWindowModality(Qt::WindowModal);

    m_server = named(new QComboBox(this), QStringLiteral("importServer"));
    m_database = named(new QComboBox(this), QStringLiteral("importDatabase"));
    m_table = named(new QComboBox(this), QStringLiteral("importTable"));
    m_path = named(new QLineEdit(this), QStringLiteral("importPath"));
    auto *choose
        = named(new QPushButton(tr("Choose..."), this), QStringLiteral("importChooseFile"));
    m_header = named(new QCheckBox(tr("The first line names the columns"), this),
                     QStringLiteral("importHeader"));
    m_header->setChecked(true);
    m_separator = named(new QComboBox(this), QStringLiteral("importSeparator"));
    // The label is what the user sees, the item data is the character readOptions() uses. Keep
    // that data at exactly one Latin-1 character, since only its first byte is taken. The first
    // item added becomes the current one and so the default, here and in the quote and encoding
    // boxes.
    m_separator->addItem(tr("Comma (,)"), QStringLiteral(","));
    m_separator->addItem(tr("Semicolon (;)"), QStringLiteral(";"));
    m_separator->addItem(tr("Tab"), QStringLiteral("\t"));
    m_separator->addItem(tr("Vertical bar (|)"), QStringLiteral("|"));
    m_quote = named(new QComboBox(this), QStringLiteral("importQuote"));
    m_quote->addItem(tr("Double quote (\")"), QStringLiteral("\""));
    m_quote->addItem(tr("Single quote (')"), QStringLiteral("'"));
    m_encoding = named(new QComboBox(this), QStringLiteral("importEncoding"));
    // The enum value travels as an int in the item data and is cast back in readOptions().
    m_encoding->addItem(tr("UTF-8"), int(db::TextEncoding::Utf8));
    m_encoding->addItem(tr("Latin-1 (ISO 8859-1)"), int(db::TextEncoding::Latin1));
    // The C++ literal is a backslash followed by N, the text MySQL itself writes for NULL in its
    // data files.
    m_nullText
        = named(new QLineEdit(QStringLiteral("\\N"), this), QStringLiteral("importNullText"));
    m_nullText->setToolTip(tr("An unquoted field with this text is NULL; empty: an unquoted "
                              "empty field is NULL."));
    m_preview = named(new QTableWidget(this), QStringLiteral("importPreview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setMinimumHeight(160);
    m_mapping = named(new QTableWidget(0, 2, this), QStringLiteral("importMapping"));
    m_mapping->setHorizontalHeaderLabels({ tr("CSV column"), tr("Table column") });
    m_mapping->horizontalHeader()->setStretchLastSection(true);
    m_mapping->verticalHeader()->hide();
    m_mapping->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_progress = named(new QProgressBar(this), QStringLiteral("importProgress"));
    // A range of 0 to 1 shows an empty bar; 0 to 0 would make Qt show a moving busy bar.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    auto *statusText = named(new QLabel(this), QStringLiteral("importStatusText"));
    statusText->setWordWrap(true);
    auto *spinner = named(new ui::Spinner(this), QStringLiteral("importStatusProgress"));
    auto *stop = named(new QPushButton(tr("Stop"), this), QStringLiteral("importStopButton"));
    stop->hide();
    // The status line gets the very controls laid out below, so that server reads, the keyring
    // wait and the import all report in this one place.
    m_status = ui::StatusLine(statusText, spinner, stop);
    m_import = named(new QPushButton(tr("Import"), this), QStringLiteral("importDoImport"));
    m_import->setDefault(true);
    m_cancel = named(new QPushButton(tr("Cancel"), this), QStringLiteral("importCancel"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_path, 1);
    fileRow->addWidget(choose);
    auto *form = new QFormLayout;
    form->addRow(tr("Server:"), m_server);
    form->addRow(tr("Database:"), m_database);
    form->addRow(tr("Table:"), m_table);
    form->addRow(tr("File:"), fileRow);
    form->addRow(QString(), m_header);
    auto *details = new QHBoxLayout;
    details->addWidget(new QLabel(tr("Separator:"), this));
    details->addWidget(m_separator);
    details->addWidget(new QLabel(tr("Quote:"), this));
    details->addWidget(m_quote);
    details->addWidget(new QLabel(tr("Encoding:"), this));
    details->addWidget(m_encoding);
    details->addWidget(new QLabel(tr("NULL as:"), this));
    details->addWidget(m_nullText);
    form->addRow(details);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(spinner);
    statusRow->addWidget(statusText, 1);
    statusRow->addWidget(stop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_import);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("First records:"), this));
    layout->addWidget(m_preview, 2);
    layout->addWidget(new QLabel(tr("Columns:"), this));
    layout->addWidget(m_mapping, 1);
    layout->addWidget(m_progress);
    layout->addLayout(statusRow);
    layout->addLayout(buttons);
    resize(760, 640);

    // Connected only after the controls have been filled: the first addItem of a box changes its
    // current index and setChecked toggles the header box, which would otherwise run
    // importUpdatePreview on a half-built window.
    connect(choose, &QPushButton::clicked, this, &CSVImportController::importChooseFile);
    connect(m_import, &QPushButton::clicked, this, &CSVImportController::importDoImport);
    connect(m_cancel, &QPushButton::clicked, this, &CSVImportController::importCancel);
    // activated comes only from a choice by the user, never from setCurrentIndex. Code that
    // selects an item itself therefore has to call the handler, as initWithServer and setTarget
    // do.
    connect(m_server, &QComboBox::activated, this, &CSVImportController::importServerSelected);
    connect(m_database, &QComboBox::activated, this, &CSVImportController::importDatabaseSelected);
    connect(m_table, &QComboBox::activated, this, &CSVImportController::importTableSelected);
    connect(m_path, &QLineEdit::editingFinished, this, &CSVImportController::importUpdatePreview);
    connect(m_header, &QCheckBox::toggled, this, &CSVImportController::importUpdatePreview);
    for (QComboBox *box : { m_separator, m_quote, m_encoding })
        connect(box, &QComboBox::currentIndexChanged, this,
                &CSVImportController::importUpdatePreview);
    connect(m_nullText, &QLineEdit::editingFinished, this,
            &CSVImportController::importUpdatePreview);
}

// The fields' own signals must not reach this window once it is being taken down: a field that
// has the focus says editingFinished while it is deleted, after this part of the window is gone.
CSVImportController::~CSVImportController()
{
    // findChildren searches all levels by default, so controls nested inside the tables are cut
    // off as well.
    const QList<QObject *> parts = findChildren<QObject *>();
    for (QObject *part : parts)
        part->disconnect(this);
}

// Ignores the server name it is given and offers the whole shared list. Box items are added in
// list order, because currentEntry() uses the box index as the index into m_servers.
bool CSVImportController::initWithServer(const QString &)
{
    m_servers = ServerList::loadShared(m_status);
    m_filling = true;
    m_server->clear();
    for (int i = 0; i < m_servers.count(); ++i)
        m_server->addItem(m_servers.entry(i).displayName);
    // A box selects its first item when it is filled. Going back to -1 leaves the choice to the
    // user.
    m_server->setCurrentIndex(-1);
    m_filling = false;
    // With a single server there is nothing to choose, so its databases are read at once.
    if (m_servers.count() == 1) {
        m_server->setCurrentIndex(0);
        importServerSelected();
    }
    return true;
}

// open() returns immediately and makes the dialog window-modal, so the caller is not held until
// the import ends.
void CSVImportController::activateDoc()
{
    open();
    raise();
    activateWindow();
}

// Used when the table is already known. Each box gets just the one item to show and is then
// disabled, and the server lists are not read.
void CSVImportController::setTarget(const ServerEntry &entry,
                                    const QString &database,
                                    const QString &table)
{
    // From here on currentEntry() returns this copy and no longer looks at m_servers.
    m_fixedEntry = entry;
    m_filling = true;
    m_server->clear();
    m_server->addItem(entry.displayName);
    m_database->clear();
    m_database->addItem(database);
    m_table->clear();
    m_table->addItem(table);
    m_filling = false;
    for (QComboBox *box : { m_server, m_database, m_table })
        box->setEnabled(false);
    // Filling the boxes from code did not raise activated, so the column names are fetched by this
    // call.
    importTableSelected();
}

// Gives no value while no server is selected; every caller checks for that before it connects.
std::optional<ServerEntry> CSVImportController::currentEntry() const
{
    if (m_fixedEntry)
        return m_fixedEntry;
    const int index = m_server->currentIndex();
    if (index < 0 || index >= m_servers.count())
        return std::nullopt;
    return m_servers.entry(index);
}

void CSVImportController::importServerSelected()
{
    if (m_filling || m_running)
        return;
    const auto entry = currentEntry();
    // Everything below the server level is emptied before the read, so a failed or stopped read
    // cannot leave the databases or tables of the previous server on offer.
    m_filling = true;
    m_database->clear();
    m_table->clear();
    m_filling = false;
    m_columns.clear();
    if (!entry)
        return;
    DbOperation op(m_status);
    const auto databases = op.readList(*entry, QString(), db::showDatabasesStatement(),
                                       DbOperation::Messages::ErrorsAndIdle);
    m_status.stopSpinner();
    if (!databases)
        return;
    m_filling = true;
    m_database->addItems(*databases);
    // No database is preselected, since choosing one starts the next read.
    m_database->setCurrentIndex(-1);
    m_filling = false;
}

void CSVImportController::importDatabaseSelected()
{
    if (m_filling || m_running)
        return;
    const auto entry = currentEntry();
    m_filling = true;
    m_table->clear();
    m_filling = false;
    m_columns.clear();
    // Without a server or database the table list stays empty and no connection is made.
    if (!entry || m_database->currentText().isEmpty())
        return;
    DbOperation op(m_status);
    const auto tables = op.readList(*entry, m_database->currentText(), db::showTablesStatement(),
                                    DbOperation::Messages::ErrorsAndIdle);
    m_status.stopSpinner();
    if (!tables)
        return;
    m_filling = true;
    m_table->addItems(*tables);
    m_table->setCurrentIndex(-1);
    m_filling = false;
}

void CSVImportController::importTableSelected()
{
    if (m_filling || m_running)
        return;
    // Cleared first, so that a failed read leaves no columns instead of those of the table chosen
    // before.
    m_columns.clear();
    const auto entry = currentEntry();
    if (entry && !m_table->currentText().isEmpty()) {
        DbOperation op(m_status);
        // describeQuery is given both the database and the table name, which is why the database
        // argument of readList can stay empty here.
        const auto fields = op.readList(
            *entry, QString(), db::describeQuery(m_database->currentText(), m_table->currentText()),
            DbOperation::Messages::ErrorsAndIdle);
        m_status.stopSpinner();
        if (fields)
            m_columns = *fields;
    }
    // Runs whether or not the columns could be read, because the mapping boxes offer m_columns and
    // have to be rebuilt when it changes.
    importUpdatePreview();
}

// Used for the preview as well as for the import itself, so the file is parsed by the same rules
// in both.
db::CsvReadOptions CSVImportController::readOptions() const
{
    db::CsvReadOptions options;
    // front() needs a non-empty value; the fixed item data of these two boxes provides it.
    options.separator = m_separator->currentData().toString().toLatin1().front();
    options.quote = m_quote->currentData().toString().toLatin1().front();
    options.encoding = db::TextEncoding(m_encoding->currentData().toInt());
    options.nullText = m_nullText->text().toUtf8();
    return options;
}

void CSVImportController::importChooseFile()
{
    auto *dialog = new QFileDialog(this, tr("Import from"));
    dialog->setObjectName(QStringLiteral("importFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({ tr("CSV files (*.csv *.txt *.tsv)"), tr("All files (*)") });
    // setText does not raise editingFinished, so the preview has to be refreshed by hand after a
    // file was chosen.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        m_path->setText(file);
        importUpdatePreview();
    });
    dialog->open();
}

// Starts from an empty preview each time, so no rows of an earlier file or format remain when the
// path is empty or the file cannot be read.
void CSVImportController::importUpdatePreview()
{
    if (m_running)
        return;
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    if (m_path->text().isEmpty()) {
        // With no records the mapping ends up with no rows.
        fillMapping({});
        return;
    }
    QString error;
    const auto records = readPreview(m_path->text(), readOptions(), PreviewRecords + 1, &error);
    // Shown even when empty: after a successful read this wipes the error of an earlier attempt.
    m_status.showText(error);
    fillMapping(records);
    const bool header = m_header->isChecked();
    int columns = 0;
    // Records may differ in length, so the widest one sets the number of columns. With records of
    // 3, 5 and 4 fields the preview has 5 columns, and the shorter rows leave their last cells
    // empty.
    for (const db::CsvRecord &record : records)
        columns = qMax(columns, int(record.fields.size()));
    m_preview->setColumnCount(columns);
    QStringList labels;
    for (int c = 0; c < columns; ++c) {
        // Columns are numbered from 1. The number remains where the header line is shorter than
        // the widest record or has a NULL field.
        QString label = QString::number(c + 1);
        if (header && !records.empty() && size_t(c) < records.front().fields.size()
            && records.front().fields[size_t(c)])
            label = QString::fromUtf8(*records.front().fields[size_t(c)]);
        labels.append(label);
    }
    m_preview->setHorizontalHeaderLabels(labels);
    const size_t first = header ? 1 : 0;
    // With a header, 11 records give first = 1 and rows from records 1 to 10. Without one, first
    // is 0, records 0 to 9 are shown and the eleventh is left out.
    for (size_t r = first; r < records.size() && int(r - first) < PreviewRecords; ++r) {
        const int row = m_preview->rowCount();
        m_preview->insertRow(row);
        // The row header carries the line stored with the record, not a running row number, so a
        // row can be found again in the file.
        m_preview->setVerticalHeaderItem(row,
                                         new QTableWidgetItem(QString::number(records[r].line)));
        for (size_t c = 0; c < records[r].fields.size(); ++c) {
            const auto &field = records[r].fields[c];
            // A NULL field is written as gray "NULL", which sets it apart from a field that really
            // contains that text.
            auto *item
                = new QTableWidgetItem(field ? QString::fromUtf8(*field) : QStringLiteral("NULL"));
            if (!field)
                item->setForeground(Qt::gray);
            m_preview->setItem(row, int(c), item);
        }
    }
}

// One row per field of the first record, whether or not that record is a header. defaultMapping
// proposes a table column for each, and the user can change it in the row's box.
void CSVImportController::fillMapping(const std::vector<db::CsvRecord> &records)
{
    const int columns = records.empty() ? 0 : int(records.front().fields.size());
    std::optional<db::CsvRecord> header;
    if (m_header->isChecked() && !records.empty())
        header = records.front();
    const QStringList mapping = defaultMapping(header, columns, m_columns);
    // The pop-ups of the file as read before go now, not later, so their names are free.
    for (int c = 0; c < m_mapping->rowCount(); ++c)
        delete m_mapping->cellWidget(c, 1);
    m_mapping->clearContents();
    m_mapping->setRowCount(0);
    m_mapping->setRowCount(columns);
    for (int c = 0; c < columns; ++c) {
        QString name = tr("Column %1").arg(c + 1);
        // A header field that is NULL has no name to show, so the row keeps its numbered name.
        if (header && header->fields[size_t(c)])
            name = QString::fromUtf8(*header->fields[size_t(c)]);
        m_mapping->setItem(c, 0, new QTableWidgetItem(name));
        auto *box = new QComboBox; // the table takes it
        box->setObjectName(QStringLiteral("importMapping%1").arg(c));
        box->addItem(skipText());
        box->addItems(m_columns);
        // Item 0 is the skip entry, so table columns are shifted by one. With m_columns id, name,
        // email, a proposal of "name" has index 1 and selects item 2. A name that is not found
        // gives -1 + 1 = 0, which is skip again.
        box->setCurrentIndex(mapping[c].isEmpty() ? 0 : int(m_columns.indexOf(mapping[c])) + 1);
        m_mapping->setCellWidget(c, 1, box);
    }
}

// A plain copy of what the controls say. The import works from this copy, so it does not touch any
// control while it runs.
ImportSettings CSVImportController::settings() const
{
    ImportSettings settings;
    settings.path = m_path->text();
    settings.csv = readOptions();
    settings.header = m_header->isChecked();
    settings.database = m_database->currentText();
    settings.table = m_table->currentText();
    // Adds one entry per CSV column in file order, with an empty string for a skipped one. Skipped
    // columns must keep their place, because the position is what links an entry to its field:
    // skipping the second of three gives "id", "", "email".
    for (int c = 0; c < m_mapping->rowCount(); ++c) {
        const auto *box = qobject_cast<QComboBox *>(m_mapping->cellWidget(c, 1));
        settings.mapping.append(box && box->currentIndex() > 0 ? box->currentText() : QString());
    }
    return settings;
}

QString CSVImportController::statusText() const
{
    return m_status.text();
}

// Does nothing during an import; the Stop button of the status line is the way to end one.
void CSVImportController::importCancel()
{
    if (!m_running)
        reject();
}

void CSVImportController::importDoImport()
{
    // The window keeps handling events while the import runs, so a second start has to be turned
    // away here.
    if (m_running)
        return;
    const auto entry = currentEntry();
    const ImportSettings settings = this->settings();
    if (!entry || settings.table.isEmpty()) {
        m_status.showText(tr("Choose the table to import into."));
        return;
    }
    if (settings.path.isEmpty()) {
        m_status.showText(tr("Choose the CSV file to import."));
        return;
    }
    m_running = true;
    m_import->setEnabled(false);
    // The bar counts in thousandths, which keeps the value within int however large the file is.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    QPointer<QProgressBar> bar = m_progress;
    // Called from within the import, so the update is passed to the bar's own thread through
    // invokeMethod. The QPointer is checked again when the update runs. A done of 512 out of 2048
    // sets 250, and a total of 0 sets the full 1000 instead of dividing by zero.
    auto progress = [bar](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(bar.data(), [bar, done, total] {
            if (bar)
                bar->setValue(total > 0 ? int(done * 1000 / total) : 1000);
        });
    };
    DbOperation op(m_status);
    const std::optional<ImportOutcome> outcome
        = op.withConnection(*entry, QString(), [settings, progress](mysql::Connection &c) {
              return importCsv(c, settings, progress);
          });
    // Reset before the outcome is looked at, so that each of the returns below leaves the window
    // ready for another try.
    m_running = false;
    m_import->setEnabled(true);
    m_status.stopSpinner();
    // Only a successful import leaves the bar full; a failed or stopped one goes back to empty.
    m_progress->setValue(outcome && outcome->ok ? 1000 : 0);
    if (!outcome)
        return; // DbOperation said why ("Stopped.", a refused login); the transaction went
    // Here the connection worked but importCsv reported a failure. The dialog stays open with the
    // error, so the settings can be corrected and tried again.
    if (!outcome->ok) {
        m_status.showText(outcome->error);
        return;
    }
    const QString where = MySQLAdmin::dbQualifiedName(settings.database, settings.table);
    // The two sentences differ because the singular has the number fixed in its text and takes
    // only the table name.
    const QString text = outcome->rows == 1
        ? tr("Imported 1 row into %1.").arg(where)
        : tr("Imported %1 rows into %2.").arg(outcome->rows).arg(where);
    m_status.showText(text);
    // The signal carries the same sentence to listeners before accept() closes the dialog, since
    // the status line disappears with it.
    emit imported(text);
    accept();
}

} // namespace veldry::manager::transfer
