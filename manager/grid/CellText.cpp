/*
 * Turns a cell's raw bytes into what the grid shows: valid UTF-8 as text, anything else as
 * hexadecimal digits. The cell text and the tooltip make the same UTF-8 test, so they agree on
 * which form a value takes. Both cap the hexadecimal output, and the tooltip also breaks long
 * content into lines.
 */
#include "CellText.h"

#include "db/DataFormats.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

namespace veldry::manager::grid {

QString nullText()
{
    return QStringLiteral("NULL");
}

QVariant nullForeground()
{
    // The palette's own grey for texts that stand for something, readable on light and dark.
    return QBrush(QGuiApplication::palette().color(QPalette::Active, QPalette::PlaceholderText));
}

QString hexDisplay(QByteArrayView bytes)
{
    // first() must not be asked for more bytes than there are, hence the minimum. A value of 1500
    // bytes gives "0x", 2048 digits and the ellipsis.
    QString text
        = QString::fromLatin1(db::hexText(bytes.first(std::min(bytes.size(), HexDisplayBytes))));
    if (bytes.size() > HexDisplayBytes)
        text += QChar(0x2026);
    return text;
}

QString displayText(QByteArrayView bytes)
{
    // The test covers the whole value, so one invalid byte turns all of it into hexadecimal.
    return db::isValidUtf8(bytes) ? QString::fromUtf8(bytes) : hexDisplay(bytes);
}

QString bytesToolTip(QByteArrayView bytes)
{
    if (db::isValidUtf8(bytes))
        return textToolTip(QString::fromUtf8(bytes));
    const QByteArrayView shown = bytes.first(std::min(bytes.size(), HexToolTipBytes));
    // The "0x" is cut off so that the lines split evenly: 512 bytes are 1024 digits, or 16 lines
    // of 64.
    const QByteArray hex = db::hexText(shown).mid(2);
    QString tip = QStringLiteral("0x");
    for (qsizetype i = 0; i < hex.size(); i += 64) {
        if (i > 0)
            tip += u'\n';
        tip += QString::fromLatin1(hex.mid(i, 64));
    }
    if (bytes.size() > shown.size())
        tip += QChar(0x2026);
    tip += QStringLiteral("\n(%1 bytes)").arg(bytes.size());
    return tip;
}

QString textToolTip(const QString &text)
{
    const bool lines = text.contains(u'\n') || text.contains(u'\r');
    if (text.size() <= LongText && !lines)
        return QString();
    QString shown = text.left(ToolTipChars);
    // Pairs go first; replacing lone carriage returns before them would make two line breaks of
    // each "\r\n".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // A tooltip is one line per line of its text: long lines are broken at a blank near 100
    // characters (or at 100 when there is none).
    QString tip;
    tip.reserve(shown.size() + shown.size() / 100 + 2);
    qsizetype column = 0;
    qsizetype lastBlank = -1;
    for (const QChar c : shown) {
        tip += c;
        if (c == u'\n') {
            column = 0;
            lastBlank = -1;
            continue;
        }
        if (c == u' ')
            lastBlank = tip.size() - 1;
        if (++column >= 100) {
            // With the last blank at index 89 and 100 characters written, the distance is 11, so
            // the blank becomes the break and column restarts at 10, the characters already on the
            // new line. A blank 40 or more back would leave too short a line, so the break goes in
            // right here.
            if (lastBlank >= 0 && tip.size() - lastBlank < 40) {
                tip[lastBlank] = u'\n';
                column = tip.size() - lastBlank - 1;
            } else {
                tip += u'\n';
                column = 0;
            }
            lastBlank = -1;
        }
    }
    if (text.size() > shown.size())
        tip += QChar(0x2026);
    return tip;
}

} // namespace veldry::manager::grid
