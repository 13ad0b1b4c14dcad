/*
 * Parses a crontab into rows for the grids and puts it together again from the lines it
 * remembered. read() stores every line in m_lines with its kind and gives each row the index of
 * its line as origin; rows added later have origin -1. write() walks m_lines in order, finds the
 * row that now belongs to each line through the origins, and reuses the raw text where nothing
 * changed. The dictionaries and the origin lists are parallel, so any change of rows has to touch
 * all of them. The checks for misread rows, line breaks and encoding change nothing and are
 * separate from write(), which does not refuse such text itself.
 */
#include "CrontabText.h"

#include <QHash>
#include <QStringDecoder>

namespace veldry::manager::jobs {

void CrontabText::clear()
{
    for (QStringList *map : { &activeDictionary, &entry1Dictionary, &entry2Dictionary,
                              &entry3Dictionary, &entry4Dictionary, &entry5Dictionary,
                              &entry6Dictionary, &variables1Dictionary, &variables2Dictionary })
        map->clear();
    mailto.clear();
    shell.clear();
    m_lines.clear();
    m_entryOrigins.clear();
    m_variableOrigins.clear();
    // The encoding falls back to UTF-8 as well, so a Latin-1 crontab read earlier does not affect
    // the next one.
    m_latin1 = false;
    m_readEscapedReturn = false;
}

namespace {

// Only the space and the tab count; QChar::isSpace() would also accept a carriage return or a
// no-break space and split lines where cron does not.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Returns text.size() when nothing but blanks is left, so callers must compare the result with the
// size before indexing.
qsizetype skipBlanks(const QString &text, qsizetype from)
{
    while (from < text.size() && isBlank(text[from]))
        ++from;
    return from;
}

// A time field as cron reads it: numbers, "*", ranges, lists and steps; the month and the day of
// the week also by name. Enough to tell a job from words that merely follow "#DEACTIVATED".
bool isTimeField(const QString &field, bool namesAllowed)
{
    if (field.isEmpty())
        return false;
    for (const QChar c : field) {
        // Characters are checked, not values: "99" passes as an hour, and "mon" passes only where
        // names are allowed. Letters must be ASCII, since isLetter() alone accepts those of other
        // scripts.
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'*' || c == u',' || c == u'-'
            || c == u'/' || c == u'~' || (namesAllowed && c.isLetter() && c.unicode() < 0x80);
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

std::optional<QStringList> CrontabText::splitJob(const QString &text)
{
    // Fields are separated by runs of blanks and tabs, as cron splits them; the command is the
    // rest of the line as it stands.
    QStringList cells;
    qsizetype at = skipBlanks(text, 0);
    for (int field = 0; field < 5; ++field) {
        const qsizetype begin = at;
        while (at < text.size() && !isBlank(text[at]))
            ++at;
        const QString word = text.mid(begin, at - begin);
        // Fields 3 and 4, counted from 0, are the month and the day of the week, the two that may
        // be names. A line that ends early gives an empty word here, which is no time field.
        if (!isTimeField(word, field >= 3))
            return std::nullopt;
        cells.append(word);
        at = skipBlanks(text, at);
    }
    // The last skipBlanks() has moved to the command. "0 4 * * mon  run  -a" gives "0", "4", "*",
    // "*", "mon" and "run  -a", with the blanks inside the command kept; without a command the
    // text is no job.
    if (at >= text.size())
        return std::nullopt;
    cells.append(text.mid(at));
    return cells;
}

// `cells` must hold six strings, as splitJob() returns them. All seven lists and the origins grow
// together, which keeps row r the same entry in each.
void CrontabText::appendEntry(bool active, const QStringList &cells, int origin)
{
    activeDictionary.append(QLatin1String(active ? On : Off));
    entry1Dictionary.append(cells[0]);
    entry2Dictionary.append(cells[1]);
    entry3Dictionary.append(cells[2]);
    entry4Dictionary.append(cells[3]);
    entry5Dictionary.append(cells[4]);
    entry6Dictionary.append(cells[5]);
    m_entryOrigins.append(origin);
}

void CrontabText::appendVariable(const QString &name, const QString &value, int origin)
{
    variables1Dictionary.append(name);
    variables2Dictionary.append(value);
    m_variableOrigins.append(origin);
}

void CrontabText::read(const QByteArray &crontab)
{
    clear();
    // Set after clear(), which resets the flag.
    m_readEscapedReturn = crontab.contains(EscapedReturn);
    // Stateless makes a sequence cut off at the end of the data an error; otherwise the decoder
    // would wait for more bytes and the fall back to Latin-1 would not happen.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(crontab);
    if (utf8.hasError()) {
        m_latin1 = true;
        // Latin-1 maps each byte to one character, so toLatin1() in write() gives the same bytes
        // again.
        text = QString::fromLatin1(crontab);
    }
    QStringList lines = text.split(u'\n');
    // "a\nb\n" splits into "a", "b" and "". Kept, the last one would add an empty line at each
    // save, because write() ends every line with a break. Empty input splits into a single "" and
    // so leaves no lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the break that ends the last line
    int mailtoLine = -1;
    int shellLine = -1;
    // Only the last MAILTO or SHELL line is the field; an earlier one is kept as it stands, since
    // it still applies to the lines between it and the next.
    const auto takeField = [this](int &fieldLine, int index) {
        if (fieldLine >= 0)
            m_lines[size_t(fieldLine)].kind = Kind::Kept;
        fieldLine = index;
    };
    for (const QString &raw : std::as_const(lines)) {
        const int index = int(m_lines.size());
        m_lines.push_back({ Kind::Kept, raw, {}, {}, {}, {} });
        // This reference holds until the next push_back, which comes only in the next round;
        // takeField() changes a kind but does not grow the vector.
        Line &current = m_lines.back();
        QString line = raw;
        if (line.endsWith(u'\r')) {
            // A line ended CR LF keeps its ending when it is written anew.
            line.chop(1);
            current.ending = QStringLiteral("\r");
        }
        line = line.mid(skipBlanks(line, 0));
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            // Only a job after the marker is a deactivated entry; anything else is a comment.
            const QLatin1String marker(DeactivatedMarker);
            if (!line.startsWith(marker) || line.size() <= marker.size()
                || !isBlank(line[marker.size()]))
                continue;
            const QString job = line.mid(skipBlanks(line, marker.size()));
            // `job` keeps the spelling after the marker, so ticking the row later restores it. For
            // "#DEACTIVATED 5  4 * * * run" it is "5  4 * * * run", with both blanks between 5 and
            // 4.
            if (const auto cells = splitJob(job)) {
                current.kind = Kind::Entry;
                current.job = job;
                current.cells = QStringList { QLatin1String(Off) } + *cells;
                appendEntry(false, *cells, index);
            }
            continue;
        }
        if (line.startsWith(u'@'))
            continue; // a special schedule ("@reboot", "@daily"): not five time fields
        // An assignment is checked before a job, as cron does: a first word (up to a blank or
        // "=") followed by "=", blanks allowed between.
        qsizetype nameEnd = 0;
        while (nameEnd < line.size() && !isBlank(line[nameEnd]) && line[nameEnd] != u'=')
            ++nameEnd;
        // For "A = b", nameEnd is 1 and equals is 2, and the value starts after the blanks at 4. A
        // line that begins with "=" has nameEnd 0 and is no assignment.
        const qsizetype equals = skipBlanks(line, nameEnd);
        if (nameEnd > 0 && equals < line.size() && line[equals] == u'=') {
            const QString name = line.left(nameEnd);
            const QString value = line.mid(skipBlanks(line, equals + 1));
            if (name == QLatin1String("MAILTO")) {
                takeField(mailtoLine, index);
                current.kind = Kind::Mailto;
                // Each later MAILTO overwrites the field, so after the loop it holds the value of
                // the one line still marked Mailto. SHELL works the same way.
                current.value = mailto = value;
            } else if (name == QLatin1String("SHELL")) {
                takeField(shellLine, index);
                current.kind = Kind::Shell;
                current.value = shell = value;
            } else {
                current.kind = Kind::Variable;
                current.cells = QStringList { name, value };
                appendVariable(name, value, index);
            }
            continue;
        }
        // A line that is no job either stays Kept, the kind it was pushed with.
        if (const auto cells = splitJob(line)) {
            current.kind = Kind::Entry;
            current.job = line;
            current.cells = QStringList { QLatin1String(On) } + *cells;
            appendEntry(true, *cells, index);
        }
    }
}

// The order must be that of Line::cells, the active flag first, because entryLine() compares the
// two lists as wholes.
QStringList CrontabText::entryCells(int row) const
{
    return { activeDictionary.value(row), entry1Dictionary.value(row), entry2Dictionary.value(row),
             entry3Dictionary.value(row), entry4Dictionary.value(row), entry5Dictionary.value(row),
             entry6Dictionary.value(row) };
}

QString CrontabText::entryLine(int row, const Line *read) const
{
    const QStringList cells = entryCells(row);
    const bool active = isOn(cells[0]);
    const QString ending = read ? read->ending : QString();
    // The comparison is of contents, not of a changed flag, so a cell edited and then set back
    // still writes the line as it was read. The raw text still has its "\r", which is why `ending`
    // is not added here.
    if (read && cells == read->cells)
        return read->raw + u'\n';
    QString job;
    // Only ticked or unticked: the job's own spelling stays, the marker comes or goes.
    if (read && cells.mid(1) == read->cells.mid(1))
        job = read->job;
    else
        job = cells.mid(1).join(u' ');
    if (active)
        return job + ending + u'\n';
    return QLatin1String(DeactivatedMarker) + u' ' + job + ending + u'\n';
}

// Joins the cells as entryLine() does and splits them again. A minute "1 2" before the hour "3"
// gives "1 2 3 * * * run", which splits into the minute "1" and the command "* run": the minute
// differs and the row is reported. Blanks around a time field or before the command vanish in the
// splitting, so they do not count as a difference.
int CrontabText::firstMisreadEntry() const
{
    for (int row = 0; row < entryCount(); ++row) {
        const QStringList cells = entryCells(row).mid(1);
        const std::optional<QStringList> read = splitJob(cells.join(u' '));
        if (!read)
            return row;
        for (int field = 0; field < 5; ++field) {
            if (read->at(field) != cells[field].trimmed())
                return row;
        }
        if (read->at(5) != cells[5].mid(skipBlanks(cells[5], 0)))
            return row;
    }
    return -1;
}

int CrontabText::firstMisreadVariable() const
{
    for (int row = 0; row < variableCount(); ++row) {
        const QString &name = variables1Dictionary[row];
        // "A B" with the value "c" would be written "A B=c", where the first word is not followed
        // by "="; "A=B" would come back as the name "A" with a longer value.
        if (name.isEmpty() || name.contains(u' ') || name.contains(u'\t') || name.contains(u'='))
            return row;
    }
    return -1;
}

bool CrontabText::holdsLineBreak() const
{
    const auto breaks = [](const QString &text) {
        return text.contains(u'\n') || text.contains(u'\r');
    };
    for (const QStringList *map :
         { &entry1Dictionary, &entry2Dictionary, &entry3Dictionary, &entry4Dictionary,
           &entry5Dictionary, &entry6Dictionary, &variables1Dictionary, &variables2Dictionary })
        for (const QString &text : *map)
            if (breaks(text))
                return true;
    // The two fields are not grid cells, so the refusal in CrontabGridModel::setData() does not
    // cover them.
    return breaks(mailto) || breaks(shell);
}

// Builds the whole output, but only when the crontab read had the sequence. Deleting or rewriting
// the row that held it makes the answer false; a "\r" typed into a crontab that had none is meant
// as written and does not count.
bool CrontabText::writesUnreadableBytes() const
{
    return m_readEscapedReturn && write().contains(EscapedReturn);
}

bool CrontabText::fitsEncoding() const
{
    if (!m_latin1)
        return true;
    // Only cells and fields can hold typed text. The lines kept in m_lines were decoded from
    // Latin-1 and cannot exceed 0xff.
    for (const QStringList *map :
         { &entry1Dictionary, &entry2Dictionary, &entry3Dictionary, &entry4Dictionary,
           &entry5Dictionary, &entry6Dictionary, &variables1Dictionary, &variables2Dictionary })
        for (const QString &text : *map)
            for (const QChar c : text)
                if (c.unicode() > 0xff)
                    return false;
    for (const QString &text : { mailto, shell })
        for (const QChar c : text)
            if (c.unicode() > 0xff)
                return false;
    return true;
}

// Works in two passes. The first finds where new variables belong and whether MAILTO and SHELL
// have a line of their own; the second writes each line read at its old place, or drops it when
// its row is gone. New rows are recognised by their origin -1. The model is not changed, so it can
// be called as a check too.
QByteArray CrontabText::write() const
{
    QString out;
    bool readMailto = false, readShell = false;
    int lastVariable = -1, firstEntry = -1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Kind kind = m_lines[i].kind;
        readMailto |= kind == Kind::Mailto;
        readShell |= kind == Kind::Shell;
        if (kind == Kind::Mailto || kind == Kind::Shell || kind == Kind::Variable)
            lastVariable = int(i);
        if (kind == Kind::Entry && firstEntry < 0)
            firstEntry = int(i);
    }
    // Only for a field without a line in the crontab; one that was read is written at its own
    // place in the walk below. Being at the top, it applies to every line after it.
    if (!readMailto && !mailto.isEmpty())
        out += QStringLiteral("MAILTO=") + mailto + u'\n';
    if (!readShell && !shell.isEmpty())
        out += QStringLiteral("SHELL=") + shell + u'\n';

    QHash<int, int> entryRows, variableRows; // line read -> row now
    // New rows all go under the key -1 and overwrite each other there, which does no harm: lookups
    // use line indexes from 0 up.
    for (int r = 0; r < m_entryOrigins.size(); ++r)
        entryRows.insert(m_entryOrigins[r], r);
    for (int r = 0; r < m_variableOrigins.size(); ++r)
        variableRows.insert(m_variableOrigins[r], r);
    const auto variableLine = [this](int row, const Line *read = nullptr) {
        const QString name = variables1Dictionary.value(row);
        const QString value = variables2Dictionary.value(row);
        if (read && read->cells == QStringList { name, value })
            return read->raw + u'\n';
        return name + u'=' + value + (read ? read->ending : QString()) + u'\n';
    };
    // A field written back as read when it was not changed; cleared, it leaves the variable
    // out, unless it was read empty: "MAILTO=" turns cron's mail off.
    const auto fieldLine = [](const char *name, const QString &now, const Line &read) {
        if (now == read.value)
            return read.raw + u'\n';
        if (now.isEmpty())
            return QString();
        return QLatin1String(name) + u'=' + now + read.ending + u'\n';
    };
    const int newVariablesAt = lastVariable >= 0 ? lastVariable + 1
        : firstEntry >= 0                        ? firstEntry
                                                 : int(m_lines.size());
    const auto newVariables = [&] {
        for (int r = 0; r < m_variableOrigins.size(); ++r)
            if (m_variableOrigins[r] < 0)
                out += variableLine(r);
    };

    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (int(i) == newVariablesAt)
            newVariables();
        const Line &line = m_lines[i];
        switch (line.kind) {
        case Kind::Kept:
            out += line.raw + u'\n';
            break;
        case Kind::Mailto:
            out += fieldLine("MAILTO", mailto, line);
            break;
        case Kind::Shell:
            out += fieldLine("SHELL", shell, line);
            break;
        case Kind::Variable:
            // removeVariable() drops the origin but leaves the line in m_lines; finding no row for
            // it is what deletes it from the output. Entries work the same way.
            if (const auto it = variableRows.constFind(int(i)); it != variableRows.constEnd())
                out += variableLine(*it, &line);
            break;
        case Kind::Entry:
            if (const auto it = entryRows.constFind(int(i)); it != entryRows.constEnd())
                out += entryLine(*it, &line);
            break;
        }
    }
    // The walk stops before this index, so the case that the last variable is also the last line,
    // or that no variable or entry was read, is handled here.
    if (newVariablesAt == int(m_lines.size()))
        newVariables();
    // New entries follow everything else, in grid order, so the variables in the crontab apply to
    // them.
    for (int r = 0; r < m_entryOrigins.size(); ++r)
        if (m_entryOrigins[r] < 0)
            out += entryLine(r, nullptr);
    return m_latin1 ? out.toLatin1() : out.toUtf8();
}

void CrontabText::addEntry()
{
    activeDictionary.append(QLatin1String(On));
    for (QStringList *field : { &entry1Dictionary, &entry2Dictionary, &entry3Dictionary,
                                &entry4Dictionary, &entry5Dictionary })
        field->append(QStringLiteral("*"));
    entry6Dictionary.append(QStringLiteral("<command>"));
    // The origin -1 marks a row without a line; write() then puts it after the lines read.
    m_entryOrigins.append(-1);
}

void CrontabText::addVariable()
{
    appendVariable(QStringLiteral("<new>"), QStringLiteral("<value>"), -1);
}

void CrontabText::removeEntry(int row)
{
    if (row < 0 || row >= entryCount())
        return;
    for (QStringList *map :
         { &activeDictionary, &entry1Dictionary, &entry2Dictionary, &entry3Dictionary,
           &entry4Dictionary, &entry5Dictionary, &entry6Dictionary })
        map->removeAt(row);
    // The origins must lose the same row, or each later row would be written at the place of
    // another line.
    m_entryOrigins.removeAt(row);
}

void CrontabText::removeVariable(int row)
{
    if (row < 0 || row >= variableCount())
        return;
    variables1Dictionary.removeAt(row);
    variables2Dictionary.removeAt(row);
    m_variableOrigins.removeAt(row);
}

int CrontabText::keptLineCount() const
{
    int count = 0;
    // Empty lines are not counted, but an earlier MAILTO or SHELL line is, since takeField()
    // turned it into a kept one.
    for (const Line &line : m_lines)
        if (line.kind == Kind::Kept && !line.raw.trimmed().isEmpty())
            ++count;
    return count;
}

} // namespace veldry::manager::jobs
