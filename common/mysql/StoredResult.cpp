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

StoredResult::StoredResult(StoredResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr))
    , m_fields(std::move(other.m_fields))
{}

StoredResult &StoredResult::operator=(StoredResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            mysql_free_result(m_result);
        m_result = std::exchange(other.m_result, nullptr);
        m_fields = std::move(other.m_fields);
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
    row.m_lengths = mysql_fetch_lengths(m_result);
    row.m_count = int(m_fields.size());
    return true;
}

void StoredResult::seek(quint64 index)
{
    if (m_result)
        mysql_data_seek(m_result, index);
}

} // namespace veldry::mysql
