#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace veldry::manager::jobs {

// The crontab editor's model and the crontab format it reads and writes. Entries and variables are
// dense lists, row r holding key "r" of each map; the active flag is "1" or "0". MAILTO and SHELL
// are the two fields of the window, not rows.
//
// Reading keeps every line of the crontab, and a save writes each line back byte for byte unless
// a cell or field of it changed; only a changed row is written anew (its fields joined by single
// blanks; ticking or unticking "Active" alone only adds or removes the marker). Lines are read as
// cron reads them: leading blanks and tabs are skipped; a first word followed by "=" (NAME=value,
// blanks allowed around "=") is a variable; a line beginning with "@" is a special schedule
// ("@reboot", "@daily"), kept and not shown; otherwise five time fields and a command, split at
// runs of blanks and tabs, make an entry. "#DEACTIVATED" followed by a job is an inactive entry,
// followed by anything else a comment. Lines the grids do not show (comments, special schedules,
// lines that are no job, empty lines, and all but the last MAILTO and SHELL line) are carried
// through a save unchanged, and a save writes the lines back in the order they were read: cron
// applies a variable only to the lines after it. A row deleted in the grid is left out; rows added
// come after the rows read: new entries at the end, new variables after the last variable line
// read (else before the first entry), a MAILTO or SHELL typed into an empty field at the top. For
// a crontab that was empty this is MAILTO, SHELL, the variables, the entries.
//
// Text is UTF-8; a crontab that is not valid UTF-8 is read and written as Latin-1, so its bytes
// come back as they were. Pure value class, any thread.
class CrontabText
{
public:
    static constexpr auto DeactivatedMarker = "#DEACTIVATED";
    static constexpr auto On = "1";
    static constexpr auto Off = "0";

    QStringList activeDictionary;
    QStringList entry1Dictionary; // minute
    QStringList entry2Dictionary; // hour
    QStringList entry3Dictionary; // day of month
    QStringList entry4Dictionary; // month
    QStringList entry5Dictionary; // day of week
    QStringList entry6Dictionary; // command
    QStringList variables1Dictionary; // name
    QStringList variables2Dictionary; // value
    QString mailto;
    QString shell;

    // Empties the model and reads `crontab` (what "crontab -l" printed).
    void read(const QByteArray &crontab);
    // The crontab to install.
    QByteArray write() const;
    // False when the crontab was read as Latin-1 and text typed since holds a character Latin-1
    // has not: write() would put "?" in its place.
    bool fitsEncoding() const;
    // True when the crontab read held the two characters "\r" and the crontab to install still
    // does. Debian's "crontab -l" prints a carriage return as those two characters, and a
    // backslash followed by "r" as itself: the bytes in force cannot be told from what was read,
    // and installing the text would turn a carriage return into a backslash and an "r".
    bool writesUnreadableBytes() const;
    static constexpr auto EscapedReturn = "\\r";
    // True when a cell or field holds a line break: written, it would add lines to the crontab.
    bool holdsLineBreak() const;
    // The first entry row that cron would not read back as the same five time fields and command
    // once written (a blank inside a time field, an empty one, one that is no time field, no
    // command), else -1: written, such a row would run at another time or run another command.
    int firstMisreadEntry() const;
    // The first variable row whose name is empty or holds a blank, a tab or "=", else -1.
    int firstMisreadVariable() const;
    // The five time fields and the command of a job line (any blanks and tabs before it), split
    // as cron splits them; nullopt when the text is no job (too few fields, a field that is no
    // time field, no command).
    static std::optional<QStringList> splitJob(const QString &text);
    void clear();

    int entryCount() const { return int(entry1Dictionary.size()); }
    int variableCount() const { return int(variables1Dictionary.size()); }
    static bool isOn(const QString &flag) { return flag == QLatin1String(On); }

    void addEntry();
    void addVariable();
    // Every later row moves up one place; a row out of range does nothing.
    void removeEntry(int row);
    void removeVariable(int row);

    // The lines read that no row or field shows, for the window's note.
    int keptLineCount() const;

private:
    enum class Kind { Kept, Mailto, Shell, Variable, Entry };
    struct Line
    {
        Kind kind = Kind::Kept;
        QString raw; // the line as read
        QString value; // Mailto/Shell: the value read
        QString ending; // "\r" of a line ended CR LF, put back when the line is written anew
        QStringList cells; // Entry: active flag and the six cells read; Variable: name, value
        QString job; // Entry: the line from its first time field on, as read
    };
    void appendEntry(bool active, const QStringList &cells, int origin);
    void appendVariable(const QString &name, const QString &value, int origin);
    QStringList entryCells(int row) const;
    // The line of an entry row; `read`: the line it came from, nullptr for a new row.
    QString entryLine(int row, const Line *read) const;

    std::vector<Line> m_lines;
    // Which line read each row came from; -1 for rows added since.
    QList<int> m_entryOrigins;
    QList<int> m_variableOrigins;
    bool m_latin1 = false;
    bool m_readEscapedReturn = false; // the crontab read held "\r"
};

} // namespace veldry::manager::jobs
