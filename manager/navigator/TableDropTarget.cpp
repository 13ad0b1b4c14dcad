/*
 * Packs a dragged table's description into a property list, unpacks it again, and decides whether
 * a drop is taken. drop() repeats the test of canDrop(), decodes the record, asks the destination
 * callback about the row under the pointer, and prints both ends. All refusals come before the
 * first line of output, so a refused drop prints nothing.
 */
#include "TableDropTarget.h"

#include "plist/PropertyList.h"

#include <QMimeData>
#include <QVariantMap>
#include <cstdio>

namespace veldry::manager::navigator {

QByteArray TableDragRecord::toPropertyList() const
{
    // These four keys are the format shared with fromPropertyList(); a key changed on one side
    // only would be read back as an empty text.
    return plist::toXml(QVariantMap { { QStringLiteral("Connection"), connection },
                                      { QStringLiteral("ConnectionID"), connectionId },
                                      { QStringLiteral("Database"), database },
                                      { QStringLiteral("Table"), table } });
}

std::optional<TableDragRecord> TableDragRecord::fromPropertyList(const QByteArray &xml)
{
    const auto value = plist::fromXml(xml);
    // Bytes that parse to another type, such as a list or a single text, are refused here.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // A missing key is no failure: its field becomes an empty string and the record still counts
    // as valid.
    const QVariantMap map = value->toMap();
    return TableDragRecord { map.value(QStringLiteral("Connection")).toString(),
                             map.value(QStringLiteral("ConnectionID")).toString(),
                             map.value(QStringLiteral("Database")).toString(),
                             map.value(QStringLiteral("Table")).toString() };
}

TableDropTarget::TableDropTarget(DestinationFn destination, QObject *parent)
    : QObject(parent)
    , m_destination(std::move(destination))
{ }

bool TableDropTarget::canDrop(const QMimeData *data,
                              Qt::DropAction action,
                              int row,
                              const QModelIndex &parent) const
{
    if (!data || action != Qt::CopyAction)
        return false;
    // The count is tested before first(), which must not be called on an empty list.
    const QStringList formats = data->formats();
    if (formats.size() != 1 || formats.first() != TableDragRecord::mimeType())
        return false;
    // Onto a row: no row of its own, the row's index as parent.
    return row == -1 && parent.isValid() && parent.row() >= 0;
}

bool TableDropTarget::drop(const QMimeData *data,
                           Qt::DropAction action,
                           int row,
                           const QModelIndex &parent)
{
    if (!canDrop(data, action, row, parent))
        return false;
    const auto record = TableDragRecord::fromPropertyList(data->data(TableDragRecord::mimeType()));
    const int target = parent.row();
    // Calling an empty std::function would throw, so a target without a callback is treated like a
    // row without a destination.
    const auto to = m_destination ? m_destination(target) : std::nullopt;
    if (!record || !to)
        return false;
    const auto line = [](const char *label, const QString &value) {
        std::printf("%s: %s\n", label, value.toUtf8().constData());
    };
    line("Original Connection", record->connection);
    line("Original ConnectionID", record->connectionId);
    line("Original Database", record->database);
    line("Original Table", record->table);
    std::printf("Copy to Row: %d\n", target);
    line("Copy to Connection", to->connection);
    line("Copy to ConnectionID", to->connectionId);
    line("Copy to Database", to->database);
    // Standard output may be buffered when it is not a terminal; flushing makes the lines appear
    // with the drop.
    std::fflush(stdout);
    return true;
}

} // namespace veldry::manager::navigator
