/*
 * Wraps POSIX descriptor calls and hands errno values, or their text, back to the caller.
 * writeTemporary chains three of the helpers: createTemporary makes the file, writeAll fills it,
 * and the path is returned only once close has succeeded too. openRegularFile stands apart and
 * checks the descriptor it opened, not the path, so both refer to the same file.
 */
#include "Files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace veldry::files {

bool writeAll(int fd, QByteArrayView data)
{
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            // A return of 0 sets no errno, so one is supplied here for the caller to read.
            errno = ENOSPC;
            return false;
        }
        // If 3 of 10 bytes were taken, p advances by 3 and left drops to 7.
        p += n;
        left -= n;
    }
    return true;
}

TemporaryFile createTemporary(const QString &folder, const QString &pattern)
{
    TemporaryFile file;
    // mkstemp replaces the X's in place, so this buffer must be writable and afterwards holds the
    // real path.
    QByteArray name = QFile::encodeName(folder + u'/' + pattern);
    if (!pattern.endsWith(QLatin1String("XXXXXX"))) {
        file.error = EINVAL;
        return file;
    }
    const int fd = ::mkstemp(name.data()); // O_EXCL, mode 0600
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    // mkstemp's mode is 0600 on this platform already; say so rather than trust it.
    if (::fchmod(fd, 0600) != 0) {
        // Saved first, since close and unlink may overwrite errno.
        file.error = errno;
        ::close(fd);
        ::unlink(name.constData());
        return file;
    }
    file.fd = fd;
    file.path = QFile::decodeName(name);
    return file;
}

QString writeTemporary(const QString &folder,
                       const QString &pattern,
                       QByteArrayView content,
                       QString *error)
{
    const TemporaryFile file = createTemporary(folder, pattern);
    if (!file) {
        *error = errorText(file.error);
        return {};
    }
    bool ok = writeAll(file.fd, content);
    if (!ok)
        *error = errorText(errno);
    // close can report a delayed write error; it runs even after a failed write, whose reason is
    // then kept.
    if (::close(file.fd) != 0 && ok) {
        *error = errorText(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(QFile::encodeName(file.path).constData());
        return {};
    }
    return file.path;
}

OpenedFile openRegularFile(const QString &path, int flags, mode_t mode)
{
    OpenedFile opened;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    if (::fstat(fd, &opened.info) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(opened.info.st_mode)) {
        opened.notRegular = true;
        ::close(fd);
        return opened;
    }
    // Clears only O_NONBLOCK, keeping other status flags such as O_APPEND.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    opened.fd = fd;
    return opened;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace veldry::files
