// Tollam Config Editor's save: as the administrator through the privileged helper (run here with
// the test's own rights), honest about the outcome, and byte for byte.
#include "ViewerTestSupport.h"

#include "auth/Authorization.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace veldry;
using viewer::LogViewController;
using viewer::LogViewProgram;

namespace {

// Stands for a user who cancels the password question: the helper never starts.
class RefusingBackend : public auth::AuthorizationBackend
{
public:
    QStringList helperCommand() const override { return { QStringLiteral("/bin/false") }; }
};

class ConfigEditorWindow : public test::ViewerFixture
{
protected:
    void SetUp() override
    {
        test::ViewerFixture::SetUp();
        useHelper();
    }
    void TearDown() override
    {
        test::ViewerFixture::TearDown();
        useHelper();
    }
    static void useHelper()
    {
        auth::AuthorizationBackend::setInstance(
            std::make_unique<auth::DirectHelperBackend>(QStringLiteral(VELDRY_TEST_HELPER_PATH)));
    }
    QPlainTextEdit *editor() { return control<QPlainTextEdit>("logText"); }
    // Types at the end of the text, as a user does.
    void typeAtEnd(const QString &text)
    {
        editor()->setFocus();
        QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
        type(editor(), text);
    }
    void clickSave() { QTest::mouseClick(control<QPushButton>("logSaveButton"), Qt::LeftButton); }
    void clickReload()
    {
        QTest::mouseClick(control<QPushButton>("logReloadButton"), Qt::LeftButton);
    }
    QMessageBox *unsavedAlert() const
    {
        return controller->findChild<QMessageBox *>(QStringLiteral("unsavedChangesAlert"));
    }
    // Clicks `button` of the open question about unsaved edits.
    void answer(QMessageBox::StandardButton button)
    {
        QMessageBox *alert = unsavedAlert();
        ASSERT_NE(alert, nullptr) << "no question about the unsaved edits";
        ASSERT_TRUE(alert->isVisible());
        QTest::mouseClick(alert->button(button), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(unsavedAlert(), nullptr);
    }
    static QString changedOnDisk()
    {
        return QStringLiteral("Not saved: the file has changed on disk since it was loaded. "
                              "Reload it to see the new version.");
    }
};

TEST_F(ConfigEditorWindow, TwoSavesInOneRunAskForTheRightOnce)
{
    const QString conf = writeFile("httpd.conf", "Listen 80\n");
    storeList({ { "Apache Config", conf } });
    start(LogViewProgram::configEditor());
    ASSERT_EQ(editor()->toPlainText(), QStringLiteral("Listen 80\n"));
    ASSERT_NE(controller->authorization(), nullptr);
    EXPECT_FALSE(controller->authorization()->hasRight());

    typeAtEnd(QStringLiteral("Listen 8080\n"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("File successfully saved."));
    EXPECT_EQ(readFile(conf), QByteArray("Listen 80\nListen 8080\n"));
    const qint64 helper = controller->authorization()->helperPid();
    EXPECT_NE(helper, 0);

    typeAtEnd(QStringLiteral("ServerName here\n"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("File successfully saved."));
    EXPECT_EQ(readFile(conf), QByteArray("Listen 80\nListen 8080\nServerName here\n"));
    EXPECT_EQ(controller->authorization()->helperPid(), helper) << "the right was asked for again";
}

TEST_F(ConfigEditorWindow, ARefusedRightWritesNothing)
{
    const QString conf = writeFile("php.ini", "memory_limit = 8M\n");
    storeList({ { "PHP4 Config", conf } });
    auth::AuthorizationBackend::setInstance(std::make_unique<RefusingBackend>());
    start(LogViewProgram::configEditor());
    typeAtEnd(QStringLiteral("; changed\n"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("Authorization failed."));
    EXPECT_EQ(readFile(conf), QByteArray("memory_limit = 8M\n"));
}

TEST_F(ConfigEditorWindow, AFailingWriteSaysSoAfterAnEarlierSuccess)
{
    QDir(dir.path()).mkdir(QStringLiteral("conf"));
    const QString conf = writeFile("conf/server.xml", "<Server/>\n");
    storeList({ { "Tomcat Server", conf } });
    start(LogViewProgram::configEditor());
    clickSave();
    ASSERT_EQ(statusText(), QStringLiteral("File successfully saved."));

    // Others may now write in the folder: the helper refuses to write there.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("conf")),
                                      QFileDevice::Permissions(0x7777)));
    typeAtEnd(QStringLiteral("<!-- edited -->\n"));
    clickSave();
    // The fixed words, then the helper's reason.
    EXPECT_TRUE(statusText().startsWith(QStringLiteral("Failure saving file. Refused to write %1")
                                            .arg(conf)))
        << statusText();
    EXPECT_TRUE(statusText().contains(QStringLiteral("writable"))) << statusText();
    EXPECT_EQ(readFile(conf), QByteArray("<Server/>\n"));
}

TEST_F(ConfigEditorWindow, AFailedLoadFollowedByASaveWritesNothing)
{
    const QString first = writeFile("web.xml", "<web-app/>\n");
    const QString second = dir.filePath(QStringLiteral("server.xml")); // missing
    storeList({ { "Tomcat Web", first }, { "Tomcat Server", second } });
    start(LogViewProgram::configEditor());
    ASSERT_EQ(editor()->toPlainText(), QStringLiteral("<web-app/>\n"));

    auto *selector = control<QComboBox>("logSelector");
    QTest::keyClick(selector, Qt::Key_Down);
    ASSERT_EQ(statusText(),
              QStringLiteral("Error opening System log file. %1: No such file or directory.")
                  .arg(second));
    ASSERT_EQ(editor()->toPlainText(), QStringLiteral("<web-app/>\n")) << "the old text stays";
    clickSave();
    EXPECT_EQ(statusText(),
              QStringLiteral("Not saved: the text shown is not the file of the selected entry."));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(readFile(first), QByteArray("<web-app/>\n"));
    EXPECT_FALSE(controller->authorization()->hasRight()) << "no password asked for a refused save";

    // Back on the entry the text came from, it saves there.
    QTest::keyClick(selector, Qt::Key_Up);
    typeAtEnd(QStringLiteral("<!-- x -->"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("File successfully saved."));
    EXPECT_EQ(readFile(first), QByteArray("<web-app/>\n<!-- x -->"));
}

TEST_F(ConfigEditorWindow, ACrlfFileWithANonBreakingSpaceSavesByteForByte)
{
    const QByteArray original = "Listen 80\r\nServerName\xc2\xa0host\r\n\r\n# end\r\n";
    const QString conf = writeFile("httpd.conf", original);
    storeList({ { "Apache Config", conf } });
    start(LogViewProgram::configEditor());
    EXPECT_FALSE(editor()->isReadOnly());
    clickSave();
    ASSERT_EQ(statusText(), QStringLiteral("File successfully saved."));
    EXPECT_EQ(readFile(conf), original);

    typeAtEnd(QStringLiteral("User www\u00a0data"));
    QTest::keyClick(editor(), Qt::Key_Return);
    clickSave();
    EXPECT_EQ(readFile(conf),
              original
                  + "User www\xc2\xa0"
                    "data\r\n");
}

TEST_F(ConfigEditorWindow, AFileThatCannotComeBackUnchangedIsShownReadOnlyAndNeverSaved)
{
    const QByteArray cases[] = { "caf\xe9 = 1\n", "a\r\nb\nc\r\n" };
    for (const QByteArray &bytes : cases) {
        const QString conf = writeFile("odd.conf", bytes);
        storeList({ { "Odd", conf } });
        start(LogViewProgram::configEditor());
        EXPECT_TRUE(editor()->isReadOnly()) << bytes.constData();
        EXPECT_TRUE(statusText().startsWith(QStringLiteral("Read only:")))
            << qPrintable(statusText());
        controller->logSave();
        EXPECT_EQ(statusText(),
                  QStringLiteral("Not saved: this file cannot be written back unchanged."));
        EXPECT_EQ(readFile(conf), bytes);
        EXPECT_FALSE(controller->authorization()->hasRight());
        stop();
    }
}

// Another program (a package upgrade, another administrator) changes the file while it is open:
// Save refuses, before the password is asked for, and the other program's version stays.
TEST_F(ConfigEditorWindow, AFileChangedOnDiskSinceItWasLoadedIsNotWrittenOver)
{
    const QByteArray loaded = "[mysqld]\nport=3306\n";
    const QByteArray theirs = "[mysqld]\nport=3306\nbind-address=127.0.0.1\n";
    const QByteArray sameSize = "[mysqld]\nport=3307\n";
    const auto changes = std::vector<std::pair<const char *, std::function<QByteArray(QString)>>> {
        { "replaced",
          [&](const QString &path) {
              replaceFile(path, theirs);
              return theirs;
          } },
        { "rewritten in place, same size and time",
          [&](const QString &path) {
              struct stat st
              {
              };
              ::stat(QFile::encodeName(path).constData(), &st);
              {
                  QFile file(path);
                  EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                  file.write(sameSize);
              }
              const struct timespec times[2] = { st.st_atim, st.st_mtim };
              utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
              return sameSize;
          } },
        { "removed",
          [&](const QString &path) {
              QFile::remove(path);
              return QByteArray("<unreadable>");
          } },
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        const QString conf = writeFile("my.cnf", loaded);
        storeList({ { "MySQL Config", conf } });
        start(LogViewProgram::configEditor());
        ASSERT_EQ(editor()->toPlainText(), QString::fromUtf8(loaded));
        const QByteArray onDisk = change(conf);
        typeAtEnd(QStringLiteral("# mine\n"));
        clickSave();
        EXPECT_EQ(statusText(), changedOnDisk());
        EXPECT_EQ(readFile(conf), onDisk);
        EXPECT_FALSE(controller->authorization()->hasRight()) << "no password for a refused save";
        EXPECT_EQ(editor()->toPlainText(), QString::fromUtf8(loaded + "# mine\n"))
            << "the typed text stays for the user to copy";
        stop();
    }

    // After a reload the other program's version is the one edited and saved.
    const QString conf = writeFile("my.cnf", loaded);
    storeList({ { "MySQL Config", conf } });
    start(LogViewProgram::configEditor());
    replaceFile(conf, theirs);
    clickReload();
    typeAtEnd(QStringLiteral("# mine\n"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("File successfully saved."));
    EXPECT_EQ(readFile(conf), theirs + "# mine\n");
    // What this editor saved is not taken for a change by another program.
    typeAtEnd(QStringLiteral("# again\n"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("File successfully saved."));
    EXPECT_EQ(readFile(conf), theirs + "# mine\n# again\n");
}

// A reload of the same entry that fails leaves the old text on screen; it must not be saved over
// whatever now lies there (a removed file would come back, a new version would be lost).
TEST_F(ConfigEditorWindow, AFailedReloadOfTheSameEntryLeavesNothingToSave)
{
    const auto failures = std::vector<std::pair<const char *, std::function<void(QString)>>> {
        { "removed",
          [](const QString &path) {
              QFile::remove(path);
          } },
        { "replaced by one too big to edit",
          [](const QString &path) {
              QFile file(path + ".new");
              EXPECT_TRUE(file.open(QIODevice::WriteOnly));
              EXPECT_TRUE(file.resize(LogViewController::MaxEditableSize + 1));
              file.close();
              EXPECT_EQ(::rename(QFile::encodeName(path + ".new").constData(),
                                 QFile::encodeName(path).constData()),
                        0);
          } },
    };
    for (const auto &[what, failure] : failures) {
        SCOPED_TRACE(what);
        const QString conf = writeFile("my.cnf", "OLD\n");
        storeList({ { "MySQL Config", conf } });
        start(LogViewProgram::configEditor());
        ASSERT_EQ(editor()->toPlainText(), QStringLiteral("OLD\n"));
        failure(conf);
        const QByteArray onDisk = readFile(conf);
        clickReload();
        EXPECT_NE(statusText(), QStringLiteral("Status: Idle"));
        EXPECT_EQ(editor()->toPlainText(), QStringLiteral("OLD\n"));
        EXPECT_TRUE(editor()->isReadOnly());
        EXPECT_EQ(controller->shownFilePath(), QString());
        clickSave();
        EXPECT_EQ(
            statusText(),
            QStringLiteral("Not saved: the text shown is not the file of the selected entry."));
        EXPECT_EQ(readFile(conf), onDisk);
        stop();
    }
}

// A FIFO would block the open for good and a device would be read until memory runs out; a file
// above the limit would be laid out whole. Each is refused at once, and nothing can be saved.
// The helper takes one message of at most 16 MB: a text grown past that is refused with its reason,
// before the right is asked for, and the file stays as it was.
TEST_F(ConfigEditorWindow, ATextTooLargeForTheHelperIsRefusedWithItsReason)
{
    const QString conf = writeFile("big.cnf", "ok\n");
    storeList({ { "Big", conf } });
    start(LogViewProgram::configEditor());
    ASSERT_FALSE(editor()->isReadOnly());
    editor()->setPlainText(QString(17 * 1024 * 1024, u'x'));
    clickSave();
    EXPECT_EQ(statusText(),
              QStringLiteral("Not saved: the text is larger than 16 MB, too big to save here."));
    EXPECT_EQ(readFile(conf), QByteArray("ok\n"));
}

TEST_F(ConfigEditorWindow, AFifoADeviceOrAHugeFileIsRefusedForEditing)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.cnf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = writeFile("huge.cnf", "");
    ASSERT_TRUE(QFile::resize(huge, 60 * 1024 * 1024));
    const QString small = writeFile("small.cnf", "ok\n");
    storeList({ { "Small", small },
                { "FIFO", fifo },
                { "Zero", QStringLiteral("/dev/zero") },
                { "Huge", huge } });
    start(LogViewProgram::configEditor());
    const QString tooBig
        = QStringLiteral("Not opened: this file is larger than 16 MB, too big to edit here.");
    const QString texts[] = {
        QStringLiteral("Error opening System log file. %1: not a regular file.").arg(fifo),
        QStringLiteral("Error opening System log file. /dev/zero: not a regular file."), tooBig
    };
    auto *selector = control<QComboBox>("logSelector");
    alarm(30); // a test that waits on the FIFO ends instead of hanging
    for (int i = 1; i <= 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(selector, Qt::Key_Down);
        ASSERT_EQ(selector->currentIndex(), i);
        EXPECT_LT(timer.elapsed(), 2000) << i;
        EXPECT_EQ(statusText(), texts[i - 1]);
        EXPECT_EQ(editor()->toPlainText(), QStringLiteral("ok\n"));
        EXPECT_TRUE(editor()->isReadOnly());
    }
    alarm(0);
}

// Typed text is not dropped by a reload, another entry, the closing preferences window or the end
// of the program: Cancel keeps it where it was, Discard goes on, Save writes it and goes on.
TEST_F(ConfigEditorWindow, UnsavedEditsAreDroppedOnlyAfterTheUserSaysSo)
{
    struct Trigger
    {
        const char *what;
        std::function<void()> act;
    };
    const Trigger triggers[] = {
        { "reload",
          [this] {
              clickReload();
          } },
        { "another entry",
          [this] {
              QTest::keyClick(control<QComboBox>("logSelector"), Qt::Key_Down);
          } },
        { "preferences closed",
          [this] {
              controller->menuPreferences();
              controller->preferencesWindow()->close();
          } },
        { "window closed",
          [this] {
              controller->close();
          } },
        { "quit",
          [this] {
              controller->findChild<QAction *>(QStringLiteral("actionQuit"))->trigger();
          } },
    };
    for (const Trigger &trigger : triggers) {
        SCOPED_TRACE(trigger.what);
        const QString first = writeFile("my.cnf", "[mysqld]\n");
        const QString second = writeFile("other.cnf", "[client]\n");
        storeList({ { "MySQL", first }, { "Client", second } });
        start(LogViewProgram::configEditor());
        auto *selector = control<QComboBox>("logSelector");
        const bool closes
            = !std::strcmp(trigger.what, "window closed") || !std::strcmp(trigger.what, "quit");

        // Nothing typed: no question.
        trigger.act();
        EXPECT_EQ(unsavedAlert(), nullptr);
        if (closes) {
            EXPECT_FALSE(controller->isVisible());
            controller->show();
        }
        selector->setCurrentIndex(0);
        controller->logReload();

        typeAtEnd(QStringLiteral("port=3307\n"));
        trigger.act();
        answer(QMessageBox::Cancel);
        EXPECT_EQ(editor()->toPlainText(), QStringLiteral("[mysqld]\nport=3307\n"));
        EXPECT_EQ(selector->currentIndex(), 0);
        EXPECT_TRUE(controller->isVisible());
        EXPECT_EQ(readFile(first), QByteArray("[mysqld]\n"));

        trigger.act();
        answer(QMessageBox::Discard);
        EXPECT_EQ(readFile(first), QByteArray("[mysqld]\n"));
        if (closes) {
            EXPECT_FALSE(controller->isVisible());
        } else {
            const QString expected
                = QString::fromUtf8(readFile(selector->currentIndex() == 0 ? first : second));
            EXPECT_EQ(editor()->toPlainText(), expected);
            EXPECT_FALSE(controller->hasUnsavedEdits());
        }
        stop();

        start(LogViewProgram::configEditor());
        typeAtEnd(QStringLiteral("port=3308\n"));
        trigger.act();
        answer(QMessageBox::Save);
        EXPECT_EQ(readFile(first), QByteArray("[mysqld]\nport=3308\n"));
        if (closes) {
            EXPECT_FALSE(controller->isVisible());
        } else {
            EXPECT_FALSE(controller->hasUnsavedEdits());
        }
        stop();
    }
}

// A Save in the question that fails keeps the text and stays where it was.
TEST_F(ConfigEditorWindow, AFailedSaveFromTheQuestionKeepsTheEdits)
{
    const QString first = writeFile("my.cnf", "[mysqld]\n");
    const QString second = writeFile("other.cnf", "[client]\n");
    storeList({ { "MySQL", first }, { "Client", second } });
    start(LogViewProgram::configEditor());
    typeAtEnd(QStringLiteral("port=3307\n"));
    replaceFile(first, "[mysqld]\nuser=mysql\n");
    auto *selector = control<QComboBox>("logSelector");
    QTest::keyClick(selector, Qt::Key_Down);
    answer(QMessageBox::Save);
    EXPECT_EQ(statusText(), changedOnDisk());
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("[mysqld]\nport=3307\n"));
    EXPECT_EQ(readFile(first), QByteArray("[mysqld]\nuser=mysql\n"));
    EXPECT_TRUE(controller->hasUnsavedEdits());
}

// As a user who is not root (the run below starts it so): a package upgrade replaces the file with
// a new version the user may not read. Neither a Save of the old text nor a failed Reload followed
// by a Save puts the old text back.
TEST_F(ConfigEditorWindow, AFileTheUserCanNoLongerReadIsNotWrittenOver)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "runs as a user who is not root (RunAsAUser starts it)";
    const QString conf = writeFile("my.cnf", "OLD\n");
    storeList({ { "MySQL Config", conf } });
    const QByteArray fresh = "NEW VERSION FROM THE PACKAGE\n";
    for (const bool reloadFirst : { false, true }) {
        SCOPED_TRACE(reloadFirst ? "reload, then save" : "save");
        replaceFile(conf, "OLD\n");
        start(LogViewProgram::configEditor());
        ASSERT_EQ(editor()->toPlainText(), QStringLiteral("OLD\n"));
        replaceFile(conf, fresh);
        ASSERT_TRUE(QFile::setPermissions(conf, QFileDevice::WriteOwner));
        typeAtEnd(QStringLiteral("# mine\n"));
        if (reloadFirst) {
            clickReload();
            answer(QMessageBox::Discard);
            EXPECT_EQ(statusText(),
                      QStringLiteral("Error opening System log file. %1: Permission denied.")
                          .arg(conf));
            EXPECT_TRUE(editor()->isReadOnly());
        }
        clickSave();
        EXPECT_NE(statusText(), QStringLiteral("File successfully saved."));
        ASSERT_TRUE(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        EXPECT_EQ(readFile(conf), fresh);
        stop();
    }
}

// Root reads every file: the case above runs this test program again as the user nobody.
TEST(ConfigEditorAsAUser, RunAsAUser)
{
    if (geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/sbin/runuser")))
        GTEST_SKIP() << "needs root and runuser to start a run as another user";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_EQ(chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534), 0);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), runtime.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("/usr/sbin/runuser"),
              { QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=ConfigEditorWindow."
                               "AFileTheUserCanNoLongerReadIsNotWrittenOver") });
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << qPrintable(output);
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << qPrintable(output);
}

} // namespace
