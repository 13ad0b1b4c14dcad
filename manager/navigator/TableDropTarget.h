#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QMimeData;

namespace veldry::manager::navigator {

// What a drag of a table description carries: an XML property list of four texts.
struct TableDragRecord
{
    QString connection; // display name of the source server entry
    QString connectionId; // its entry key
    QString database;
    QString table;

    static QString mimeType() { return QStringLiteral("VeldryTableType"); }
    QByteArray toPropertyList() const;
    // nullopt when the bytes are not a property list holding a map.
    static std::optional<TableDragRecord> fromPropertyList(const QByteArray &xml);
};

// The drop target of the navigator's database list. A drop is taken, as a copy, only when the
// dragged data offers exactly one type, "VeldryTableType", and it lands on a row (the item views
// pass such a drop as row -1 under the row's index; a drop between rows comes with a row of its
// own and no parent). Taking it writes where the table came from and where it was dropped to
// standard output; nothing is copied and no list changes. UI thread.
class TableDropTarget : public QObject
{
    Q_OBJECT

public:
    // Where a drop onto database row `row` would copy to.
    struct Destination
    {
        QString connection;
        QString connectionId;
        QString database;
    };
    using DestinationFn = std::function<std::optional<Destination>(int row)>;

    TableDropTarget(DestinationFn destination, QObject *parent);

    bool
    canDrop(const QMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent) const;
    bool drop(const QMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent);

private:
    DestinationFn m_destination;
};

} // namespace veldry::manager::navigator
