#include "HelperProtocol.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace veldry::auth::protocol {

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

bool decodeExecute(const std::string &payload, bool &wantOutput, std::vector<std::string> &argv)
{
    std::size_t pos = 0;
    auto take = [&](void *into, std::size_t size) {
        if (payload.size() - pos < size)
            return false;
        std::memcpy(into, payload.data() + pos, size);
        pos += size;
        return true;
    };
    unsigned char flag = 0;
    std::uint32_t count = 0;
    if (!take(&flag, 1) || !take(&count, sizeof count) || flag > 1)
        return false;
    wantOutput = flag == 1;
    argv.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!take(&length, sizeof length) || payload.size() - pos < length)
            return false;
        argv.emplace_back(payload.data() + pos, length);
        pos += length;
    }
    return pos == payload.size();
}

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
    std::size_t pos = 0;
    auto take = [&](void *into, std::size_t size) {
        if (payload.size() - pos < size)
            return false;
        std::memcpy(into, payload.data() + pos, size);
        pos += size;
        return true;
    };
    std::uint32_t length = 0;
    if (!take(&request.mode, sizeof request.mode) || !take(&request.uid, sizeof request.uid)
        || !take(&request.gid, sizeof request.gid) || !take(&length, sizeof length)
        || payload.size() - pos < length)
        return false;
    request.path.assign(payload.data() + pos, length);
    pos += length;
    request.contents.assign(payload.data() + pos, payload.size() - pos);
    return true;
}

std::string encodeNotRun(std::int32_t status, const std::string &text)
{
    return encodeInt32(status) + text;
}

bool decodeNotRun(const std::string &payload, std::int32_t &status, std::string &text)
{
    if (payload.size() < sizeof status)
        return false;
    std::memcpy(&status, payload.data(), sizeof status);
    text = payload.substr(sizeof status);
    return true;
}

} // namespace veldry::auth::protocol
