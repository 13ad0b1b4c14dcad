#pragma once

#include "FileOnDisk.h"

#include <QString>
#include <memory>

class QFile;

namespace veldry::viewer {

// A log file mapped read-only as it lies on disk, with who the file was when it was mapped. The
// mapping is shared (std::shared_ptr) between the view that shows it and the thread that indexes
// it, so it lives until both let go.
//
// A file cut short under its mapping (a log rotated by truncating it in place) would end the
// program with SIGBUS at the next read past its new end: while a mapping lives, a fault inside it
// gets a page of zeros in place of the missing file page, so the read goes on and shows zeros.
class MappedLog
{
public:
    ~MappedLog();
    MappedLog(const MappedLog &) = delete;
    MappedLog &operator=(const MappedLog &) = delete;

    // Maps the regular file at `path` (a FIFO or a device is refused without waiting on it). Null
    // with `error` saying why when it cannot be opened, or with `error` empty when it opened but
    // cannot be mapped (it is empty, or a file of /proc that reports no size): `bytesInstead` then
    // holds what reading it gave.
    static std::unique_ptr<MappedLog>
    map(const QString &path, QString &error, QByteArray *bytesInstead = nullptr);

    const char *data() const { return m_data; }
    qint64 size() const { return m_size; }
    const FileIdentity &identity() const { return m_identity; }

private:
    MappedLog() = default;
    std::unique_ptr<QFile> m_file;
    const char *m_data = nullptr;
    qint64 m_size = 0;
    FileIdentity m_identity;
};

} // namespace veldry::viewer
