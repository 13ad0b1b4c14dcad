#pragma once

#include "MysqlTypes.h"

#include <QByteArrayView>
#include <vector>

struct st_mysql_res;

namespace veldry::mysql {

// A result read whole into memory (mysql_store_result). Owns the library's result and frees it;
// it stays valid after its connection has closed. Move-only, not thread-safe, but it may be handed
// from the thread that stored it to another one.
class StoredResult
{
public:
    // One row of the result; valid until the next fetch or seek on the same result.
    class Row
    {
    public:
        bool isNull(int column) const { return m_values[column] == nullptr; }
        QByteArrayView value(int column) const
        {
            return m_values[column] ? QByteArrayView(m_values[column], qsizetype(m_lengths[column]))
                                    : QByteArrayView();
        }
        int columnCount() const { return m_count; }

    private:
        friend class StoredResult;
        char **m_values = nullptr;
        unsigned long *m_lengths = nullptr;
        int m_count = 0;
    };

    explicit StoredResult(st_mysql_res *result);
    StoredResult(StoredResult &&other) noexcept;
    StoredResult &operator=(StoredResult &&other) noexcept;
    StoredResult(const StoredResult &) = delete;
    StoredResult &operator=(const StoredResult &) = delete;
    ~StoredResult();

    const std::vector<Field> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    quint64 rowCount() const;

    // Reads the next row into `row`; false at the end.
    bool fetch(Row &row);
    // Positions the next fetch at row `index` (0-based). Walks the rows from the first.
    void seek(quint64 index);

    // Notes where each row is held, in one pass, so rowAt() reaches any row at once; costs one
    // pointer per row and leaves the next fetch() at the first row.
    void indexRows();
    bool isIndexed() const { return !m_rowIndex.empty() || rowCount() == 0; }
    // Reads row `index` into `row` (after indexRows()); false when there is no such row. Moves the
    // position of fetch() to the row after it.
    bool rowAt(quint64 index, Row &row);

private:
    st_mysql_res *m_result = nullptr;
    std::vector<Field> m_fields;
    std::vector<void *> m_rowIndex; // the library's row offsets (MYSQL_ROW_OFFSET)
};

} // namespace veldry::mysql
