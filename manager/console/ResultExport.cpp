/*
 * Turns a held result into a file: the path's suffix can pick the format, the result's fields give
 * the table name, and the rows pass one at a time from the model to the export writer.
 */
#include "ResultExport.h"

#include "ResultSetModel.h"

#include "transfer/DataExport.h"

#include <QFileInfo>

namespace veldry::manager::console {

ResultExport::Format ResultExport::formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return Format::Json;
    if (suffix == QLatin1String("sql"))
        return Format::Sql;
    return Format::Csv;
}

QString ResultExport::tableName(const ResultSetModel &model)
{
    QByteArray table;
    for (const mysql::Field &field : model.result()->fields()) {
        // An expression such as COUNT(*) has no table, so a single one beside columns of t already
        // gives "result".
        if (field.table.isEmpty() || (!table.isEmpty() && field.table != table))
            return QStringLiteral("result");
        table = field.table;
    }
    return table.isEmpty() ? QStringLiteral("result") : QString::fromUtf8(table);
}

// `error` must point to a string; it is set only on failure.
bool ResultExport::write(const ResultSetModel &model, Format format, const QString &path,
                         QString *error)
{
    transfer::ExportTarget target;
    target.format = format == Format::Json ? transfer::ExportFormat::Json
        : format == Format::Sql            ? transfer::ExportFormat::Sql
                                           : transfer::ExportFormat::Csv;
    target.path = path;
    target.table = tableName(model);
    // The cells straight from the held result, in the order the grid shows them.
    transfer::ExportWriter writer(target, model.columns());
    bool ok = writer.isOpen();
    // The first row that fails ends the loop and skips finish(), so the error reported is that
    // row's.
    for (int r = 0; ok && r < model.rowCount(); ++r)
        ok = writer.writeRow(model.rowCells(r));
    if (ok)
        ok = writer.finish();
    if (!ok)
        *error = writer.error();
    return ok;
}

} // namespace veldry::manager::console
