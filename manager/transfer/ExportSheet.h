#pragma once

#include "DataExport.h"

#include "db/ServerEntry.h"
#include "ui/StatusLine.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace veldry::manager::transfer {

// The "Export..." sheet of a window's rows: the format (`exportFormat`: CSV, JSON, SQL INSERT
// statements), which rows (`exportAllRows`: the whole table, read page by page on a connection of
// its own; `exportSelectedRows`: the rows the window holds and has selected), the file
// (`exportPath`, `exportChooseFile`), the CSV details (`exportHeader`, `exportSeparator`,
// `exportNullText`), a progress bar (`exportProgress`) and the sheet's own status line
// (`exportStatusText`, `exportStatusProgress`, `exportStopButton`). The whole-table export blocks
// the program as every server operation does, while the bar moves and Stop (or Escape) ends it;
// a stopped or failed export leaves no file under the chosen name. The sheet is a child of the
// window with Qt::Sheet, opened with open(); it closes itself when the file is written and says
// so through exported(). UI thread.
class ExportSheet : public QDialog
{
    Q_OBJECT

public:
    explicit ExportSheet(QWidget *window);

    // Offers every row of `database`.`table` of `entry` (read in pages of `pageSize` rows).
    void setTable(const ServerEntry &entry,
                  const QString &database,
                  const QString &table,
                  int pageSize = 10000);
    // Offers `count` held rows, written by `write`; no rows: the choice is greyed out.
    using HeldRows = std::function<ExportOutcome(const ExportTarget &)>;
    void setHeldRows(int count, HeldRows write);
    // The table the SQL statements of held rows name when no table is set.
    void setSqlTable(const QString &database, const QString &table);

    // What the last export said ("Exported 12 rows to /home/ann/t.csv." or the error).
    QString statusText() const;
    ExportTarget target() const;

signals:
    void exported(const QString &text);

public slots:
    void exportChooseFile();
    void exportDoExport();
    void exportCancel();
    void exportFormatChanged();

private:
    void finish(const ExportOutcome &outcome);

    QComboBox *m_format;
    QRadioButton *m_allRows;
    QRadioButton *m_selectedRows;
    QLineEdit *m_path;
    QCheckBox *m_header;
    QComboBox *m_separator;
    QLineEdit *m_nullText;
    QProgressBar *m_progress;
    QPushButton *m_export;
    QPushButton *m_cancel;
    ui::StatusLine m_status;

    std::optional<ServerEntry> m_entry;
    QString m_database;
    QString m_table;
    int m_pageSize = 10000;
    int m_heldCount = 0;
    HeldRows m_held;
    bool m_running = false;
};

} // namespace veldry::manager::transfer
