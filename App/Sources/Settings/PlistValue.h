#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace quil {

// The reading of one property-list value as the settings files see it. The
// values are the QVariant trees PropertyList and UserDefaults hand out: a
// Boolean is a bool, never an integer, so it survives a round trip as one.
// Where a number is asked for, a Boolean still counts as the number 1 or 0;
// these are the only places that decide so. Pure; any thread.
class PlistValue {
public:
    static bool isBoolean(const QVariant &value);
    // Any number, a Boolean included.
    static bool isNumber(const QVariant &value);
    static bool isText(const QVariant &value);
    static bool isDate(const QVariant &value);
    static bool isData(const QVariant &value);
    static bool isList(const QVariant &value);
    static bool isMap(const QVariant &value);

    // The whole part of a number (a real is truncated, a Boolean is 1 or 0);
    // nothing for any other value or a real outside the 64-bit range.
    static std::optional<qlonglong> wholeNumber(const QVariant &value);
    static std::optional<double> realNumber(const QVariant &value);
    // The number's plain decimal text: a Boolean reads 1 or 0, a whole real
    // has no fraction, any other real its shortest text ("29.97").
    static QString numberText(const QVariant &value);
    // The text under `value`, when it is one.
    static std::optional<QString> text(const QVariant &value);
};

} // namespace quil
