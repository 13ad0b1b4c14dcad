// The file list's renumbering, the built-in entries on this system, the editor's way back to the
// file's bytes, and the shared text view showing a file as it lies on disk.
#include "viewer/LogTextView.h"
#include "viewer/EditableFileText.h"
#include "viewer/FileOnDisk.h"
#include "viewer/JournalFollower.h"
#include "viewer/LogFileList.h"
#include "viewer/LogViewProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using veldry::viewer::LogTextView;
using veldry::viewer::EditableFileText;
using veldry::viewer::FileRead;
using veldry::viewer::identityOf;
using veldry::viewer::LogFileList;
using veldry::viewer::readRegularFile;

namespace {

// Checks the parts below the viewer's windows one at a time: the list, the text conversion, the
// mapped view, file reading, the built-in entries and the journal arguments. Much of it runs
// tables of cases through one loop, with the case named in the failure message. Files are real
// ones in temporary folders, so mapping, file types and change times come from the system itself.
// Tests that meet a FIFO set an alarm, which must be cancelled before they end. The built-in
// entries test swaps the journal reader's path for the whole process and has to clear it again.
LogFileList listOf(int n)
{
    LogFileList list;
    // Name and path carry the index an entry was made with, so after a removal the text still
    // tells which entry sits under a key.
    for (int i = 0; i < n; ++i)
        list.append(QStringLiteral("name %1").arg(i), QStringLiteral("/path/%1").arg(i));
    return list;
}

TEST(LogFileList, DeletingRenumbersTheLaterEntriesAndKeepsTheKeysDense)
{
    struct Case
    {
        int count, removed;
        // Original indices of the entries left, in order. The position in this list is the new
        // key: with 3 removed from ten, key 3 must hold "name 4" and key 8 "name 9".
        QStringList namesAfter;
    };
    const Case cases[] = {
        { 10, 3, { "0", "1", "2", "4", "5", "6", "7", "8", "9" } },
        { 10, 9, { "0", "1", "2", "3", "4", "5", "6", "7", "8" } },
        { 3, 0, { "1", "2" } },
        { 1, 0, {} },
        { 3, 3, { "0", "1", "2" } }, // out of range: nothing
        { 3, -1, { "0", "1", "2" } },
    };
    for (const Case &c : cases) {
        LogFileList list = listOf(c.count);
        list.remove(c.removed);
        // The key lists are compared in order. Sorted as text, "10" would come before "2"; with at
        // most ten entries the keys end at 9, where text order and number order agree.
        QStringList keys;
        for (int i = 0; i < c.namesAfter.size(); ++i)
            keys << QString::number(i);
        EXPECT_EQ(list.displayNames().keys(), keys) << c.count << " remove " << c.removed;
        EXPECT_EQ(list.paths().keys(), keys);
        for (int i = 0; i < c.namesAfter.size(); ++i) {
            EXPECT_EQ(list.displayName(i), QStringLiteral("name ") + c.namesAfter[i]);
            EXPECT_EQ(list.path(i), QStringLiteral("/path/") + c.namesAfter[i]);
        }
    }
}

// The bytes the editor's document gives back unchanged, and the ones it cannot.
TEST(EditableFileText, UntouchedTextComesBackByteForByteInOneLineEndStyle)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // False means the round trip has to differ, which is how a caller finds out that saving
        // would change bytes the user did not touch.
        bool exact;
    };
    // The first line end decides the style for the whole text. "a\r\nb\nc\r\n" starts with CRLF,
    // so it comes back as "a\r\nb\r\nc\r\n" and is not exact. A U+2029 in the file looks like a
    // block break to the document and comes back as a line end; the byte E9 becomes U+FFFD and
    // comes back as three bytes.
    const Case cases[] = {
        { "LF", "Listen 80\nServerName host\n", true },
        { "CRLF with a non-breaking space", "Listen 80\r\nServerName\xc2\xa0host\r\n\r\n# end",
          true },
        { "lone CR", "a\rb\r", true },
        { "no line end", "single line", true },
        { "empty", "", true },
        { "tabs and U+2028",
          "a\tb\xe2\x80\xa8"
          "c\n",
          true },
        { "not UTF-8", "caf\xe9\n", false },
        { "mixed line ends", "a\r\nb\nc\r\n", false },
        { "U+2029 in the file",
          "a\xe2\x80\xa9"
          "b\n",
          false },
        { "byte-order mark",
          "\xef\xbb\xbf"
          "a\n",
          true },
    };
    for (const Case &c : cases) {
        const EditableFileText text = EditableFileText::fromFileBytes(c.bytes);
        QTextDocument document;
        document.setPlainText(text.text());
        // The raw text is needed here: toPlainText() would turn a non-breaking space into a plain
        // one and U+2028 into a newline, and the cases holding them would no longer match.
        EXPECT_EQ(text.fileBytes(document.toRawText()) == c.bytes, c.exact) << c.name;
    }
}

TEST(EditableFileText, AnEditKeepsTheFileLineEnd)
{
    const EditableFileText text = EditableFileText::fromFileBytes("a\r\nb\r\n");
    QTextDocument document;
    document.setPlainText(text.text());
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // The document turns the inserted \n into a block break that carries no style of its own, so
    // it is written with the CRLF found when the file was read.
    cursor.insertText(QStringLiteral("c\nd\u00a0e"));
    EXPECT_EQ(text.fileBytes(document.toRawText()),
              QByteArray("a\r\nb\r\nc\r\nd\xc2\xa0"
                         "e"));
}

class MappedView : public ::testing::Test
{
protected:
    // WriteOnly empties an existing file, Append grows it. The file is closed on return, so the
    // bytes are on their way to the view's next read without a flush. A failed assertion leaves
    // this helper, not the test that called it.
    void write(const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The order of these members matters: path is built from dir, and on destruction the view goes
    // first, before the folder with its file is removed.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("server.log"));
    LogTextView view;
};

TEST_F(MappedView, ShowsTheFileMappedAndAGrownFileOnTheNextShow)
{
    write("first line\nzweite Zeile \xc3\xa4\n");
    ASSERT_TRUE(view.showFile(path));
    EXPECT_TRUE(view.isShowingMappedFile());
    // Two line ends make three lines, as the empty one after the last line end counts too.
    EXPECT_EQ(view.lineCount(), 3);
    EXPECT_EQ(view.lineText(1), QStringLiteral("zweite Zeile \u00e4"));
    // The property is looked up by its name at run time; an unknown name would give an empty text
    // here, not a compile error.
    EXPECT_EQ(view.property("plainText").toString(),
              QStringLiteral("first line\nzweite Zeile \u00e4\n"));

    write("third line\n", QIODevice::Append);
    EXPECT_EQ(view.lineCount(), 3) << "the view shows the file as it was when it was shown";
    ASSERT_TRUE(view.showFile(path));
    EXPECT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.lineText(2), QStringLiteral("third line"));

    view.selectAll();
    EXPECT_EQ(view.selectedText(), QStringLiteral("first line\nzweite Zeile \u00e4\nthird line\n"));
    // Appending copies the text out of the mapping; the shown file is left alone.
    view.appendUtf8("appended\n");
    EXPECT_FALSE(view.isShowingMappedFile());
    // Index 3 was the empty line after the last line end. Appended text fills it instead of
    // starting a line of its own.
    EXPECT_EQ(view.lineText(3), QStringLiteral("appended"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first line\nzweite Zeile \xc3\xa4\nthird line\n"));
}

TEST_F(MappedView, AnEmptyFileShowsNothingAndAMissingOneLeavesTheViewAsItWas)
{
    write("");
    // A length of zero cannot be mapped, yet showing such a file has to succeed and leave one
    // empty line.
    ASSERT_TRUE(view.showFile(path));
    EXPECT_EQ(view.lineCount(), 1);
    EXPECT_EQ(view.toPlainText(), QString());

    view.setPlainText(QStringLiteral("kept\n"));
    QString error;
    EXPECT_FALSE(view.showFile(dir.filePath(QStringLiteral("missing.log")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(view.showFile(dir.path())) << "a folder is not a file to show";
    EXPECT_EQ(view.toPlainText(), QStringLiteral("kept\n"));
}

TEST_F(MappedView, AFifoOrADeviceIsRefusedWithoutWaitingOnIt)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.log"));
    // Mode 0600 lets the test's user open the FIFO, so the refusal has to come from its type and
    // not from missing rights.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    view.setPlainText(QStringLiteral("kept\n"));
    // Opening a FIFO for reading would wait for a writer for good, /dev/zero would be read until
    // memory runs out: the alarm ends a test that waits.
    alarm(20);
    // /dev/null would end a read at once, unlike the other two; it is here because the type
    // decides, not the waiting.
    for (const QString &special :
         { fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null") }) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        EXPECT_FALSE(view.showFile(special, &error)) << qPrintable(special);
        // Catches a wait that ends by itself, which the alarm of 20 seconds would let pass.
        EXPECT_LT(timer.elapsed(), 1000) << qPrintable(special);
        EXPECT_EQ(error, QStringLiteral("not a regular file"));
    }
    // Cancels the pending alarm; left running, its signal would end the whole test process during
    // some later test.
    alarm(0);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("kept\n"));
}

// A file without line ends (a binary file, a log of lone CRs) is one line of megabytes: only the
// part under the viewport is laid out, and clicks land on the byte shown there.
TEST_F(MappedView, ALineOfMegabytesIsPaintedAndHitWhereItIsSeen)
{
    for (const QByteArray &unit :
         { QByteArray("0123456789"), QByteArray("\xc3\xa4\xe2\x82\xac-") }) {
        QByteArray line;
        // Whole units are added until 20 MiB are reached, so the line does not end inside a
        // character.
        while (line.size() < 20 * 1024 * 1024)
            line += unit;
        write(line + "\nshort\n");
        view.resize(600, 300);
        view.show();
        // A hidden widget ignores repaint(), and the time measured below would then mean nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        ASSERT_TRUE(view.showFile(path));
        // Kept as a fraction: an error of a tenth of a pixel per cell would grow to 100000 pixels
        // over a million cells.
        const qreal cell = QFontMetricsF(view.font()).horizontalAdvance(u'M');
        view.horizontalScrollBar()->setValue(int(std::ceil(1000000 * cell)));
        QElapsedTimer timer;
        timer.start();
        // repaint() paints before it returns, where update() would just queue the work and leave
        // the timer nothing to measure.
        view.viewport()->repaint();
        EXPECT_LT(timer.elapsed(), 2000) << "the whole line was laid out";

        // Byte 1000000 starts at the left edge (less what the rounding of the scroll value
        // takes); a quarter cell into a character is on its left side.
        const int y = 4 + view.fontMetrics().lineSpacing() / 2;
        // With a cell of 8 pixels, xOf(10) is 4 + 80 + 2 = 86 and xOf(15) is 126, five cells
        // further right.
        const auto xOf = [&](int cells) {
            return int(4 + cells * cell + cell / 4 + 0.5);
        };
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(xOf(10), y));
        // Shift keeps the first click as the anchor. The selection runs from byte 1000010 up to,
        // not including, 1000015; as 1000010 is a multiple of ten, it begins with "0".
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(xOf(15), y));
        const QString selected = view.selectedText();
        if (unit.startsWith('0')) {
            EXPECT_EQ(selected, QStringLiteral("01234")) << "the click landed on byte 1000010";
        } else {
            EXPECT_FALSE(selected.isEmpty());
            EXPECT_FALSE(selected.contains(QChar::ReplacementCharacter))
                << "a selection ends between the bytes of a character";
            // Where in the unit the selection begins is left open. Three repeats are nine
            // characters, enough to hold a run of up to seven from each starting point.
            EXPECT_TRUE(QString::fromUtf8(unit).repeated(3).contains(selected));
        }
    }
}

} // namespace

namespace {

TEST(FileOnDisk, OnlyARegularFileUpToTheLimitIsRead)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.cnf"));
    const QString big = dir.filePath(QStringLiteral("big.cnf"));
    const QString fifo = dir.filePath(QStringLiteral("fifo.cnf"));
    {
        // The inner block closes both files at its end, so their contents and sizes are settled
        // before they are read.
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[mysqld]\n");
        QFile sparse(big);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Sets the size without writing data: 11 bytes, one more than the limit of 10 used in the
        // loop. The small file has 9.
        ASSERT_TRUE(sparse.resize(11));
    }
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        QString path;
        FileRead::Outcome outcome;
    };
    // A path that goes on below a regular file fails with a different system error than an absent
    // name, but has to count as missing as well.
    const Case cases[] = {
        { small, FileRead::Read },
        { big, FileRead::TooBig },
        { dir.filePath(QStringLiteral("missing.cnf")), FileRead::Missing },
        { dir.filePath(QStringLiteral("small.cnf/below")), FileRead::Missing },
        { dir.path(), FileRead::NotRegular },
        { fifo, FileRead::NotRegular },
        { QStringLiteral("/dev/zero"), FileRead::NotRegular },
    };
    alarm(20); // a FIFO opened for reading would wait for a writer
    for (const Case &c : cases) {
        const FileRead read = readRegularFile(c.path, 10);
        EXPECT_EQ(read.outcome, c.outcome) << qPrintable(c.path);
        // A refused file must hand over no bytes, so a caller cannot take the beginning of a file
        // for the whole of it.
        if (c.outcome != FileRead::Read) {
            EXPECT_TRUE(read.bytes.isEmpty()) << qPrintable(c.path);
        }
    }
    alarm(0);
    EXPECT_EQ(readRegularFile(small, 10).bytes, QByteArray("[mysqld]\n"));
    EXPECT_EQ(readRegularFile(small, 9).outcome, FileRead::Read) << "the limit itself is allowed";
    EXPECT_EQ(readRegularFile(small, 8).outcome, FileRead::TooBig);
    // A file that reports no size (as those of /proc do) is still read to its end.
    const FileRead proc = readRegularFile(QStringLiteral("/proc/self/status"), 1 << 20);
    ASSERT_EQ(proc.outcome, FileRead::Read);
    EXPECT_TRUE(proc.bytes.startsWith("Name:"));
}

// What the editor relies on for a file it can no longer read: every change to a file shows in
// its identity, also one that puts the old size and modification time back.
TEST(FileOnDisk, EveryChangeShowsInTheIdentity)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("my.cnf"));
    const QByteArray path8 = QFile::encodeName(path);
    // Opening with Truncate keeps an existing file's inode and replaces its contents; a new file
    // comes about only if the old one was removed first.
    const auto write = [&](const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write("port=3306\n");
    const auto before = identityOf(path);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(identityOf(path), before) << "an untouched file keeps its identity";
    // Both ways to an identity must agree, or one kept from reading could not be compared with a
    // later look at the path.
    EXPECT_EQ(readRegularFile(path, 100).identity, *before);
    EXPECT_FALSE(identityOf(dir.filePath(QStringLiteral("missing"))).has_value());

    const struct stat old = [&] {
        // The struct keyword is required, because stat alone names the function.
        struct stat st
        {
        };
        ::stat(path8.constData(), &st);
        return st;
    }();
    // The changes run in this order on one file, each starting from what the one before left
    // behind.
    const auto changes = std::vector<std::pair<const char *, std::function<void()>>> {
        { "rewritten in place, old times put back",
          [&] {
              // As long as the first text, so the size stays the same. With the old times back,
              // the inode and modification time match too, and the change time is what remains to
              // tell the two states apart.
              write("port=3307\n");
              const struct timespec times[2] = { old.st_atim, old.st_mtim };
              // The array holds the access time first, then the modification time. The change time
              // cannot be passed: the kernel sets it itself, also for this call.
              ASSERT_EQ(utimensat(AT_FDCWD, path8.constData(), times, 0), 0);
          } },
        { "mode changed",
          [&] {
              // A new mode alters neither size nor modification time, but it does move the change
              // time.
              ASSERT_EQ(chmod(path8.constData(), 0200), 0);
          } },
        { "replaced",
          [&] {
              // The file system may give the new file the inode number just freed, so that number
              // alone is no proof of a replacement.
              QFile::remove(path);
              write("port=3306\n");
          } },
    };
    for (const auto &[what, change] : changes) {
        const auto was = identityOf(path);
        // The change time has the clock's resolution; let it move on.
        QThread::msleep(20);
        change();
        EXPECT_NE(identityOf(path), was) << what;
    }
}

} // namespace

namespace {

using veldry::viewer::JournalFollower;
using veldry::viewer::LogViewProgram;

// A stand-in for / holding the files a test names.
class SystemRoot
{
public:
    // Each name starts with a slash and is put behind the temporary folder's path, so
    // "/var/log/syslog" lies in var/log below it. The files stay empty, and the tree is gone with
    // the object.
    SystemRoot(std::initializer_list<const char *> files)
    {
        for (const char *file : files) {
            const QString path = m_dir.path() + QString::fromLatin1(file);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            // An ASSERT returns from its function and does not compile in a constructor, hence the
            // EXPECT.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << file;
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

QStringList pathsOf(const QList<LogViewProgram::Entry> &entries)
{
    QStringList paths;
    for (const auto &e : entries)
        paths << e.path;
    return paths;
}

QStringList namesOf(const QList<LogViewProgram::Entry> &entries)
{
    QStringList names;
    for (const auto &e : entries)
        names << e.displayName;
    return names;
}

} // namespace

TEST(BuiltInEntries, KeepTheirNamesAndPlacesAndTakeThisSystemsPathsWhereTheBundlesAreMissing)
{
    // With a reader that does not exist, the results do not depend on whether the machine running
    // the tests has journalctl.
    JournalFollower::setToolPathForTesting(QStringLiteral("/nonexistent/journalctl"));
    const LogViewProgram &logs = LogViewProgram::logViewer();
    const LogViewProgram &configs = LogViewProgram::configEditor();
    // The position in these lists is the key used in a case's paths: 0 is "System Log", 11 is
    // "MariaDB Journal".
    const QStringList logNames { "System Log", "MySQL Log", "Tomcat Jasper Log",
                                 "Tomcat Servlet Log", "James Info Log", "James SMTP Log",
                                 "James UserManager Log", "James DNS Log", "Apache Access Log",
                                 "Apache Error Log", "MariaDB Error Log", "MariaDB Journal" };
    const QStringList configNames { "Apache Config", "PHP4 Config", "Tomcat Server", "Tomcat Web",
                                    "James Config", "Avalon (James) Config", "MariaDB Config",
                                    "MariaDB Server Config" };
    struct Case
    {
        const char *name;
        const LogViewProgram &program;
        std::initializer_list<const char *> files;
        QStringList names;
        QMap<int, QString> paths; // the entries the case looks at
    };
    // Files are listed to force a choice. With both system.log and syslog there, system.log wins.
    // Compared as text, PHP "8.2" would beat "10.1"; as numbers 10 is higher, and the cli folder's
    // php.ini is passed over. Only server.xml exists for Tomcat, yet web.xml is expected in the
    // same tomcat10 folder.
    const Case cases[] = {
        { "a Debian system",
          logs,
          { "/var/log/syslog", "/var/log/apache2/error.log", "/var/log/apache2/access.log",
            "/var/log/mysql/error.log" },
          logNames,
          { { 0, "/var/log/syslog" },
            { 1, "/var/log/mysql/mysql.log" }, // not there yet: where this system puts it
            { 2, "/Library/WebServer/FENNICK/logs/jasper.log" }, // no counterpart here
            { 8, "/var/log/apache2/access.log" },
            { 9, "/var/log/apache2/error.log" },
            { 10, "/var/log/mysql/error.log" },
            { 11, "journal:mariadb.service" } } },
        { "the bundle's own files win",
          logs,
          { "/var/log/system.log", "/var/log/syslog", "/var/log/httpd/error_log" },
          logNames,
          { { 0, "/var/log/system.log" }, { 9, "/var/log/httpd/error_log" } } },
        { "no syslog file, no journal reader",
          logs,
          { "/var/log/messages" },
          logNames,
          { { 0, "/var/log/messages" } } },
        { "configuration files",
          configs,
          { "/etc/apache2/apache2.conf", "/etc/php/8.2/apache2/php.ini",
            "/etc/php/10.1/apache2/php.ini", "/etc/php/8.2/cli/php.ini",
            "/etc/tomcat10/server.xml", "/etc/mysql/my.cnf" },
          configNames,
          { { 0, "/etc/apache2/apache2.conf" },
            { 1, "/etc/php/10.1/apache2/php.ini" }, // the highest version, counted as numbers
            { 2, "/etc/tomcat10/server.xml" },
            { 3, "/etc/tomcat10/web.xml" },
            { 4, "/Library/WebServer/James/conf/JAMES.conf.xml" },
            { 6, "/etc/mysql/my.cnf" },
            { 7, "/etc/mysql/mariadb.conf.d/50-server.cnf" } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SystemRoot root(c.files);
        // The root is where files are looked for, but it does not show in the result: the expected
        // paths begin at /, as the programs would open them.
        const QList<LogViewProgram::Entry> here = c.program.builtInEntriesHere(root.path());
        // Compared in full for each case: an entry whose file is absent is neither dropped nor
        // moved.
        EXPECT_EQ(namesOf(here), c.names);
        const QStringList paths = pathsOf(here);
        // value() gives an empty text for an index past the end, so a list that is too short fails
        // the comparison instead of the process.
        for (auto it = c.paths.begin(); it != c.paths.end(); ++it)
            EXPECT_EQ(paths.value(it.key()), it.value()) << it.key();
    }

    // Without a syslog file, the system log is the journal where its reader is installed.
    QTemporaryDir tools;
    // A script without commands will do, since the test looks at the path chosen for the entry and
    // reads no journal text.
    const QString reader = tools.filePath(QStringLiteral("journalctl"));
    QFile script(reader);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    JournalFollower::setToolPathForTesting(reader);
    const SystemRoot bare({});
    // Nothing follows the colon, so no unit is named, unlike the "journal:mariadb.service" of
    // entry 11.
    EXPECT_EQ(logs.builtInEntriesHere(bare.path()).value(0).path, QStringLiteral("journal:"));
    JournalFollower::setToolPathForTesting({});
}

TEST(JournalFollower, TheUnitIsOneArgumentNeverAnOption)
{
    EXPECT_TRUE(JournalFollower::isJournalPath(QStringLiteral("journal:mariadb.service")));
    // The prefix counts at the start of the path; further in, it is part of an ordinary file name.
    EXPECT_FALSE(JournalFollower::isJournalPath(QStringLiteral("/var/log/journal:x")));
    EXPECT_EQ(JournalFollower::unitOf(QStringLiteral("journal:mariadb.service")),
              QStringLiteral("mariadb.service"));
    // The unit is joined to "--unit=", so a text that begins with dashes stays that option's value
    // and cannot become an option of its own.
    EXPECT_EQ(JournalFollower::arguments(QStringLiteral("--output=export")),
              QStringList({ "--no-pager", "--follow", "--lines=all", "--unit=--output=export" }));
    // Without a unit, "--boot" takes the place of "--unit=" and limits the output to the current
    // boot.
    EXPECT_EQ(JournalFollower::arguments(QString()),
              QStringList({ "--no-pager", "--follow", "--lines=all", "--boot" }));
}
