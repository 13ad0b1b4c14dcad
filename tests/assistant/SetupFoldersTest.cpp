// The setup steps that copy and re-own, run as root with the real cp, mkdir and chown on the real
// folders of the steps: ctest starts this program through in-private-mounts.sh, so /usr/local and
// /usr/share/man/man1 are empty tmpfs folders of a mount namespace of its own. Every test first
// makes sure of that, and touches nothing otherwise.
#include "AssistantTestSupport.h"

#include "assistant/AssistantClasses.h"
#include "assistant/engine/AKStopPaneController.h"
#include "assistant/engine/HollinProcessEngine.h"
#include "assistant/framework/AKMainController.h"
#include "prefs/SystemPaths.h"
#include "support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <grp.h>
#include <ostream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemPath = veldry::prefs::SystemPath;
using veldry::test::paneEntry;

namespace {

const QStringList kTestMounts { QStringLiteral("/usr/local"),
                                QStringLiteral("/usr/share/man/man1") };
// A uid and gid no account of the machine has: the owner of the existing databases.
constexpr uid_t kDataOwner = 4242;

QString linkTarget(const char *path)
{
    return QFileInfo(QLatin1String(path)).symLinkTarget();
}

// Whether `folder` is, in this process's mount namespace (not the first process's), the tmpfs
// that in-private-mounts.sh put there.
bool isTestMount(const QString &folder)
{
    if (linkTarget("/proc/self/ns/mnt").isEmpty()
        || linkTarget("/proc/self/ns/mnt") == linkTarget("/proc/1/ns/mnt"))
        return false;
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    bool ours = false; // the last mount on the folder is the one seen there
    for (const QByteArray &line : info.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        if (QString::fromUtf8(fields.at(4)) == folder)
            ours = fields.at(dash + 1) == "tmpfs" && fields.at(dash + 2) == "veldry-test";
    }
    return ours;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(contents);
}

struct Owner
{
    uid_t uid = uid_t(-1);
    gid_t gid = gid_t(-1);
    bool operator==(const Owner &) const = default;
    friend void PrintTo(const Owner &owner, std::ostream *out)
    {
        *out << owner.uid << ':' << owner.gid;
    }
};
Owner ownerOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return { st.st_uid, st.st_gid };
}

class SetupFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QString &folder : kTestMounts) {
            ASSERT_TRUE(isTestMount(folder))
                << folder.toStdString() << " is not the test's tmpfs: run through ctest";
        }
        veldry::assistant::registerSetupClasses();
        ASSERT_TRUE(m_steps.isValid());
        m_steps.paths.set(SystemPath::Cp, QStringLiteral("/bin/cp"));
        m_steps.paths.set(SystemPath::Mkdir, QStringLiteral("/bin/mkdir"));
        m_steps.paths.set(SystemPath::Chown, QStringLiteral("/bin/chown"));
        ASSERT_NO_FATAL_FAILURE(freshInstallation());
        openAssistant();
    }
    // Empties the test's folders, then lays them out as on a Debian system (/usr/local/bin with a
    // program of its own, no /usr/local/libexec) with an installation of programs and a manual
    // page and no data folder yet.
    void freshInstallation()
    {
        for (const QString &folder : kTestMounts) {
            ASSERT_TRUE(isTestMount(folder)) << folder.toStdString();
            QDir dir(folder);
            for (const QFileInfo &entry :
                 dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (entry.isDir() && !entry.isSymLink())
                    QDir(entry.filePath()).removeRecursively();
                else
                    QFile::remove(entry.filePath());
            }
        }
        ASSERT_NO_FATAL_FAILURE(writeFile(QStringLiteral("/usr/local/bin/other-tool"), "mine"));
        ASSERT_NO_FATAL_FAILURE(writeFile(QStringLiteral("/usr/local/mysql/bin/mysql"), "client"));
        ASSERT_NO_FATAL_FAILURE(
            writeFile(QStringLiteral("/usr/local/mysql/bin/mysqladmin"), "admin"));
        ASSERT_NO_FATAL_FAILURE(
            writeFile(QStringLiteral("/usr/local/mysql/libexec/mysqld"), "server"));
        ASSERT_NO_FATAL_FAILURE(
            writeFile(QStringLiteral("/usr/local/mysql/man/man1/mysql.1"), ".TH MYSQL 1"));
    }
    void TearDown() override { m_controller.reset(); }

    void openAssistant()
    {
        m_controller.reset();
        m_controller = std::make_unique<AKMainController>();
        m_controller->awakeFromNib(veldry::test::description(
            { paneEntry("SASecondPaneController", "SASecondPane", "Source"),
              paneEntry("SAThirdPaneController", "SAThirdPane", "Steps"),
              paneEntry("SAFourthPaneController", "SAFourthPane", "Administrator"),
              paneEntry("AKStopPaneController", "ConclusionPane", "Conclusion") },
            QStringLiteral("HollinProcessEngine")));
        m_controller->window()->show();
    }
    template<typename T> T *find(const char *name) const
    {
        return m_controller->window()->findChild<T *>(QLatin1String(name));
    }
    // Source, the given steps, the administrator pane, the conclusion.
    void walkToConclusion(bool boot, bool links, bool manuals)
    {
        m_controller->nextSlide();
        veldry::test::chooseSteps(m_controller->window(), boot, true, false, false, links, manuals);
        m_controller->nextSlide();
        m_controller->nextSlide();
        ASSERT_EQ(m_controller->currentPaneIndex(), 3);
    }
    AKStopPaneController *conclusion() const
    {
        return qobject_cast<AKStopPaneController *>(m_controller->currentPaneController());
    }
    // What the tools print while `action` runs.
    template<typename F> QString printed(F action)
    {
        testing::internal::CaptureStdout();
        action();
        return QString::fromLocal8Bit(testing::internal::GetCapturedStdout());
    }
    // The conclusion's message (std::string, so a failure prints it).
    std::string info() const
    {
        auto *label = find<QLabel>("conclusionInfo");
        return label->isVisible() ? label->text().toStdString() : std::string();
    }
    QString button() const { return find<QPushButton>("IBbutton_")->text(); }
    int progress() const { return find<QProgressBar>("IBprogress_")->value(); }

    // An installation whose data folder holds a database, owned as the server's files are.
    void makeDataFolder()
    {
        ASSERT_NO_FATAL_FAILURE(writeFile(kTable, "rows"));
        for (const QString &path : { HollinProcessEngine::dataFolder(),
                                     HollinProcessEngine::dataFolder() + "/mysql", kTable })
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kDataOwner, kDataOwner), 0);
    }
    static Owner mysqlStaff()
    {
        const passwd *user = ::getpwnam("mysql");
        const group *staff = ::getgrnam("staff");
        return user && staff ? Owner { user->pw_uid, staff->gr_gid } : Owner {};
    }

    const QString kTable = HollinProcessEngine::dataFolder() + QStringLiteral("/mysql/user.MYD");
    veldry::test::ScratchHome m_home;
    veldry::test::UnprivilegedHelperSession m_session; // the helper runs as root: we are root
    veldry::test::SetupStepsFolder m_steps;
    std::unique_ptr<AKMainController> m_controller;
};

// /usr/local/bin and /usr/share/man/man1 exist: the programs and pages go into them, not into a
// bin/ or man1/ inside; /usr/local/libexec does not: it is made as the copy of the folder.
TEST_F(SetupFoldersTest, CopiesLandInTheSystemFoldersThemselves)
{
    walkToConclusion(false, true, true);
    const QString out = printed([this] { QMetaObject::invokeMethod(conclusion(), "configure"); });
    EXPECT_EQ(info(), "");
    EXPECT_EQ(progress(), 100);
    EXPECT_EQ(button(), QStringLiteral("Close"));
    for (const char *path :
         { "/usr/local/bin/mysql", "/usr/local/bin/mysqladmin", "/usr/local/bin/other-tool",
           "/usr/local/libexec/mysqld", "/usr/share/man/man1/mysql.1" })
        EXPECT_TRUE(QFileInfo(QLatin1String(path)).isFile()) << path;
    for (const char *path :
         { "/usr/local/bin/bin", "/usr/local/libexec/libexec", "/usr/share/man/man1/man1" })
        EXPECT_FALSE(QFileInfo::exists(QLatin1String(path))) << path;
    EXPECT_EQ(out.count(QStringLiteral("No Return Text.\n")), 3) << out.toStdString();
}

// A copy that ends with 0 but leaves the programs elsewhere (here the folder nested inside the
// target, as "cp -R dir/ target/" does) fails its step, which names what it did change.
TEST_F(SetupFoldersTest, ACopyThatMissesItsTargetFailsTheStep)
{
    const QString nesting = m_steps.filePath(QStringLiteral("nesting-cp"));
    ASSERT_NO_FATAL_FAILURE(writeFile(nesting, "#!/bin/sh\nexec /bin/cp -R \"${2%.}\" \"$3\"\n"));
    ASSERT_TRUE(
        QFile::setPermissions(nesting, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_steps.paths.set(SystemPath::Cp, nesting);
    walkToConclusion(false, true, true);
    printed([this] { QMetaObject::invokeMethod(conclusion(), "configure"); });
    EXPECT_TRUE(QFileInfo(QStringLiteral("/usr/local/bin/bin/mysql")).isFile());
    EXPECT_EQ(info(),
              QStringLiteral("Installing the command-line programs failed: %1 -R "
                             "/usr/local/mysql/bin/. /usr/local/bin/ ended, but "
                             "/usr/local/bin/mysql is not there.\n"
                             "Changed by this step: %1 -R /usr/local/mysql/libexec/. "
                             "/usr/local/libexec/.")
                  .arg(nesting)
                  .toStdString());
    EXPECT_EQ(progress(), 30) << "the manual pages were not copied";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/share/man/man1/man1")));
    EXPECT_EQ(button(), QStringLiteral("Close"));
}

// Start at boot over an installation that has its databases: Configure asks first. "Keep Owners"
// (the default) and a run started without the question leave every owner as it was; only
// "Change Owners" re-owns; closing the question runs nothing.
TEST_F(SetupFoldersTest, AnExistingDataFolderIsReownedOnlyWithTheAdministratorsYes)
{
    const Owner before { kDataOwner, kDataOwner };
    ASSERT_NE(mysqlStaff(), Owner {}) << "needs the mysql user and the staff group";
    enum Answer { Keep, Change, Close, NoQuestion };
    const struct
    {
        const char *what;
        Answer answer;
        Owner after;
        bool ran;
    } cases[] = {
        { "Keep Owners", Keep, before, true },
        { "Change Owners", Change, mysqlStaff(), true },
        { "the question closed", Close, before, false },
        { "a run started without the question", NoQuestion, before, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(freshInstallation());
        openAssistant();
        ASSERT_NO_FATAL_FAILURE(makeDataFolder());
        walkToConclusion(true, false, false);
        if (c.answer == NoQuestion) {
            printed([this] { m_controller->finishSetUp(); });
        } else {
            QMetaObject::invokeMethod(conclusion(), "configure");
            QMessageBox *alert = conclusion()->dataFolderAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_TRUE(alert->isVisible());
            EXPECT_EQ(alert->text(), QStringLiteral("/usr/local/mysql/var is there already."));
            auto *keep = alert->findChild<QPushButton *>(QStringLiteral("keepOwnersButton"));
            auto *change = alert->findChild<QPushButton *>(QStringLiteral("changeOwnersButton"));
            ASSERT_TRUE(keep && change);
            EXPECT_EQ(alert->defaultButton(), keep);
            EXPECT_EQ(progress(), 0) << "nothing ran while it asks";
            printed([&] {
                if (c.answer == Close)
                    alert->reject();
                else
                    QTest::mouseClick(c.answer == Keep ? keep : change, Qt::LeftButton);
            });
            EXPECT_EQ(conclusion()->dataFolderAlert(), nullptr);
        }
        for (const QString &path : { HollinProcessEngine::dataFolder(), kTable })
            EXPECT_EQ(ownerOf(path), c.after) << path.toStdString();
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("/usr/local/mysql/bin/mysqld")), c.ran);
        EXPECT_EQ(button(), c.ran ? QStringLiteral("Close") : QStringLiteral("Configure"));
        EXPECT_EQ(info(), "");
        if (c.ran) {
            EXPECT_EQ(progress(), 100);
        }
        if (c.answer == Change) {
            // The yes held for its own run only: the next run on the same engine re-owns nothing.
            ASSERT_EQ(::lchown(QFile::encodeName(kTable).constData(), kDataOwner, kDataOwner), 0);
            printed([this] { m_controller->finishSetUp(); });
            EXPECT_EQ(ownerOf(kTable), before);
        }
    }
}

// A step that fails says what it changed before and after the failing tool.
TEST_F(SetupFoldersTest, AFailedStepSaysWhatItChanged)
{
    ASSERT_NE(mysqlStaff(), Owner {}) << "needs the mysql user and the staff group";
    const QString failed = QStringLiteral(
        "Preparing the installation's folders failed: /bin/cp /usr/local/mysql/libexec/mysqld "
        "/usr/local/mysql/bin/ ended with status 1.\n");
    const struct
    {
        const char *what;
        bool dataFolder;
        QString info;
        Owner tableOwner;
    } cases[] = {
        { "a new installation",
          false,
          failed
              + "Changed by this step: /bin/mkdir /usr/local/mysql/var; /bin/chown -R "
                "mysql.staff /usr/local/mysql.",
          {} },
        { "an installation with its databases",
          true,
          failed + "Nothing else was changed by this step.",
          { kDataOwner, kDataOwner } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(freshInstallation());
        openAssistant();
        ASSERT_TRUE(QFile::remove(QStringLiteral("/usr/local/mysql/libexec/mysqld")));
        if (c.dataFolder) {
            ASSERT_NO_FATAL_FAILURE(makeDataFolder());
        }
        walkToConclusion(true, false, false);
        printed([this] {
            QMetaObject::invokeMethod(conclusion(), "configure");
            if (QMessageBox *alert = conclusion()->dataFolderAlert())
                QTest::mouseClick(alert->defaultButton(), Qt::LeftButton);
        });
        EXPECT_EQ(info(), c.info.toStdString());
        EXPECT_EQ(progress(), 10);
        if (c.dataFolder)
            EXPECT_EQ(ownerOf(kTable), c.tableOwner);
        else
            EXPECT_EQ(ownerOf(HollinProcessEngine::dataFolder()), mysqlStaff());
    }
}

} // namespace
