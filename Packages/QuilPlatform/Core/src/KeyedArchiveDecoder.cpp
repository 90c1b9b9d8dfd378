/*
 * Decodes a keyed archive held in a property list into plain QVariant values, or into a reason why
 * it was refused. The archive is a flat list of objects that point to each other by index, so
 * decoding starts at the root reference and follows references recursively, checking the class of
 * each object that names one. Each object's result is stored by index, which lets repeated
 * references share it and exposes cycles. A problem found at any depth throws Refused, which
 * unwinds the whole recursion, so a caller gets a complete value or none.
 */
#include "QuilPlatform/KeyedArchiveDecoder.h"

#include "QuilPlatform/PlatformError.h"
#include "QuilPlatform/PropertyList.h"

#include <QUrl>

#include <vector>

namespace quil {

namespace {

const QString kUidKey = QStringLiteral("CF$UID");
const QString kClassKey = QStringLiteral("$class");

// Thrown inside the decoder only; decode() turns it into its error text.
struct Refused {
    QString reason;
};

[[noreturn]] void refuse(const QString &reason)
{
    throw Refused{reason};
}

// Tests the stored type instead of converting, because QVariant would also turn text, Booleans and
// doubles into a number.
bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

// The map must hold the index and nothing else, so a dictionary that merely includes this key
// among others does not count as a reference.
bool isReference(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    return map.size() == 1 && map.contains(kUidKey) && isInteger(map.value(kUidKey));
}

enum class Plain { String, Data, Array, Dictionary, Url };

std::optional<Plain> plainClass(const QString &name)
{
    if (name == u"NSString" || name == u"NSMutableString")
        return Plain::String;
    if (name == u"NSData" || name == u"NSMutableData")
        return Plain::Data;
    if (name == u"NSArray" || name == u"NSMutableArray")
        return Plain::Array;
    if (name == u"NSDictionary" || name == u"NSMutableDictionary")
        return Plain::Dictionary;
    if (name == u"NSURL")
        return Plain::Url;
    return std::nullopt;
}

// Lives for one decode. Depth travels as an argument: the root is 0, and each step to a field,
// collection item or URL part adds 1. Class references add nothing.
class Decoder {
public:
    Decoder(QVariantList objects, const QStringList &allowed, int maxDepth)
        : m_objects(std::move(objects))
        , m_allowed(allowed)
        , m_maxDepth(maxDepth)
        , m_state(std::size_t(m_objects.size()), State::Unvisited)
        , m_decoded(std::size_t(m_objects.size()))
    {
    }

    QVariant reference(const QVariant &value, int depth)
    {
        if (!isReference(value))
            refuse(QStringLiteral("a value where a reference belongs"));
        return object(uidOf(value), depth);
    }

private:
    enum class State : unsigned char { Unvisited, InProgress, Done };

    // Expects a value that passed isReference(). The range is checked before the index is used:
    // with 3 objects, 0 to 2 pass, while -1 and 3 are refused.
    qsizetype uidOf(const QVariant &reference) const
    {
        const qlonglong uid = reference.toMap().value(kUidKey).toLongLong();
        if (uid < 0 || uid >= m_objects.size())
            refuse(QStringLiteral("reference %1 outside the %2 archived objects").arg(uid).arg(m_objects.size()));
        return qsizetype(uid);
    }

    QVariant object(qsizetype uid, int depth)
    {
        // Checked before the stored result is looked up, so even a finished object is refused when
        // reached too deep. With a limit of 1, the root's own items pass at depth 1 and their
        // items fail at depth 2.
        if (depth > m_maxDepth)
            refuse(QStringLiteral("nested deeper than %1 levels").arg(m_maxDepth));
        auto &state = m_state[std::size_t(uid)];
        if (state == State::Done)
            return m_decoded[std::size_t(uid)]; // shared, not copied: a reference may repeat
        if (state == State::InProgress)
            refuse(QStringLiteral("reference %1 leads back to itself").arg(uid));
        // Must be set before descending: if object 4 holds an array that refers to 4 again, the
        // inner call finds this mark and stops instead of recursing until the depth limit.
        state = State::InProgress;
        QVariant value = decodeEntry(m_objects.at(uid), depth);
        m_decoded[std::size_t(uid)] = value;
        m_state[std::size_t(uid)] = State::Done;
        return value;
    }

    QVariant decodeEntry(const QVariant &entry, int depth)
    {
        switch (entry.typeId()) {
        case QMetaType::QString:
            // The text "$null" stands for nil and becomes an invalid QVariant, which later checks
            // detect with isValid().
            return entry.toString() == u"$null" ? QVariant() : entry;
        case QMetaType::Bool:
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
        case QMetaType::QByteArray:
            return entry;
        case QMetaType::QVariantMap:
            break;
        default:
            refuse(QStringLiteral("an archived object of an unexpected kind"));
        }
        const QVariantMap fields = entry.toMap();
        if (!fields.contains(kClassKey))
            refuse(QStringLiteral("an archived object without a class"));
        // Plain classes are recognised before the allowed list is consulted, so they decode even
        // when the caller doesn't list them. Any other class must be listed by its exact name.
        const QString className = classNameAt(fields.value(kClassKey));
        if (const auto plain = plainClass(className))
            return decodePlain(*plain, fields, depth);
        if (!m_allowed.contains(className))
            refuse(QStringLiteral("class \"%1\" is not allowed").arg(className));
        KeyedArchiveDecoder::Object object{className, {}};
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.key() == kClassKey)
                continue;
            // A nil field stays in the object as an invalid QVariant, unlike in collections, where
            // nil is refused.
            object.fields.insert(it.key(), field(it.value(), depth));
        }
        return QVariant::fromValue(object);
    }

    // The archiver keeps Booleans and numbers in the object itself; everything
    // else is a reference.
    QVariant field(const QVariant &value, int depth)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            return value;
        default:
            return reference(value, depth + 1);
        }
    }

    // Reads the class record straight from the list instead of through object(), since
    // decodeEntry() would demand a class of the record too.
    QString classNameAt(const QVariant &classReference) const
    {
        if (!isReference(classReference))
            refuse(QStringLiteral("a class that is not a reference"));
        const QVariant record = m_objects.at(uidOf(classReference));
        const QVariant name = record.toMap().value(QStringLiteral("$classname"));
        if (record.typeId() != QMetaType::QVariantMap || name.typeId() != QMetaType::QString)
            refuse(QStringLiteral("a class record without a class name"));
        return name.toString();
    }

    // Only the key's presence is assured; the reference may still decode to nil, so callers check
    // the type of the result.
    QVariant required(const QVariantMap &fields, const char *key, int depth)
    {
        const QString name = QString::fromLatin1(key);
        if (!fields.contains(name))
            refuse(QStringLiteral("\"%1\" is missing").arg(name));
        return reference(fields.value(name), depth + 1);
    }

    // Decodes the items in archive order, which the dictionary case relies on to pair keys with
    // values. An absent list is refused like one of the wrong type, but an empty list is accepted.
    QVariantList references(const QVariantMap &fields, const char *key, int depth)
    {
        const QVariant list = fields.value(QString::fromLatin1(key));
        if (list.typeId() != QMetaType::QVariantList)
            refuse(QStringLiteral("\"%1\" is not a list").arg(QString::fromLatin1(key)));
        QVariantList items;
        for (const QVariant &item : list.toList()) {
            QVariant value = reference(item, depth + 1);
            if (!value.isValid())
                refuse(QStringLiteral("a collection holds nil"));
            items.append(std::move(value));
        }
        return items;
    }

    QVariant decodePlain(Plain kind, const QVariantMap &fields, int depth)
    {
        switch (kind) {
        case Plain::String: {
            // Text and bytes are read from the object's own fields, not through a reference.
            const QVariant text = fields.value(QStringLiteral("NS.string"));
            if (text.typeId() != QMetaType::QString)
                refuse(QStringLiteral("a string object without its text"));
            return text;
        }
        case Plain::Data: {
            const QVariant bytes = fields.value(QStringLiteral("NS.data"));
            if (bytes.typeId() != QMetaType::QByteArray)
                refuse(QStringLiteral("a data object without its bytes"));
            return bytes;
        }
        case Plain::Array:
            return references(fields, "NS.objects", depth);
        case Plain::Dictionary: {
            const QVariantList keys = references(fields, "NS.keys", depth);
            const QVariantList values = references(fields, "NS.objects", depth);
            // Keys and values are paired by position, so the counts must agree before the loop
            // indexes both lists.
            if (keys.size() != values.size())
                refuse(QStringLiteral("a dictionary with %1 keys and %2 values").arg(keys.size()).arg(values.size()));
            QVariantMap map;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                if (keys.at(i).typeId() != QMetaType::QString)
                    refuse(QStringLiteral("a dictionary key that is not text"));
                // If two keys have the same text, the later value replaces the earlier one.
                map.insert(keys.at(i).toString(), values.at(i));
            }
            return map;
        }
        case Plain::Url:
            return url(fields, depth);
        }
        refuse(QStringLiteral("an unknown plain class"));
    }

    QVariant url(const QVariantMap &fields, int depth)
    {
        const QVariant relative = required(fields, "NS.relative", depth);
        if (relative.typeId() != QMetaType::QString)
            refuse(QStringLiteral("a URL without its text"));
        const QUrl url(relative.toString(), QUrl::StrictMode);
        if (!url.isValid())
            refuse(QStringLiteral("a URL that does not parse"));
        // A missing base and a base that decodes to nil both mean the URL stands alone.
        const QVariant base = fields.contains(QStringLiteral("NS.base")) ? required(fields, "NS.base", depth) : QVariant();
        if (!base.isValid())
            return url;
        if (base.typeId() != QMetaType::QUrl)
            refuse(QStringLiteral("a URL whose base is not one"));
        // Standard URL resolution: a base path of /a/b with the relative text c gives /a/c.
        return base.toUrl().resolved(url);
    }

    // Must stay declared before m_state and m_decoded: members are initialised in declaration
    // order, and both take their size from this list.
    const QVariantList m_objects;
    // Refers to the caller's list, which must outlive the decoder.
    const QStringList &m_allowed;
    const int m_maxDepth;
    std::vector<State> m_state;
    std::vector<QVariant> m_decoded;
};

QVariant decodeArchive(const QByteArray &data, const QStringList &allowed, int maxDepth)
{
    QVariant archive;
    try {
        archive = PropertyList::fromData(data);
    } catch (const PlatformError &error) {
        // Translated to Refused so that decode() has a single failure type to catch.
        refuse(QStringLiteral("not a property list: %1").arg(error.description()));
    }
    if (archive.typeId() != QMetaType::QVariantMap)
        refuse(QStringLiteral("not a keyed archive"));
    const QVariantMap top = archive.toMap();
    if (top.value(QStringLiteral("$archiver")) != QVariant(QStringLiteral("NSKeyedArchiver")))
        refuse(QStringLiteral("not a keyed archive"));
    const QVariant version = top.value(QStringLiteral("$version"));
    // The type is tested first, so the text "100000" is refused instead of being converted.
    if (!isInteger(version) || version.toLongLong() != 100000)
        refuse(QStringLiteral("an archive version other than 100000"));
    const QVariant objects = top.value(QStringLiteral("$objects"));
    const QVariant roots = top.value(QStringLiteral("$top"));
    if (objects.typeId() != QMetaType::QVariantList || roots.typeId() != QMetaType::QVariantMap)
        refuse(QStringLiteral("an archive without its objects"));
    Decoder decoder(objects.toList(), allowed, maxDepth);
    // Only objects reachable from "root" are decoded; unreachable ones are never checked. A
    // missing root yields an invalid value, which reference() refuses.
    return decoder.reference(roots.toMap().value(QStringLiteral("root")), 0);
}

} // namespace

// Repeats the names that plainClass() accepts, so a change to one must be made in the other.
QStringList KeyedArchiveDecoder::plainClassNames()
{
    return {QStringLiteral("NSString"), QStringLiteral("NSMutableString"), QStringLiteral("NSData"),
            QStringLiteral("NSMutableData"), QStringLiteral("NSArray"), QStringLiteral("NSMutableArray"),
            QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"), QStringLiteral("NSURL")};
}

// A root that is nil counts as success, with an invalid QVariant as its value. Only Refused is
// caught here; other exceptions reach the caller.
KeyedArchiveDecoder::Result KeyedArchiveDecoder::decode(const QByteArray &data, const QStringList &allowedClassNames,
                                                        int maxDepth)
{
    try {
        return {decodeArchive(data, allowedClassNames, maxDepth), {}};
    } catch (const Refused &refused) {
        return {std::nullopt, refused.reason};
    }
}

} // namespace quil
