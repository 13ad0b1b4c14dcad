// veldry-auth-helper: runs tools for Authorization with the rights it was started with (as the
// administrator through pkexec, or directly when the program already runs as root).
//
// It reads execute requests on its standard input and answers on its standard output (see
// HelperProtocol.h). Only absolute paths are run, through execv with the arguments exactly as
// sent: no shell, no search path, no expansion. Tools get a fixed minimal environment, /dev/null
// as input and, when no pipe was asked for, /dev/null as output; their errors go to the helper's
// standard error. The helper ends when its input closes.

#include "../HelperProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace proto = veldry::auth::protocol;

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

void resetEnvironment()
{
    clearenv();
    setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    setenv("LC_ALL", "C", 1);
    umask(022);
}

void reapFinished()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

int exitStatusOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}

bool valid(const std::vector<std::string> &argv)
{
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
        return false;
    for (const std::string &arg : argv) {
        if (arg.find('\0') != std::string::npos)
            return false; // execv would cut the argument short
    }
    return true;
}

[[noreturn]] void runChild(const std::vector<std::string> &argv, int outputFd, int errorPipe)
{
    signal(SIGPIPE, SIG_DFL);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0
        || dup2(outputFd >= 0 ? outputFd : devNull, STDOUT_FILENO) < 0) {
        const int err = errno;
        proto::writeFully(errorPipe, &err, sizeof err);
        _exit(127);
    }
    // Nothing of the helper's conversation or of the program reaches the tool. The error pipe
    // closes itself when execv succeeds.
    if (errorPipe > 3)
        close_range(3, unsigned(errorPipe - 1), 0);
    close_range(unsigned(errorPipe + 1), ~0u, 0);
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    execv(args.front(), args.data());
    const int err = errno;
    proto::writeFully(errorPipe, &err, sizeof err);
    _exit(127);
}

// Runs one request; false when the conversation with the program is broken.
bool execute(const std::vector<std::string> &argv, bool wantOutput)
{
    if (!valid(argv))
        return proto::writeFrame(kOut, proto::Started, proto::encodeInt32(EINVAL));

    int errorPipe[2];
    int outputPipe[2] = {-1, -1};
    if (pipe2(errorPipe, O_CLOEXEC) != 0)
        return proto::writeFrame(kOut, proto::Started, proto::encodeInt32(errno));
    if (wantOutput && pipe2(outputPipe, O_CLOEXEC) != 0) {
        const int err = errno;
        close(errorPipe[0]);
        close(errorPipe[1]);
        return proto::writeFrame(kOut, proto::Started, proto::encodeInt32(err));
    }

    const pid_t pid = fork();
    if (pid == 0)
        runChild(argv, outputPipe[1], errorPipe[1]);

    int startError = 0;
    if (pid < 0)
        startError = errno;
    close(errorPipe[1]);
    if (outputPipe[1] >= 0)
        close(outputPipe[1]);
    if (pid > 0) {
        int err = 0;
        // End of file without a number: execv succeeded and closed the pipe.
        if (proto::readFully(errorPipe[0], &err, sizeof err))
            startError = err;
    }
    close(errorPipe[0]);

    if (startError != 0) {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        if (outputPipe[0] >= 0)
            close(outputPipe[0]);
        return proto::writeFrame(kOut, proto::Started, proto::encodeInt32(startError));
    }
    if (!proto::writeFrame(kOut, proto::Started, proto::encodeInt32(0)))
        return false;
    if (!wantOutput)
        return true; // not waited for; reaped before the next request

    bool connected = true;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(outputPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (connected && !proto::writeFrame(kOut, proto::Output, std::string(buffer, std::size_t(n))))
            connected = false; // keep draining so the tool is not stuck on a full pipe
    }
    close(outputPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return connected && proto::writeFrame(kOut, proto::Exited, proto::encodeInt32(exitStatusOf(status)));
}

} // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    resetEnvironment();
    if (!proto::writeFrame(kOut, proto::Ready, {}))
        return 1;
    proto::Frame frame;
    while (proto::readFrame(kIn, frame)) {
        reapFinished();
        bool wantOutput = false;
        std::vector<std::string> argv;
        if (frame.type != proto::Execute || !proto::decodeExecute(frame.payload, wantOutput, argv))
            return 2; // not our program on the other end
        if (!execute(argv, wantOutput))
            return 1;
    }
    reapFinished();
    return 0;
}
