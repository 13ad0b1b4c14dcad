#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <Qt>
#include <vector>

namespace veldry::manager::grid {

// How the grids sort the rows they hold by one column (a header click in the DBA lists and the
// console's grids): NULL first, then numbers by their value (whatever the column's type, so
// "9" comes before "10" in a list of texts such as the server's status values), then texts
// without regard to case, then bytes that are not UTF-8, by their bytes. Numbers are compared
// exactly from their digits, so two large integers a double could not tell apart stay in order.
// Descending turns the order of the values round. Equal values keep the order they had. Any
// thread.
class SortKey
{
public:
    static SortKey of(QByteArrayView bytes, bool null);
    static SortKey of(const QString &text, bool null);

    // <0, 0, >0 as a sorts before, with or after b.
    static int compare(const SortKey &a, const SortKey &b);

private:
    enum Rank { Null, Number, Text, Binary };
    bool parseNumber(QByteArrayView text);

    Rank m_rank = Null;
    int m_sign = 0; // of a number: -1, 0 (zero), 1
    qint64 m_exponent = 0; // the value is 0.<m_digits> × 10^m_exponent
    QByteArray m_digits; // no leading or trailing zeros
    QString m_folded; // a text, case-folded
    QString m_text;
    QByteArray m_bytes; // binary
};

// The rows in their new order: element i is the row that goes to place i.
std::vector<int> sortedOrder(const std::vector<SortKey> &keys, Qt::SortOrder order);

} // namespace veldry::manager::grid
