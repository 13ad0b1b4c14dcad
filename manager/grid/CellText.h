#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace veldry::manager::grid {

// What a grid shows for one value, apart from the value itself: SQL NULL as a grey "NULL" (an
// empty text stays empty), bytes that are not UTF-8 as "0x" and hexadecimal digits, and the
// tooltip of a value too long or too odd to read in its cell. Display only: what a cell holds
// for edits, row conditions, copies and exports stays the value's own bytes. Any thread, except
// nullForeground() (UI thread).

// The display text of SQL NULL.
QString nullText();
// The grey of a NULL cell (a QBrush).
QVariant nullForeground();

// "0x" and the hexadecimal digits of the first HexDisplayBytes bytes, then "…" when there are
// more: more than any column is wide, so the cell elides it at its own width.
inline constexpr qsizetype HexDisplayBytes = 1024;
QString hexDisplay(QByteArrayView bytes);

// The display text of a value that is not NULL: UTF-8 as text, anything else as hexDisplay().
QString displayText(QByteArrayView bytes);

// Tooltips: the whole value up to a limit, in lines a screen can show. For bytes that are not
// UTF-8, the hexadecimal digits of up to HexToolTipBytes bytes, 32 to a line, then the size; for
// a text longer than LongText characters or with line breaks, the text up to ToolTipChars
// characters. An empty text: no tooltip (the cell shows the whole value).
inline constexpr qsizetype HexToolTipBytes = 512;
inline constexpr qsizetype ToolTipChars = 2000;
inline constexpr qsizetype LongText = 40;
QString bytesToolTip(QByteArrayView bytes);
QString textToolTip(const QString &text);

} // namespace veldry::manager::grid
