#pragma once

#include "CsvImport.h"

#include "db/ServerList.h"
#include "ui/StatusLine.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace veldry::manager::transfer {

// "Import CSV...": fills a table from a CSV file. The target is the server entry, database and
// table of `importServer`, `importDatabase` and `importTable` (fixed when a window hands its
// selected table over with setTarget(); chosen from the server list when it opens on its own, as
// the main window's "Import..." does). The file (`importPath`, `importChooseFile`) is read as
// `importHeader` (first line names the columns), `importSeparator`, `importQuote`,
// `importEncoding` and `importNullText` say; `importPreview` shows its first records and
// `importMapping` the table column each CSV column goes into (a pop-up per CSV column, named
// "importMapping<n>", n from 0; "(skip)" leaves it out). `importDoImport` inserts every record in
// one transaction, with `importProgress` and the sheet's own status line (`importStatusText`,
// `importStatusProgress`, `importStopButton`): blocking as every server operation, Stop or an
// error leaves the table as it was, and an error names the CSV line.
//
// A sheet of the window that opens it (Qt::Sheet), or a window of its own; opened with open().
// UI thread.
class CSVImportController : public QDialog
{
    Q_OBJECT

public:
    explicit CSVImportController(QWidget *parent = nullptr);
    ~CSVImportController() override;

    // A window of its own (the main window's "Import..."): loads the server list.
    Q_INVOKABLE bool initWithServer(const QString &serverName);
    // The table to fill, fixed; reads its columns.
    void setTarget(const ServerEntry &entry, const QString &database, const QString &table);

    ImportSettings settings() const;
    QString statusText() const;
    QStringList tableColumns() const { return m_columns; }

signals:
    void imported(const QString &text);

public slots:
    void activateDoc();
    void importChooseFile();
    void importServerSelected();
    void importDatabaseSelected();
    void importTableSelected();
    void importUpdatePreview();
    void importDoImport();
    void importCancel();

private:
    std::optional<ServerEntry> currentEntry() const;
    void fillMapping(const std::vector<db::CsvRecord> &records);
    db::CsvReadOptions readOptions() const;

    QComboBox *m_server;
    QComboBox *m_database;
    QComboBox *m_table;
    QLineEdit *m_path;
    QCheckBox *m_header;
    QComboBox *m_separator;
    QComboBox *m_quote;
    QComboBox *m_encoding;
    QLineEdit *m_nullText;
    QTableWidget *m_preview;
    QTableWidget *m_mapping;
    QProgressBar *m_progress;
    QPushButton *m_import;
    QPushButton *m_cancel;
    ui::StatusLine m_status;

    ServerList m_servers;
    std::optional<ServerEntry> m_fixedEntry;
    QStringList m_columns; // of the chosen table
    bool m_running = false;
    bool m_filling = false; // pop-ups being refilled: their signals are not choices
};

} // namespace veldry::manager::transfer
