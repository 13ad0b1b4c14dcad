#include "BackupScript.h"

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

QByteArray BackupScript::text(const QString &toolPath,
                              const DumpRequest &request,
                              const QString &databaseTitle)
{
    QString script = QStringLiteral("#!/bin/sh\n");
    script += QStringLiteral("# MySQL Backup Script for ") + commentSafe(request.entry.host) + u'.'
        + commentSafe(databaseTitle) + u'\n';
    script += QStringLiteral("# Created by Veldry Manager\n\n");
    // The tool empties its result file before it even connects, so an unattended run that fails
    // would leave no backup at all: it writes beside the dump file, owner-only (the dump holds
    // password hashes), and the dump replaces the last one only when the tool ended well. The
    // tab-separated kind writes its table files into the folder itself and is left as it is.
    DumpRequest dump = request;
    QString partial;
    if (!request.tabSeparated) {
        const QFileInfo target(request.resultFile);
        partial = target.dir().filePath(u'.' + target.fileName() + QStringLiteral(".partial"));
        dump.toolResultFile = partial;
        script += QStringLiteral("umask 077; ");
    }
    script += QStringLiteral("MYSQL_PWD=") + shellQuote(request.entry.password) + u' ';
    script += shellQuote(toolPath) + u' ';
    for (const DumpArgument &arg : dumpArguments(dump)) {
        script += arg.option;
        if (arg.option.isEmpty() || arg.option.endsWith(u'='))
            script += shellQuote(arg.value);
        script += u' ';
    }
    script += request.additions;
    if (!partial.isEmpty()) {
        script += QStringLiteral(" && mv -f ") + shellQuote(partial) + u' '
            + shellQuote(request.resultFile) + QStringLiteral(" || { rm -f ") + shellQuote(partial)
            + QStringLiteral("; exit 1; }");
    }
    script += u'\n';
    return script.toUtf8();
}

ScriptWriteResult writeScriptFile(const QString &path, const QByteArray &content)
{
    ScriptWriteResult result;
    // Not O_TRUNC: an existing file still has its old mode, and may be readable by others, until
    // fchmod below; what it holds then is the user's old script, not the new password. Opened
    // without waiting: a FIFO would otherwise wait for a reader, with the window frozen and no
    // Stop able to end it; it fails at once instead, or opens and is refused.
    const files::OpenedFile opened = files::openRegularFile(path, O_WRONLY | O_CREAT, 0700);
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
