#include "MappedLog.h"

#include "files/Files.h"

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace veldry::viewer {

namespace {

// The mappings alive, for the fault handler. Slots are claimed and released with atomics, as the
// handler may run on any thread (the indexer reads the mapping too).
class MappedRanges
{
public:
    static void add(const void *start, std::size_t size)
    {
        installHandler();
        for (Slot &slot : ranges()) {
            std::uintptr_t expected = 0;
            if (slot.start.compare_exchange_strong(expected, std::uintptr_t(start))) {
                slot.size.store(size);
                return;
            }
        }
        // More mappings than slots: that one stays unguarded.
    }
    static void remove(const void *start)
    {
        for (Slot &slot : ranges()) {
            if (slot.start.load() == std::uintptr_t(start)) {
                slot.size.store(0);
                slot.start.store(0);
                return;
            }
        }
    }

private:
    struct Slot
    {
        std::atomic<std::uintptr_t> start { 0 };
        std::atomic<std::size_t> size { 0 };
    };
    static std::array<Slot, 64> &ranges()
    {
        static std::array<Slot, 64> list;
        return list;
    }
    static struct sigaction &previous()
    {
        static struct sigaction action
        { };
        return action;
    }
    static void installHandler()
    {
        static const bool installed = [] {
            struct sigaction action
            {
            };
            action.sa_sigaction = &onBusError;
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&action.sa_mask);
            return sigaction(SIGBUS, &action, &previous()) == 0;
        }();
        Q_UNUSED(installed);
    }
    static void onBusError(int signal, siginfo_t *info, void *context)
    {
        const auto address = std::uintptr_t(info->si_addr);
        for (Slot &slot : ranges()) {
            const std::uintptr_t start = slot.start.load();
            if (start != 0 && address >= start && address < start + slot.size.load()) {
                const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
                const std::uintptr_t page = address & ~(pageSize - 1);
                if (mmap(reinterpret_cast<void *>(page), pageSize, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                    != MAP_FAILED)
                    return;
            }
        }
        // Not ours: whoever handled it before (another view's guard), or the default end.
        const struct sigaction &before = previous();
        if (before.sa_flags & SA_SIGINFO) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
            before.sa_handler(signal);
        } else {
            ::signal(SIGBUS, SIG_DFL);
            raise(SIGBUS);
        }
    }
};

} // namespace

MappedLog::~MappedLog()
{
    if (m_data) {
        MappedRanges::remove(m_data);
        m_file->unmap(reinterpret_cast<uchar *>(const_cast<char *>(m_data)));
    }
}

std::unique_ptr<MappedLog>
MappedLog::map(const QString &path, QString &error, QByteArray *bytesInstead)
{
    error.clear();
    // Opened without waiting, so that a FIFO does not hold the open until some writer comes; and
    // only a regular file is read, as a device such as /dev/zero never ends.
    const files::OpenedFile opened = files::openRegularFile(path, O_RDONLY);
    if (!opened.ok()) {
        error
            = opened.error ? files::errorText(opened.error) : QStringLiteral("not a regular file");
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file->errorString();
        ::close(opened.fd);
        return nullptr;
    }
    const qint64 size = opened.info.st_size;
    if (size > 0) {
        if (uchar *data = file->map(0, size)) {
            std::unique_ptr<MappedLog> log(new MappedLog);
            log->m_file = std::move(file);
            log->m_data = reinterpret_cast<const char *>(data);
            log->m_size = size;
            log->m_identity = identityFrom(opened.info);
            MappedRanges::add(data, std::size_t(size));
            return log;
        }
    }
    // Empty, or a file that cannot be mapped.
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError) {
        error = file->errorString();
        return nullptr;
    }
    if (bytesInstead)
        *bytesInstead = std::move(bytes);
    return nullptr;
}

} // namespace veldry::viewer
