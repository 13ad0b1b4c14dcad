#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct stat;

namespace veldry::viewer {

// Who a file is on disk: its device and inode, its size and its last change times. A rewrite in
// place moves the modification time, a replacement brings a new inode, a change of mode or owner
// moves the status-change time (which no program can set back), so two equal identities mean the
// file was not touched in between.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSec = 0;
    qint64 modifiedNsec = 0;
    qint64 changedSec = 0;
    qint64 changedNsec = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The identity of what fstat or stat found.
FileIdentity identityFrom(const struct stat &st);

// The identity of `path` (links followed), as far as the user may look at it.
std::optional<FileIdentity> identityOf(const QString &path);

// A file read without ever waiting on it: it is opened non-blocking and refused before any read
// when it is not a regular file (a FIFO would block the open, a device like /dev/zero never ends)
// or when it is larger than the caller's limit.
struct FileRead
{
    enum Outcome {
        Read,
        Missing, // it does not exist (or a folder on the way does not)
        NotPermitted, // the user may not read it
        NotRegular, // a folder, FIFO, socket or device
        TooBig,
        Failed, // any other error of the open or the read
    };
    Outcome outcome = Failed;
    QByteArray bytes;
    FileIdentity identity; // of the file that was read, taken before reading it
};

FileRead readRegularFile(const QString &path, qint64 maxSize);

} // namespace veldry::viewer
