#pragma once

#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

namespace veldry::manager::console {

// Colours an SQL script: keywords, '...' and "..." literals, `...` names, comments (#, "-- " and
// /* */, which may run over lines), numbers; and marks each held byte (a byte of a loaded file
// that is not UTF-8, see isHeldByte). The colours are chosen for the palette's base colour, so
// they stay readable on a dark one. Work per keystroke is the changed line, and the lines after it
// while an open comment or literal runs on; a change that recolours more than BlocksPerPass lines
// (a quote typed into a large script) colours the rest in later passes of the event loop, so the
// keystroke never waits for the whole script. UI thread.
class SqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SqlHighlighter(QTextDocument *document);

    static constexpr int BlocksPerPass = 200;

    // Picks the colours again (after a change of palette).
    void setDark(bool dark);
    // Whether lines are still waiting for their colours.
    bool isCatchingUp() const { return m_resume.isValid(); }

protected:
    void highlightBlock(const QString &text) override;

private:
    enum State { Plain = 0, InComment = 1, InSingle = 2, InDouble = 3, InBackquote = 4 };

    void resume();

    QTextCharFormat m_keyword, m_string, m_name, m_comment, m_number, m_heldByte;
    int m_passBlocks = 0; // lines coloured in this pass of the event loop
    QTextBlock m_resume; // the first line left for a later pass
};

} // namespace veldry::manager::console
