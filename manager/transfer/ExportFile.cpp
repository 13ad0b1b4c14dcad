/*
 * Writes a user's file so that its chosen name changes in one step. The constructor opens a hidden
 * temporary file beside the target, write() appends to its descriptor, and commit() sets the mode,
 * syncs, closes and renames. An open descriptor marks a file that can still be written, so after a
 * failed creation or a commit() that reached the close, write() and commit() just return false.
 */
#include "ExportFile.h"

#include "files/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace veldry::manager::transfer {

namespace {

// The process's umask without changing it (umask() would, for every thread at once).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    // With this mask a new file gets 0666 & ~022 = 0644.
    return 022;
}

} // namespace

ExportFile::ExportFile(const QString &target)
    : m_target(target)
{
    const QFileInfo info(target);
    // For /home/ann/t.csv the name pattern is .t.csv.XXXXXX in /home/ann.
    const auto temporary = files::createTemporary(
        info.absolutePath(), u'.' + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary) {
        fail(QStringLiteral("Could not create a file in %1").arg(info.absolutePath()),
             temporary.error);
        return;
    }
    m_fd = temporary.fd;
    m_tempPath = temporary.path;
}

ExportFile::~ExportFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // After a commit the temporary name no longer exists, and after a failed creation the path is
    // empty.
    if (!m_committed && !m_tempPath.isEmpty())
        ::unlink(QFile::encodeName(m_tempPath).constData());
}

bool ExportFile::fail(const QString &what, int error)
{
    m_error = what + QStringLiteral(": ") + files::errorText(error);
    return false;
}

bool ExportFile::write(QByteArrayView data)
{
    if (m_fd < 0)
        return false;
    if (!files::writeAll(m_fd, data))
        return fail(QStringLiteral("Could not write %1").arg(m_target), errno);
    return true;
}

bool ExportFile::commit()
{
    if (m_fd < 0)
        return false;
    struct stat existing
    {
    };
    const QByteArray target = QFile::encodeName(m_target);
    const mode_t mode = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
        ? (existing.st_mode & 07777)
        : (0666 & ~currentUmask());
    // Syncing before the rename keeps a crash from leaving the chosen name on a file whose data
    // never reached the disk.
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0)
        return fail(QStringLiteral("Could not write %1").arg(m_target), errno);
    const int fd = m_fd;
    // Cleared before close(), so the destructor cannot close the same descriptor number twice,
    // even when close() reports an error.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(QStringLiteral("Could not write %1").arg(m_target), errno);
    if (::rename(QFile::encodeName(m_tempPath).constData(), target.constData()) != 0)
        return fail(QStringLiteral("Could not save %1").arg(m_target), errno);
    m_committed = true;
    return true;
}

} // namespace veldry::manager::transfer
