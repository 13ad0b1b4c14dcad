/*
 * Turns a DumpRequest into the dump tool's arguments and holds the text helpers around that.
 * dumpArguments() keeps option and value apart, and dumpArgumentList() joins each pair and puts
 * the user's additions last. Neither prepares the request: the socket, the expanded dump path and
 * an acceptable database name must already be in it, which is what dumpSocket(), expandTilde() and
 * databaseNameIsOption() serve.
 */
#include "DumpCommand.h"

#include "db/ConnectionOptions.h"
#include "mysql/MysqlTypes.h"
#include "prefs/PreferencesStore.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <utility>

#include <pwd.h>

namespace veldry::manager::jobs {

std::vector<DumpArgument> dumpArguments(const DumpRequest &request)
{
    std::vector<DumpArgument> args;
    args.push_back({ QStringLiteral("--host="), request.entry.host });
    args.push_back({ QStringLiteral("--user="), request.entry.user });
    // The number only decides whether the option is sent; the value passed on is the port text as
    // it stands in the entry.
    if (prefs::textToInt(request.entry.port) > 0)
        args.push_back({ QStringLiteral("--port="), request.entry.port });
    if (usesSocket(request.entry.host)) {
        args.push_back({ QStringLiteral("--protocol=socket"), {} });
        if (!request.socket.isEmpty())
            args.push_back({ QStringLiteral("--socket="), request.socket });
    }
    for (const db::ToolOption &tls : db::toolTlsOptions(request.entry))
        args.push_back({ tls.option, tls.value });
    if (request.continueOnError)
        args.push_back({ QStringLiteral("--force"), {} });
    if (!request.createDatabase)
        args.push_back({ QStringLiteral("--no-create-db"), {} });
    if (request.mysqlSpecificCommands)
        args.push_back({ QStringLiteral("--create-options"), {} });
    if (request.dropTable)
        args.push_back({ QStringLiteral("--add-drop-table"), {} });
    if (request.tabSeparated)
        args.push_back({ QStringLiteral("--tab="), tabFolder(request.resultFile) });
    // The two output options can name different folders: with resultFile "/b/x.sql" and
    // toolResultFile "/dev/fd/9", a tab-separated run gets "--tab=/b" and
    // "--result-file=/dev/fd/9".
    args.push_back(
        { QStringLiteral("--result-file="),
          request.toolResultFile.isEmpty() ? request.resultFile : request.toolResultFile });
    if (request.database.isEmpty()) {
        args.push_back({ QStringLiteral("--all-databases"), {} });
    } else {
        // The tab-separated kind refuses --databases; it writes table files only.
        if (request.createDatabase && !request.tabSeparated)
            args.push_back({ QStringLiteral("--databases"), {} });
        // The name goes out as a bare argument with no option in front, so a leading "-" would
        // change its meaning.
        args.push_back({ {}, request.database });
    }
    return args;
}

QStringList dumpArgumentList(const DumpRequest &request)
{
    QStringList list;
    for (const DumpArgument &arg : dumpArguments(request))
        list.append(arg.text());
    // Added whole, blanks included: "--quick --force" reaches the tool as one argument, not two.
    if (!request.additions.isEmpty())
        list.append(request.additions);
    return list;
}

bool usesSocket(const QString &host)
{
    return db::usesSocket(host);
}

QString dumpSocket(const ServerEntry &entry)
{
    return entry.socket.isEmpty() ? clientLibrarySocket() : entry.socket;
}

QString clientLibrarySocket()
{
    return QFile::decodeName(mysql::defaultUnixSocket());
}

// Scans once from left to right; quoted parts are taken in one step and join the text next to
// them. The input a'b c'd e gives the two words "ab cd" and "e". The error pointer must not be
// null, because an unclosed quote writes through it.
std::optional<QStringList> additionWords(const QString &text, QString *error)
{
    QStringList words;
    QString word;
    bool inWord = false; // also true for a word of nothing but quotes ('' is an empty word)
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
            continue;
        }
        // The earlier state is needed for a continued line: with blanks on both sides of the
        // backslash and line break, a plain "true" would add an empty word.
        const bool wasInWord = std::exchange(inWord, true);
        if (c == u'\\') {
            if (i + 1 >= text.size())
                word += c; // a backslash at the end stands for itself, as in the shell
            else if (text.at(++i) != u'\n')
                word += text.at(i);
            else
                inWord = wasInWord; // backslash and line break: a continued line, no text
        } else if (c == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 1);
            if (close < 0) {
                *error = QObject::tr("the further arguments open a single quote (') that is "
                                     "never closed");
                return std::nullopt;
            }
            word += text.mid(i + 1, close - i - 1);
            // Leaves i on the closing quote, which the loop's own increment then passes.
            i = close;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            for (; j < text.size() && text.at(j) != u'"'; ++j) {
                const QChar d = text.at(j);
                // Before any other character the backslash is kept: "\d" in double quotes yields
                // both characters, "\$" just the dollar sign.
                if (d == u'\\' && j + 1 < text.size()
                    && QStringView(u"$`\"\\\n").contains(text.at(j + 1))) {
                    if (text.at(++j) != u'\n')
                        word += text.at(j);
                } else {
                    word += d;
                }
            }
            if (j >= text.size()) {
                *error = QObject::tr("the further arguments open a double quote (\") that is "
                                     "never closed");
                return std::nullopt;
            }
            i = j;
        } else {
            word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString tabFolder(const QString &resultFile)
{
    return QFileInfo(resultFile).absolutePath();
}

bool databaseNameIsOption(const QString &name)
{
    return name.startsWith(u'-');
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(u'~'))
        return path;
    // For "~bob/x.sql" slash is 4, so user is "bob" and rest is "/x.sql"; without a slash the
    // length -1 takes everything after the tilde.
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // Another user's home folder, as the shell would expand it.
    const QByteArray name = user.toLocal8Bit();
    if (const passwd *pw = getpwnam(name.constData()); pw && pw->pw_dir)
        return QFile::decodeName(pw->pw_dir) + rest;
    return path;
}

} // namespace veldry::manager::jobs
