/*
 * Wraps a stored result of the client library, copying the column descriptions once and leaving
 * the row data in the library's memory. Reading goes through the library's single row cursor,
 * which fetching, seeking and indexing all move. Random access needs the index built first; after
 * that a row is reached by restoring its saved cursor position and fetching as usual.
 */
#include "StoredResult.h"

#include <mysql.h>

namespace veldry::mysql {

StoredResult::StoredResult(st_mysql_res *result)
    : m_result(result)
{
    if (!m_result)
        return;
    const unsigned int n = mysql_num_fields(m_result);
    m_fields.reserve(n);
    // mysql_fetch_field() reads on from a cursor kept in the result, so it is rewound to start at
    // column 0.
    mysql_field_seek(m_result, 0);
    for (unsigned int i = 0; i < n; ++i) {
        const MYSQL_FIELD *f = mysql_fetch_field(m_result);
        if (!f)
            break;
        Field field;
        field.name = QByteArray(f->name, int(f->name_length));
        field.table = QByteArray(f->table ? f->table : "");
        field.type = int(f->type);
        field.flags = f->flags;
        field.length = f->length;
        field.maxLength = f->max_length;
        field.decimals = f->decimals;
        m_fields.push_back(std::move(field));
    }
}

// The source is left with a null result, so its destructor frees nothing and its reads report no
// rows.
StoredResult::StoredResult(StoredResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
    , m_fields(std::move(other.m_fields))
    , m_rowIndex(std::move(other.m_rowIndex))
{}

StoredResult &StoredResult::operator=(StoredResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            mysql_free_result(m_result);
        m_result = std::exchange(other.m_result, nullptr);
        m_fields = std::move(other.m_fields);
        m_rowIndex = std::move(other.m_rowIndex);
    }
    return *this;
}

StoredResult::~StoredResult()
{
    if (m_result)
        mysql_free_result(m_result);
}

quint64 StoredResult::rowCount() const
{
    return m_result ? mysql_num_rows(m_result) : 0;
}

bool StoredResult::fetch(Row &row)
{
    if (!m_result)
        return false;
    MYSQL_ROW values = mysql_fetch_row(m_result);
    if (!values)
        return false;
    row.m_values = values;
    // The lengths belong to the row just fetched, so this call must follow mysql_fetch_row().
    row.m_lengths = mysql_fetch_lengths(m_result);
    row.m_count = int(m_fields.size());
    return true;
}

void StoredResult::seek(quint64 index)
{
    if (m_result)
        mysql_data_seek(m_result, index);
}

void StoredResult::indexRows()
{
    if (!m_result || !m_rowIndex.empty())
        return;
    const quint64 n = mysql_num_rows(m_result);
    m_rowIndex.reserve(size_t(n));
    mysql_data_seek(m_result, 0);
    for (quint64 i = 0; i < n; ++i) {
        // The position is taken before the fetch moves past the row, so entry i leads to row i:
        // with three rows, entry 2 is noted after two fetches.
        m_rowIndex.push_back(mysql_row_tell(m_result));
        if (!mysql_fetch_row(m_result))
            break;
    }
    mysql_data_seek(m_result, 0);
}

bool StoredResult::rowAt(quint64 index, Row &row)
{
    if (!m_result || index >= m_rowIndex.size())
        return false;
    mysql_row_seek(m_result, static_cast<MYSQL_ROW_OFFSET>(m_rowIndex[size_t(index)]));
    return fetch(row);
}

} // namespace veldry::mysql
