#include "LineIndex.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace veldry::viewer {

namespace {

constexpr std::uint64_t LineFeeds = 0x0A0A0A0A0A0A0A0AULL;
constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;

// A high bit in each byte of `word` that is a line feed, and in no other (exact, unlike the
// shorter "has a zero byte" test, which may flag the byte after a match).
inline std::uint64_t lineFeedBits(std::uint64_t word)
{
    const std::uint64_t x = word ^ LineFeeds;
    return ~(((x & Low7) + Low7) | x | Low7);
}

inline std::uint64_t load(const char *at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

constexpr bool littleEndian = std::endian::native == std::endian::little;

} // namespace

void LineIndex::scan(const char *data, qsizetype to)
{
    qsizetype pos = upTo;
    const auto lineFeedAt = [this](qsizetype at) {
        longest = std::max(longest, at - lastStart);
        lastStart = at + 1;
        if (lines % Stride == 0)
            marks.push_back(lastStart);
        ++lines;
    };
    if constexpr (littleEndian) {
        // One line feed costs a few instructions, not a call: a log's lines are short.
        while (pos + 8 <= to) {
            std::uint64_t bits = lineFeedBits(load(data + pos));
            while (bits) {
                lineFeedAt(pos + (std::countr_zero(bits) >> 3));
                bits &= bits - 1;
            }
            pos += 8;
        }
    }
    for (; pos < to; ++pos) {
        if (data[pos] == '\n')
            lineFeedAt(pos);
    }
    upTo = std::max(upTo, to);
}

qsizetype countLineFeeds(const char *data, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
    qsizetype pos = from;
    if constexpr (littleEndian) {
        for (; pos + 8 <= to; pos += 8)
            count += std::popcount(lineFeedBits(load(data + pos)));
    }
    for (; pos < to; ++pos)
        count += data[pos] == '\n';
    return count;
}

} // namespace veldry::viewer
