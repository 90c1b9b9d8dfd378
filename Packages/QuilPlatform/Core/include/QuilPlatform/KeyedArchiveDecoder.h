// Here: stands in for the other OS's secure keyed unarchiver; reads archives
// that its keyed archiver wrote (a binary or XML property list).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quil {

// Decodes a keyed archive ("$archiver", "$version", "$objects", "$top") into a
// QVariant tree, refusing anything it was not told to expect:
//   - objects of a class outside the allow-list: the plain classes below plus
//     the caller's class names, matched on "$classname" exactly;
//   - a reference ({"CF$UID": n}) outside "$objects", or one that leads back
//     to an object being decoded (a cycle);
//   - nesting deeper than the depth limit, and any part not in the archive's
//     layout (a value where a reference belongs, a dictionary key that is not
//     text, a class record that is not one).
// The forms decoded:
//   "$null"                        invalid QVariant (nil)
//   plain text, numbers, data      QString, bool / qlonglong / double, QByteArray
//   NSString, NSMutableString      QString ("NS.string")
//   NSData, NSMutableData          QByteArray ("NS.data")
//   NSArray, NSMutableArray        QVariantList ("NS.objects"; no nil items)
//   NSDictionary, NSMutableDictionary  QVariantMap ("NS.keys" texts, "NS.objects")
//   NSURL                          QUrl ("NS.relative" text against "NS.base")
//   an allowed class of the caller Object: its class name and every field
//                                  but "$class", references decoded
// Stateless; never throws: any thread may call it.
class KeyedArchiveDecoder {
public:
    struct Object {
        QString className;
        QVariantMap fields;
        friend bool operator==(const Object &, const Object &) = default;
    };

    struct Result {
        // The root object when decoding succeeded (an invalid QVariant for a nil root).
        std::optional<QVariant> root;
        // Why it failed; empty on success.
        QString error;
    };

    static constexpr int kDefaultMaxDepth = 32;

    static QStringList plainClassNames();

    // `allowedClassNames`: the caller's own archived class names, decoded as Object.
    static Result decode(const QByteArray &data, const QStringList &allowedClassNames,
                         int maxDepth = kDefaultMaxDepth);
};

} // namespace quil

Q_DECLARE_METATYPE(quil::KeyedArchiveDecoder::Object)
