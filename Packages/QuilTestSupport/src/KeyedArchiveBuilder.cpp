/*
 * Builds a property list in the NSKeyedArchiver layout, a flat table of objects that refer to one
 * another by index. encode() walks a value depth first and returns a reference to its entry, and
 * data() wraps the table around the root reference. Entries are only appended, so references
 * already given out stay valid.
 */
#include "QuilTestSupport/KeyedArchiveBuilder.h"

#include <QUrl>

namespace quil::test {

// Entry 0 is the format's marker for nil, so the first added entry gets index 1.
KeyedArchiveBuilder::KeyedArchiveBuilder() : m_objects{QStringLiteral("$null")} {}

QVariant KeyedArchiveBuilder::reference(qlonglong uid)
{
    return QVariantMap{{QStringLiteral("CF$UID"), uid}};
}

QVariant KeyedArchiveBuilder::add(const QVariant &entry)
{
    m_objects.append(entry);
    return reference(m_objects.size() - 1);
}

QVariant KeyedArchiveBuilder::classReference(const QString &className)
{
    // Each class is described once and shared by its objects. Entries that are not maps convert to
    // an empty map and so never match.
    for (qsizetype i = 0; i < m_objects.size(); ++i) {
        if (m_objects.at(i).toMap().value(QStringLiteral("$classname")) == QVariant(className))
            return reference(i);
    }
    return add(QVariantMap{{QStringLiteral("$classname"), className},
                           {QStringLiteral("$classes"), QVariantList{className, QStringLiteral("NSObject")}}});
}

QVariant KeyedArchiveBuilder::addObject(const QString &className, QVariantMap fields)
{
    fields.insert(QStringLiteral("$class"), classReference(className));
    return add(fields);
}

QVariant KeyedArchiveBuilder::encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return nullReference();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QVariantList items;
        // Items go into the table before their array. In a new builder the list ("a") puts "a" at
        // 1, the NSArray class at 2 and the array at 3.
        for (const QVariant &item : value.toList())
            items.append(encode(item));
        return addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), items}});
    }
    case QMetaType::QVariantMap: {
        QVariantList keys;
        QVariantList items;
        const QVariantMap map = value.toMap();
        // Keys and values go into parallel lists, so position i in one belongs to position i in
        // the other.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            keys.append(encode(it.key()));
            items.append(encode(it.value()));
        }
        return addObject(QStringLiteral("NSDictionary"),
                         {{QStringLiteral("NS.keys"), keys}, {QStringLiteral("NS.objects"), items}});
    }
    case QMetaType::QUrl:
        return addObject(QStringLiteral("NSURL"), {{QStringLiteral("NS.base"), nullReference()},
                                                   {QStringLiteral("NS.relative"), encode(value.toUrl().toString())}});
    default:
        // Other values are stored as they are, with a new entry each time even when equal ones
        // exist.
        return add(value);
    }
}

QByteArray KeyedArchiveBuilder::data(const QVariant &root, PropertyList::Format format) const
{
    const QVariantMap archive{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                              {QStringLiteral("$version"), 100000},
                              {QStringLiteral("$objects"), m_objects},
                              {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), root}}}};
    return PropertyList::toData(archive, format);
}

} // namespace quil::test
