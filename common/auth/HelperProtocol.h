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
//                       'N'  not run; payload: int32 status as a shell gives it (126: refused or
//                            not executable, 127: not found), then the helper's text saying why
//   program -> helper   'E'  execute; payload: uint8 1 = pipe the output back, 0 = discard it,
//                            uint32 count, then count strings (uint32 length + bytes): the
//                            absolute path of the tool, then its arguments
//                       'W'  write a file; payload: uint32 mode (kKeep: the existing file's, else
//                            0644), int32 uid and int32 gid (-1: the existing file's, else the
//                            helper's), one string (uint32 length + bytes): the absolute path,
//                            then the new contents up to the end of the payload
//
// Without a pipe the helper answers 'S' (or 'N') only and does not wait for the tool. With a pipe
// it sends 'S', then 'O' frames until the tool closes its output, then 'X'. A write is answered
// like a piped tool: 'S', an 'O' with the reason when it failed, 'X' with 0 (written) or 1; or 'N'
// when the helper refuses the place. Closing the helper's input ends the helper.

#include <cstdint>
#include <string>
#include <vector>

namespace veldry::auth::protocol {

enum FrameType : char {
    Ready = 'R',
    Started = 'S',
    Output = 'O',
    Exited = 'X',
    NotRun = 'N',
    Execute = 'E',
    WriteFile = 'W',
};

// Exit statuses of a tool the helper did not run, as a shell reports them.
inline constexpr std::int32_t kNotExecutable = 126;
inline constexpr std::int32_t kNotFound = 127;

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

struct WriteRequest
{
    static constexpr std::uint32_t kKeep = 0xFFFFFFFFu;
    std::uint32_t mode = kKeep;
    std::int32_t uid = -1;
    std::int32_t gid = -1;
    std::string path;
    std::string contents;
};
std::string encodeWrite(const WriteRequest &request);
bool decodeWrite(const std::string &payload, WriteRequest &request);

// 'N': the status and the text.
std::string encodeNotRun(std::int32_t status, const std::string &text);
bool decodeNotRun(const std::string &payload, std::int32_t &status, std::string &text);

} // namespace veldry::auth::protocol
