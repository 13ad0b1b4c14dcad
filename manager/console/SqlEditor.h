#pragma once

#include <QPlainTextEdit>
#include <functional>

class QCompleter;
class QStringListModel;

namespace veldry::manager::console {

class SqlHighlighter;

// The console's script editor: a plain-text editor (its text is the `plainText` property, as
// before) with SQL colours, line numbers, the bracket matching the one at the cursor marked, Tab
// and Shift+Tab indenting the lines of a selection, and completion of the word before the cursor
// (Ctrl+Space, or by itself after three letters of a word). The words come from a source the
// owner sets; completionWanted() tells the owner a list is about to be shown, so it can read
// names it lacks in the background and call refreshCompletion() when they arrive. UI thread.
class SqlEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The words for a prefix after `qualifier.` (empty: none).
    using WordSource = std::function<QStringList(const QString &qualifier)>;

    explicit SqlEditor(QWidget *parent = nullptr);

    void setWordSource(WordSource source) { m_words = std::move(source); }
    QCompleter *completer() const { return m_completer; }
    SqlHighlighter *highlighter() const { return m_highlighter; }
    int lineNumberAreaWidth() const;

    // Shows the completion list for the word before the cursor (also with nothing typed yet).
    void complete();
    // Takes the words again while the list is open.
    void refreshCompletion();

    static constexpr int IndentWidth = 4;
    // How far the bracket matching looks from the cursor, in characters.
    static constexpr int BracketReach = 20000;

signals:
    void completionWanted();
    // Ctrl+Return reached the editor itself (the window's shortcut takes it first where it can).
    void runStatementRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class LineNumberArea;
    void paintLineNumbers(QPaintEvent *event);
    void updateLineNumberArea(const QRect &rect, int dy);
    void markBrackets();
    void indentSelection(bool out);
    void insertCompletion(const QString &word);
    // The word being typed before the cursor and the name before its ".", if any.
    QString wordBeforeCursor(QString *qualifier) const;
    void showCompletion(bool always);
    void applyPalette();

    QWidget *m_lineNumbers = nullptr;
    SqlHighlighter *m_highlighter = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    WordSource m_words;
    QString m_completionQualifier;
    int m_lineDigits = 0;
    // A list was asked for at the cursor's word but had nothing to offer yet: the names that
    // arrive later show it.
    bool m_listWanted = false;
};

} // namespace veldry::manager::console
