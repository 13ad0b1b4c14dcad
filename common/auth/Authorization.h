#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace veldry::auth {

// The one right the programs ask for: run tools as the administrator.
inline constexpr auto kAdminRight = "system.privilege.admin";

// How the privileged helper (veldry-auth-helper) is started. The program gives the command; the
// helper proves it runs by answering "ready", so a start the user refused (pkexec ends without
// running it) reads as a refused right.
class AuthorizationBackend
{
public:
    virtual ~AuthorizationBackend() = default;
    // Program and arguments that start the helper; empty refuses without starting anything.
    virtual QStringList helperCommand() const = 0;

    // The backend every Authorization uses; tests install their own.
    static const AuthorizationBackend &instance();
    static void setInstance(std::unique_ptr<AuthorizationBackend> backend);

    // The helper of this installation (libexec), or the one built beside a program that runs from
    // its build tree.
    static QString helperPath();
    // Where the helper is installed: the path the shipped polkit action names.
    static QString installedHelperPath();
};

// The real one: the helper directly when the program already runs as root, else through pkexec,
// whose polkit action asks for an administrator's password each time a helper starts. pkexec
// chooses that action by the helper's path, so an installed program's helper must stay at
// installedHelperPath().
class PolkitBackend : public AuthorizationBackend
{
public:
    enum class AsRoot {
        RunDirectly, // what the programs do: root needs nobody's permission
        AskPolkit, // for tests that prove the pkexec path on a machine where they run as root
    };
    explicit PolkitBackend(AsRoot asRoot = AsRoot::RunDirectly)
        : m_asRoot(asRoot)
    { }
    QStringList helperCommand() const override;

    // The polkit action the helper runs under (its org.freedesktop.policykit.exec.path names the
    // helper); an administrator who wants other rules for the suite writes them for this id.
    static QString actionId();

private:
    AsRoot m_asRoot;
};

// Starts `helperPath` with the program's own rights (tests run the helper unprivileged).
class DirectHelperBackend : public AuthorizationBackend
{
public:
    explicit DirectHelperBackend(QString helperPath)
        : m_path(std::move(helperPath))
    { }
    QStringList helperCommand() const override { return { m_path }; }

private:
    QString m_path;
};

// What a tool run through a pipe wrote on its standard output, and how it ended. For a tool the
// helper did not run: the helper's reason, and 126 (refused, or not executable) or 127 (not found).
struct ToolOutput
{
    QByteArray text;
    int exitStatus = -1; // the tool's exit code; 128 + n when signal n ended it
};

// The mode and owner of a file the helper writes; unset parts keep the existing file's (a new file
// gets 0644 and the administrator).
struct FileAttributes
{
    int mode = -1;
    int uid = -1;
    int gid = -1;
};

// An authorization reference: create (empty), acquire the administrator right, execute tools as
// the administrator, free. Acquiring starts one privileged helper and keeps it; executions go to
// that helper without asking again; free (or destruction) ends it, so the next acquire asks again.
//
// Blocking, UI thread: acquire waits while the user answers the password question, execute until
// the tool has started, and the piped form until the tool has closed its output and ended. The
// waits run in core::runBlocking, so windows keep painting while input waits.
class Authorization
{
public:
    enum Status : int {
        Success = 0,
        Refused = 1, // the right was not granted (or this reference holds none)
        Failed = 2, // the helper could not be started or went away, or the request was garbage
        NotRun = 3, // the helper refused the tool (see the helper), or it is missing or not
                    // executable: the output holds the helper's text and 126 or 127
    };

    Authorization();
    ~Authorization();
    Authorization(const Authorization &) = delete;
    Authorization &operator=(const Authorization &) = delete;

    // Success when the right is granted (at once when this reference already holds it).
    Status acquireRight(const QByteArray &right = kAdminRight);
    bool hasRight() const { return m_socket >= 0; }
    // Destroys the right: ends the helper.
    void free();

    // Runs an absolute path with its arguments as the administrator, without reading its output.
    // Success once the tool runs; its end is not waited for. For NotRun, `whyNot` (when given)
    // receives the helper's text and status.
    Status execute(const QString &path, const QStringList &arguments, ToolOutput *whyNot = nullptr);
    // The same with a pipe: waits until the tool has ended and hands back its output and status.
    Status execute(const QString &path, const QStringList &arguments, ToolOutput &output);

    // Has the administrator write `contents` to the absolute `path`, replacing the file in one
    // step (a reader sees the old file or the new one). No tool reads anything by name: the bytes
    // travel over the helper's channel. Success when the helper answered; `output.exitStatus` is
    // 0 when the file was written, otherwise `output.text` says why.
    Status writeFile(const QString &path,
                     const QByteArray &contents,
                     ToolOutput &output,
                     const FileAttributes &attributes = {});

    // Process id of the running helper (0 when none); tests see that a new one was started.
    qint64 helperPid() const { return m_pid; }

private:
    Status
    run(const QString &path, const QStringList &arguments, ToolOutput *output, ToolOutput *whyNot);
    Status converse(char type,
                    const std::string &payload,
                    bool wantOutput,
                    ToolOutput *output,
                    ToolOutput *whyNot);
    void dropHelper();

    int m_socket = -1;
    qint64 m_pid = 0;
};

// The assistants' way of showing a tool's output on standard output: the text is read back line
// by line, at most 399 characters at a time, each piece written as "Ret: %s\n" (the piece keeps
// its own line end), and the reading ends with "No Return Text.\n".
QByteArray formatToolOutput(const QByteArray &text);
void printToolOutput(const QByteArray &text);

} // namespace veldry::auth
