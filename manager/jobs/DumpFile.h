#pragma once

#include <QString>
#include <optional>

namespace veldry::manager::jobs {

// The file the dump tool writes into until it has ended well. The tool empties its result file
// before it even connects, so pointing it at the dump file itself would destroy the last good
// backup on any failure; instead it writes into a fresh owner-only file beside the dump file
// (same folder, so the rename is atomic), which replaces the dump file only on success and is
// removed otherwise. The dump holds password hashes of the server's accounts: the file stays
// 0600 when it takes the dump file's place. Blocking file I/O, any thread.
class DumpFile
{
public:
    // Creates the temporary file beside `target` (beside what `target` links to, when it is a
    // symbolic link that this user or root made). nullopt and the reason when the folder cannot
    // take it; nullopt with `*foreignLink` set when `target` is a link another user made.
    static std::optional<DumpFile> create(const QString &target,
                                          QString *error,
                                          bool *foreignLink = nullptr);

    DumpFile(DumpFile &&other) noexcept;
    DumpFile &operator=(DumpFile &&) = delete;
    DumpFile(const DumpFile &) = delete;
    ~DumpFile(); // removes the temporary file unless commit() moved it

    QString temporaryPath() const { return m_temporary; }
    // Where the tool writes: the temporary file through the descriptor this object holds open
    // (inherited by the tool), "/dev/fd/<n>". Whoever may remove this user's files in the folder
    // can swap the temporary file's name for a link while the tool runs; the tool never opens the
    // name, so it cannot be made to write through such a link.
    QString toolPath() const;
    QString targetPath() const { return m_target; }

    // Moves the temporary file over the dump file. False and the reason when the rename failed or
    // the temporary file's name no longer is the file written; the name is removed then as well.
    bool commit(QString *error);
    // Removes the temporary file; the dump file stays as it was.
    void discard();

private:
    DumpFile(QString target, QString temporary, int fd);

    QString m_target;
    QString m_temporary; // empty once committed or discarded
    int m_fd = -1; // the temporary file, open until committed or discarded
};

// The path a dump really lands at: a symbolic link keeps pointing at the new dump, as it did at
// the old one, instead of being replaced by a file of its own (the backup script does the same
// at each run).
QString resolvedTarget(const QString &target);

// True when `path` is a symbolic link that neither this user nor root made. In a folder others
// may write, anyone could put one at the dump file's name, and the dump would replace whatever
// file it points at that this user (root, for a root cron job) may write: such a link is never
// followed, in the window or in the script.
bool isForeignLink(const QString &path);

// What the dump file's path names now: nothing, a regular file (following symbolic links), or
// something else (a folder, a FIFO, a device), which a dump must not replace. Never opens it.
enum class PathKind { Missing, RegularFile, Other };
PathKind pathKind(const QString &path);

} // namespace veldry::manager::jobs
