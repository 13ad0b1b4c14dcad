#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace veldry::manager::console {

// Colours an SQL script: keywords, '...' and "..." literals, `...` names, comments (#, "-- " and
// /* */, which may run over lines), numbers; and marks each held byte (a byte of a loaded file
// that is not UTF-8, see isHeldByte). The colours are chosen for the palette's base colour, so
// they stay readable on a dark one. Work per keystroke is the changed line, and the lines after it
// only while an open comment or literal runs on. UI thread.
class SqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SqlHighlighter(QTextDocument *document);

    // Picks the colours again (after a change of palette).
    void setDark(bool dark);

protected:
    void highlightBlock(const QString &text) override;

private:
    enum State { Plain = 0, InComment = 1, InSingle = 2, InDouble = 3, InBackquote = 4 };

    QTextCharFormat m_keyword, m_string, m_name, m_comment, m_number, m_heldByte;
};

} // namespace veldry::manager::console
