#pragma once

#include <QByteArrayView>
#include <QString>

namespace veldry::manager::transfer {

// A file written for the user under a chosen name, which holds either everything or nothing new:
// the bytes go to an exclusive temporary file beside the target (same folder, so the rename
// cannot cross file systems), and commit() renames it over the target once it is complete. A
// file that is never committed (an error, a Stop, an exception) is removed when this object goes,
// and whatever stood under the chosen name before is left as it was. Blocking file I/O; one
// thread at a time.
class ExportFile
{
public:
    explicit ExportFile(const QString &target);
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Appends all of `data`; false (and error()) when the file took less.
    bool write(QByteArrayView data);
    // Flushes the file to disk and renames it over the target, with the target's mode when it
    // existed and the usual mode of a new file (0666 less the umask) otherwise.
    bool commit();
    // The reason of the last failure, naming the file ("Could not write /home/ann/t.csv: No space
    // left on device").
    const QString &error() const { return m_error; }
    const QString &temporaryPath() const { return m_tempPath; }

private:
    bool fail(const QString &what, int error);

    QString m_target;
    QString m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
    QString m_error;
};

} // namespace veldry::manager::transfer
