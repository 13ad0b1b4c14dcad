// Tollam Log Viewer's window and preferences, offscreen, driven through the controls.
#include "ViewerTestSupport.h"

#include "viewer/JournalFollower.h"
#include "viewer/LogTextView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace veldry;
using viewer::LogViewController;
using viewer::LogViewProgram;

namespace {

// Each helper looks its widget up by name at every call and keeps no pointer, so it also works
// after a test has stopped the program and started it again.
class LogViewerWindow : public test::ViewerFixture
{
protected:
    // The whole text, not only the lines on screen, so a comparison with it also catches text left
    // over from an earlier load.
    QString shownText() { return control<viewer::LogTextView>("logText")->toPlainText(); }
    QTableView *table() { return prefsControl<QTableView>("dbTable"); }
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the table around it. Without a modifier key it picks this row alone, which the delete
    // tests build on.
    void clickRow(int row)
    {
        QTableView *view = table();
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // An ASSERT in a helper leaves only the helper: if the window does not show, the failure is
    // recorded but the calling test goes on.
    void openPreferences()
    {
        controller->menuPreferences();
        ASSERT_TRUE(controller->preferencesWindow()->isVisible());
    }
    // Closing is more than cleanup: it is the step that writes the edited list to disk and refills
    // the main window's pop-up, so tests check both sides of this call.
    void closePreferences() { controller->preferencesWindow()->close(); }
};

// Runs both programs in turn with nothing stored. Pop-up, preferences table and titles must agree,
// and merely starting must not write the list.
TEST_F(LogViewerWindow, FirstStartListsTheBuiltInEntriesAndLoadsTheFirst)
{
    struct Case
    {
        const LogViewProgram &program;
        // The bundle's entries plus two for the server: 10 + 2 = 12 logs, 6 + 2 = 8 configuration
        // files.
        int count;
        QString first, preferencesTitle;
    };
    // The bundle's entries (ten logs, six configuration files), then the MariaDB server's.
    const Case cases[] = {
        { LogViewProgram::logViewer(), 12, "System Log", "Tollam Log Viewer Preferences" },
        { LogViewProgram::configEditor(), 8, "Apache Config", "Tollam Config Editor Preferences" },
    };
    for (const Case &c : cases) {
        start(c.program);
        auto *selector = control<QComboBox>("logSelector");
        ASSERT_EQ(selector->count(), c.count);
        EXPECT_EQ(selector->itemText(0), c.first);
        EXPECT_EQ(selector->currentIndex(), 0);
        EXPECT_EQ(controller->windowTitle(), c.program.mainTitle);
        EXPECT_EQ(controller->preferencesWindow()->windowTitle(), c.preferencesTitle);
        // The first entry's path on this machine was tried; a failure names it and says why.
        const QString firstPath = LogViewProgram::pathHere(c.program.builtInEntries.first());
        // Whether the first path can be read depends on the machine, so the error is checked only
        // where opening must fail. A journal entry is left out because it is no file path, and
        // QFileInfo would call it unreadable. The expected text stops at the colon, as the reason
        // after it varies.
        if (!QFileInfo(firstPath).isReadable() && !firstPath.startsWith("journal:")) {
            EXPECT_TRUE(statusText().startsWith(
                QStringLiteral("Error opening System log file. %1: ").arg(firstPath)))
                << statusText();
        }
        EXPECT_EQ(table()->model()->rowCount(), c.count);
        // value(0) gives an invalid index with row -1 when nothing is selected, so an empty
        // selection fails the check instead of reading past the list.
        EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), 0);
        EXPECT_FALSE(store().contains(QStringLiteral("LoginPathList")))
            << "the built-in list is a default, never written";
        // The next round starts the other program, so this one has to be down first.
        stop();
    }
}

// Two starts on one settings folder: the first meets the damaged file and reports it, the second
// must have nothing left to report.
TEST_F(LogViewerWindow, ADamagedPreferencesFileIsReportedAndTheBuiltInListIsUsed)
{
    const QString folder = home.configHome() + QStringLiteral("/tollam-log-viewer");
    QDir().mkpath(folder);
    // The JSON breaks off after the key, so it cannot be parsed. It has to be in place before
    // start(), and its folder before the file.
    writeFile(folder + QStringLiteral("/preferences.json"), "{ \"LoginPathList\": ");
    start(LogViewProgram::logViewer());
    EXPECT_EQ(control<QComboBox>("logSelector")->count(), 12);
    // The test asks for the alert itself and gets the message box back, or null when reading went
    // well. That return value is what both halves of the test look at.
    QMessageBox *alert = viewer::reportPreferencesReadProblem(controller->preferencesReadProblem(),
                                                              controller.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("The preferences file was damaged."));
    EXPECT_TRUE(
        alert->informativeText().contains(controller->preferencesReadProblem().damagedFileKeptAs));
    alert->close();

    // Damage is reported once: the same folder now reads without a problem, and the call returns
    // null.
    stop();
    start(LogViewProgram::logViewer());
    EXPECT_EQ(viewer::reportPreferencesReadProblem(controller->preferencesReadProblem(),
                                                   controller.get()),
              nullptr);
}

TEST_F(LogViewerWindow, ShowsTheStoredFirstEntryMappedAndAGrownFileAfterReload)
{
    const QString log = writeFile("mysql.log", "started\n");
    // The list is stored before start(), so these entries take the place of the built-in ones and
    // the first of them is loaded at once.
    storeList({ { "MySQL Log", log } });
    start(LogViewProgram::logViewer());
    EXPECT_EQ(shownText(), QStringLiteral("started\n"));
    EXPECT_EQ(statusText(), QStringLiteral("Status: Idle"));
    EXPECT_TRUE(control<viewer::LogTextView>("logText")->isShowingMappedFile());

    // Nothing follows the file here, so the added line may show only after the click. The reload
    // must give old and new text together, not just the addition.
    appendFile(log, "ready for connections\n");
    QTest::mouseClick(control<QPushButton>("logReloadButton"), Qt::LeftButton);
    EXPECT_EQ(shownText(), QStringLiteral("started\nready for connections\n"));
}

// The view reads the file through a mapping. On Linux, touching a mapped page that lies wholly
// past the file's new end raises SIGBUS, which by default ends the process, so the view has to
// survive reads of lines it counted earlier.
TEST_F(LogViewerWindow, ALogCutShortUnderTheViewDoesNotEndTheProgram)
{
    QByteArray lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + QByteArray::number(i) + " of a log that is rotated by truncation\n";
    const QString log = writeFile("rotated.log", lines);
    storeList({ { "Rotated", log } });
    start(LogViewProgram::logViewer());
    auto *view = control<viewer::LogTextView>("logText");
    // 20000 line feeds give 20001 lines, as the empty one after the last line feed counts too.
    ASSERT_EQ(view->lineCount(), 20001);

    // Cuts the file through a second handle while the view still holds its mapping and its count
    // of the old length.
    QFile(log).resize(0);
    // Scrolling and painting force reads at the old end, where there is no file any more.
    view->scrollToEnd();
    view->repaint();
    EXPECT_EQ(view->lineText(19999).count(QChar(u'\0')), view->lineText(19999).size())
        << "what the file no longer holds reads as zero bytes";
    view->selectAll();
    // The count stays as it was until a reload, so the selection still spans the old length.
    // Characters can be compared with bytes because the log is plain ASCII.
    EXPECT_EQ(view->selectedText().size(), lines.size());

    // The file was empty, so it now holds this line alone. The reload has to drop the old count
    // and the zero bytes with it.
    appendFile(log, "after rotation\n");
    controller->logReload();
    EXPECT_EQ(shownText(), QStringLiteral("after rotation\n"));
}

TEST_F(LogViewerWindow, AnUnreadableFileKeepsTheTextShown)
{
    const QString log = writeFile("a.log", "text of a\n");
    // One good entry, then two that fail for different reasons: a path that does not exist and a
    // path that exists but is a folder.
    storeList(
        { { "A", log }, { "Missing", dir.filePath("missing.log") }, { "Folder", dir.path() } });
    start(LogViewProgram::logViewer());
    ASSERT_EQ(shownText(), QStringLiteral("text of a\n"));
    auto *selector = control<QComboBox>("logSelector");
    // The fixed words, then which file and why.
    const QString expected[] = {
        QStringLiteral("Error opening System log file. %1: No such file or directory.")
            .arg(dir.filePath("missing.log")),
        QStringLiteral("Error opening System log file. %1: not a regular file.").arg(dir.path()),
    };
    // Key_Down on the closed pop-up moves one entry on and loads it as a user's choice would.
    // Entry i goes with expected[i - 1], since entry 0 is the good one. The selection does move to
    // the failing entry, while the text stays that of "A".
    for (int i = 1; i <= 2; ++i) {
        QTest::keyClick(selector, Qt::Key_Down);
        ASSERT_EQ(selector->currentIndex(), i);
        EXPECT_EQ(statusText(), expected[i - 1]);
        EXPECT_EQ(shownText(), QStringLiteral("text of a\n"));
    }
}

TEST_F(LogViewerWindow, AJournalEntryShowsTheUnitsJournalAndFollowsIt)
{
    // A stand-in reader: it prints its arguments and a line, and another a moment later.
    const QString reader = writeFile("journalctl",
                                     "#!/bin/sh\n"
                                     "echo \"args: $*\"\n"
                                     "echo \"mariadbd: ready for connections\"\n"
                                     "sleep 0.3\n"
                                     "echo \"mariadbd: Normal shutdown\"\n"
                                     "exec sleep 30\n");
    // The kernel needs the execute bit to start the script, and the shell named in its first line
    // needs the read bit to read it.
    QFile::setPermissions(reader, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Set on the class and not on an object, so it has to come before start(), which loads the
    // journal entry, and it would outlast this test if it were not cleared at the end.
    viewer::JournalFollower::setToolPathForTesting(reader);
    const QString log = writeFile("a.log", "a file\n");
    // What follows "journal:" is handed to the reader as its unit: "journal:mariadb.service"
    // becomes "--unit=mariadb.service".
    storeList({ { "MariaDB Journal", "journal:mariadb.service" }, { "A", log } });
    start(LogViewProgram::logViewer());
    // The script's $* joins its arguments with spaces, so the first line shows both which options
    // were passed and their order.
    const QString first = QStringLiteral("args: --no-pager --follow --lines=all "
                                         "--unit=mariadb.service\n"
                                         "mariadbd: ready for connections\n");
    // This must catch the text between the two outputs: the script sleeps 0.3 seconds before its
    // last line, and after that the text no longer equals `first`. The next wait then proves that
    // later output is added to what is shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText() == first; }, 5000)) << shownText();
    EXPECT_EQ(statusText(), QStringLiteral("Status: Idle"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shownText() == first + QStringLiteral("mariadbd: Normal shutdown\n"); }, 5000))
        << shownText();
    auto *follower = controller->findChild<viewer::JournalFollower *>();
    ASSERT_NE(follower, nullptr);
    // The script ends in a sleep of 30 seconds, so the reader is still running here and only a
    // change of entry can end it.
    EXPECT_TRUE(follower->isFollowing());

    // Another entry ends the reader.
    auto *selector = control<QComboBox>("logSelector");
    QTest::keyClick(selector, Qt::Key_Down);
    EXPECT_EQ(shownText(), QStringLiteral("a file\n"));
    EXPECT_FALSE(follower->isFollowing());

    // Without the reader installed, the entry says so and the text shown stays.
    viewer::JournalFollower::setToolPathForTesting(dir.filePath("no-journalctl"));
    // Back up to the journal entry, which now fails like an unreadable file: the status changes
    // and the text does not.
    QTest::keyClick(selector, Qt::Key_Up);
    EXPECT_EQ(statusText(),
              QStringLiteral("Error opening System log file. journal:mariadb.service: journalctl "
                             "is not installed here, so the journal cannot be shown."));
    EXPECT_EQ(shownText(), QStringLiteral("a file\n"));
    viewer::JournalFollower::setToolPathForTesting({});
}

TEST_F(LogViewerWindow, OnlyTheFirstActivationLoadsTheFileAgain)
{
    const QString log = writeFile("a.log", "one\n");
    storeList({ { "A", log } });
    // Starts without the activation, so that the test can send the first one itself and see its
    // effect apart from the load at start.
    start(LogViewProgram::logViewer(), /*activate=*/false);
    ASSERT_EQ(shownText(), QStringLiteral("one\n"));
    EXPECT_FALSE(controller->property("hasBeenOnScreen").toBool());

    replaceFile(log, "two\n");
    // sendEvent() delivers at once and does not take the event over, so one object on the stack
    // serves for both activations.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(controller.get(), &activate);
    EXPECT_EQ(shownText(), QStringLiteral("two\n"));
    EXPECT_TRUE(controller->property("hasBeenOnScreen").toBool());

    // The second activation leaves "two" on screen though the file now says "three": coming back
    // to the window does not reload.
    replaceFile(log, "three\n");
    QApplication::sendEvent(controller.get(), &activate);
    EXPECT_EQ(shownText(), QStringLiteral("two\n"));
}

// Follows one deletion through its two stages: the table changes at OK, while the store and the
// main window's pop-up change only when the preferences close.
TEST_F(LogViewerWindow, DeletingEntryThreeRenumbersAndIsStoredWhenThePreferencesClose)
{
    start(LogViewProgram::logViewer());
    openPreferences();
    clickRow(3);
    QTest::mouseClick(prefsControl<QPushButton>("serverDeleteButton"), Qt::LeftButton);
    auto *sheet = prefsControl<QDialog>("delServerWindow");
    ASSERT_TRUE(sheet->isVisible());
    QTest::mouseClick(prefsControl<QPushButton>("delServerOKButton"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());

    // 12 - 1 = 11 rows. Row 3 now holds the entry that followed the deleted one, and the selection
    // stays on row number 3.
    ASSERT_EQ(table()->model()->rowCount(), 11);
    EXPECT_EQ(table()->model()->index(3, 0).data().toString(), QStringLiteral("James Info Log"));
    EXPECT_EQ(table()->model()->index(3, 1).data().toString(),
              QStringLiteral("/Library/WebServer/CORVANE/logs/info.log"));
    EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), 3);
    // Still the first stage: nothing is stored, and the pop-up has 12 entries against the table's
    // 11.
    EXPECT_FALSE(store().contains(QStringLiteral("LoginDisplayNameList")));
    EXPECT_EQ(control<QComboBox>("logSelector")->count(), 12);

    closePreferences();
    const auto names = storedOnDisk(QStringLiteral("LoginDisplayNameList"));
    const auto paths = storedOnDisk(QStringLiteral("LoginPathList"));
    // The keys are the row numbers as text, so they sort as text and "10" comes between "1" and
    // "2". Together they are 0 to 10 without a gap, which shows that the entries after the deleted
    // one moved down.
    EXPECT_EQ(names.keys(),
              QStringList({ "0", "1", "10", "2", "3", "4", "5", "6", "7", "8", "9" }));
    EXPECT_EQ(paths.keys(), names.keys());
    EXPECT_EQ(names.value("3"), QStringLiteral("James Info Log"));
    EXPECT_EQ(names.value("8"), QStringLiteral("Apache Error Log"));
    EXPECT_EQ(control<QComboBox>("logSelector")->count(), 11);
}

TEST_F(LogViewerWindow, WhileThePreferencesAreOpenTheMainWindowLoadsTheEntriesItNames)
{
    const QString a = writeFile("a.log", "text of a\n");
    const QString b = writeFile("b.log", "text of b\n");
    storeList({ { "A", a }, { "B", b } });
    start(LogViewProgram::logViewer());
    openPreferences();
    clickRow(0);
    controller->serverDelete();
    QTest::mouseClick(prefsControl<QPushButton>("delServerOKButton"), Qt::LeftButton);
    ASSERT_EQ(table()->model()->rowCount(), 1);

    // The pop-up still says "A" until the list is stored, and "A" is what it loads.
    ASSERT_EQ(control<QComboBox>("logSelector")->currentText(), QStringLiteral("A"));
    QTest::mouseClick(control<QPushButton>("logReloadButton"), Qt::LeftButton);
    EXPECT_EQ(shownText(), QStringLiteral("text of a\n"));
    // Closing stores the list without "A", so the pop-up moves to "B" and its file is loaded
    // without a click on Reload.
    closePreferences();
    EXPECT_EQ(control<QComboBox>("logSelector")->currentText(), QStringLiteral("B"));
    EXPECT_EQ(shownText(), QStringLiteral("text of b\n"));
}

TEST_F(LogViewerWindow, DeletingTheLastRowSelectsTheNewLastRow)
{
    start(LogViewProgram::logViewer());
    openPreferences();
    // Rows count from 0, so 11 is the last of the twelve.
    clickRow(11);
    controller->serverDelete();
    QTest::mouseClick(prefsControl<QPushButton>("delServerOKButton"), Qt::LeftButton);
    ASSERT_EQ(table()->model()->rowCount(), 11);
    const QModelIndexList selected = table()->selectionModel()->selectedRows();
    // After the deletion row 11 is gone, so the selection falls back to row 10. Exactly one row is
    // selected, which is what the next deletion would need.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 10);
}

TEST_F(LogViewerWindow, DeleteWithoutOneSelectedRowKeepsTheSheetOpen)
{
    start(LogViewProgram::logViewer());
    openPreferences();
    auto *sheet = prefsControl<QDialog>("delServerWindow");
    // Two ways of not having one row: none selected, then two. In both, OK must delete nothing and
    // leave the sheet up, and only Cancel closes it.
    for (bool several : { false, true }) {
        table()->clearSelection();
        if (several) {
            clickRow(1);
            // The Ctrl-click adds row 4 to row 1 instead of replacing it. The count is asserted
            // next, as the case would mean nothing with a single row selected.
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              table()->visualRect(table()->model()->index(4, 0)).center());
            ASSERT_EQ(table()->selectionModel()->selectedRows().size(), 2);
        }
        controller->serverDelete();
        QTest::mouseClick(prefsControl<QPushButton>("delServerOKButton"), Qt::LeftButton);
        EXPECT_TRUE(sheet->isVisible()) << several;
        EXPECT_EQ(table()->model()->rowCount(), 12);
        QTest::mouseClick(prefsControl<QPushButton>("delServerCancelButton"), Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible());
    }
}

TEST_F(LogViewerWindow, AnAddedEntryReachesThePopUpOnlyWhenThePreferencesClose)
{
    const QString log = writeFile("added.log", "added text\n");
    start(LogViewProgram::logViewer());
    openPreferences();
    QTest::mouseClick(prefsControl<QPushButton>("serverAddButton"), Qt::LeftButton);
    ASSERT_TRUE(prefsControl<QDialog>("addServerWindow")->isVisible());
    QTest::keyClicks(prefsControl<QLineEdit>("addServerDisplayName"), QStringLiteral("My Log"));
    QTest::keyClicks(prefsControl<QLineEdit>("addServerPath"), log);
    QTest::mouseClick(prefsControl<QPushButton>("addServerOKButton"), Qt::LeftButton);
    EXPECT_FALSE(prefsControl<QDialog>("addServerWindow")->isVisible());
    // The new entry goes to the end: 12 + 1 = 13 rows, so its row, and later its key on disk, is
    // 12.
    ASSERT_EQ(table()->model()->rowCount(), 13);
    EXPECT_EQ(table()->model()->index(12, 0).data().toString(), QStringLiteral("My Log"));
    auto *selector = control<QComboBox>("logSelector");
    EXPECT_EQ(selector->count(), 12);

    closePreferences();
    ASSERT_EQ(selector->count(), 13);
    EXPECT_EQ(selector->itemText(12), QStringLiteral("My Log"));
    EXPECT_EQ(storedOnDisk(QStringLiteral("LoginPathList")).value("12"), log);
    // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by the
    // user, so the signal is emitted by hand to load the entry.
    selector->setCurrentIndex(12);
    emit selector->activated(12);
    EXPECT_EQ(shownText(), QStringLiteral("added text\n"));
}

TEST_F(LogViewerWindow, EditingALogFileCellChangesThatEntrysPathOnly)
{
    const QString log = writeFile("new.log", "x\n");
    start(LogViewProgram::logViewer());
    openPreferences();
    QTableView *view = table();
    // Column 0 holds the name and column 1 the path, so this is the path of the third entry.
    const QModelIndex cell = view->model()->index(2, 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    // The line edit is a child of the viewport and exists only while the cell is being edited, so
    // it is looked up after edit().
    auto *editor = view->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // With the old path selected, the first key typed replaces it; otherwise the two could run
    // together.
    editor->selectAll();
    QTest::keyClicks(editor, log);
    ASSERT_EQ(editor->text(), log);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits in a queued call
    EXPECT_EQ(view->model()->index(2, 1).data().toString(), log);
    EXPECT_EQ(view->model()->index(2, 0).data().toString(), QStringLiteral("Tomcat Jasper Log"));
    EXPECT_EQ(view->model()->index(3, 1).data().toString(),
              QStringLiteral("/Library/WebServer/FENNICK/logs/servlet.log"));
    closePreferences();
    const auto paths = storedOnDisk(QStringLiteral("LoginPathList"));
    EXPECT_EQ(paths.value("2"), log);
    // Closing writes the whole list and not just the edited row, so an untouched built-in entry is
    // now on disk too, with its path as it is on this machine.
    EXPECT_EQ(paths.value("1"),
              LogViewProgram::pathHere(LogViewProgram::logViewer().builtInEntries.at(1)));
}

TEST_F(LogViewerWindow, FollowKeepsTheEndOfAGrowingLogInViewAndTakesUpARotatedOne)
{
    QByteArray lines;
    for (int i = 0; i < 500; ++i)
        lines += "early line " + QByteArray::number(i) + '\n';
    const QString log = writeFile("server.log", lines);
    storeList({ { "Server Log", log } });
    start(LogViewProgram::logViewer());
    auto *view = control<viewer::LogTextView>("logText");
    ASSERT_EQ(view->firstVisibleLine(), 0);

    // From here on the test only changes the file and waits. No reload is asked for, so whatever
    // appears was picked up by following.
    control<QCheckBox>("logFollow")->click();
    EXPECT_TRUE(view->isAtEnd()) << "following starts at the end";
    appendFile(log, "mariadbd: ready for connections\n");
    // Two line feeds at the end: one closes the added line, the other stands after the empty last
    // line, which the visible text includes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->visibleText().endsWith("ready for connections\n\n"); }, 5000))
        << qPrintable(view->visibleText());
    EXPECT_TRUE(view->isAtEnd());
    EXPECT_TRUE(view->isShowingMappedFile());

    // A reader who scrolled up to read stays where he is while lines still come in.
    view->scrollToStart();
    appendFile(log, "later line\n");
    // 500 early lines, two added ones and the empty last line make 503. Waiting for the count
    // shows that the line was taken in before the position is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->lineCount() == 503; }, 5000));
    EXPECT_EQ(view->firstVisibleLine(), 0);

    // Rotated: a new file under the name is shown from its end.
    const QString fresh = writeFile("fresh.log", "after rotation\n");
    // rename() puts the new file in the old one's place in one step, so the name is never missing
    // in between. It takes bytes, hence encodeName().
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(log).constData()),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownText() == "after rotation\n"; }, 5000));

    // Off: the file is left alone until Reload.
    control<QCheckBox>("logFollow")->click();
    appendFile(log, "unseen\n");
    // That nothing happens has no signal to wait for, so the test gives a follower still running
    // some time to show itself.
    QTest::qWait(600);
    EXPECT_EQ(shownText(), "after rotation\n");
}

TEST_F(LogViewerWindow, CtrlFFindsNextAndPreviousGoingRound)
{
    // The matches sit at 6 and 19: "start\n" is 6 characters, "ERROR one\n" 10 more and "ok\n" 3
    // more. They differ in case, so a search for "error" must find both.
    const QString log = writeFile("a.log", "start\nERROR one\nok\nerror two\nend\n");
    storeList({ { "A", log } });
    start(LogViewProgram::logViewer());
    auto *view = control<viewer::LogTextView>("logText");
    auto *bar = control<QWidget>("logFindBar");
    EXPECT_FALSE(bar->isVisible());
    QTest::keyClick(controller.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    auto *field = control<QLineEdit>("logFindText");
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "error");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(view->selectionStart(), 6);
    QTest::mouseClick(control<QPushButton>("logFindNextButton"), Qt::LeftButton);
    EXPECT_EQ(view->selectionStart(), 19);
    EXPECT_EQ(control<QLabel>("logFindStatus")->text(), QString());
    // The selection is on the last match at 19, so going on wraps round to 6, and the status says
    // so. It was empty for the step before, which did not wrap.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(view->selectionStart(), 6);
    EXPECT_EQ(control<QLabel>("logFindStatus")->text(), "Continued from the start");
    // Shift turns the direction round: backwards from the first match wraps past the start to the
    // last one.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionStart(), 19);
    EXPECT_EQ(view->selectedText(), "error");
    // With VELDRY_SCREENSHOT_DIR set the window is saved as a picture.
    if (const QString shots = qEnvironmentVariable("VELDRY_SCREENSHOT_DIR"); !shots.isEmpty()) {
        controller->resize(760, 360);
        control<QCheckBox>("logFollow")->setChecked(false);
        controller->grab().save(shots + QStringLiteral("/log-viewer-find.png"));
    }

    field->setText("warning");
    QTest::mouseClick(control<QPushButton>("logFindPreviousButton"), Qt::LeftButton);
    EXPECT_EQ(control<QLabel>("logFindStatus")->text(), "Not found");
    EXPECT_EQ(view->selectionStart(), 19) << "the last match stays selected";
    // Escape hides the bar and hands the focus back to the log, so the keys scroll it again.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(view->hasFocus());
}

// The reload of the first activation (or Reload) of a file unchanged on disk keeps what was read.
TEST_F(LogViewerWindow, AReloadOfTheUnchangedFileKeepsWhatWasRead)
{
    QByteArray lines;
    for (int i = 0; i < 600000; ++i)
        lines += "line " + QByteArray::number(i).rightJustified(8, '0') + '\n';
    const QString log = writeFile("big.log", lines);
    storeList({ { "Big", log } });
    start(LogViewProgram::logViewer());
    // start() has already sent the first activation with its reload, so the logReload() below is
    // the only one that the check measures.
    EXPECT_TRUE(controller->property("hasBeenOnScreen").toBool());
    auto *view = control<viewer::LogTextView>("logText");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isIndexComplete(); }, 10000));
    controller->logReload();
    // Looked at straight after the reload, with no wait: a background count begun again would not
    // be given time to finish and hide itself.
    EXPECT_TRUE(view->isIndexComplete()) << "the unchanged file was counted again";
    EXPECT_EQ(view->lineCount(), 600001);
    EXPECT_EQ(statusText(), QStringLiteral("Status: Idle"));
}

TEST_F(LogViewerWindow, TheFrameIsStoredWhenTheMainWindowClosesAndRestoredAtTheNextStart)
{
    start(LogViewProgram::logViewer());
    controller->resize(700, 450);
    // Closing the window is what writes its size. It is checked on disk first, then by a fresh
    // start that has to come up at 700 by 450.
    controller->close();
    EXPECT_FALSE(storedTextOnDisk(QStringLiteral("WindowSize")).isEmpty());
    stop();
    start(LogViewProgram::logViewer());
    EXPECT_EQ(controller->size(), QSize(700, 450));

    // At termination as well, with the main window still open.
    controller->resize(640, 420);
    // aboutToQuit is a private signal that only QCoreApplication can emit, so it is invoked by
    // name. The slots run without the test's event loop having to quit.
    QMetaObject::invokeMethod(qApp, "aboutToQuit");
    // No close() here, as closing would store the size by the first route and hide whether
    // termination does. With the controller and then the shared store dropped, the next start
    // cannot take the size from memory.
    controller.reset();
    prefs::PreferencesStore::resetShared();
    start(LogViewProgram::logViewer());
    EXPECT_EQ(controller->size(), QSize(640, 420));
}

} // namespace
