#include "FileOnDisk.h"

#include "files/Files.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldry::viewer {

FileIdentity identityFrom(const struct stat &st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedSec = qint64(st.st_mtim.tv_sec);
    id.modifiedNsec = qint64(st.st_mtim.tv_nsec);
    id.changedSec = qint64(st.st_ctim.tv_sec);
    id.changedNsec = qint64(st.st_ctim.tv_nsec);
    return id;
}

namespace {

FileRead::Outcome outcomeOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileRead::Missing;
    case EACCES:
    case EPERM:
        return FileRead::NotPermitted;
    case EISDIR:
    case ENXIO: // a FIFO or socket that cannot be opened this way
        return FileRead::NotRegular;
    default:
        return FileRead::Failed;
    }
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityFrom(st);
}

FileRead readRegularFile(const QString &path, qint64 maxSize)
{
    FileRead result;
    // Opened without waiting: a FIFO would otherwise wait for a writer.
    const files::OpenedFile opened = files::openRegularFile(path, O_RDONLY);
    if (opened.error) {
        result.outcome = outcomeOf(opened.error);
        return result;
    }
    const struct stat &st = opened.info;
    result.identity = identityFrom(st);
    if (opened.notRegular) {
        result.outcome = FileRead::NotRegular;
        return result;
    }
    const int fd = opened.fd;
    if (st.st_size > maxSize) {
        result.outcome = FileRead::TooBig;
        ::close(fd);
        return result;
    }
    // Read to the end rather than to the stated size: a file of /proc states none, and a file
    // that grows while it is read must still stop at the limit.
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.outcome = outcomeOf(errno);
            ::close(fd);
            return result;
        }
        if (got == 0)
            break;
        if (bytes.size() + got > maxSize) {
            result.outcome = FileRead::TooBig;
            ::close(fd);
            return result;
        }
        bytes.append(buffer, qsizetype(got));
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    result.outcome = FileRead::Read;
    return result;
}

} // namespace veldry::viewer
