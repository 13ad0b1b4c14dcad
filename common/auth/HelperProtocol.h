#pragma once

// The conversation between Authorization (the program) and veldry-auth-helper (the privileged
// side), over the helper's standard input and output. Plain POSIX, no Qt: the helper stays small.
//
// Every message is a frame: one type byte, a 32-bit length in host order (both ends run on the
// same machine) and that many payload bytes.
//
//   helper -> program   'R'  ready; sent once, after the helper has started with its rights
//                       'S'  started; payload: int32 errno of the start (0: the tool runs)
//                       'O'  a piece of the tool's standard output
//                       'X'  the tool has ended; payload: int32 exit status (128 + n: signal n)
//   program -> helper   'E'  execute; payload: uint8 1 = pipe the output back, 0 = discard it,
//                            uint32 count, then count strings (uint32 length + bytes): the
//                            absolute path of the tool, then its arguments
//
// Without a pipe the helper answers 'S' only and does not wait for the tool. With a pipe it sends
// 'S', then 'O' frames until the tool closes its output, then 'X'. Closing the helper's input ends
// the helper.

#include <cstdint>
#include <string>
#include <vector>

namespace veldry::auth::protocol {

enum FrameType : char {
    Ready = 'R',
    Started = 'S',
    Output = 'O',
    Exited = 'X',
    Execute = 'E',
};

// Frames larger than this are refused as garbage (arguments and output pieces are far smaller).
inline constexpr std::uint32_t kMaxFrame = 16u * 1024u * 1024u;

struct Frame
{
    char type = 0;
    std::string payload;
};

// Whole reads and writes, retried on EINTR. False on end of file or error.
bool readFully(int fd, void *buffer, std::size_t size);
bool writeFully(int fd, const void *buffer, std::size_t size);

std::string encodeFrame(char type, const std::string &payload);
bool writeFrame(int fd, char type, const std::string &payload);
// False on end of file, error or an oversized frame.
bool readFrame(int fd, Frame &frame);

std::string encodeInt32(std::int32_t value);
bool decodeInt32(const std::string &payload, std::int32_t &value);

std::string encodeExecute(bool wantOutput, const std::vector<std::string> &argv);
bool decodeExecute(const std::string &payload, bool &wantOutput, std::vector<std::string> &argv);

} // namespace veldry::auth::protocol
