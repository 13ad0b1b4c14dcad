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
    m_latin1 = false;
}

void CrontabText::appendEntry(bool active, const QStringList &parts, int first, int origin)
{
    activeDictionary.append(QLatin1String(active ? On : Off));
    entry1Dictionary.append(parts[first]);
    entry2Dictionary.append(parts[first + 1]);
    entry3Dictionary.append(parts[first + 2]);
    entry4Dictionary.append(parts[first + 3]);
    entry5Dictionary.append(parts[first + 4]);
    entry6Dictionary.append(parts.mid(first + 5).join(u' '));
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(crontab);
    if (utf8.hasError()) {
        m_latin1 = true;
        text = QString::fromLatin1(crontab);
    }
    QStringList lines = text.split(u'\n');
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
        qsizetype start = 0;
        while (start < raw.size() && (raw[start] == u' ' || raw[start] == u'\t'))
            ++start;
        const QString line = raw.mid(start);
        m_lines.push_back({ Kind::Kept, raw, {} });
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(u' ');
        if (line.startsWith(u'#')) {
            if (parts.size() >= 7 && parts[0] == QLatin1String(DeactivatedMarker)) {
                m_lines.back().kind = Kind::Entry;
                appendEntry(false, parts, 1, index);
            }
            continue;
        }
        if (parts.size() >= 6) {
            m_lines.back().kind = Kind::Entry;
            appendEntry(true, parts, 0, index);
            continue;
        }
        const QStringList pieces = line.split(u'=');
        if (pieces.size() != 2)
            continue;
        if (pieces[0] == QLatin1String("MAILTO")) {
            takeField(mailtoLine, index);
            m_lines.back().kind = Kind::Mailto;
            m_lines.back().value = mailto = pieces[1];
        } else if (pieces[0] == QLatin1String("SHELL")) {
            takeField(shellLine, index);
            m_lines.back().kind = Kind::Shell;
            m_lines.back().value = shell = pieces[1];
        } else {
            m_lines.back().kind = Kind::Variable;
            appendVariable(pieces[0], pieces[1], index);
        }
    }
}

QString CrontabText::entryLine(int row) const
{
    const QString fields = QStringList { entry1Dictionary.value(row), entry2Dictionary.value(row),
                                         entry3Dictionary.value(row), entry4Dictionary.value(row),
                                         entry5Dictionary.value(row), entry6Dictionary.value(row) }
                               .join(u' ');
    if (isOn(activeDictionary.value(row)))
        return fields + u'\n';
    return QLatin1String(DeactivatedMarker) + u' ' + fields + u'\n';
}

bool CrontabText::fitsEncoding() const
{
    if (!m_latin1)
        return true;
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
    if (!readMailto && !mailto.isEmpty())
        out += QStringLiteral("MAILTO=") + mailto + u'\n';
    if (!readShell && !shell.isEmpty())
        out += QStringLiteral("SHELL=") + shell + u'\n';

    QHash<int, int> entryRows, variableRows; // line read -> row now
    for (int r = 0; r < m_entryOrigins.size(); ++r)
        entryRows.insert(m_entryOrigins[r], r);
    for (int r = 0; r < m_variableOrigins.size(); ++r)
        variableRows.insert(m_variableOrigins[r], r);
    const auto variableLine = [this](int row) {
        return variables1Dictionary.value(row) + u'=' + variables2Dictionary.value(row) + u'\n';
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
        // An empty field leaves the variable out, unless it was read empty: "MAILTO=" turns
        // cron's mail off.
        case Kind::Mailto:
            if (!mailto.isEmpty() || line.value.isEmpty())
                out += QStringLiteral("MAILTO=") + mailto + u'\n';
            break;
        case Kind::Shell:
            if (!shell.isEmpty() || line.value.isEmpty())
                out += QStringLiteral("SHELL=") + shell + u'\n';
            break;
        case Kind::Variable:
            if (const auto it = variableRows.constFind(int(i)); it != variableRows.constEnd())
                out += variableLine(*it);
            break;
        case Kind::Entry:
            if (const auto it = entryRows.constFind(int(i)); it != entryRows.constEnd())
                out += entryLine(*it);
            break;
        }
    }
    if (newVariablesAt == int(m_lines.size()))
        newVariables();
    for (int r = 0; r < m_entryOrigins.size(); ++r)
        if (m_entryOrigins[r] < 0)
            out += entryLine(r);
    return m_latin1 ? out.toLatin1() : out.toUtf8();
}

void CrontabText::addEntry()
{
    activeDictionary.append(QLatin1String(On));
    for (QStringList *field : { &entry1Dictionary, &entry2Dictionary, &entry3Dictionary,
                                &entry4Dictionary, &entry5Dictionary })
        field->append(QStringLiteral("*"));
    entry6Dictionary.append(QStringLiteral("<command>"));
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
    for (const Line &line : m_lines)
        if (line.kind == Kind::Kept && !line.raw.trimmed().isEmpty())
            ++count;
    return count;
}

} // namespace veldry::manager::jobs
