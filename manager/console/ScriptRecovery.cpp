/*
 * Writes the current script to a file of this object's own and finds the files that ended consoles
 * left behind. changed() only keeps a text getter and starts a single-shot timer; save() then
 * locks the file name on first use, fetches the text and hands it to a pool thread, one write at a
 * time. The future watcher reports a failure and saves again if a change came meanwhile.
 * takeLeftover() tries the same kind of lock to tell abandoned files from those still in use.
 */
#include "ScriptRecovery.h"

#include "ScriptSplitter.h"

#include "files/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace veldry::manager::console {

namespace {

constexpr auto Prefix = "unsaved-script-";

} // namespace

QString ScriptRecovery::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored like an unset one, so the folder never depends on the working
    // directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/veldry-manager");
}

ScriptRecovery::ScriptRecovery(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    m_path = m_folder + u'/' + QLatin1String(Prefix) + id + QStringLiteral(".sql");
    m_timer.setSingleShot(true);
    m_timer.setInterval(SaveDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &ScriptRecovery::save);
    connect(&m_writer, &QFutureWatcherBase::finished, this, [this] {
        const QString failure = m_writer.result();
        if (!failure.isEmpty())
            emit saveFailed(failure);
        if (m_pending)
            save();
    });
}

ScriptRecovery::~ScriptRecovery()
{
    // Waits but neither writes pending text nor removes the file: without discard() the script
    // stays behind as a leftover.
    m_writer.waitForFinished();
}

// `text` is called later, from save(), so whatever it captures must still be valid then.
void ScriptRecovery::changed(std::function<QString()> text)
{
    m_text = std::move(text);
    m_pending = true;
    // Not restarted by later changes: steady typing still gets saved every SaveDelayMs.
    if (!m_timer.isActive())
        m_timer.start();
}

void ScriptRecovery::save()
{
    if (!m_pending || !m_text)
        return;
    if (m_writer.isRunning())
        return; // written again when the write in progress ends
    // Cleared before the text is fetched, so a change during the write sets it again and gets a
    // save of its own. After a failed lock, the next change tries again.
    m_pending = false;
    if (!m_lock) {
        QDir().mkpath(m_folder);
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
        // Zero turns off expiry by age, so a console open for hours keeps its lock; only a dead
        // owner makes it stale.
        m_lock->setStaleLockTime(0);
        if (!m_lock->tryLock(0)) {
            emit saveFailed(QStringLiteral("cannot lock %1").arg(m_lock->fileName()));
            m_lock.reset();
            return;
        }
    }
    m_writer.setFuture(QtConcurrent::run(&ScriptRecovery::writeFile, m_folder, m_path, m_text()));
}

bool ScriptRecovery::flush()
{
    m_timer.stop();
    // save() returns at once while a write runs, so that write has to end before the pending text
    // can go out.
    m_writer.waitForFinished();
    if (m_pending)
        save();
    m_writer.waitForFinished();
    return !m_pending && m_lock && m_writer.future().isValid()
        && m_writer.future().result().isEmpty();
}

QString ScriptRecovery::writeFile(const QString &folder, const QString &path, const QString &script)
{
    const QByteArray text = scriptBytes(script);
    files::TemporaryFile temp = files::createTemporary(folder, QLatin1String(Prefix) + QStringLiteral("tmp.XXXXXX"));
    if (!temp)
        return files::errorText(temp.error);
    const QByteArray tempName = QFile::encodeName(temp.path);
    // Synced before the rename; otherwise a power cut could leave the new name on a file whose
    // data never reached the disk.
    if (!files::writeAll(temp.fd, text) || ::fsync(temp.fd) != 0) {
        // Kept at once, as close() and unlink() may overwrite errno.
        const int error = errno;
        ::close(temp.fd);
        ::unlink(tempName.constData());
        return files::errorText(error);
    }
    ::close(temp.fd);
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        return files::errorText(error);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void ScriptRecovery::discard()
{
    m_timer.stop();
    m_pending = false;
    // A write still running would rename its file into place after the removal. The lock goes
    // last, so no other console can claim the file before it is gone.
    m_writer.waitForFinished();
    QFile::remove(m_path);
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

std::optional<ScriptRecovery::Leftover> ScriptRecovery::takeLeftover()
{
    const QDir dir(m_folder);
    QFileInfoList files = dir.entryInfoList({ QLatin1String(Prefix) + QStringLiteral("*.sql") },
                                            QDir::Files, QDir::Time);
    // Sorted by time, newest first, so the first file that can be locked and read and is not empty
    // is the one offered.
    for (const QFileInfo &info : files) {
        const QString path = info.absoluteFilePath();
        if (path == m_path || info.isSymLink())
            continue;
        // A lock that is held means a console of a running program still owns the file.
        auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        files::OpenedFile opened = files::openRegularFile(path, O_RDONLY);
        if (!opened.ok())
            continue;
        QFile file;
        if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            continue;
        Leftover leftover { path, file.readAll(), info.lastModified() };
        if (leftover.text.isEmpty()) {
            removeLeftover(leftover);
            continue;
        }
        // Held in a member so that the claim outlasts this call; claiming another leftover
        // releases it.
        m_claimed = std::move(lock);
        return leftover;
    }
    return std::nullopt;
}

void ScriptRecovery::removeLeftover(const Leftover &leftover)
{
    // The script goes while its claim is still held, so another console cannot pick it up in
    // between.
    QFile::remove(leftover.path);
    if (m_claimed && m_claimed->fileName() == leftover.path + QStringLiteral(".lock"))
        m_claimed.reset(); // unlocks, removing the lock file
    else
        QFile::remove(leftover.path + QStringLiteral(".lock"));
}

} // namespace veldry::manager::console
