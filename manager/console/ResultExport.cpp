#include "ResultExport.h"

#include "ResultSetModel.h"

#include "files/Files.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace veldry::manager::console {

namespace {

constexpr qsizetype FlushBytes = 1 << 20;

} // namespace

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
        if (field.table.isEmpty() || (!table.isEmpty() && field.table != table))
            return QStringLiteral("result");
        table = field.table;
    }
    return table.isEmpty() ? QStringLiteral("result") : QString::fromUtf8(table);
}

bool ResultExport::write(const ResultSetModel &model, Format format, const QString &path,
                         QString *error)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    files::TemporaryFile temp
        = files::createTemporary(folder, u'.' + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp) {
        *error = files::errorText(temp.error);
        return false;
    }
    const QByteArray tempName = QFile::encodeName(temp.path);
    const auto fail = [&](int code) {
        ::close(temp.fd);
        ::unlink(tempName.constData());
        *error = files::errorText(code);
        return false;
    };

    const std::vector<db::ColumnInfo> columns = model.columns();
    QByteArray out;
    out.reserve(FlushBytes + 4096);
    const auto flush = [&](bool always) {
        if (out.size() < FlushBytes && !always)
            return true;
        const bool ok = files::writeAll(temp.fd, out);
        out.clear();
        return ok;
    };

    const int rows = model.rowCount();
    bool ok = true;
    switch (format) {
    case Format::Csv: {
        const db::CsvWriter writer(columns);
        writer.writeHeader(out);
        for (int r = 0; r < rows && ok; ++r) {
            writer.writeRow(out, model.rowCells(r));
            ok = flush(false);
        }
        break;
    }
    case Format::Json: {
        db::JsonWriter writer(columns);
        writer.writeBegin(out);
        for (int r = 0; r < rows && ok; ++r) {
            writer.writeRow(out, model.rowCells(r));
            ok = flush(false);
        }
        if (ok)
            writer.writeEnd(out);
        break;
    }
    case Format::Sql: {
        const db::SqlInsertWriter writer(columns, tableName(model));
        for (int r = 0; r < rows && ok; ++r) {
            writer.writeRow(out, model.rowCells(r));
            ok = flush(false);
        }
        break;
    }
    }
    if (!ok || !flush(true) || ::fsync(temp.fd) != 0)
        return fail(errno);
    if (::close(temp.fd) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        *error = files::errorText(code);
        return false;
    }
    if (::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        ::unlink(tempName.constData());
        *error = files::errorText(code);
        return false;
    }
    return true;
}

} // namespace veldry::manager::console
