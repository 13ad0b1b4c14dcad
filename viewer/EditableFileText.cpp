#include "EditableFileText.h"

namespace veldry::viewer {

EditableFileText EditableFileText::fromFileBytes(const QByteArray &bytes)
{
    EditableFileText result;
    // Bytes that are not UTF-8 become U+FFFD here; the caller's check that the file comes back
    // unchanged finds them.
    // A byte-order mark is not text the user edits; it is put back in front when saving.
    const QByteArrayView bom("\xef\xbb\xbf");
    result.m_bom = bytes.startsWith(bom);
    result.m_text = QString::fromUtf8(QByteArrayView(bytes).sliced(result.m_bom ? bom.size() : 0));
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    if (cr >= 0 && (lf < 0 || cr < lf))
        result.m_lineEnd = (cr + 1 == lf) ? QByteArray("\r\n") : QByteArray("\r");
    return result;
}

QByteArray EditableFileText::fileBytes(const QString &rawText) const
{
    QByteArray out;
    out.reserve(rawText.size() + rawText.size() / 16);
    if (m_bom)
        out += "\xef\xbb\xbf";
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = rawText.indexOf(QChar::ParagraphSeparator, from);
        out += QStringView(rawText).sliced(from, (at < 0 ? rawText.size() : at) - from).toUtf8();
        if (at < 0)
            break;
        out += m_lineEnd;
        from = at + 1;
    }
    return out;
}

} // namespace veldry::viewer
