// Veldry Setup Assistant as its main() assembles it: its own description and panes, the path with
// and without the administrator pane, the pane list, the quit question and the conclusion's run
// with the privileged helper run with the test's rights and every system path of the steps in a
// folder of the test's own.
#include "AssistantTestSupport.h"

#include "assistant/engine/HollinProcessEngine.h"
#include "assistant/engine/TaggedButtons.h"
#include "assistant/framework/AKListView.h"
#include "assistant/framework/AKPaneController.h"
#include "assistant/framework/AssistantResources.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"
#include "setup/AKMainController.h"
#include "setup/SetupClasses.h"
#include "support/Sandbox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace SystemPath = veldry::prefs::SystemPath;
using SetupController = veldry::setup::AKMainController;
using veldry::test::appears;

namespace {

// Each value is the pane's place in the controller's list, so it compares directly with
// currentPaneIndex(). A pane added or moved must change here and in the titles and classes that
// StartsFromItsOwnDescription expects.
enum Pane { Introduction, Source, Steps, Administrator, Conclusion };

// Builds a new assistant for each case, shows its window and drives it through the buttons a user
// would press. Widgets are found by their object names, so renaming one breaks the helpers below.
class SetupAssistantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both run again in each SetUp(), so they must bear being repeated within one process.
        veldry::setup::initResources();
        veldry::setup::registerClasses();
        ASSERT_TRUE(m_steps.isValid());

        m_controller = std::make_unique<SetupController>();
        // The panes and the window are used only after this call. The window is then really shown,
        // because isVisible() in info() and toolOutput() is true only for children of a visible
        // window.
        m_controller->awakeFromNib();
        m_controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->window()));
        // Borrowed from the controller. Whoever replaces the controller must fetch this pointer
        // again, as AFailedStepIsShownAndEndsTheRun does.
        m_engine = qobject_cast<HollinProcessEngine *>(m_controller->processEngine());
        ASSERT_NE(m_engine, nullptr);
    }
    // The controller goes while the scratch home, the helper session and the steps folder still
    // exist.
    void TearDown() override { m_controller.reset(); }

    // ASSERT_TRUE needs a function returning void and leaves only this function: after a failed
    // open the caller goes on, with the failure already recorded.
    static void writeFile(const QString &path, const QByteArray &contents)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
    }
    // A tool that says something and ends with `status`.
    QString script(const char *name, const QByteArray &body)
    {
        const QString path = m_steps.filePath(QLatin1String(name));
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        // Replaces the whole mode with read, write and run for the owner. Without the run bit the
        // tool could not be started, which is another failure than the one a script with an exit
        // status stands for.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Searches all descendants and answers null when no child has both this type and this object
    // name. The helpers below use the result at once, so the name must exist.
    template<typename T> T *find(const char *name) const
    {
        return m_controller->window()->findChild<T *>(QLatin1String(name));
    }
    QWidget *group(const char *name) const { return find<QWidget>(name); }
    // The click is delivered before this returns, so a case can check the new state on its next
    // line. A disabled button ignores it.
    void click(const char *button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    void next() { click("IBnextSlide_"); }
    void previous() { click("IBpreviousSlide_"); }
    QString paneTitle() const { return find<QLabel>("IBpaneTitle_")->text(); }
    QByteArray hostconfig() const { return m_steps.hostconfig(); }
    // Introduction, source, the given steps, and on to the conclusion (by the DBA-user box's path).
    void
    walkToConclusion(bool boot, bool dba, bool systemDb, bool startNow, bool links, bool manuals)
    {
        // Two steps lead from the introduction to the steps pane, so the assistant must stand on
        // its first pane when this is called. A failed ASSERT here ends only the walk, not the
        // case.
        next();
        next();
        ASSERT_EQ(m_controller->currentPaneIndex(), Steps);
        veldry::test::chooseSteps(m_controller->window(), boot, dba, systemDb, startNow, links,
                                  manuals);
        next();
        // With the box on, the click above led to the administrator pane, and one more is needed:
        // Steps 2, Administrator 3, Conclusion 4. With it off, the click went from 2 straight to
        // 4.
        if (dba)
            next();
        ASSERT_EQ(m_controller->currentPaneIndex(), Conclusion);
    }
    // The bar signals only when its value changes, so the value it had before the click is not in
    // the list.
    struct Run
    {
        QString out; // what the tools printed
        QList<int> progress; // the bar's values, in order
    };
    // Relies on the whole run taking place within the click: the capture ends and the signals are
    // read as soon as click() returns.
    Run configure()
    {
        // Must be made before the click, since a spy records only what is emitted after it was
        // attached.
        QSignalSpy values(find<QProgressBar>("IBprogress_"), &QProgressBar::valueChanged);
        // GoogleTest allows one capture of stdout at a time, so a case that calls configure() may
        // not have its own open around it.
        testing::internal::CaptureStdout();
        click("IBbutton_");
        Run run { QString::fromLocal8Bit(testing::internal::GetCapturedStdout()), {} };
        for (const QList<QVariant> &value : values)
            run.progress << value.at(0).toInt();
        return run;
    }
    // An empty answer means that the pane shows no message, even if the hidden label still holds a
    // text. A null and an empty QString compare equal, so cases can expect QString().
    QString info() const
    {
        auto *label = find<QLabel>("conclusionInfo");
        return label->isVisible() ? label->text() : QString();
    }
    // Follows the same rule as info(): text in a hidden view counts as no output.
    QString toolOutput() const
    {
        auto *view = find<QPlainTextEdit>("conclusionOutput");
        return view->isVisible() ? view->toPlainText() : QString();
    }

    // Members are made in this order and destroyed in reverse, so the home, the session and the
    // steps folder are there before the controller is made and outlive it.
    veldry::test::ScratchHome m_home;
    veldry::test::UnprivilegedHelperSession m_session;
    veldry::test::SetupStepsFolder m_steps;
    std::unique_ptr<SetupController> m_controller;
    // Not owned here; it is valid only as long as the controller it came from.
    HollinProcessEngine *m_engine = nullptr;
};

TEST_F(SetupAssistantTest, StartsFromItsOwnDescription)
{
    EXPECT_EQ(m_controller->window()->windowTitle(), QStringLiteral("Veldry Setup Assistant"));
    EXPECT_EQ(m_controller->listView()->titles(),
              (QStringList { "Introduction", "Source", "Steps", "Administrator", "Conclusion" }));
    // className() gives the name with its namespace. The list therefore also tells a pane of
    // veldry::setup from a global class with the same short name.
    const char *classes[] = { "veldry::setup::AKStartPaneController", "SASecondPaneController",
                              "veldry::setup::SAThirdPaneController", "SAFourthPaneController",
                              "AKStopPaneController" };
    for (int i = 0; i < 5; ++i) {
        // An assertion rather than an expectation, because the next two lines use the pointer.
        ASSERT_NE(m_controller->paneControllerAtIndex(i), nullptr) << i;
        EXPECT_STREQ(m_controller->paneControllerAtIndex(i)->metaObject()->className(), classes[i]);
        EXPECT_NE(m_controller->paneControllerAtIndex(i)->relativeRootView(), nullptr) << i;
    }
    EXPECT_TRUE(m_controller->privilegeNeeded());
    EXPECT_FALSE(find<QLabel>("IBlogo_")->pixmap().isNull());
    EXPECT_EQ(paneTitle(), QStringLiteral("Welcome to the Veldry Setup Assistant"));
    EXPECT_FALSE(find<QPushButton>("IBpreviousSlide_")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("IBnextSlide_")->isEnabled());
}

// Next takes the administrator pane only with the DBA-user box on; Previous walks back the way
// the user came, and the last pane disables Next.
TEST_F(SetupAssistantTest, NextAndPreviousFollowTheDbaUserBox)
{
    // Both rows run on one assistant. The first ends with a walk back to the introduction, and the
    // second starts from there, so a failure in the first can make the second fail too.
    const struct
    {
        bool dba;
        QList<int> path;
    } cases[] = { { true, { Introduction, Source, Steps, Administrator, Conclusion } },
                  { false, { Introduction, Source, Steps, Conclusion } } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dba ? "with the DBA user" : "without the DBA user");
        for (int i = 1; i < c.path.size(); ++i) {
            // path.at(i - 1) is the pane about to be left. The box is set only there, just before
            // Next, since its state at that click decides where Next leads.
            if (c.path.at(i - 1) == Steps)
                TaggedButtons::setOn(group("IBapplicationSettings_"), 1, c.dba);
            next();
            EXPECT_EQ(m_controller->currentPaneIndex(), c.path.at(i));
            EXPECT_EQ(m_controller->listView()->currentPaneIndex(), c.path.at(i));
        }
        EXPECT_EQ(paneTitle(), QStringLiteral("Set up MySQL"));
        EXPECT_FALSE(find<QPushButton>("IBnextSlide_")->isEnabled());
        // Shows that the choice reached the engine as well as the path through the panes.
        EXPECT_EQ(m_engine->createDBAUser(), c.dba);

        // Starts one before the last pane. Without the DBA user the path has four entries, so i
        // runs 2, 1, 0 and expects Steps, Source and Introduction; the administrator pane must not
        // turn up on the way back. The index is signed so that the loop can end below 0.
        for (int i = int(c.path.size()) - 2; i >= 0; --i) {
            previous();
            EXPECT_EQ(m_controller->currentPaneIndex(), c.path.at(i));
            // The conclusion had disabled Next, so the first step back must enable it again.
            EXPECT_TRUE(find<QPushButton>("IBnextSlide_")->isEnabled());
        }
        EXPECT_FALSE(find<QPushButton>("IBpreviousSlide_")->isEnabled());
    }
}

// Each row shows "unselected" for panes passed (the skipped administrator pane too), "selected"
// for the current one and "unprocessed" for those ahead, 19 pixels a row from the top.
TEST_F(SetupAssistantTest, TheListDrawsEachRowWithTheImageOfItsPlace)
{
    AKListView *list = m_controller->listView();
    // Draws the list into an image and cuts out the place where the row's picture should be. The
    // size is taken from "selected", so the three pictures must share it: images of different
    // sizes do not compare equal.
    auto rowImage = [list](int row) {
        QImage drawn(list->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::white);
        // DrawChildren alone leaves out the window's background, so the white filled in above
        // stays behind the picture just as in reference().
        list->render(&drawn, {}, {}, QWidget::DrawChildren);
        const QPixmap &sample = AssistantResources::image(QStringLiteral("selected"));
        const int h = sample.height(), w = sample.width();
        // The picture's lower edge lies 4 pixels above the end of its row. For row 2 and a picture
        // 11 pixels high the top is 19 * 2 + 19 - 4 - 11 = 42, inside the row's pixels 38 to 56.
        return drawn.copy(0, AKListView::kRowHeight * row + AKListView::kRowHeight - 4 - h, w, h);
    };
    // Paints the picture on white in the same image format as rowImage(), so transparent edges
    // blend to the same colours and the two can be compared pixel by pixel.
    auto reference = [](const char *name) {
        const QPixmap image = AssistantResources::image(QLatin1String(name));
        QImage out(image.size(), QImage::Format_ARGB32);
        out.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so it no longer holds the
        // image when that is returned.
        QPainter(&out).drawPixmap(0, 0, image);
        return out;
    };
    const QImage selected = reference("selected"), unselected = reference("unselected"),
                 unprocessed = reference("unprocessed");
    // If two of these pictures were alike, a row drawn with the wrong one would still pass below.
    ASSERT_NE(selected, unselected);
    ASSERT_NE(unselected, unprocessed);

    auto expectRows = [&](const char *where, const QList<const QImage *> &rows) {
        SCOPED_TRACE(where);
        for (int row = 0; row < rows.size(); ++row)
            EXPECT_EQ(rowImage(row), *rows.at(row)) << "row " << row;
    };
    expectRows("at the start",
               { &selected, &unprocessed, &unprocessed, &unprocessed, &unprocessed });
    next();
    next();
    expectRows("on the steps", { &unselected, &unselected, &selected, &unprocessed, &unprocessed });
    // With the box off the next click goes from row 2 to row 4, so row 3 is behind the current
    // pane without ever having been current.
    TaggedButtons::setOn(group("IBapplicationSettings_"), 1, false);
    next();
    ASSERT_EQ(m_controller->currentPaneIndex(), Conclusion);
    expectRows("on the conclusion, the administrator skipped",
               { &unselected, &unselected, &unselected, &unselected, &selected });
}

// The walk stops on the steps pane, so the clicks below reach rows before the current one, the
// current one and rows after it.
TEST_F(SetupAssistantTest, ClicksInTheListChangeNothing)
{
    next();
    next();
    AKListView *list = m_controller->listView();
    const QString title = paneTitle();
    // Five rows have panes; the sixth pass clicks below the last of them, where an index would be
    // out of range.
    for (int row = 0; row < 6; ++row) {
        // Aims at the middle of the row: with 19 pixels a row, row 5 is clicked at y = 95 + 9 =
        // 104.
        QTest::mouseClick(list, Qt::LeftButton, {},
                          QPoint(30, AKListView::kRowHeight * row + AKListView::kRowHeight / 2));
        EXPECT_EQ(m_controller->currentPaneIndex(), Steps) << "row " << row;
        EXPECT_EQ(list->currentPaneIndex(), Steps) << "row " << row;
        EXPECT_EQ(paneTitle(), title);
    }
}

// Closing the window, the Quit command (the application's Quit event) and the session's end ask
// one question; "Continue" keeps everything, "Quit" closes the window and ends the program.
TEST_F(SetupAssistantTest, TheQuitQuestionKeepsOrEndsTheAssistant)
{
    // The signal belongs to the global AKMainController, from which the setup's controller of the
    // same name derives; hence the leading colons.
    QSignalSpy ends(m_controller.get(), &::AKMainController::terminationRequested);
    QWidget *window = m_controller->window();
    next();
    // close() returns while the question is still open, so the question does not block and the
    // case can examine it and press its buttons itself.
    EXPECT_FALSE(window->close()) << "the close event is refused while the question asks";
    EXPECT_TRUE(window->isVisible());
    // Null whenever no question is open; that is how the checks further down tell that it has
    // gone.
    QMessageBox *question = m_controller->quitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->text(), QStringLiteral("Do you really want to quit ?"));
    EXPECT_TRUE(question->informativeText().isEmpty());
    auto *quit = question->findChild<QPushButton *>(QStringLiteral("quitButton"));
    auto *keep = question->findChild<QPushButton *>(QStringLiteral("continueButton"));
    ASSERT_TRUE(quit && keep);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit"));
    EXPECT_EQ(keep->text(), QStringLiteral("Continue"));
    EXPECT_EQ(question->defaultButton(), quit);

    // The Quit command while the question is open is held and asks nothing more.
    QEvent quitEvent(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(qApp, &quitEvent));
    // The question is a child of the window, so a second one would be counted here.
    EXPECT_EQ(window->findChildren<QMessageBox *>().size(), 1);

    QTest::mouseClick(keep, Qt::LeftButton);
    EXPECT_EQ(m_controller->quitQuestion(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_controller->currentPaneIndex(), Source);
    // "Continue" must not have signalled the end, and the same spy goes on to count the later
    // "Quit".
    EXPECT_EQ(ends.count(), 0);

    // The Quit command alone asks too; "Quit" ends the program, and nothing asks again.
    auto *quitCommand = window->findChild<QAction *>(QStringLiteral("quitAction"));
    ASSERT_NE(quitCommand, nullptr);
    EXPECT_EQ(quitCommand->shortcut(), QKeySequence(QKeySequence::Quit));
    quitCommand->trigger();
    // The earlier box has been answered, so the old pointer is replaced before it is used again.
    question = m_controller->quitQuestion();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("quitButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ends.count(), 1);
    // Once "Quit" has been chosen both answers are yes straight away: no new box opens and the
    // signal stays at one. Otherwise the program's own shutdown would bring the question back.
    EXPECT_TRUE(m_controller->applicationShouldTerminate());
    EXPECT_TRUE(m_controller->windowShouldClose());
    EXPECT_EQ(m_controller->quitQuestion(), nullptr);
    EXPECT_EQ(ends.count(), 1);
}

TEST_F(SetupAssistantTest, WithEveryOptionOffTheRunOnlyMovesTheBar)
{
    walkToConclusion(false, false, false, false, false, false);
    auto *button = find<QPushButton>("IBbutton_");
    EXPECT_EQ(button->text(), QStringLiteral("Configure"));
    const Run run = configure();
    EXPECT_EQ(run.out, QString());
    // Each value marks where a step begins: 10 start at boot, 20 system databases, 30 command-line
    // programs, 50 manual pages, 70 starting MySQL, and 100 the end. The bar passes a step's value
    // even when its option is off, and the failure cases rely on these numbers.
    EXPECT_EQ(run.progress, (QList<int> { 10, 20, 30, 50, 70, 100 }));
    EXPECT_EQ(button->text(), QStringLiteral("Close"));
    EXPECT_EQ(info(), QString());
    EXPECT_EQ(toolOutput(), QString());
    // The helper is running although no option gave it work, so acquiring the right does not
    // depend on the options.
    EXPECT_NE(m_engine->authorization()->helperPid(), 0) << "the right was acquired";
    EXPECT_EQ(hostconfig(), QByteArray("HOSTNAME=-AUTOMATIC-\n"));

    // The same button now has another task: before the run it configures, after it it closes. The
    // spy is made after the run and so counts only this click.
    QSignalSpy ends(m_controller.get(), &::AKMainController::terminationRequested);
    click("IBbutton_");
    EXPECT_EQ(ends.count(), 1) << "Close ends the assistant without asking";
    EXPECT_EQ(m_controller->quitQuestion(), nullptr);
}

TEST_F(SetupAssistantTest, StartingMySQLOnlyRunsTheStartUpScriptAndLeavesTheHostconfig)
{
    // The file exists only if the command really ran, which is the proof needed here because
    // nothing of the command's output is shown.
    const QString marker = m_steps.filePath(QStringLiteral("started"));
    // The setting is a whole command line, and the quotes keep a path with spaces in one argument.
    // It is set after the controller was built, so the step has to look it up when it runs.
    m_steps.paths.set(SystemPath::StartupScript,
                      QStringLiteral("/usr/bin/touch \"%1\"").arg(marker));
    walkToConclusion(false, false, false, true, false, false);
    const Run run = configure();
    EXPECT_EQ(run.out, QString()) << "its output is not read";
    EXPECT_TRUE(appears(marker));
    EXPECT_EQ(hostconfig(), QByteArray("HOSTNAME=-AUTOMATIC-\n"));
    EXPECT_EQ(run.progress.last(), 100);
    EXPECT_EQ(info(), QString());
    EXPECT_EQ(find<QPushButton>("IBbutton_")->text(), QStringLiteral("Close"));
}

// A step whose tool fails, or cannot be started, ends the run there: the bar stays where the step
// began, the pane names the step, the tool and what it said, later steps do not run, and the
// button closes.
TEST_F(SetupAssistantTest, AFailedStepIsShownAndEndsTheRun)
{
    // Nothing is ever written at this path, so starting it fails before any tool runs.
    const QString missing = m_steps.filePath(QStringLiteral("no-such-tool"));
    const QString failingTar = script("tar", "echo \"tar: cannot open the archive\"; exit 2");
    // A tool that ran and ended with the status a shell gives a missing command.
    const QString ranAndFailed = script("cp", "echo \"cp: a command was missing\"; exit 127");
    const struct
    {
        const char *what;
        // The one system path that is replaced by the row's tool; the loop gives the others
        // commands that succeed.
        const char *key;
        QString tool;
        // This order differs from the parameters of walkToConclusion(), which takes startNow
        // before links and manuals; the call below puts them right.
        bool systemDb, links, manuals, startNow;
        // The value at which the failing step begins, as listed for a full run: 20, 30, 50 or 70.
        int stoppedAt;
        // Only the beginning of the message is compared, so the first row can stop after the
        // target folder and leave out the arguments that follow.
        QString info;
        QString output; // contained in the output view
    } cases[] = {
        { "a tool that fails", SystemPath::Tar, failingTar, true, true, false, false, 20,
          QStringLiteral("Creating the system databases failed: %1 xvCf /usr/local/mysql/ ")
              .arg(failingTar),
          QStringLiteral("tar: cannot open the archive") },
        { "a tool that cannot be started", SystemPath::Cp, missing, false, true, true, false, 30,
          QStringLiteral("Installing the command-line programs failed: %1 -R "
                         "/usr/local/mysql/bin/. /usr/local/bin/ could not be started.")
              .arg(missing),
          QStringLiteral("No such file or directory") },
        { "a tool that ran and ended with 127", SystemPath::Cp, ranAndFailed, false, false, true,
          false, 50,
          QStringLiteral("Installing the manual pages failed: %1 -R /usr/local/mysql/man/man1/. "
                         "/usr/share/man/man1/ ended with status 127.")
              .arg(ranAndFailed),
          QStringLiteral("cp: a command was missing") },
        { "a start-up command that cannot be started", SystemPath::StartupScript, missing, false,
          false, true, true, 70,
          QStringLiteral("Starting MySQL failed: %1 could not be started.").arg(missing),
          QStringLiteral("No such file or directory") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A finished run leaves the button as "Close", so each row needs a new assistant. The old
        // one is gone before the paths change.
        m_controller.reset();
        // echo succeeds and prints its arguments, so the captured output shows which steps ran.
        // The paths are all set again for each row because the row before replaced one of them.
        m_steps.paths.set(SystemPath::Tar, QStringLiteral("/bin/echo"));
        m_steps.paths.set(SystemPath::Cp, QStringLiteral("/bin/echo"));
        m_steps.paths.set(SystemPath::StartupScript, QStringLiteral("/bin/true"));
        // Comes after the three defaults, since it overrides one of them.
        m_steps.paths.set(c.key, c.tool);
        m_controller = std::make_unique<SetupController>();
        m_controller->awakeFromNib();
        m_controller->window()->show();
        // The pointer from SetUp() went with the old controller.
        m_engine = qobject_cast<HollinProcessEngine *>(m_controller->processEngine());

        walkToConclusion(false, false, c.systemDb, c.startNow, c.links, c.manuals);
        const Run run = configure();
        EXPECT_EQ(run.progress.last(), c.stoppedAt) << run.out.toStdString();
        EXPECT_EQ(find<QProgressBar>("IBprogress_")->value(), c.stoppedAt);
        EXPECT_TRUE(info().startsWith(c.info)) << info().toStdString();
        EXPECT_TRUE(toolOutput().contains(c.output)) << toolOutput().toStdString();
        EXPECT_EQ(find<QPushButton>("IBbutton_")->text(), QStringLiteral("Close"));
        // Applies to the first row only, which stops at 20 with the programs wanted at 30. Had
        // that step run, echo would have printed its target folder.
        if (c.links && c.stoppedAt < 30) {
            EXPECT_FALSE(run.out.contains(QStringLiteral("/usr/local/bin/")))
                << "the steps after the failed one did not run";
        }
        // Applies to the second row, which stops at 30 before the manuals at 50. The last row also
        // wants the manuals but fails at 70, after they were copied, so it is left out.
        if (c.manuals && c.stoppedAt < 50) {
            EXPECT_FALSE(run.out.contains(QStringLiteral("man1")));
        }

        QSignalSpy ends(m_controller.get(), &::AKMainController::terminationRequested);
        click("IBbutton_");
        EXPECT_EQ(ends.count(), 1);
    }
}

// On a system without the hostconfig file nothing is created as root: the rewrite answers -1,
// the start-at-boot step is shown failed, and the start-up item is not unpacked.
TEST_F(SetupAssistantTest, StartAtBootWithoutAHostconfigCreatesNothing)
{
    QFile::remove(m_steps.hostconfigPath());
    // The system databases are chosen too, so that there is a later step which must not run once
    // start at boot has failed.
    walkToConclusion(true, false, true, false, false, false);
    const Run run = configure();
    EXPECT_FALSE(QFileInfo::exists(m_steps.hostconfigPath()));
    // The bar reaches the start of the first step and stops; a 20 would mean that the system
    // databases were begun.
    EXPECT_EQ(run.progress, (QList<int> { 10 }));
    EXPECT_EQ(info(),
              QStringLiteral("Starting MySQL at boot failed: %1 could not be rewritten.\n"
                             "Nothing else was changed by this step.")
                  .arg(m_steps.hostconfigPath()));
    EXPECT_TRUE(toolOutput().contains(QStringLiteral("cannot be opened")))
        << toolOutput().toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("xvCf"))) << run.out.toStdString();
    EXPECT_EQ(find<QPushButton>("IBbutton_")->text(), QStringLiteral("Close"));

    // Calls the engine directly, so the answer is seen without the pane's message between.
    EXPECT_EQ(m_engine->setAutostartOption(true), -1) << "asked again, it still answers -1";
    EXPECT_FALSE(QFileInfo::exists(m_steps.hostconfigPath()));
}

// The archives the build packs: the start-up item unpacks, as the step runs it, into a script
// that may be run, and both belong to root with nothing others may write.
TEST_F(SetupAssistantTest, TheBuiltArchivesUnpackWhereTheStepsSay)
{
    const QString archives = QStringLiteral(VELDRY_SETUP_ARCHIVES);
    // The closing slash is part of the setting; the script's path below is made by appending to
    // it.
    const QString items = m_steps.filePath(QStringLiteral("StartupItems/"));
    ASSERT_TRUE(QDir().mkpath(items));
    // The real tar is used here, since the point is what the built archive holds.
    m_steps.paths.set(SystemPath::Tar, QStringLiteral("/bin/tar"));
    m_steps.paths.set(SystemPath::StartupItems, items);
    m_steps.paths.set(SystemPath::StartupArchive, archives + QStringLiteral("/MySQLstartup.tar"));
    // The pane's button is not used in this case, so the right has to be acquired by hand before
    // the step is called.
    ASSERT_TRUE(m_engine->authUserExec());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m_engine->createStartupItem());
    const QString out = QString::fromLocal8Bit(testing::internal::GetCapturedStdout());
    // Each line the tool prints is repeated after "Ret: "; tar names each member it unpacks, here
    // the script itself.
    EXPECT_TRUE(out.contains(QStringLiteral("Ret: MySQL/MySQL\n"))) << out.toStdString();
    const QFileInfo script(items + QStringLiteral("MySQL/MySQL"));
    EXPECT_TRUE(script.isExecutable());
    EXPECT_FALSE(script.permissions() & (QFile::WriteGroup | QFile::WriteOther));

    for (const char *name : { "MySQLstartup.tar", "data.master.tar" }) {
        QProcess list;
        // With numeric owners tar prints 0/0 for root whatever the machine's user names are, which
        // the check below looks for.
        list.start(QStringLiteral("/bin/tar"),
                   { QStringLiteral("--list"), QStringLiteral("--verbose"),
                     QStringLiteral("--numeric-owner"), QStringLiteral("--file"),
                     archives + QLatin1Char('/') + QLatin1String(name) });
        ASSERT_TRUE(list.waitForFinished());
        const QStringList lines
            = QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        EXPECT_FALSE(lines.isEmpty()) << name;
        for (const QString &line : lines) {
            EXPECT_TRUE(line.contains(QStringLiteral(" 0/0 "))) << line.toStdString();
            // A listing line begins like "-rwxr-xr-x": position 0 is the type, 1 to 3 the owner's
            // rights, 4 to 6 the group's and 7 to 9 the others'. The write letters of group and
            // others are therefore at 5 and 8.
            EXPECT_NE(line.at(5), QLatin1Char('w')) << line.toStdString();
            EXPECT_NE(line.at(8), QLatin1Char('w')) << line.toStdString();
        }
        if (QLatin1String(name) == QLatin1String("data.master.tar")) {
            EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" var/")))
                << "unpacks the data folder";
        }
    }
}

// The data archive is unpacked with the step's own arguments (the folder is the test's here): over
// an installation that already has its databases, nothing of them is replaced or re-owned.
TEST_F(SetupAssistantTest, TheDataArchiveLeavesAnExistingInstallationAlone)
{
    const QString archive = QStringLiteral(VELDRY_SETUP_ARCHIVES "/data.master.tar");
    QTemporaryDir install;
    ASSERT_TRUE(install.isValid());
    // Stands for a database folder the user already has, at the same path the archive would unpack
    // to.
    const QString test = install.filePath(QStringLiteral("var/test"));
    ASSERT_TRUE(QDir().mkpath(test));
    QFile mine(test + QStringLiteral("/t1.frm"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's table");
    mine.close();
    ASSERT_TRUE(
        QFile::setPermissions(test, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QFileInfo before(test);

    m_steps.paths.set(SystemPath::DataArchive, archive);
    QStringList arguments = m_engine->dataArchiveArguments();
    ASSERT_GE(arguments.size(), 2);
    // The arguments begin with tar's option letters, then the target folder. Only the folder is
    // exchanged, so the options under test stay the step's own.
    arguments[1] = install.path() + QLatin1Char('/');
    QProcess tar;
    tar.start(QStringLiteral("/bin/tar"), arguments);
    ASSERT_TRUE(tar.waitForFinished());
    // Finding things already in place must not count as an error, or the step would be shown as
    // failed on an existing installation.
    EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();

    const QFileInfo after(test);
    EXPECT_EQ(after.permissions(), before.permissions());
    EXPECT_EQ(after.ownerId(), before.ownerId());
    // The file was closed after writing, so it can be opened again here to read what is on the
    // disk now.
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("the user's table"));
    // A fresh installation still gets the archive's folders.
    QTemporaryDir fresh;
    // The same arguments with an empty target show that leaving old files alone does not keep new
    // ones from being made.
    arguments[1] = fresh.path() + QLatin1Char('/');
    tar.start(QStringLiteral("/bin/tar"), arguments);
    ASSERT_TRUE(tar.waitForFinished());
    EXPECT_EQ(tar.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(fresh.filePath(QStringLiteral("var/test"))).isDir());
}

// The program itself: a second start in the same session hands over to the first and ends.
TEST(SetupAssistantProgram, ASecondStartEndsAndLeavesTheFirstRunning)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A runtime folder of its own keeps this case apart from an assistant running in the user's
    // real session.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    // Both starts share one environment, and so one runtime folder, which is what lets the second
    // find the first. Answers whether the program could be started.
    auto start = [&env](QProcess &process) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VELDRY_SETUP_PROGRAM), {});
        return process.waitForStarted();
    };

    QProcess first;
    ASSERT_TRUE(start(first));
    // It listens once its socket appears in the runtime folder.
    bool listening = false;
    // Waits at most 100 times 50 ms, about five seconds.
    for (int i = 0; i < 100 && !listening; ++i) {
        // Qt lists sockets under QDir::System; a listing of plain files would stay empty.
        listening = !QDir(runtime).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty();
        if (!listening)
            QTest::qWait(50);
    }
    ASSERT_TRUE(listening);

    // Started only after the first listens: before that it would find nobody to hand over to and
    // could become the first itself.
    QProcess second;
    ASSERT_TRUE(start(second));
    EXPECT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Killed rather than closed, because closing would bring up the quit question. The wait lets
    // the process end before its QProcess is destroyed.
    first.kill();
    first.waitForFinished();
}

} // namespace
