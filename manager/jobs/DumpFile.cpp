/*
 * Collects a dump in a temporary file beside its destination and puts it in place by renaming.
 * create() resolves links and opens the file, the tool writes through toolPath(), and commit() or
 * discard() ends the work; the destructor calls discard(), so an object dropped midway still gives
 * up its temporary file. m_temporary and m_fd are owned together, and an empty name and -1 mean
 * that nothing is owned.
 */
#include "DumpFile.h"

#include "files/Files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veldry::manager::jobs {

namespace {

// To be called right after the failing function, before another library call can change errno.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString resolvedTarget(const QString &target)
{
    const QFileInfo info(target);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    // Empty for a link whose destination does not exist; the link's own target is used then, so
    // the dump can create that file.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

DumpFile::DumpFile(QString target, QString temporary, int fd)
    : m_target(std::move(target))
    , m_temporary(std::move(temporary))
    , m_fd(fd)
{ }

// The source gives up name and descriptor; otherwise its destructor would close and unlink what
// the new object now owns.
DumpFile::DumpFile(DumpFile &&other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporary(std::exchange(other.m_temporary, QString()))
    , m_fd(std::exchange(other.m_fd, -1))
{ }

QString DumpFile::toolPath() const
{
    return QStringLiteral("/dev/fd/") + QString::number(m_fd);
}

DumpFile::~DumpFile()
{
    discard();
}

bool isForeignLink(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return st.st_uid != ::geteuid() && st.st_uid != 0;
}

std::optional<DumpFile> DumpFile::create(const QString &target, QString *error, bool *foreignLink)
{
    const QString resolved = resolvedTarget(target);
    // Checked after resolving: a name that was a link then is one of ours now, or nothing is
    // written (no other user can make a link that this user owns).
    if (resolved != QFileInfo(target).absoluteFilePath()) {
        struct stat st
        {
        };
        const bool trusted = ::lstat(QFile::encodeName(target).constData(), &st) == 0
            && S_ISLNK(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0);
        if (!trusted) {
            if (foreignLink)
                *foreignLink = true;
            *error = QStringLiteral("a symbolic link that another user made");
            return std::nullopt;
        }
    }
    const QFileInfo info(resolved);
    // Hidden, so that a folder listing during a long dump does not show it as a backup.
    const files::TemporaryFile file = files::createTemporary(
        info.absolutePath(), u'.' + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!file) {
        *error = files::errorText(file.error);
        return std::nullopt;
    }
    // Kept open (and inherited by the tool, mkstemp sets no close-on-exec): see toolPath().
    return DumpFile(resolved, file.path, file.fd);
}

bool DumpFile::commit(QString *error)
{
    if (m_temporary.isEmpty())
        return false;
    const QByteArray from = QFile::encodeName(m_temporary);
    struct stat written
    {
    }, named {};
    // The descriptor still refers to the file that was written, whatever happens to its name;
    // equal device and inode numbers show that the name still belongs to that file.
    if (::fstat(m_fd, &written) != 0 || ::lstat(from.constData(), &named) != 0
        || written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
        *error = QStringLiteral("the temporary file %1 was replaced or removed while the dump ran")
                         .arg(m_temporary);
        discard();
        return false;
    }
    const QByteArray to = QFile::encodeName(m_target);
    if (std::rename(from.constData(), to.constData()) != 0) {
        *error = errnoText();
        // The error text is taken before this call because closing and unlinking can change errno.
        discard();
        return false;
    }
    m_temporary.clear();
    ::close(std::exchange(m_fd, -1));
    return true;
}

void DumpFile::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_temporary.isEmpty())
        return;
    ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

PathKind pathKind(const QString &path)
{
    struct stat st
    {
    };
    // A dangling link counts as Missing, since stat() follows it. Other failures, such as a folder
    // without search permission, give Other, so the path is not taken for a free one.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

} // namespace veldry::manager::jobs
