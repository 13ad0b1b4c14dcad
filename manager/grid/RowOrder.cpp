/*
 * Turns cell values into comparable keys and works out the row order that a sort by them gives. A
 * value is tried as NULL, then as a number, then as UTF-8 text, and what is left is kept as raw
 * bytes. Comparing looks at that class first and at the members belonging to it only when both
 * keys share it, so the order of the Rank enumerators is part of the sort order. No rows move
 * here: the caller gets a list of row indexes to apply.
 */
#include "RowOrder.h"

#include "db/DataFormats.h"

#include <algorithm>
#include <numeric>

namespace veldry::manager::grid {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

template<typename T> int sign(T v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

// Sets members only once the whole text has matched, so after false the key is still the default
// one and of() can try the other classes. Example: "-0.050" collects the digits "0050" with
// pointAt 1; two leading zeros and one trailing zero go, which leaves "5" and the exponent 1 - 2 +
// 0 = -1, that is -0.5 × 10^-1.
bool SortKey::parseNumber(QByteArrayView text)
{
    // [+-] digits [. digits] [e [+-] digits], as the server writes numbers; nothing else counts.
    qsizetype i = 0;
    const qsizetype n = text.size();
    int negative = 0;
    if (i < n && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    QByteArray digits;
    qint64 pointAt = 0; // digits before the decimal point
    bool any = false;
    while (i < n && isDigit(text[i])) {
        digits += text[i++];
        ++pointAt;
        any = true;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits += text[i++];
            any = true;
        }
    }
    if (!any)
        return false;
    qint64 exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '-' || text[i] == '+'))
            negativeExponent = text[i++] == '-';
        if (i >= n || !isDigit(text[i]))
            return false;
        while (i < n && isDigit(text[i])) {
            // Further digits are consumed but no longer counted, so the exponent stays below 10^10
            // and cannot overflow.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return false;
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == '0')
        ++lead;
    qsizetype end = digits.size();
    while (end > lead && digits[end - 1] == '0')
        --end;
    m_rank = Number;
    // Zero keeps no sign, digits or exponent, so "0", "-0.00" and "0e5" compare as equal.
    if (lead == end) {
        m_sign = 0;
        return true;
    }
    m_sign = negative ? -1 : 1;
    m_digits = digits.mid(lead, end - lead);
    m_exponent = pointAt - lead + exponent;
    return true;
}

SortKey SortKey::of(QByteArrayView bytes, bool null)
{
    SortKey key;
    if (null)
        return key;
    if (key.parseNumber(bytes))
        return key;
    if (db::isValidUtf8(bytes)) {
        key.m_rank = Text;
        key.m_text = QString::fromUtf8(bytes);
        key.m_folded = key.m_text.toCaseFolded();
    } else {
        key.m_rank = Binary;
        key.m_bytes = bytes.toByteArray();
    }
    return key;
}

SortKey SortKey::of(const QString &text, bool null)
{
    if (null)
        return SortKey();
    return of(QByteArrayView(text.toUtf8()), false);
}

int SortKey::compare(const SortKey &a, const SortKey &b)
{
    if (a.m_rank != b.m_rank)
        return a.m_rank < b.m_rank ? -1 : 1;
    switch (a.m_rank) {
    case Null:
        return 0;
    case Number: {
        if (a.m_sign != b.m_sign)
            return a.m_sign < b.m_sign ? -1 : 1;
        if (a.m_sign == 0)
            return 0;
        // Same sign: compare the magnitudes, then turn the result for negative numbers.
        int magnitude = sign(a.m_exponent - b.m_exponent);
        // With no leading zeros and equal exponents the digits line up, so byte order is numeric
        // order: "12" comes before "123" as 0.12 < 0.123.
        if (magnitude == 0)
            magnitude = sign(a.m_digits.compare(b.m_digits));
        return a.m_sign * magnitude;
    }
    case Text: {
        const int folded = sign(a.m_folded.compare(b.m_folded));
        // Texts that differ only in case still get a fixed order.
        return folded != 0 ? folded : sign(a.m_text.compare(b.m_text));
    }
    case Binary:
        return sign(a.m_bytes.compare(b.m_bytes));
    }
    return 0;
}

std::vector<int> sortedOrder(const std::vector<SortKey> &keys, Qt::SortOrder order)
{
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    const bool ascending = order == Qt::AscendingOrder;
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int c = SortKey::compare(keys[size_t(a)], keys[size_t(b)]);
        // Descending swaps the test instead of reversing the result, which would also reverse the
        // rows with equal keys.
        return ascending ? c < 0 : c > 0;
    });
    return rows;
}

} // namespace veldry::manager::grid
