// Tollam Config Editor's save: as the administrator through the privileged helper (run here with
// the test's own rights), honest about the outcome, and byte for byte.
#include "ViewerTestSupport.h"

#include "auth/Authorization.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace veldry;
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

    // The folder goes away under the editor: the helper cannot write the file.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("conf"))).removeRecursively());
    typeAtEnd(QStringLiteral("<!-- edited -->\n"));
    clickSave();
    EXPECT_EQ(statusText(), QStringLiteral("Failure saving file."));
    EXPECT_FALSE(QFile::exists(conf));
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
    ASSERT_EQ(statusText(), QStringLiteral("Error opening System log file."));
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

} // namespace
