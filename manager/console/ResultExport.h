#pragma once

#include <QString>

namespace veldry::manager::console {

class ResultSetModel;

// Writes a held result, its rows in the order its grid shows them, to a file through the shared
// export writer: CSV (RFC 4180, a header line, NULL as \N and an empty text as ""), JSON (an
// array of objects, NULL as null, numbers as numbers in numeric columns) or SQL INSERT statements
// for the table the result came from ("result" when its columns come from several). A file under
// the chosen name is complete or not there. Blocking; the thread that owns the model.
class ResultExport
{
public:
    enum class Format { Csv, Json, Sql };

    // The format a file name's extension asks for (csv, json, sql; CSV otherwise).
    static Format formatOf(const QString &path);
    // False with the reason in `error` when the file could not be written.
    static bool write(const ResultSetModel &model, Format format, const QString &path,
                      QString *error);
    // The table name SQL statements name.
    static QString tableName(const ResultSetModel &model);
};

} // namespace veldry::manager::console
