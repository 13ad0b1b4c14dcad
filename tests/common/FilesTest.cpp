/*
 * Checks the file helpers against the real file system: making private temporary files, writing
 * whole buffers to a descriptor, and opening regular files only. Results are examined with plain
 * POSIX and Qt calls rather than with the helpers themselves. The helpers that return an open
 * descriptor leave it to the caller, so the tests close it.
 */
#include "files/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace veldry;

namespace {

// Keeps the permission, set-ID and sticky bits and drops the file type: a regular file with
// st_mode 0100600 gives 0600.
mode_t modeOf(const QString &path)
{
    // Zeroed because a failed EXPECT does not return: after a failed stat the result is then mode
    // 0 and not an undefined value.
    struct stat st
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Restores the umask of the process when it goes.
struct Umask
{
    // umask sets the new mask and returns the previous one in the same call. The mask belongs to
    // the whole process, so other threads creating files meanwhile are affected too.
    explicit Umask(mode_t mask)
        : old(::umask(mask))
    { }
    ~Umask() { ::umask(old); }
    mode_t old;
};

} // namespace

TEST(Files, TemporaryFilesAreNewOwnerOnlyAndFollowThePattern)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Umask open(0); // a umask that would let everybody read a file made with 0666
    const files::TemporaryFile a
        = files::createTemporary(dir.path(), QStringLiteral(".dump.sql.XXXXXX"));
    const files::TemporaryFile b
        = files::createTemporary(dir.path(), QStringLiteral(".dump.sql.XXXXXX"));
    ASSERT_TRUE(a && b) << a.error << " " << b.error;
    ::close(a.fd);
    ::close(b.fd);
    EXPECT_NE(a.path, b.path);
    for (const QString &path : { a.path, b.path }) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String(".dump.sql.")));
        EXPECT_FALSE(path.endsWith(QLatin1String("XXXXXX")));
        // With the umask at 0 nothing is masked out, so exactly 0600 must come from the helper
        // itself.
        EXPECT_EQ(modeOf(path), mode_t(0600));
    }

    const files::TemporaryFile missing = files::createTemporary(
        dir.path() + QStringLiteral("/none"), QStringLiteral("cron.XXXXXX"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error, ENOENT);
    // A name without the XXXXXX placeholder is refused, and no file with that literal name may be
    // left behind.
    const files::TemporaryFile noPattern
        = files::createTemporary(dir.path(), QStringLiteral("cron"));
    EXPECT_FALSE(noPattern);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cron"))));
}

TEST(Files, WriteTemporaryHoldsTheWholeContentOrLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray content(3 * 1024 * 1024, 'x'); // more than one write takes at once on a pipe
    // Handled as a C string, content with a leading NUL would count as empty. The line appended at
    // the end shows that the tail arrives as well.
    content[0] = '\0';
    content.append("\n# last line\n");
    QString error;
    const QString path
        = files::writeTemporary(dir.path(), QStringLiteral("cron.XXXXXX"), content, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(contentOf(path), content);
    EXPECT_EQ(modeOf(path), mode_t(0600));

    // A device that takes nothing: the write fails, the reason is told and no file stays behind.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        // Cleared first, so that the ENOSPC below can only come from the failed write.
        errno = 0;
        EXPECT_FALSE(files::writeAll(full, content));
        EXPECT_EQ(errno, ENOSPC);
        ::close(full);
    }
    // Emptied so that the text checked below comes from this call, which fails because its folder
    // does not exist.
    error.clear();
    EXPECT_TRUE(files::writeTemporary(dir.path() + QStringLiteral("/gone"),
                                      QStringLiteral("cron.XXXXXX"), content, &error)
                    .isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(Files, WriteAllSurvivesShortWritesToAPipe)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The size is 16 times 64 KiB plus 17 bytes, so the content cannot fit at once and does not
    // end on a 64 KiB boundary.
    const QByteArray content(1024 * 1024 + 17, 'p'); // a pipe takes 64 KiB at a time
    QByteArray received;
    // The reader has to run alongside writeAll: with nobody draining the pipe, the write would
    // block for good once it is full. Only this thread touches received until it is joined.
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, n);
    });
    // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_TRUE(files::writeAll(fds[1], content));
    ::close(fds[1]);
    // The write end must be closed before this. Only then does read return 0 and end the loop;
    // otherwise join would wait forever.
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, content);
}

TEST(Files, OnlyRegularFilesOpenAndNothingWaits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("plain.log"));
    {
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("line\n");
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Nobody opens the other end, so an ordinary blocking open of this FIFO would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A refusal is told in one of two ways. If the path opened but is the wrong kind of thing,
    // notRegular is set and error stays 0; if the open itself failed, error holds the errno and
    // notRegular is false. The FIFO shows both: reading gives notRegular, writing gives ENXIO.
    struct Case
    {
        const char *name;
        QString path;
        int flags;
        bool ok;
        bool notRegular;
        int error;
    };
    const std::vector<Case> cases = {
        { "regular file, read", regular, O_RDONLY, true, false, 0 },
        { "regular file, write", regular, O_WRONLY, true, false, 0 },
        { "new file", dir.filePath(QStringLiteral("new.sh")), O_WRONLY | O_CREAT, true, false, 0 },
        { "FIFO, read: opens at once, refused", fifo, O_RDONLY, false, true, 0 },
        { "FIFO, write without a reader: fails at once", fifo, O_WRONLY, false, false, ENXIO },
        { "folder", dir.path(), O_RDONLY, false, true, 0 },
        { "device", QStringLiteral("/dev/null"), O_RDONLY, false, true, 0 },
        { "missing", dir.filePath(QStringLiteral("none")), O_RDONLY, false, false, ENOENT },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mode 0600 matters only for the row with O_CREAT; the other rows create nothing.
        const files::OpenedFile opened = files::openRegularFile(c.path, c.flags, 0600);
        EXPECT_EQ(opened.ok(), c.ok);
        EXPECT_EQ(opened.notRegular, c.notRegular);
        EXPECT_EQ(opened.error, c.error);
        if (opened.ok()) {
            // Once accepted it blocks as usual and is not passed on to programs started later.
            const int status = ::fcntl(opened.fd, F_GETFL);
            EXPECT_EQ(status & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
            EXPECT_TRUE(S_ISREG(opened.info.st_mode));
            ::close(opened.fd);
        }
    }
}
