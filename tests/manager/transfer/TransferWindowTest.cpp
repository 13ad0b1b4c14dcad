// The navigator's Export... and Import CSV... sheets, driven through their slots and named
// controls against the sandbox server, and the main window's Import... without the import
// application.

#include "manager/navigator/NavigatorFixture.h"

#include "launch/AppLauncher.h"
#include "shell/AdminController.h"
#include "shell/AppMenu.h"
#include "shell/ToolRegistry.h"
#include "transfer/CSVImportController.h"
#include "transfer/ExportSheet.h"
#include "transfer/TransferTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace veldry;
using manager::transfer::CSVImportController;
using manager::transfer::ExportSheet;

namespace {

// Finds a named control at any depth under `in`. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void, so null still goes back to the caller once the failure
// has been recorded under the control's name.
template<typename W> W *control(QObject *in, const char *name)
{
    W *widget = in->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Replaces the file if it exists, which lets a test reuse one path for several contents. The QFile
// closes on return, so the bytes are written out before a sheet opens the path. A failed ASSERT
// leaves just this helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Presses `stop` once `bar` has moved (the first page or batch is done), from a timer that runs
// during the operation's wait, as a user's click would.
void stopWhenUnderWay(QProgressBar *bar, QAbstractButton *stop, bool *pressed)
{
    // Owned by the bar, so the timer goes when the sheet's controls do. `pressed` points at a
    // local of the test and must stay valid for as long as the timer can fire.
    auto *timer = new QTimer(bar);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, bar, [bar, stop, pressed, timer] {
        // A bar with maximum 0 is a busy indicator without progress, so its value says nothing
        // yet. Requiring visibility keeps the click to a moment when a user could reach the
        // button.
        if (bar->maximum() > 0 && bar->value() > 0 && stop->isVisible()) {
            *pressed = true;
            // click() runs the connected slots before it returns. The timer then stops, so Stop is
            // pressed once.
            stop->click();
            timer->stop();
        }
    });
    timer->start();
}

// Adds a scratch directory and ways to open the two sheets to the navigator fixture. The slots are
// invoked by name and run synchronously on this thread, so an operation has ended when
// invokeMethod returns, whether it finished, failed or was stopped.
class TransferWindowTest : public test::NavigatorTest
{
protected:
    void SetUp() override
    {
        NavigatorTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be tested for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
    }

    // The sheet just opened (one closed before may not have been deleted yet).
    template<typename Sheet> Sheet *openSheet()
    {
        // Stays null if no sheet of this type is visible, which the tests check before using the
        // result.
        Sheet *open = nullptr;
        for (Sheet *sheet : m_nav->findChildren<Sheet *>()) {
            if (sheet->isVisible())
                open = sheet;
        }
        return open;
    }
    ExportSheet *openExport()
    {
        QMetaObject::invokeMethod(m_nav, "menuExport");
        return openSheet<ExportSheet>();
    }
    CSVImportController *openImport()
    {
        QMetaObject::invokeMethod(m_nav, "menuImportCSV");
        return openSheet<CSVImportController>();
    }
    // Gives the count as text, so callers compare it with strings such as "3".
    QString count(const QString &table)
    {
        return m_sandbox->scalar(QStringLiteral("select count(*) from nav_t.") + table);
    }

    // Each test gets a fresh, empty directory, removed with the fixture. The check that a stopped
    // export leaves no file relies on it starting empty.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(TransferWindowTest, ExportsTheWholeTableOrTheSelectedRows)
{
    openNavigator();
    ASSERT_TRUE(openTable(QStringLiteral("people"))); // 45 rows, pages of 20
    ExportSheet *sheet = openExport();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    auto *all = control<QRadioButton>(sheet, "exportAllRows");
    EXPECT_TRUE(all->isChecked());
    // No row is selected yet, so there is nothing for this choice to export.
    EXPECT_FALSE(control<QRadioButton>(sheet, "exportSelectedRows")->isEnabled());
    control<QComboBox>(sheet, "exportFormat")->setCurrentIndex(1); // JSON
    const QString path = m_dir.filePath(QStringLiteral("people.json"));
    control<QLineEdit>(sheet, "exportPath")->setText(path);
    QMetaObject::invokeMethod(sheet, "exportDoExport");
    EXPECT_EQ(text("statusText"), QStringLiteral("Exported 45 rows to %1.").arg(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(rows.size(), 45);
    // With pages of 20, row 45 lies on the third page, so finding it last shows that the export
    // went beyond the page in the grid.
    EXPECT_EQ(rows[44].toObject()["name"].toString(), "person 45");
    EXPECT_EQ(rows[44].toObject()["id"].toInt(), 45);

    // Rows 2 and 4 of the page shown: only they are written, in the grid's order.
    auto *grid = qobject_cast<QTableView *>(list("resultsList"));
    // Row 4 is picked before row 2, and in another column, so the file's order can't come from the
    // order of selection.
    grid->selectionModel()->select(grid->model()->index(3, 1), QItemSelectionModel::Select);
    grid->selectionModel()->select(grid->model()->index(1, 0), QItemSelectionModel::Select);
    sheet = openExport();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(control<QRadioButton>(sheet, "exportSelectedRows")->isChecked());
    const QString csv = m_dir.filePath(QStringLiteral("two.csv"));
    // The format is left alone: the JSON chosen in the earlier sheet must not carry over to this
    // one.
    control<QLineEdit>(sheet, "exportPath")->setText(csv);
    QMetaObject::invokeMethod(sheet, "exportDoExport");
    EXPECT_EQ(text("statusText"), QStringLiteral("Exported 2 rows to %1.").arg(csv));
    QFile two(csv);
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    EXPECT_EQ(two.readAll(), "id,name\r\n2,person 2\r\n4,person 4\r\n");
}

TEST_F(TransferWindowTest, StoppedExportLeavesNoFile)
{
    ASSERT_TRUE(recreate(QStringLiteral("xfer_big"), "(id int primary key, label varchar(200))"));
    // The series 0 to 499 joined with itself gives 250,000 rows. The ids don't collide: a = 0, b =
    // 499 gives 499, and a = 1, b = 0 gives 500. At 150 characters a label, the export lasts long
    // enough to be stopped.
    ASSERT_TRUE(m_sandbox->exec({ "insert into nav_t.xfer_big with recursive s(n) as (select 0"
                                  " union all select n + 1 from s where n < 499)"
                                  " select a.n * 500 + b.n, repeat('x', 150) from s a, s b" }));
    openNavigator();
    ASSERT_TRUE(openTable(QStringLiteral("xfer_big")));
    ExportSheet *sheet = openExport();
    ASSERT_NE(sheet, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("big.csv"));
    control<QLineEdit>(sheet, "exportPath")->setText(path);
    bool pressed = false;
    // Must be armed before the export starts, because the next call doesn't return until the
    // export is over.
    stopWhenUnderWay(control<QProgressBar>(sheet, "exportProgress"),
                     control<QAbstractButton>(sheet, "exportStopButton"), &pressed);
    QMetaObject::invokeMethod(sheet, "exportDoExport");
    ASSERT_TRUE(pressed) << "the export ended before Stop could be pressed";
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Stopped."));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(QFile::exists(path));
    // Hidden files are listed too, so a partial file under another name would also be found.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(TransferWindowTest, ImportsWithPreviewAndMappingAndNamesABadLine)
{
    ASSERT_TRUE(recreate(QStringLiteral("xfer_in"),
                         "(id int primary key, name varchar(40), note text)",
                         { "(100, 'kept', null)" }));
    openNavigator();
    ASSERT_TRUE(openTable(QStringLiteral("xfer_in")));
    CSVImportController *sheet = openImport();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tableColumns(), (QStringList { "id", "name", "note" }));
    const QString file = m_dir.filePath(QStringLiteral("in.csv"));
    writeFile(file, "note;ID;unused\n\"a;b\nc\";1;x\nNULL;2;y\n");
    control<QLineEdit>(sheet, "importPath")->setText(file);
    QMetaObject::invokeMethod(sheet, "importUpdatePreview"); // read with ",": one column
    control<QComboBox>(sheet, "importSeparator")->setCurrentIndex(1); // ;
    control<QLineEdit>(sheet, "importNullText")->setText(QStringLiteral("NULL"));
    QMetaObject::invokeMethod(sheet, "importUpdatePreview");
    auto *preview = control<QTableWidget>(sheet, "importPreview");
    ASSERT_EQ(preview->rowCount(), 2);
    EXPECT_EQ(preview->item(0, 0)->text(), "a;b\nc");
    // The preview shows the file's own text; the null text takes effect in the import, as the
    // query for id 2 confirms below.
    EXPECT_EQ(preview->item(1, 0)->text(), "NULL");
    EXPECT_EQ(preview->verticalHeaderItem(1)->text(), "4"); // the CSV line of the record
    EXPECT_EQ(control<QComboBox>(sheet, "importMapping0")->currentText(), "note");
    // The header says "ID", so columns are matched without regard to case.
    EXPECT_EQ(control<QComboBox>(sheet, "importMapping1")->currentText(), "id");
    EXPECT_EQ(control<QComboBox>(sheet, "importMapping2")->currentIndex(), 0); // (skip)
    // One pop-up per CSV column of the file as read now, none left from the earlier reading.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Pop-ups awaiting deleteLater still count as children, hence the flush of deferred deletes
    // just above.
    EXPECT_EQ(sheet->findChildren<QComboBox *>(QRegularExpression(QStringLiteral("^importMapping")))
                  .size(),
              3);
    QMetaObject::invokeMethod(sheet, "importDoImport");
    EXPECT_EQ(sheet->statusText(), QString()); // the sheet closed
    EXPECT_FALSE(sheet->isVisible());
    QApplication::processEvents(); // the navigator reloads the table
    EXPECT_EQ(text("statusText"), QStringLiteral("Imported 2 rows into `nav_t`.`xfer_in`."));
    // The row with id 100 was there before; the file adds ids 1 and 2.
    EXPECT_EQ(gridRows(), 3);
    EXPECT_EQ(m_sandbox->scalar("select count(*) from nav_t.xfer_in where id = 2 and note is null"),
              "1");
    EXPECT_EQ(m_sandbox->scalar("select note from nav_t.xfer_in where id = 1"), "a;b\nc");

    // A bad line: nothing of the file stays, and the line is named.
    CSVImportController *again = openImport();
    ASSERT_NE(again, nullptr);
    writeFile(file, "id,name\n3,ok\n4,fine\n5,\"unterminated\n");
    control<QLineEdit>(again, "importPath")->setText(file);
    QMetaObject::invokeMethod(again, "importUpdatePreview");
    QMetaObject::invokeMethod(again, "importDoImport");
    EXPECT_TRUE(again->isVisible());
    EXPECT_TRUE(again->statusText().startsWith(QStringLiteral("Line 4")))
        << again->statusText().toStdString();
    // Ids 3 and 4 preceded the bad line and would make this 5 if they had stayed.
    EXPECT_EQ(count(QStringLiteral("xfer_in")), "3");
}

TEST_F(TransferWindowTest, StoppedImportLeavesTheTableAsItWas)
{
    ASSERT_TRUE(recreate(QStringLiteral("xfer_stop"), "(id int primary key, label varchar(200))",
                         { "(0, 'before')" }));
    QByteArray csv = "id,label\n";
    // Ids start at 1 to avoid the existing row 0. The number of rows gives the timer time to press
    // Stop in mid-import.
    for (int i = 1; i <= 300000; ++i)
        csv += QByteArray::number(i) + ",\"some text, in quotes " + QByteArray::number(i) + "\"\n";
    const QString file = m_dir.filePath(QStringLiteral("many.csv"));
    writeFile(file, csv);
    openNavigator();
    ASSERT_TRUE(openTable(QStringLiteral("xfer_stop")));
    CSVImportController *sheet = openImport();
    ASSERT_NE(sheet, nullptr);
    control<QLineEdit>(sheet, "importPath")->setText(file);
    QMetaObject::invokeMethod(sheet, "importUpdatePreview");
    bool pressed = false;
    stopWhenUnderWay(control<QProgressBar>(sheet, "importProgress"),
                     control<QAbstractButton>(sheet, "importStopButton"), &pressed);
    QMetaObject::invokeMethod(sheet, "importDoImport");
    ASSERT_TRUE(pressed) << "the import ended before Stop could be pressed";
    EXPECT_TRUE(sheet->statusText().startsWith(QStringLiteral("Stopped")))
        << sheet->statusText().toStdString();
    // The server rolls the transaction back when the stopped session ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("xfer_stop")) == "1"; }, 10000))
        << count(QStringLiteral("xfer_stop")).toStdString();
}

TEST_F(TransferWindowTest, MainWindowImportOpensTheCsvImportWithoutTheImportApplication)
{
    auto recording = std::make_unique<launch::RecordingLauncher>();
    // Ownership moves to AppLauncher below; this pointer serves to inspect the launcher while it
    // is installed.
    launch::RecordingLauncher *launcher = recording.get();
    launcher->missing = QStringList { QStringLiteral("Veldry Import Tool") };
    launch::AppLauncher::setInstance(std::move(recording));
    manager::transfer::registerTools();
    // Otherwise closing the import window, if it is the last one open, could make the application
    // quit during the test run.
    QApplication::setQuitOnLastWindowClosed(false);
    auto *admin = new manager::AdminController(qApp);
    // Not greyed out: the CSV import stands in for the missing program.
    admin->appMenu()->updateEnabled();
    auto *item = admin->appMenu()->findChild<QAction *>(QStringLiteral("menuFileImport_"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_NE(item->toolTip(), launch::AppLauncher::notInstalledToolTip());
    QMetaObject::invokeMethod(admin, "menuImport");
    EXPECT_TRUE(launcher->launched.isEmpty());
    CSVImportController *window = nullptr;
    // No navigator is open here to search for the sheet, so it is looked for among the
    // application's top-level windows.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<CSVImportController *>(top); found && found->isVisible())
            window = found;
    }
    ASSERT_NE(window, nullptr);
    auto *servers = control<QComboBox>(window, "importServer");
    EXPECT_EQ(servers->count(), 2);
    servers->setCurrentIndex(0);
    // Setting the index in code doesn't emit `activated` as a user's choice does, so the slot is
    // called directly before the database list is read.
    QMetaObject::invokeMethod(window, "importServerSelected");
    auto *databases = control<QComboBox>(window, "importDatabase");
    EXPECT_GE(databases->findText(QStringLiteral("nav_t")), 0);
    window->close();
    // Deleted here rather than left to its parent qApp, so that it is gone before the recording
    // launcher is taken out.
    delete admin;
    launch::AppLauncher::setInstance(nullptr);
}
