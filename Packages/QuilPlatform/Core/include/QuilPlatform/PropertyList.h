#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace quil {

// Reads and writes property lists (XML and binary) as QVariant trees:
//   <true/> <false/>  bool          <integer>  qlonglong    <real>  double
//   <string>          QString       <date>     QDateTime (UTC, whole seconds in XML)
//   <data>            QByteArray    <array>    QVariantList <dict>  QVariantMap
// A binary keyed-archive UID reads as {"CF$UID": n}, as the XML form spells it.
// Stateless: any thread may call it. Every failure throws PlatformError with the
// domain "PropertyList" and one of the ErrorCode values as its code.
class PropertyList {
public:
    enum class Format { Xml, Binary };
    // TooDeep: arrays and dictionaries nested deeper than kMaxDepth levels,
    // which the reader refuses before it recurses.
    enum class ErrorCode { Malformed = 1, UnsupportedValue = 2, FileAccess = 3, TooDeep = 4 };
    static constexpr int kMaxDepth = 512;

    // Reads either format; binary is recognised by its "bplist00" header.
    static QVariant fromData(const QByteArray &data);
    // Throws UnsupportedValue for a value with no property-list form (an invalid
    // QVariant, a QUrl, a date outside 1932-12-13..2069-01-19, an integer above
    // 2^63-1, a text with a NUL, or, in XML, one with a character XML cannot
    // carry: other control characters, U+FFFE, U+FFFF).
    static QByteArray toData(const QVariant &value, Format format);

    static QVariant readFile(const QString &path);
    // Atomic: the file is replaced only once the whole property list is written.
    static void writeFile(const QString &path, const QVariant &value, Format format);
};

} // namespace quil
