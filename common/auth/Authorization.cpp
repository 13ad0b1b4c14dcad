/*
 * Runs tools and writes files with administrator rights through a separate helper process.
 * acquireRight() starts the backend's command with one end of a socket pair as its input and
 * output, and keeps the other end and the process id once the helper reports ready. execute() and
 * writeFile() encode a request and hand it to converse(), which sends it, reads the reply frames
 * and turns them into a Status. Without the right, requests are refused. When the conversation
 * breaks off, the helper is dropped and the right has to be acquired again.
 */
#include "Authorization.h"
#include "AuthLog.h"

#include "HelperProtocol.h"
#include "core/BlockingCall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is passed to posix_spawn, so the child starts
// with this program's environment.
extern char **environ;

namespace veldry::auth {

namespace proto = protocol;

namespace {

constexpr auto kPkexec = "/usr/bin/pkexec";

// A static inside the function is made at its first use, so the slot is ready even for callers
// that run during static initialisation.
std::unique_ptr<AuthorizationBackend> &backendSlot()
{
    static std::unique_ptr<AuthorizationBackend> backend;
    return backend;
}

// send() instead of write(): a helper that went away must not end the program with SIGPIPE.
bool sendFrame(int fd, char type, const std::string &payload)
{
    const std::string frame = proto::encodeFrame(type, payload);
    const char *p = frame.data();
    std::size_t left = frame.size();
    // send() may take only part of the frame. If it takes 6 bytes of 10, the next turn sends the
    // remaining 4 from where it stopped. A call interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// Collects the ended child so that it does not stay as a zombie, and blocks until it has ended.
// The guard matters because waitpid() reads 0 and negative ids as groups of children, and 0 here
// means there is no helper.
void waitForExit(qint64 pid)
{
    if (pid <= 0)
        return;
    while (waitpid(pid_t(pid), nullptr, 0) < 0 && errno == EINTR) { }
}

} // namespace

// Makes the polkit backend when none is set. After setInstance(nullptr) the next call makes a new
// one.
const AuthorizationBackend &AuthorizationBackend::instance()
{
    auto &backend = backendSlot();
    if (!backend)
        backend = std::make_unique<PolkitBackend>();
    return *backend;
}

// The earlier backend is destroyed here, so references obtained from instance() before this call
// must not be used afterwards.
void AuthorizationBackend::setInstance(std::unique_ptr<AuthorizationBackend> backend)
{
    backendSlot() = std::move(backend);
}

QString AuthorizationBackend::helperPath()
{
    // A program started from the build tree uses the helper built with it; an installed program
    // only ever uses the installed helper.
    const QString buildRoot = QStringLiteral(VELDRY_BUILD_ROOT);
    const QString appDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
    // The slash keeps a sibling folder from matching: with the root /src/build, /src/build/bin
    // belongs to the build tree and /src/build2/bin does not. An empty folder name leads to the
    // installed helper.
    if (!appDir.isEmpty()
        && (appDir == buildRoot || appDir.startsWith(buildRoot + QLatin1Char('/'))))
        return QStringLiteral(VELDRY_AUTH_HELPER_BUILD_PATH);
    return installedHelperPath();
}

QString AuthorizationBackend::installedHelperPath()
{
    return QStringLiteral(VELDRY_AUTH_HELPER_INSTALL_PATH);
}

// The program to start comes first and the helper's path last; acquireRight() relies on this order
// for its log messages.
QStringList PolkitBackend::helperCommand() const
{
    if (geteuid() == 0 && m_asRoot == AsRoot::RunDirectly)
        return { helperPath() };
    return { QLatin1String(kPkexec), helperPath() };
}

QString PolkitBackend::actionId()
{
    return QStringLiteral(VELDRY_AUTH_ACTION_ID);
}

Authorization::Authorization() = default;

Authorization::~Authorization()
{
    free();
}

// Asks for the right once: while it is held, further calls succeed without starting another
// helper. Refused covers an unknown right, an unusable command and a grant that was not given;
// Failed means the channel or the process could not be made.
Authorization::Status Authorization::acquireRight(const QByteArray &right)
{
    if (right != kAdminRight) {
        qCWarning(lcAuth) << "unknown right" << right;
        return Refused;
    }
    if (hasRight())
        return Success;

    const QStringList command = AuthorizationBackend::instance().helperCommand();
    // posix_spawn does not search PATH, so a relative name would depend on the current folder.
    if (command.isEmpty() || !QFileInfo(command.front()).isAbsolute())
        return Refused;

    int fds[2];
    // Both ends close when the child's program starts, and only the copies made by dup2 below stay
    // open in it. If the child kept a copy of this side's end, closing it here would not give the
    // helper an end of input.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        qCWarning(lcAuth) << "cannot create the helper's channel:" << qt_error_string(errno);
        return Failed;
    }
    std::vector<QByteArray> argBytes;
    for (const QString &arg : command)
        argBytes.push_back(QFile::encodeName(arg));
    // These pointers lead into argBytes, which must stay unchanged until the spawn has returned.
    std::vector<char *> argv;
    for (QByteArray &arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One socket serves as both input and output, so requests and replies share it. Error output
    // still goes where this program's does.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawnError = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    // This side's copy of the child's end is closed along with the actions. Were it left open, the
    // read below would not see the end of the stream if the child ended without answering.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawn returns the error number as its result, so the message is made from that and not
    // from errno.
    if (spawnError != 0) {
        ::close(fds[0]);
        qCWarning(lcAuth) << "cannot start" << command.front() << qt_error_string(spawnError);
        return Failed;
    }

    // The helper says "ready" only once it runs with the right; pkexec ends without starting it
    // when the user cancels or fails to authenticate.
    const int socket = fds[0];
    // Waits while the user answers the authentication dialog. A closed channel or a frame of
    // another type counts as a refusal.
    const bool ready = core::runBlocking([socket] {
        proto::Frame frame;
        return proto::readFrame(socket, frame) && frame.type == proto::Ready;
    });
    if (!ready) {
        ::close(socket);
        waitForExit(pid);
        if (command.front() == QLatin1String(kPkexec))
            qCInfo(lcAuth) << "administrator right refused: polkit did not grant"
                           << PolkitBackend::actionId() << "for" << command.back();
        else
            qCInfo(lcAuth) << "administrator right refused";
        return Refused;
    }
    // Stored only after the ready frame, so a failed attempt leaves no half-made state behind.
    m_socket = socket;
    m_pid = pid;
    return Success;
}

void Authorization::free()
{
    dropHelper();
}

// The socket is closed before the wait, since the end of its input is what makes the helper leave;
// the other way round the wait could last forever. The reset values make a second call do nothing.
void Authorization::dropHelper()
{
    if (m_socket >= 0) {
        ::close(m_socket); // the helper reads the end of its input and leaves
        m_socket = -1;
    }
    waitForExit(m_pid);
    m_pid = 0;
}

Authorization::Status
Authorization::execute(const QString &path, const QStringList &arguments, ToolOutput *whyNot)
{
    // No output is asked for, so Success means that the tool was started, not that it has finished
    // or went well.
    return run(path, arguments, nullptr, whyNot);
}

Authorization::Status
Authorization::execute(const QString &path, const QStringList &arguments, ToolOutput &output)
{
    output = {};
    // Both pointers lead to the same object, so it receives either the tool's output or the reason
    // it was not run. It is cleared first, so nothing from an earlier call remains after a
    // failure.
    return run(path, arguments, &output, &output);
}

Authorization::Status Authorization::writeFile(const QString &path,
                                               const QByteArray &contents,
                                               ToolOutput &output,
                                               const FileAttributes &attributes)
{
    output = {};
    if (!hasRight())
        return Refused;
    if (!QFileInfo(path).isAbsolute()) {
        qCWarning(lcAuth) << "refusing to write a file without an absolute path:" << path;
        return Failed;
    }
    proto::WriteRequest request;
    // A negative mode becomes kKeep, and other values are passed on as they are.
    request.mode
        = attributes.mode < 0 ? proto::WriteRequest::kKeep : std::uint32_t(attributes.mode);
    request.uid = attributes.uid;
    request.gid = attributes.gid;
    request.path = QFile::encodeName(path).toStdString();
    request.contents = contents.toStdString();
    // Asks for output and so waits for the exit status. Success says that the exchange was
    // completed; the caller has to look at output.exitStatus for the result.
    return converse(proto::WriteFile, proto::encodeWrite(request), true, &output, &output);
}

Authorization::Status Authorization::run(const QString &path,
                                         const QStringList &arguments,
                                         ToolOutput *output,
                                         ToolOutput *whyNot)
{
    if (!hasRight())
        return Refused;
    if (!QFileInfo(path).isAbsolute()) {
        qCWarning(lcAuth) << "refusing a tool without an absolute path:" << path;
        return Failed;
    }
    // The path is the first element, in the file system's encoding; the arguments follow as UTF-8.
    std::vector<std::string> argv;
    argv.push_back(QFile::encodeName(path).toStdString());
    for (const QString &arg : arguments)
        argv.push_back(arg.toUtf8().toStdString());
    // The request and the wait use the same condition, so both sides agree on whether output and
    // an exit status follow.
    const Status status = converse(proto::Execute, proto::encodeExecute(output != nullptr, argv),
                                   output != nullptr, output, whyNot);
    if (status == NotRun)
        qCWarning(lcAuth) << "not run:" << path;
    return status;
}

Authorization::Status Authorization::converse(
    char type, const std::string &payload, bool wantOutput, ToolOutput *output, ToolOutput *whyNot)
{
    if (!hasRight())
        return Refused;
    struct Reply
    {
        // Stays false until a complete answer has been read, so every early return below counts as
        // a broken conversation.
        bool connected = false;
        int startError = -1;
        bool notRun = false;
        QByteArray text;
        int exitStatus = -1;
    };
    const int socket = m_socket;
    const Reply reply = core::runBlocking([socket, type, payload, wantOutput] {
        Reply r;
        if (!sendFrame(socket, type, payload))
            return r;
        proto::Frame frame;
        std::int32_t value = 0;
        if (!proto::readFrame(socket, frame))
            return r;
        if (frame.type == proto::NotRun) {
            std::string text;
            if (!proto::decodeNotRun(frame.payload, value, text))
                return r;
            r.connected = true;
            r.startError = 0;
            r.notRun = true;
            r.exitStatus = value;
            r.text = QByteArray::fromStdString(text);
            return r;
        }
        // A started frame carries an error number, 0 when the start worked. With 2 (ENOENT on
        // Linux) the answer is complete but the result is Failed, and the helper stays in use.
        if (frame.type != proto::Started || !proto::decodeInt32(frame.payload, value))
            return r;
        r.startError = value;
        if (value != 0 || !wantOutput) {
            r.connected = true;
            return r;
        }
        // Output arrives in pieces: "ab", then "c", then an exit status of 0 give the text "abc"
        // and status 0. If the stream ends before the exit status, the text collected so far is
        // not passed on.
        while (proto::readFrame(socket, frame)) {
            if (frame.type == proto::Output) {
                r.text.append(frame.payload.data(), qsizetype(frame.payload.size()));
            } else if (frame.type == proto::Exited && proto::decodeInt32(frame.payload, value)) {
                r.exitStatus = value;
                r.connected = true;
                break;
            } else {
                break;
            }
        }
        return r;
    });

    if (!reply.connected) {
        qCWarning(lcAuth) << "the privileged helper went away";
        // After a broken exchange, late frames could be taken for the answer to the next request,
        // so the channel is not used again.
        dropHelper();
        return Failed;
    }
    if (reply.notRun) {
        if (whyNot) {
            whyNot->text = reply.text;
            whyNot->exitStatus = reply.exitStatus;
        }
        return NotRun;
    }
    if (reply.startError != 0) {
        qCWarning(lcAuth) << "the helper could not serve a request:"
                          << qt_error_string(reply.startError);
        return Failed;
    }
    if (output) {
        output->text = reply.text;
        output->exitStatus = reply.exitStatus;
    }
    return Success;
}

// Puts each piece on a line of its own and adds a line end even when the piece has one: "ab\ncd"
// becomes "Ret: ab\n\nRet: cd\n" and then the closing line. Empty text gives just the closing
// line.
QByteArray formatToolOutput(const QByteArray &text)
{
    // Pieces as a 400-byte line buffer reads them: up to and including a line end, at most 399.
    constexpr qsizetype kPiece = 399;
    QByteArray out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        end = end < 0 ? text.size() : end + 1;
        // A line of 800 bytes without a line end is cut into pieces of 399, 399 and 2.
        if (end - pos > kPiece)
            end = pos + kPiece;
        out += "Ret: ";
        out += text.mid(pos, end - pos);
        out += '\n';
        pos = end;
    }
    out += "No Return Text.\n";
    return out;
}

void printToolOutput(const QByteArray &text)
{
    const QByteArray out = formatToolOutput(text);
    // Written by length, so zero bytes in a tool's output do not cut it short.
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
}

} // namespace veldry::auth
