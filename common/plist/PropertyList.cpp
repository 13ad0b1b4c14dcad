/*
 * Converts between XML property lists and QVariant trees through libplist. Reading parses the text
 * into a node tree, copies it recursively into Qt values and frees the tree; writing builds a node
 * tree from the variant, serialises it and frees it likewise. Only root nodes are owned by a
 * guard, because a container frees its children with itself.
 */
#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace veldry::plist {

namespace {

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01.
constexpr qint64 kAppleEpochOffset = 978307200;

struct NodeDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Takes ownership of a text the library allocated and frees it after copying; null gives an empty
// string.
QString takeString(char *text)
{
    QString s = QString::fromUtf8(text ? text : "");
    std::free(text);
    return s;
}

// Borrows the node and copies everything out, so the result outlives the tree. Dictionaries come
// back sorted by key, not in document order.
QVariant toVariant(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary.
            if (!value) {
                std::free(key);
                break;
            }
            map.insert(takeString(key), toVariant(value));
        }
        // The iterator is a separate allocation that freeing the tree does not cover.
        std::free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_STRING: {
        char *text = nullptr;
        plist_get_string_val(node, &text);
        return takeString(text);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qlonglong(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The node counts from 2001: sec 0 with usec 500000 gives 978307200500 ms, half a second
        // into that year in UTC. Anything finer than a millisecond is dropped.
        return QDateTime::fromMSecsSinceEpoch((qint64(sec) + kAppleEpochOffset) * 1000 + usec / 1000,
                                              Qt::UTC);
    }
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QByteArray bytes(data, qsizetype(length));
        std::free(data);
        return bytes;
    }
    // Node types without a case above become an invalid QVariant.
    default:
        return {};
    }
}

// Returns a new node that the caller owns until it is put into a container, which then takes it
// over.
plist_t fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, fromVariant(item));
        return array;
    }
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QDateTime: {
        // Reverses the shift done on reading: 978307201250 ms leaves 1250, stored as 1 second and
        // 250000 microseconds.
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kAppleEpochOffset * 1000;
        return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    // Other types are stored as their string form; an invalid QVariant becomes an empty string.
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

} // namespace

// No value means empty input or a failed parse, which differs from a value holding an invalid
// QVariant.
std::optional<QVariant> fromXml(const QByteArray &xml)
{
    if (xml.isEmpty())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    if (!root)
        return std::nullopt;
    Node guard(root);
    return toVariant(root);
}

// An unreadable file and an empty one both give no value.
std::optional<QVariant> fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromXml(file.readAll());
}

QByteArray toXml(const QVariant &value)
{
    Node root(fromVariant(value));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    // The bytes are copied before the library's buffer is released with its own free function.
    QByteArray out(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return out;
}

} // namespace veldry::plist
