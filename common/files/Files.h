#pragma once

// The file operations every writer (and careful reader) of the suite shares: exclusive temporary
// files, writing a whole buffer, and opening a path only when it is a regular file, without
// waiting on a FIFO or device first. Qt Core and POSIX; errors are errno values, as the callers
// word them themselves.

#include <QByteArrayView>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace veldry::files {

// Writes all of `data` to `fd`, again after a signal and after a short write. False with errno set
// when the write failed (ENOSPC when the file took no more).
bool writeAll(int fd, QByteArrayView data);

// A new file nobody else can have opened: made by mkstemp in `folder` from `pattern`, a file name
// ending in "XXXXXX" (replaced by a unique part), so it did not exist before (O_EXCL), with mode
// 0600 whatever the umask. The caller closes `fd` (and removes the file when it is not wanted).
struct TemporaryFile
{
    int fd = -1;
    QString path;
    int error = 0; // errno when it could not be made
    explicit operator bool() const { return fd >= 0; }
};
TemporaryFile createTemporary(const QString &folder, const QString &pattern);

// A temporary file (as above) holding `content`, closed. Its path, or an empty text and the reason
// in `error`; a file that could not be written completely is removed again.
QString writeTemporary(const QString &folder,
                       const QString &pattern,
                       QByteArrayView content,
                       QString *error);

// A path opened only when it is a regular file. The open never waits (O_NONBLOCK: a FIFO would
// otherwise wait for its other side, a device for its line), then fstat decides; a descriptor of
// anything but a regular file is closed again. Once accepted the descriptor blocks as usual.
// O_CLOEXEC and O_NOCTTY are always added to `flags`.
struct OpenedFile
{
    int fd = -1; // open only for a regular file; the caller closes it
    int error = 0; // errno when open or fstat failed
    bool notRegular = false; // it opened, but is not a regular file
    struct stat info
    {
    }; // what fstat found (when `error` is 0)
    bool ok() const { return fd >= 0; }
};
OpenedFile openRegularFile(const QString &path, int flags, mode_t mode = 0);

// errno as a sentence part in the user's language ("No such file or directory").
QString errorText(int error);

} // namespace veldry::files
