#pragma once

#include "CrontabText.h"
#include "shell/WindowOperation.h"

#include <QMainWindow>
#include <memory>
#include <optional>

class QDialog;
class QTableView;

namespace Ui {
class Crontab;
}

namespace veldry::manager::jobs {

class CrontabGridModel;
struct ToolRun;

// The crontab editor: the crontab of the user running the program, read and installed only
// through the crontab command (PathCrontab), shown as the entry grid, the variable grid and the
// MAILTO and SHELL fields. Nothing of the crontab is lost on a save: lines the grids do not show
// are written back as they were read, in their place (CrontabText). A crontab that could not be
// read (anything but "no crontab for ...") is never replaced: saving is refused until a reading
// succeeds, and a crontab changed by another program since it was read is not saved over. A save
// the crontab command refuses keeps the edits in the grids and says why.
//
// Blocking: each command is waited for while the window keeps painting; Stop (or Escape) ends a
// command that does not return. UI thread only.
class crontabController : public QMainWindow
{
    Q_OBJECT

public:
    explicit crontabController(QWidget *parent = nullptr);
    ~crontabController() override;

    // Loads the window resource and reads the crontab; the argument is not used.
    Q_INVOKABLE bool initWithServer(const QString &serverName);

    const CrontabText &model() const { return m_model; }
    // False after a reading failed: saving is refused then.
    bool crontabRead() const { return m_read; }

public slots:
    void activateDoc();
    // Reads the crontab into the model and shows it (replacing all unsaved edits).
    void loadCrontab();
    void addEntry();
    void delEntry();
    void addVariable();
    void delVariable();
    void menuRefresh();
    void menuSave();
    void menuDelete();
    void delCTDelete();
    void delCTCancel();

private:
    void buildDeleteSheet();
    void readCrontab();
    // What "crontab -l" gives now: its output, an empty text for no crontab, nullopt (and the
    // reason) when it could not be read.
    std::optional<QByteArray> crontabInForce(QString *error);
    void showModel();
    // A cell being edited counts as typed: it reaches the model before a save or a delete.
    void commitOpenEditors();
    static void commitOpenEditor(QTableView *view);
    ToolRun runCrontab(const QStringList &arguments);
    static bool saysNoCrontab(const ToolRun &run);
    static QString failureText(const ToolRun &run);

    std::unique_ptr<Ui::Crontab> m_ui;
    CrontabText m_model;
    CrontabGridModel *m_entries = nullptr;
    CrontabGridModel *m_variables = nullptr;
    QDialog *m_delCTWindow = nullptr; // _delCTWindow
    bool m_read = false;
    QByteArray m_readText; // the crontab as last read; a save refuses when it changed meanwhile
    WindowOperation m_op { this }; // one operation at a time
};

} // namespace veldry::manager::jobs
