#pragma once

#include <QByteArray>
#include <QString>

namespace veldry::viewer {

// The bytes of a configuration file as the editor shows them, and the way back. A text document
// splits its text into blocks at every line end (CR LF, LF or a lone CR alike) and hands its raw
// text back with U+2029 between the blocks; the file's own line end is put back there, so a file
// written in one line-end style, in UTF-8, comes back byte for byte (non-breaking spaces
// included, which a plain-text export would turn into spaces, and a leading byte-order mark).
class EditableFileText
{
public:
    // Decodes `bytes` as UTF-8 and notes the line end the file uses (LF when it has none).
    static EditableFileText fromFileBytes(const QByteArray &bytes);

    QString text() const { return m_text; }
    QByteArray lineEnd() const { return m_lineEnd; }

    // The file bytes for a document whose raw text (QTextDocument::toRawText()) is `rawText`.
    QByteArray fileBytes(const QString &rawText) const;

private:
    QString m_text;
    QByteArray m_lineEnd = "\n";
    bool m_bom = false;
};

} // namespace veldry::viewer
