// The setup engine and its panes, assembled as the setup assistant does: the source, steps,
// administrator and conclusion panes, with the helper run with the test's rights and every system
// path of the steps pointed at harmless tools through a system-path file of the test's own.
#include "AssistantTestSupport.h"

#include "assistant/AssistantClasses.h"
#include "assistant/engine/HollinProcessEngine.h"
#include "assistant/engine/SystemTools.h"
#include "assistant/engine/TaggedButtons.h"
#include "assistant/framework/AKMainController.h"
#include "assistant/framework/AKPaneController.h"
#include "prefs/PreferencesStore.h"
#include "prefs/SystemPaths.h"
#include "support/Sandbox.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace SystemPath = veldry::prefs::SystemPath;
using veldry::test::appears;
using veldry::test::paneEntry;

namespace {

// Drives the setup assistant from the source pane to the conclusion and checks what its engine
// stores, runs and reports. The fixture builds a controller with four panes and one engine; moving
// forward hands each pane's choices to that engine, and configure on the conclusion pane carries
// them out. Results are read from captured output, the scratch hostconfig, marker files, the
// button text and the progress bar. Tool paths have to be set before configure runs, and configure
// is called only once the conclusion is the current pane.
class SetupEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The description below names its panes and its engine by class-name strings, so the
        // classes are registered before awakeFromNib reads it.
        veldry::assistant::registerSetupClasses();
        ASSERT_TRUE(m_steps.isValid());
        // Both archive paths come back word for word in the tar arguments that the tests expect,
        // so a change here has to be made there too.
        setPath(SystemPath::StartupArchive, QStringLiteral("/data/MySQLstartup.tar"));
        setPath(SystemPath::DataArchive, QStringLiteral("/data/data.master.tar"));

        m_controller = std::make_unique<AKMainController>();
        m_controller->awakeFromNib(veldry::test::description(
            { paneEntry("SASecondPaneController", "SASecondPane", "Source"),
              paneEntry("SAThirdPaneController", "SAThirdPane", "Steps"),
              paneEntry("SAFourthPaneController", "SAFourthPane", "Administrator"),
              paneEntry("AKStopPaneController", "ConclusionPane", "Conclusion") },
            QStringLiteral("HollinProcessEngine")));
        // The pointer is borrowed from the controller. The cast gives null for an engine of
        // another class, and the fatal assertion then keeps the test body from running.
        m_engine = qobject_cast<HollinProcessEngine *>(m_controller->processEngine());
        ASSERT_NE(m_engine, nullptr);
    }
    // Destroys the panes and the engine while the scratch folder, session and home still exist.
    // From here on m_engine dangles.
    void TearDown() override { m_controller.reset(); }

    // Also works after SetUp has built the engine: tests set the start-up command later, and the
    // run still uses it.
    void setPath(const char *key, const QString &value) { m_steps.paths.set(key, value); }
    // Searches the window's whole object tree by object name and type. A wrong name or type gives
    // null, which most callers dereference without a check.
    template<typename T> T *find(const char *name) const
    {
        return m_controller->window()->findChild<T *>(QLatin1String(name));
    }
    QWidget *group(const char *name) const { return find<QWidget>(name); }
    QByteArray hostconfig() const { return m_steps.hostconfig(); }
    // Steps pane choices: start at boot, DBA user, system databases, start now, links, manuals.
    void choose(bool boot, bool dba, bool systemDb, bool startNow, bool links, bool manuals)
    {
        veldry::test::chooseSteps(m_controller->window(), boot, dba, systemDb, startNow, links,
                                  manuals);
    }
    // Expects the steps pane, index 1, to be current: two slides lead over 2 to 3. The assertion
    // only leaves this helper, so a failure here does not stop the calling test.
    void goToConclusion()
    {
        m_controller->nextSlide(); // steps -> administrator
        m_controller->nextSlide(); // administrator -> conclusion
        ASSERT_EQ(m_controller->currentPaneIndex(), 3);
    }
    // Calls configure by name through the meta-object system. The pane lives in the calling
    // thread, so the call has returned before the capture is read. The capture redirects the
    // output descriptor itself, so text from child processes that inherit it is collected as well.
    QString runConfigure()
    {
        testing::internal::CaptureStdout();
        QMetaObject::invokeMethod(m_controller->currentPaneController(), "configure");
        return QString::fromLocal8Bit(testing::internal::GetCapturedStdout());
    }

    veldry::test::ScratchHome m_home;
    veldry::test::UnprivilegedHelperSession m_session;
    veldry::test::SetupStepsFolder m_steps;
    // Declared after the home, session and steps folder because members are destroyed in reverse
    // order: the controller goes first even when TearDown did not reset it.
    std::unique_ptr<AKMainController> m_controller;
    HollinProcessEngine *m_engine = nullptr;
};

TEST_F(SetupEngineTest, AnotherSourceIsRefusedWithAnAlert)
{
    // Tag 2 is the choice that is refused: the slide must leave the index at 0 and show the alert.
    TaggedButtons::setOn(group("IBmatrix_"), 2, true);
    m_controller->nextSlide();
    EXPECT_EQ(m_controller->currentPaneIndex(), 0);
    auto *alert
        = m_controller->window()->findChild<QMessageBox *>(QStringLiteral("notSupportedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Not supported"));
    EXPECT_EQ(alert->text(),
              QStringLiteral("Right now this installer can only be used with the MySQL "
                             "distributions from https://www.veldry.org and Apple."));
    EXPECT_EQ(alert->buttons().size(), 1);
    alert->close();

    const struct
    {
        int tag;
        const char *stored;
    } sources[] = { { 1, "APPLE" }, { 0, "Veldry" } };
    for (const auto &s : sources) {
        // Each round has to leave from the source pane, because its choice is stored on the way
        // out. Without the jump back, the second round would start on the steps pane.
        m_controller->absoluteSlide(0);
        TaggedButtons::setOn(group("IBmatrix_"), s.tag, true);
        m_controller->nextSlide();
        EXPECT_EQ(m_controller->currentPaneIndex(), 1);
        EXPECT_EQ(m_engine->installationFrom(), QLatin1String(s.stored));
    }
}

TEST_F(SetupEngineTest, PanesStoreTheirChoicesAndTheConclusionShowsThem)
{
    // Leaves the source pane with its preselected choice, which is accepted.
    m_controller->nextSlide();
    choose(true, false, true, false, true, false);
    m_controller->nextSlide();
    EXPECT_TRUE(m_engine->startOnReboot());
    EXPECT_FALSE(m_engine->createDBAUser());
    EXPECT_TRUE(m_engine->createSystemDB());
    EXPECT_FALSE(m_engine->startMySQL());
    EXPECT_TRUE(m_engine->createApplicationLinks());
    EXPECT_FALSE(m_engine->installManPages());

    find<QLineEdit>("IBusername_")->setText(QStringLiteral("dba"));
    find<QLineEdit>("IBpassword_")->setText(QStringLiteral("s3cret"));
    m_controller->nextSlide();
    EXPECT_EQ(m_engine->username(), QStringLiteral("dba"));
    EXPECT_EQ(m_engine->password(), QStringLiteral("s3cret"));

    // Conclusion tags: 0 boot, 1 DBA user, 2 system databases, 3 links, 4 manuals, 5 start now.
    QWidget *summary = group("IBsettings_");
    // Indexed by conclusion tag, not in the order of choose(). Start now is the fourth argument
    // there but tag 5 here, so links and manuals move up to tags 3 and 4: the links' true, fifth
    // above, is shown[3].
    const bool shown[] = { true, false, true, true, false, false };
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_EQ(TaggedButtons::isOn(summary, tag), shown[tag]) << tag;

    // Back and forward again overwrites the values with the controls' current state.
    m_controller->previousSlide();
    m_controller->previousSlide();
    // Each of the six choices is the opposite of the first round, so a value left over from that
    // round would fail at its tag.
    choose(false, true, false, true, false, true);
    m_controller->nextSlide();
    m_controller->nextSlide();
    const bool again[] = { false, true, false, false, true, true };
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_EQ(TaggedButtons::isOn(summary, tag), again[tag]) << tag;
}

TEST_F(SetupEngineTest, WithEveryOptionOffTheRunOnlyMovesTheBar)
{
    m_controller->nextSlide();
    choose(false, false, false, false, false, false);
    goToConclusion();
    auto *button = find<QPushButton>("IBbutton_");
    EXPECT_EQ(button->text(), QStringLiteral("Configure"));
    EXPECT_EQ(runConfigure(), QString());
    EXPECT_EQ(find<QProgressBar>("IBprogress_")->value(), 100);
    EXPECT_EQ(button->text(), QStringLiteral("Close"));
    // The helper is started even though no step needs it: the right is obtained before the options
    // are looked at.
    EXPECT_NE(m_engine->authorization()->helperPid(), 0);
    EXPECT_EQ(hostconfig(), QByteArray("HOSTNAME=-AUTOMATIC-\n"));

    // The spy is made after the first run, so it counts only what the second configure call emits.
    // The same slot now acts as Close.
    QSignalSpy ends(m_controller.get(), &AKMainController::terminationRequested);
    QMetaObject::invokeMethod(m_controller->currentPaneController(), "configure");
    EXPECT_EQ(ends.count(), 1) << "Close ends the assistant";
}

TEST_F(SetupEngineTest, EveryStepRunsItsToolsWithTheirArgumentsInOrder)
{
    const QString marker = m_steps.filePath(QStringLiteral("started"));
    setPath(SystemPath::StartupScript, QStringLiteral("/usr/bin/touch \"%1\"").arg(marker));
    m_controller->nextSlide();
    choose(true, true, true, true, true, true);
    goToConclusion();
    const QString out = runConfigure();

    QStringList lines;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        // The prefix is five characters long, so "Ret: /usr/local/mysql/var" leaves
        // "/usr/local/mysql/var".
        if (line.startsWith(QLatin1String("Ret: ")))
            lines << line.mid(5);
    }
    // The hostconfig rewrite runs no tool: the helper writes the bytes itself and says nothing.
    EXPECT_TRUE(out.startsWith(QStringLiteral("No Return Text.\n"))) << out.toStdString();
    EXPECT_EQ(hostconfig(), QByteArray("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-YES-\n"));
    // Start at boot gives the first four lines, the system databases the fifth, the links the next
    // two and the manuals the last. The DBA user adds none. The whole list is compared, so the
    // order counts too.
    const QStringList expected {
        "xvCf /Library/StartupItems/ /data/MySQLstartup.tar",
        "/usr/local/mysql/var",
        "/usr/local/mysql/libexec/mysqld /usr/local/mysql/bin/",
        "-R mysql.staff /usr/local/mysql",
        "xvCf /usr/local/mysql/ /data/data.master.tar --skip-old-files",
        "-R /usr/local/mysql/bin/. /usr/local/bin/",
        "-R /usr/local/mysql/libexec/. /usr/local/libexec/",
        "-R /usr/local/mysql/man/man1/. /usr/share/man/man1/",
    };
    EXPECT_EQ(lines, expected);
    // Eight tool lines plus the hostconfig rewrite make nine. The start-up command adds none.
    EXPECT_EQ(out.count(QStringLiteral("No Return Text.\n")), 9);
    EXPECT_TRUE(appears(marker)) << "the start-up command ran with its argument";
    EXPECT_EQ(find<QPushButton>("IBbutton_")->text(), QStringLiteral("Close"));
}

TEST_F(SetupEngineTest, WhatTheUserPlantedInHisPreferencesIsNotRun)
{
    // The system file names no start-up command: the compiled-in one, missing here, is used.
    setPath(SystemPath::StartupScript, QString());
    const QString marker = m_steps.filePath(QStringLiteral("planted-ran"));
    auto &userStore = SystemTools::programStore();
    // These three keys match the steps chosen below: start now uses the script, the system
    // databases use tar and the links use cp. Any planted value that was used would create the
    // marker.
    for (const char *key : { SystemPath::StartupScript, SystemPath::Tar, SystemPath::Cp })
        userStore.setText(QLatin1String(key), QStringLiteral("/usr/bin/touch %1").arg(marker));
    // Writes the planted values out before the run, so that they are really in the user's
    // preferences when the steps look up their tools.
    userStore.flush();
    setPath(SystemPath::Hostconfig,
            m_steps.hostconfigPath()); // a fresh table, as at the next start
    m_controller->nextSlide();
    choose(false, false, true, true, true, false);
    goToConclusion();
    const QString out = runConfigure();
    EXPECT_TRUE(out.contains(QStringLiteral("Ret: Could not run /Library/StartupItems/MySQL/MySQL: "
                                            "No such file or directory.\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(
        QStringLiteral("Ret: xvCf /usr/local/mysql/ /data/data.master.tar --skip-old-files")))
        << "the system file's tar (echo here) ran";
    // A started command may outlive the configure call, so its marker could turn up late. The wait
    // gives it time before the missing file counts as proof.
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(SetupEngineTest, StartWithoutStartAtBootLeavesTheHostconfigAlone)
{
    setPath(SystemPath::Cp, QStringLiteral("/bin/cp"));
    const QString marker = m_steps.filePath(QStringLiteral("started"));
    setPath(SystemPath::StartupScript, QStringLiteral("/usr/bin/touch %1").arg(marker));
    m_controller->nextSlide();
    choose(false, false, false, true, false, false);
    goToConclusion();
    // The start-up command is the only thing run, and it leaves no text in the output, so the
    // marker is the evidence that it ran.
    EXPECT_EQ(runConfigure(), QString());
    EXPECT_TRUE(appears(marker));
    EXPECT_EQ(hostconfig(), QByteArray("HOSTNAME=-AUTOMATIC-\n"));
}

TEST_F(SetupEngineTest, TheStartAtBootStepWritesTheLine)
{
    setPath(SystemPath::Cp, QStringLiteral("/bin/cp"));
    EXPECT_EQ(m_engine->setAutostartOption(true), -1) << "no right yet";
    ASSERT_TRUE(m_engine->authUserExec());
    // Kept because authorization() reports only the current helper, and the second authUserExec
    // below replaces it.
    const qint64 first = m_engine->authorization()->helperPid();
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_engine->setAutostartOption(true), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hostconfig(), QByteArray("HOSTNAME=-AUTOMATIC-\nMYSQLDBSERVER=-YES-\n"));

    // A second run ends the first helper before it starts its own.
    ASSERT_TRUE(m_engine->authUserExec());
    EXPECT_NE(m_engine->authorization()->helperPid(), first);
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that has
    // not been waited for still counts as existing, so the first helper must be reaped as well as
    // stopped.
    EXPECT_NE(::kill(pid_t(first), 0), 0);
}

TEST_F(SetupEngineTest, ARefusedRightRunsNothingAndKeepsConfigure)
{
    // Has to come before configure, which is where the right is asked for.
    veldry::test::useRefusingBackend();
    const QString marker = m_steps.filePath(QStringLiteral("started"));
    setPath(SystemPath::StartupScript, QStringLiteral("/usr/bin/touch %1").arg(marker));
    m_controller->nextSlide();
    choose(true, false, true, true, true, true);
    goToConclusion();
    EXPECT_EQ(runConfigure(), QString());
    EXPECT_FALSE(QFileInfo::exists(marker));
    // The button changes to Close only after a run. Keeping Configure, with the bar at 0, lets the
    // user try again after a refusal.
    EXPECT_EQ(find<QPushButton>("IBbutton_")->text(), QStringLiteral("Configure"));
    EXPECT_EQ(find<QProgressBar>("IBprogress_")->value(), 0);
}

} // namespace
