#include "BackupScript.h"
#include "DumpFile.h"

#include "db/SshCommand.h"
#include "files/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldry::manager::jobs {

QString BackupScript::shellQuote(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString BackupScript::commentSafe(const QString &text)
{
    QString safe = text;
    for (QChar &c : safe) {
        // Besides the C0 and C1 controls, the Unicode line and paragraph separators: some editors
        // and shells' viewers break the line there.
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = u'?';
    }
    return safe;
}

std::optional<QByteArray> BackupScript::text(const QString &toolPath,
                                             const DumpRequest &request,
                                             const QString &databaseTitle,
                                             QString *error)
{
    const std::optional<QStringList> additions = additionWords(request.additions, error);
    if (!additions)
        return std::nullopt;
    // An entry reached through SSH: the script cannot count on the program's tunnel being up
    // when it runs, so it makes its own to the same place, through a control socket in a folder
    // of its own, and closes it on every way out.
    const bool tunnelled = !request.entry.ssh.isEmpty();
    QString sshWords, closeWords;
    if (tunnelled) {
        const auto destination = db::SshCommand::destinationWord(request.entry.ssh, error);
        if (!destination)
            return std::nullopt;
        const auto far = db::SshCommand::farEnd(request.entry, error);
        if (!far)
            return std::nullopt;
        QStringList options = db::SshCommand::tunnelArguments(request.sshConfigFile, {}, *far,
                                                              *destination, 30);
        options.resize(options.size() - 2); // "--" and the destination come last
        for (const QString &own : {QStringLiteral("ControlMaster=no"),
                                   QStringLiteral("ControlPath=none")}) {
            const qsizetype at = options.indexOf(own);
            if (at > 0)
                options.remove(at - 1, 2);
        }
        sshWords = shellQuote(db::SshCommand::sshProgram());
        for (const QString &option : options)
            sshWords += u' ' + shellQuote(option);
        // "$s/m:" and the far end's quoted text make one word.
        sshWords += QStringLiteral(R"sh( -f -M -S "$s/c" -L "$s/m:")sh") + shellQuote(*far)
                    + QStringLiteral(" -- ") + shellQuote(*destination);
        closeWords = shellQuote(db::SshCommand::sshProgram());
        if (!request.sshConfigFile.isEmpty())
            closeWords += QStringLiteral(" -F ") + shellQuote(request.sshConfigFile);
        closeWords += QStringLiteral(R"sh( -S "$s/c" -O exit -- )sh") + shellQuote(*destination);
    }
    QString script = QStringLiteral("#!/bin/sh\n");
    script += QStringLiteral("# MySQL Backup Script for ") + commentSafe(request.entry.host) + u'.'
        + commentSafe(databaseTitle) + u'\n';
    script += QStringLiteral("# Created by Veldry Manager\n\n");
    // The tool empties its result file before it even connects, so it never writes the dump file
    // itself: a run that fails keeps the last good backup. Its result file is a fresh owner-only
    // file in the folder the dump lands in, so the rename is atomic; the tab-separated kind
    // writes its table files into the folder and its result file is dropped.
    // A dump file that resolves elsewhere than its own name in its folder must be a link that
    // this user or root made (nobody else can make one this user owns): another user who may
    // write the folder could otherwise plant a link there to any file this user may write.
    if (!request.tabSeparated) {
        script += QStringLiteral("umask 077; p=") + shellQuote(request.resultFile)
            + QStringLiteral(
                      R"sh(; f=$(readlink -f -- "$p") && )sh"
                      R"sh(d=$(readlink -f -- "$(dirname -- "$p")") || )sh"
                      R"sh({ echo "$p: its folder cannot be reached; no backup written" >&2; )sh"
                      R"sh(exit 1; }; [ "$f" = "${d%/}/${p##*/}" ] || { [ -L "$p" ] && )sh"
                      R"sh(case $(stat -c %u -- "$p") in 0|"$(id -u)") ;; *) false ;; esac; } )sh"
                      R"sh(|| { echo "$p: a symbolic link that another user made; not followed, )sh"
                      R"sh(no backup written" >&2; exit 1; }; )sh"
                      R"sh(t=$(mktemp -u -- "${f%/*}/.${f##*/}.XXXXXX") )sh");
    } else {
        const QFileInfo target(request.resultFile);
        script += QStringLiteral("t=$(mktemp -u -- ")
            + shellQuote(
                      target.dir().filePath(u'.' + target.fileName() + QStringLiteral(".XXXXXX")))
            + QStringLiteral(") ");
    }
    // The file is made under that fresh name with O_EXCL (noclobber) and held open as descriptor
    // 3, which the tool writes through: whoever may remove the user's files in the folder can
    // swap the name for a link while the tool runs, but the tool never opens the name.
    script += QStringLiteral(R"sh(&& set -C && exec 3>"$t" && set +C || exit 1; )sh");
    if (tunnelled) {
        // The trap's text is single-quoted: its quotes come from shellQuote, each closed and
        // reopened.
        const QString close = closeWords.replace(u'\'', QStringLiteral("'\\''"));
        script += QStringLiteral(R"(trap '[ -z "$t" ] || rm -f -- "$t"; [ -z "$s" ] || { )")
                  + close + QStringLiteral(R"( 2>/dev/null; rm -rf -- "$s"; }' EXIT; )");
    } else {
        script += QStringLiteral(R"(trap '[ -z "$t" ] || rm -f -- "$t"' EXIT; )");
    }
    script += QStringLiteral("trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM; ");
    if (tunnelled)
        script += QStringLiteral(R"sh(s=$(mktemp -d) || exit 1; )sh") + sshWords
                  + QStringLiteral(" || exit 1; ");
    DumpRequest toolRequest = request;
    if (tunnelled) {
        toolRequest.entry.host = QStringLiteral("localhost");
        toolRequest.entry.port.clear();
        toolRequest.socket = QStringLiteral("$s/m"); // written below as the shell's word
    }
    script += QStringLiteral("MYSQL_PWD=") + shellQuote(request.entry.password) + u' ';
    script += shellQuote(toolPath);
    for (const DumpArgument &arg : dumpArguments(toolRequest)) {
        script += u' ' + arg.option;
        if (arg.option == QLatin1String("--result-file="))
            script += QStringLiteral("/dev/fd/3");
        else if (tunnelled && arg.option == QLatin1String("--socket="))
            script += QStringLiteral(R"sh("$s/m")sh");
        else if (arg.option.isEmpty() || arg.option.endsWith(u'='))
            script += shellQuote(arg.value);
    }
    for (const QString &word : *additions)
        script += u' ' + shellQuote(word);
    if (!request.tabSeparated)
        script += QStringLiteral(
                R"sh( || exit; [ /dev/fd/3 -ef "$t" ] || )sh"
                R"sh({ echo "$t: replaced while the dump ran; no backup written" >&2; )sh"
                R"sh(exit 1; }; )sh"
                R"sh(mv -f -T -- "$t" "$f" && t=)sh");
    script += u'\n';
    return script.toUtf8();
}

ScriptWriteResult writeScriptFile(const QString &path, const QByteArray &content)
{
    ScriptWriteResult result;
    // The name may stand in a folder others may write: a link there is written through only when
    // this user or root made it (checked after resolving it), and what it resolves to, like a
    // name that is no link, is opened without following one.
    QString target = path;
    if (QFileInfo(path).isSymLink()) {
        target = resolvedTarget(path);
        if (isForeignLink(path) || !QFileInfo(path).isSymLink()) {
            result.error = QStringLiteral("a symbolic link that another user made");
            return result;
        }
    }
    // Not O_TRUNC: an existing file still has its old mode, and may be readable by others, until
    // fchmod below; what it holds then is the user's old script, not the new password. Opened
    // without waiting: a FIFO would otherwise wait for a reader, with the window frozen and no
    // Stop able to end it; it fails at once instead, or opens and is refused.
    const files::OpenedFile opened
        = files::openRegularFile(target, O_WRONLY | O_CREAT | O_NOFOLLOW, 0700);
    if (opened.error) {
        result.error = files::errorText(opened.error);
        return result;
    }
    if (!opened.ok() || opened.info.st_uid != ::geteuid()) {
        result.error = QStringLiteral("not a file of this user");
        if (opened.ok())
            ::close(opened.fd);
        return result;
    }
    const int fd = opened.fd;
    if (::fchmod(fd, 0700) != 0 || ::ftruncate(fd, 0) != 0) {
        result.error = files::errorText(errno);
        ::close(fd);
        return result;
    }
    result.outcome = ScriptWriteResult::NotWritten;
    if (!files::writeAll(fd, content)) {
        result.error = files::errorText(errno);
        ::close(fd);
        return result;
    }
    result.modeSet = ::fchmod(fd, 0700) == 0;
    if (::close(fd) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    result.outcome = ScriptWriteResult::Written;
    return result;
}

} // namespace veldry::manager::jobs
