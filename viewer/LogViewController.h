#pragma once

#include "EditableFileText.h"
#include "FileOnDisk.h"
#include "LogFileList.h"
#include "LogViewProgram.h"
#include "ui/PreferencesProblemAlert.h"
#include "ui/WindowBusy.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace Ui {
class LogViewer;
class LogViewerPreferences;
class AddLogFileSheet;
class DeleteLogFileSheet;
} // namespace Ui

namespace veldry::auth {
class Authorization;
}
namespace veldry::prefs {
class PreferencesStore;
}
namespace veldry::ui {
class Spinner;
} // namespace veldry::ui

namespace veldry::viewer {

using ui::PreferencesReadProblem;

// The start-up alert about a preferences file that could not be read, in this program's words.
inline QMessageBox *reportPreferencesReadProblem(const PreferencesReadProblem &found,
                                                 QWidget *window)
{
    return ui::reportPreferencesReadProblem(found, QObject::tr("its built-in file list"),
                                            QObject::tr("list"), window);
}

class JournalFollower;
class LogFileTableModel;
class LogTextView;

// The main window of Tollam Log Viewer and of Tollam Config Editor: the text of one file of a named
// list, chosen in `logSelector`, and the preferences window whose table `dbTable` edits the list.
// The log viewer shows the file read-only as it lies on disk (mapped, however big); the config
// editor shows it in an editable view and saves it through the privileged helper (`logSave`).
//
// Everything runs on the UI thread. Loading reads the file at once; saving blocks the window while
// the administrator's password is asked for and while the helper writes (the window keeps
// painting). The list lives in the program's preferences store; edits in the preferences window
// are held in memory until it closes.
//
// Ctrl+F opens a find bar under the text (Next and Previous go round past the end and the start);
// in the log viewer "Follow" (`logFollow`) shows what is appended to the file as it comes, keeping
// the end in view while the reader is there, and takes up a rotated log from its new file. The
// following is background work: a look at the file's size four times a second, never blocking.
//
// The config editor does not drop typed text silently: a reload, another entry, the closing
// preferences window (which reloads) and the end of the program first ask Save / Discard / Cancel
// in a window-modal alert, `unsavedChangesAlert`. It never writes over a file that changed on disk
// since it was loaded, and after a failed load the text is read-only until a load succeeds.
class LogViewController : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(bool hasBeenOnScreen MEMBER hasBeenOnScreen)

public:
    explicit LogViewController(const LogViewProgram &program, QWidget *parent = nullptr);
    ~LogViewController() override;

    // Set-up: registers the built-in list, reads the list, fills the pop-up, restores the window's
    // frame, shows it and loads the first file.
    void awakeFromNib();

    const LogViewProgram &program() const { return m_program; }
    prefs::PreferencesStore &store() const;
    QWidget *preferencesWindow() const { return m_preferencesWindow; }
    // The config editor's authorization reference (null in the log viewer).
    auth::Authorization *authorization() const { return authorizationRef.get(); }
    // What the first reading of the preferences found, for the alert at start.
    const PreferencesReadProblem &preferencesReadProblem() const { return m_readProblem; }
    // The file the text on screen came from (empty before the first successful load).
    QString shownFilePath() const { return m_shownPath; }
    // The largest file the config editor takes for editing: the whole text is laid out at once.
    static constexpr qint64 MaxEditableSize = 16 * 1024 * 1024;
    // Typed text that a reload would drop.
    bool hasUnsavedEdits() const;

public slots:
    void logReload();
    void logSelectorChanged();
    void logClearFile();
    void logSave();
    void logFind();
    void logFindNext();
    void logFindPrevious();
    void logFollowChanged();
    void windowDidBecomeKey();
    void menuPreferences();
    void serverAdd();
    void addServerOK();
    void addServerCancel();
    void serverDelete();
    void delServerOK();
    void delServerCancel();
    void preferencesSaveSettings();
    void applicationWillTerminate();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMainWindow();
    void buildPreferencesWindow();
    void buildSheets();
    void rebuildSelector();
    void storeFrame();
    // False when the file cannot be shown; `failure` then says which and why.
    bool loadForViewing(const QString &path, QString &failure);
    // False when the file cannot be taken; `failure` then holds a text other than the usual one.
    bool loadForEditing(const QString &path, QString &failure);
    void showStatus(const QString &text);
    void reloadNow();
    void findInView(bool backwards);
    void closeFindBar();
    // One look of the follower at the shown file.
    void followFile();
    // Runs `proceed` at once when nothing typed would be lost, else after the user has chosen
    // Save (and the save succeeded) or Discard in the alert; `stay` after Cancel or a failed save.
    void askBeforeDroppingEdits(std::function<void()> proceed, std::function<void()> stay = {});
    // Puts the pop-up back on the entry whose file the editor shows.
    void selectShownEntry();
    // Writes the editor's text to the file it came from; false with a status text when it did not.
    bool saveShownFile();
    bool unchangedOnDisk() const;

    const LogViewProgram &m_program;
    // The window resources: the main window, the preferences window and its two sheets.
    std::unique_ptr<Ui::LogViewer> m_ui;
    std::unique_ptr<Ui::LogViewerPreferences> m_prefsUi;
    std::unique_ptr<Ui::AddLogFileSheet> m_addUi;
    std::unique_ptr<Ui::DeleteLogFileSheet> m_delUi;
    std::unique_ptr<auth::Authorization> authorizationRef; // the config editor's only
    JournalFollower *m_journal = nullptr; // the log viewer's journal entries
    LogFileList m_list; // the list the preferences window edits
    LogFileList m_selectorList; // the stored list the pop-up shows, whose paths are loaded
    bool hasBeenOnScreen = false;

    QComboBox *logSelector = nullptr;
    LogTextView *m_logView = nullptr; // `logText` of the log viewer
    QPlainTextEdit *m_logEditor = nullptr; // `logText` of the config editor
    ui::Spinner *statusProgress = nullptr;
    QLabel *statusText = nullptr;
    QTimer *m_followTimer = nullptr;

    QWidget *m_preferencesWindow = nullptr;
    QTableView *dbTable = nullptr;
    LogFileTableModel *m_tableModel = nullptr;
    QDialog *addServerWindow = nullptr;
    QLineEdit *addServerDisplayName = nullptr;
    QLineEdit *addServerPath = nullptr;
    QDialog *delServerWindow = nullptr;

    // The config editor's view of the shown file: where it came from, its line end, and whether
    // the editor gives back its bytes unchanged (otherwise it is shown read-only, never saved).
    // What was read from it (or last written to it) tells whether another program changed it
    // since: its bytes' digest, and its identity for a file the user can no longer read.
    QString m_shownPath;
    EditableFileText m_fileText;
    bool m_savable = false;
    QByteArray m_loadedDigest;
    FileIdentity m_loadedIdentity;
    QPointer<QMessageBox> m_unsavedAlert;
    bool m_closeConfirmed = false;
    ui::WindowBusy m_busy { this }; // a load or save at a time; a close waits for its end
    PreferencesReadProblem m_readProblem;
};

} // namespace veldry::viewer
