/*
 * Checks a preferences store kept in a JSON file: defaults against stored values, two stores
 * sharing a file, damaged, unreadable and removed files, window frames, and turning text into
 * numbers. Tests that use a store make a ScratchHome first, and stores given the same name inside
 * it share one file. Values set on a store reach the disk through flush or synchronize, and are
 * then checked through a second store or by parsing the file directly.
 */
#include "prefs/PreferencesStore.h"
#include "support/Sandbox.h"
#include "ui/WindowFrames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using veldry::prefs::PreferencesStore;
using veldry::prefs::TextMap;

namespace {

// Parses the file without the store, so that defaults cannot be mistaken for saved values. A file
// that is missing or holds no JSON object gives an empty object, so the absence of a key does not
// prove that the file exists.
QJsonObject fileContents(const PreferencesStore &store)
{
    QFile f(store.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Makes the folder first, since no store has saved anything there yet. A failed ASSERT leaves only
// this function; the calling test carries on.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(PreferencesStore, DefaultsApplyUntilAValueIsStoredAndAreNeverWritten)
{
    veldry::test::ScratchHome home;
    PreferencesStore store(QStringLiteral("veldry-test"));
    store.registerDefaults(
        { { "ResultRows", "20" }, { "List", QVariantMap { { "0", "localhost" } } } });
    EXPECT_EQ(store.text("ResultRows"), "20");
    // text falls back to the default, while contains counts stored values only.
    EXPECT_FALSE(store.contains("ResultRows"));
    EXPECT_EQ(store.map("List")->value("0"), "localhost");

    // A stored empty map replaces the default map entirely.
    store.setMap("List", {});
    store.setText("ResultRows", "abc");
    ASSERT_TRUE(store.flush());
    const QJsonObject onDisk = fileContents(store);
    // QJsonObject returns its keys sorted, so the order of the two setters does not matter here.
    EXPECT_EQ(onDisk.keys(), QStringList({ "List", "ResultRows" }));

    PreferencesStore again(QStringLiteral("veldry-test"));
    again.registerDefaults({ { "List", QVariantMap { { "0", "localhost" } } }, { "Other", "x" } });
    // A missing map and an empty one are different results. The stored empty map must be present
    // and must hide the localhost default registered just above.
    ASSERT_TRUE(again.map("List").has_value());
    EXPECT_TRUE(again.map("List")->isEmpty());
    EXPECT_EQ(again.text("ResultRows"), "abc");
    // The text is returned as stored, but it does not begin with a number, so integer gives 0.
    EXPECT_EQ(again.integer("ResultRows"), 0);
    EXPECT_EQ(again.text("Other"), "x");
    EXPECT_FALSE(fileContents(again).contains("Other"));
}

TEST(PreferencesStore, SynchronizeSeesWhatAnotherWriterFlushed)
{
    veldry::test::ScratchHome home;
    PreferencesStore a(QStringLiteral("veldry-test"));
    PreferencesStore b(QStringLiteral("veldry-test"));
    a.setText("Key", "from a");
    ASSERT_TRUE(a.flush());
    // b was made before a saved, and goes on answering from what it holds until it synchronizes.
    EXPECT_FALSE(b.contains("Key"));
    b.synchronize();
    EXPECT_EQ(b.text("Key"), "from a");
}

TEST(PreferencesStore, DamagedFileIsKeptAsideAndDefaultsApply)
{
    // Three kinds of damage: JSON cut off inside a string, bytes that are not JSON at all, and
    // valid JSON whose root is an array instead of an object. The second needs an explicit length
    // because it begins with a NUL.
    for (const QByteArray &garbage :
         { QByteArray("{\"ResultRows\": \"5"), QByteArray("\x00\xff\xfe garbage", 12),
           QByteArray("[1, 2, 3]") }) {
        veldry::test::ScratchHome home;
        // This short-lived store only supplies the path. The damaged file must be in place before
        // the store under test is made.
        const QString path = PreferencesStore(QStringLiteral("veldry-test")).filePath();
        writeRaw(path, garbage);

        PreferencesStore store(QStringLiteral("veldry-test"));
        store.registerDefaults({ { "ResultRows", "20" } });
        EXPECT_EQ(store.text("ResultRows"), "20");
        ASSERT_FALSE(store.damagedFileKeptAs().isEmpty());
        EXPECT_EQ(store.readProblem(), PreferencesStore::ReadProblem::DamagedKeptAside);
        QFile kept(store.damagedFileKeptAs());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, so that settings can still be recovered from it by
        // hand.
        EXPECT_EQ(kept.readAll(), garbage);

        store.setText("ResultRows", "30");
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(fileContents(store).value("ResultRows").toString(), "30");
        // Saving new settings must not remove the copy or write over it.
        EXPECT_TRUE(QFile::exists(store.damagedFileKeptAs()));
    }
}

// What could not be read is reported, and never written over: the store then holds only the
// defaults, and writing would destroy settings the user may still recover.
TEST(PreferencesStore, AFileThatCannotBeReadIsReportedAndNeverWrittenOver)
{
    // spoil puts an obstacle at the settings path before the store is made; intact checks
    // afterwards that saving did not replace it.
    struct Case
    {
        const char *name;
        std::function<void(const QString &path)> spoil;
        std::function<bool(const QString &path)> intact;
    };
    const Case cases[] = {
        { "the file is a folder", [](const QString &path) { QDir().mkpath(path + "/inside"); },
          [](const QString &path) {
              return QFileInfo(path + "/inside").isDir();
          } },
        { "the config folder is a file",
          [](const QString &path) {
              const QString folder = QFileInfo(path).absolutePath();
              // Only the parent of the config folder is made, which leaves the folder's own name
              // free for the blocking file.
              QDir().mkpath(QFileInfo(folder).absolutePath());
              QFile blocker(folder);
              blocker.open(QIODevice::WriteOnly);
              blocker.write("x");
          },
          [](const QString &path) {
              return QFileInfo(QFileInfo(path).absolutePath()).isFile();
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        veldry::test::ScratchHome home;
        const QString path = PreferencesStore(QStringLiteral("veldry-test")).filePath();
        c.spoil(path);
        PreferencesStore store(QStringLiteral("veldry-test"));
        store.registerDefaults({ { "ResultRows", "20" } });
        EXPECT_EQ(store.readProblem(), PreferencesStore::ReadProblem::Unreadable);
        EXPECT_FALSE(store.readErrorText().isEmpty());
        EXPECT_EQ(store.text("ResultRows"), "20");
        store.setText("ResultRows", "30");
        // Both ways of saving must refuse, even with a changed value waiting.
        EXPECT_FALSE(store.flush());
        EXPECT_FALSE(store.synchronize());
        EXPECT_TRUE(c.intact(path));
    }

    // A new home without any obstacle: the file is merely absent, which must not block saving as
    // an unreadable one does.
    veldry::test::ScratchHome home;
    PreferencesStore fresh(QStringLiteral("veldry-test"));
    EXPECT_EQ(fresh.readProblem(), PreferencesStore::ReadProblem::None)
        << "a missing file is no problem";
    EXPECT_TRUE(fresh.flush());
}

TEST(PreferencesStore, FramesRoundTrip)
{
    veldry::test::ScratchHome home;
    PreferencesStore store(QStringLiteral("veldry-test"));
    QWidget w;
    w.setGeometry(120, 140, 333, 222);
    veldry::ui::saveFrame(store, "SomeWindow", &w);
    QWidget other;
    // An unknown name is reported as false, so the caller can tell that no frame was saved under
    // it.
    EXPECT_FALSE(veldry::ui::restoreFrame(store, "Missing", &other));
    ASSERT_TRUE(veldry::ui::restoreFrame(store, "SomeWindow", &other));
    // Only the size is compared; the position 120, 140 is not checked.
    EXPECT_EQ(other.size(), QSize(333, 222));
}

TEST(PreferencesStore, TextToIntFollowsAtoi)
{
    // Leading spaces and a sign are accepted, and reading stops at the first character that is no
    // digit: "1 2" gives 1. Without any leading number the result is 0. A value too large for an
    // int stops at INT_MAX instead of wrapping round.
    const std::vector<std::pair<QString, int>> cases = {
        { "3306", 3306 }, { "3306x", 3306 }, { "x", 0 },
        { "", 0 },        { "  42", 42 },    { "-7", -7 },
        { "+8", 8 },      { "1 2", 1 },      { "99999999999", INT_MAX },
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(veldry::prefs::textToInt(text), expected) << text.toStdString();
}

// The file removed while the program runs (its folder too): what the program holds is the last
// good state, as for a damaged file, and is told; the next save must not write a file without it.
TEST(PreferencesStore, AFileRemovedWhileRunningKeepsTheHeldSettings)
{
    for (bool folderToo : { false, true }) {
        SCOPED_TRACE(folderToo ? "folder removed" : "file removed");
        veldry::test::ScratchHome home;
        PreferencesStore store(QStringLiteral("veldry-test"));
        store.setMap("LoginServerList", TextMap { { "0", "alpha" }, { "1", "bravo" } });
        ASSERT_TRUE(store.flush());
        int told = 0;
        store.setLaterProblemHandler([&](PreferencesStore::ReadProblem) { ++told; });
        // Nothing has changed on disk yet, so this call must not reach the handler; the count of 1
        // below covers it too.
        store.synchronize();
        if (folderToo)
            ASSERT_TRUE(QDir(QFileInfo(store.filePath()).absolutePath()).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(store.filePath()));
        store.synchronize();
        // value_or turns a lost map into size 0, a plain test failure, where reading an empty
        // optional would be undefined.
        EXPECT_EQ(store.map("LoginServerList").value_or(TextMap {}).size(), 2);
        EXPECT_EQ(told, 1);
        store.setText("SomethingElse", "x");
        store.synchronize();
        // The save after the removal must write the held list along with the new key, and make the
        // folder again where that was removed. A file with SomethingElse alone would mean the
        // servers were lost.
        EXPECT_TRUE(fileContents(store).contains("LoginServerList"));
    }
}
