// veldry-auth-helper: runs tools for Authorization with the rights it was started with (as the
// administrator through pkexec, or directly when the program already runs as root).
//
// It reads execute requests on its standard input and answers on its standard output (see
// HelperProtocol.h). Only absolute paths are run, through execv with the arguments exactly as
// sent: no shell, no search path, no expansion. Tools get a fixed minimal environment, /dev/null
// as input and, when no pipe was asked for, /dev/null as output; their errors go to the helper's
// standard error. The helper ends when its input closes.
//
// Running as root, it runs only a tool that root alone can change: the file and every folder on
// its way must be root's and writable by nobody else (a root-owned sticky folder such as /tmp
// excepted), so a program of the desktop user cannot plant what root runs. The same holds for the
// folder of a file it writes. Files are written by the helper itself, from the bytes it was sent,
// so root never reads a file the user could change in between.

#include "auth/HelperProtocol.h"
#include "auth/TrustedPath.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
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
    while (waitpid(-1, nullptr, WNOHANG) > 0) { }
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

[[noreturn]] void runChild(const std::string &program,
                           const std::vector<std::string> &argv,
                           int outputFd,
                           int errorPipe)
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
    execv(program.c_str(), args.data());
    const int err = errno;
    proto::writeFully(errorPipe, &err, sizeof err);
    _exit(127);
}

std::string folderOf(const std::string &path)
{
    std::string copy = path;
    return dirname(copy.data());
}

std::string nameOf(const std::string &path)
{
    std::string copy = path;
    return basename(copy.data());
}

bool notRun(int error, const std::string &text)
{
    const std::int32_t status
        = error == ENOENT || error == ENOTDIR ? proto::kNotFound : proto::kNotExecutable;
    return proto::writeFrame(kOut, proto::NotRun, proto::encodeNotRun(status, text + ".\n"));
}

bool refuse(const std::string &what, const std::string &reason)
{
    return proto::writeFrame(
        kOut, proto::NotRun,
        proto::encodeNotRun(proto::kNotExecutable,
                            "Refused to " + what + " as the administrator: " + reason + ".\n"));
}

// Runs one request; false when the conversation with the program is broken.
bool execute(const std::vector<std::string> &argv, bool wantOutput)
{
    if (!valid(argv))
        return proto::writeFrame(kOut, proto::Started, proto::encodeInt32(EINVAL));

    // The checked file is the one run: the walk to it passed only folders and links that root
    // alone can change, so nothing can swap it between the check and execv.
    std::string program = argv.front();
    if (geteuid() == 0) {
        const auto verdict = veldry::auth::trust::examine(program);
        if (verdict.error == ENOENT || verdict.error == ENOTDIR)
            return notRun(verdict.error,
                          "Could not run " + program + ": " + strerror(verdict.error));
        if (!verdict.trusted())
            return refuse("run " + program, verdict.reason);
        program = verdict.resolved;
    }

    int errorPipe[2];
    int outputPipe[2] = { -1, -1 };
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
        runChild(program, argv, outputPipe[1], errorPipe[1]);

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
        if (pid > 0) // execv itself failed: the tool is missing or cannot be run
            return notRun(startError,
                          "Could not run " + argv.front() + ": " + strerror(startError));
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
        if (connected
            && !proto::writeFrame(kOut, proto::Output, std::string(buffer, std::size_t(n))))
            connected = false; // keep draining so the tool is not stuck on a full pipe
    }
    close(outputPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return connected
        && proto::writeFrame(kOut, proto::Exited, proto::encodeInt32(exitStatusOf(status)));
}

bool answerWrite(const std::string &failure)
{
    if (!proto::writeFrame(kOut, proto::Started, proto::encodeInt32(0)))
        return false;
    if (!failure.empty() && !proto::writeFrame(kOut, proto::Output, failure + ".\n"))
        return false;
    return proto::writeFrame(kOut, proto::Exited, proto::encodeInt32(failure.empty() ? 0 : 1));
}

// Writes the file from the request's bytes: into a fresh file beside it, which then replaces it in
// one rename, so readers see the old file or the new one and never a part.
bool writeFile(const proto::WriteRequest &request)
{
    const std::string &path = request.path;
    if (path.empty() || path.front() != '/' || path.back() == '/'
        || path.find('\0') != std::string::npos)
        return proto::writeFrame(kOut, proto::Started, proto::encodeInt32(EINVAL));

    // An existing file is replaced where its links lead; a new one goes into its folder.
    std::string target;
    if (geteuid() == 0) {
        const auto verdict
            = veldry::auth::trust::examine(path, 0, veldry::auth::trust::Purpose::Replace);
        if (verdict.error == ENOENT || verdict.error == ENOTDIR)
            return answerWrite("Could not write " + path + ": " + strerror(verdict.error));
        if (!verdict.trusted())
            return refuse("write " + path, verdict.reason);
        target = verdict.resolved;
    } else {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            target = resolved;
        else if (errno == ENOENT && realpath(folderOf(path).c_str(), resolved))
            target = std::string(resolved) + "/" + nameOf(path);
        else
            return answerWrite("Could not write " + path + ": " + strerror(errno));
    }
    struct stat existing
    {
    };
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return answerWrite("Could not write " + path + ": it is not a plain file");
    const std::string folder = folderOf(target);

    const mode_t mode = request.mode != proto::WriteRequest::kKeep ? mode_t(request.mode & 07777)
        : exists                                                   ? existing.st_mode & 07777
                                                                   : 0644;
    const uid_t uid = request.uid >= 0 ? uid_t(request.uid) : exists ? existing.st_uid : geteuid();
    const gid_t gid = request.gid >= 0 ? gid_t(request.gid) : exists ? existing.st_gid : getegid();

    std::string temp = folder + "/." + nameOf(target) + ".XXXXXX";
    const int fd = mkstemp(temp.data()); // exclusive, owner only until it is complete
    if (fd < 0)
        return answerWrite("Could not write " + path + ": " + strerror(errno));
    auto fail = [&](int error) {
        close(fd);
        unlink(temp.c_str());
        return answerWrite("Could not write " + path + ": " + strerror(error));
    };
    if (!proto::writeFully(fd, request.contents.data(), request.contents.size()))
        return fail(errno ? errno : EIO);
    if ((uid != geteuid() || gid != getegid()) && fchown(fd, uid, gid) != 0)
        return fail(errno);
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0)
        return fail(errno);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return answerWrite("Could not write " + path + ": " + strerror(error));
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        return answerWrite("Could not write " + path + ": " + strerror(error));
    }
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return answerWrite({});
}

} // namespace

int main()
{
    // Its client always starts it over pipes; on a terminal it would only print protocol bytes.
    if (isatty(kIn)) {
        std::fputs("veldry-auth-helper: this helper is started by the Veldry programs, not from a "
                   "terminal.\n",
                   stderr);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    resetEnvironment();
    if (!proto::writeFrame(kOut, proto::Ready, {}))
        return 1;
    proto::Frame frame;
    while (proto::readFrame(kIn, frame)) {
        reapFinished();
        if (frame.type == proto::WriteFile) {
            proto::WriteRequest request;
            if (!proto::decodeWrite(frame.payload, request))
                return 2;
            if (!writeFile(request))
                return 1;
            continue;
        }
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
