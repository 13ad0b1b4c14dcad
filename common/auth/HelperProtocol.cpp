/*
 * Turns requests and answers into byte strings and moves them whole over file descriptors. An
 * encoder builds the payload, writeFrame puts type and length before it, and at the other end
 * readFrame restores both so that the decoder matching the type can unpack them. Nothing is kept
 * between calls: the position in the conversation is the descriptor's own. After a failed read or
 * write the stream may therefore stand in the middle of a frame, and the caller must give up the
 * conversation instead of trying again.
 */
#include "HelperProtocol.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace veldry::auth::protocol {

// End of file after some bytes also gives false, and those bytes are already consumed. A size of 0
// succeeds without touching the descriptor.
bool readFully(int fd, void *buffer, std::size_t size)
{
    auto *p = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool writeFully(int fd, const void *buffer, std::size_t size)
{
    const auto *p = static_cast<const char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

std::string encodeFrame(char type, const std::string &payload)
{
    std::string frame;
    // 5 is the type byte plus the four length bytes: an int32 payload makes a frame of 9 bytes.
    frame.reserve(5 + payload.size());
    frame.push_back(type);
    const auto length = std::uint32_t(payload.size());
    frame.append(reinterpret_cast<const char *>(&length), sizeof length);
    frame.append(payload);
    return frame;
}

bool writeFrame(int fd, char type, const std::string &payload)
{
    const std::string frame = encodeFrame(type, payload);
    return writeFully(fd, frame.data(), frame.size());
}

bool readFrame(int fd, Frame &frame)
{
    char type = 0;
    std::uint32_t length = 0;
    // The length is checked before the payload is allocated, so a garbage header cannot demand up
    // to 4 GiB.
    if (!readFully(fd, &type, 1) || !readFully(fd, &length, sizeof length) || length > kMaxFrame)
        return false;
    frame.type = type;
    frame.payload.assign(length, '\0');
    return length == 0 || readFully(fd, frame.payload.data(), length);
}

std::string encodeInt32(std::int32_t value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

bool decodeInt32(const std::string &payload, std::int32_t &value)
{
    if (payload.size() != sizeof value)
        return false;
    std::memcpy(&value, payload.data(), sizeof value);
    return true;
}

std::string encodeExecute(bool wantOutput, const std::vector<std::string> &argv)
{
    std::string out;
    out.push_back(wantOutput ? 1 : 0);
    const auto count = std::uint32_t(argv.size());
    out.append(reinterpret_cast<const char *>(&count), sizeof count);
    for (const std::string &arg : argv) {
        const auto length = std::uint32_t(arg.size());
        out.append(reinterpret_cast<const char *>(&length), sizeof length);
        out.append(arg);
    }
    return out;
}

namespace {
// Reads the fixed-size fields and counted texts of a request's payload, front to back; every take
// fails, taking nothing, when the payload is too short for it.
class PayloadReader
{
public:
    explicit PayloadReader(const std::string &payload)
        : m_payload(payload)
    { }
    bool take(void *into, std::size_t size)
    {
        // m_pos never passes the end, so this subtraction cannot wrap, whereas m_pos + size could
        // with a huge size.
        if (m_payload.size() - m_pos < size)
            return false;
        std::memcpy(into, m_payload.data() + m_pos, size);
        m_pos += size;
        return true;
    }
    bool takeText(std::size_t size, std::string &into)
    {
        if (m_payload.size() - m_pos < size)
            return false;
        into.assign(m_payload.data() + m_pos, size);
        m_pos += size;
        return true;
    }
    std::string rest() const { return m_payload.substr(m_pos); }
    bool atEnd() const { return m_pos == m_payload.size(); }

private:
    // Held by reference: the payload must outlive the reader.
    const std::string &m_payload;
    std::size_t m_pos = 0;
};
} // namespace

bool decodeExecute(const std::string &payload, bool &wantOutput, std::vector<std::string> &argv)
{
    PayloadReader in(payload);
    unsigned char flag = 0;
    std::uint32_t count = 0;
    if (!in.take(&flag, 1) || !in.take(&count, sizeof count) || flag > 1)
        return false;
    wantOutput = flag == 1;
    argv.clear();
    // The count is not used to reserve memory; one that is too large simply fails at the first
    // missing length. On failure argv keeps the strings read so far.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        std::string arg;
        if (!in.take(&length, sizeof length) || !in.takeText(length, arg))
            return false;
        argv.push_back(std::move(arg));
    }
    // Leftover bytes mean the count and the contents disagree, so the request is rejected.
    return in.atEnd();
}

// The contents need no length because they come last: a 6-byte path with 3 bytes of contents gives
// 16 + 6 + 3 = 25 bytes.
std::string encodeWrite(const WriteRequest &request)
{
    std::string out;
    out.append(reinterpret_cast<const char *>(&request.mode), sizeof request.mode);
    out.append(reinterpret_cast<const char *>(&request.uid), sizeof request.uid);
    out.append(reinterpret_cast<const char *>(&request.gid), sizeof request.gid);
    const auto length = std::uint32_t(request.path.size());
    out.append(reinterpret_cast<const char *>(&length), sizeof length);
    out.append(request.path);
    out.append(request.contents);
    return out;
}

bool decodeWrite(const std::string &payload, WriteRequest &request)
{
    PayloadReader in(payload);
    std::uint32_t length = 0;
    if (!in.take(&request.mode, sizeof request.mode) || !in.take(&request.uid, sizeof request.uid)
        || !in.take(&request.gid, sizeof request.gid) || !in.take(&length, sizeof length)
        || !in.takeText(length, request.path))
        return false;
    request.contents = in.rest();
    return true;
}

std::string encodeNotRun(std::int32_t status, const std::string &text)
{
    return encodeInt32(status) + text;
}

bool decodeNotRun(const std::string &payload, std::int32_t &status, std::string &text)
{
    // Only a minimum is required, since the text fills the remainder; exactly four bytes give an
    // empty text.
    if (payload.size() < sizeof status)
        return false;
    std::memcpy(&status, payload.data(), sizeof status);
    text = payload.substr(sizeof status);
    return true;
}

} // namespace veldry::auth::protocol
