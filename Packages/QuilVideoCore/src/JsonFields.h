#pragma once

#include "QuilVideoCore/RecordDecodingError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <limits>
#include <optional>

namespace quil::json {

// Strict readers of one key: a missing required key or a value of the wrong
// JSON type throws RecordDecodingError. An optional key that is absent or null
// reads as absent.

inline QJsonValue required(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw RecordDecodingError(RecordDecodingError::Kind::MissingKey, key);
    return it.value();
}

inline std::optional<QJsonValue> optional(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    return it.value();
}

inline QString asString(const QJsonValue &value, const QString &key)
{
    if (!value.isString())
        throw RecordDecodingError(RecordDecodingError::Kind::WrongType, key);
    return value.toString();
}

inline bool asBool(const QJsonValue &value, const QString &key)
{
    if (!value.isBool())
        throw RecordDecodingError(RecordDecodingError::Kind::WrongType, key);
    return value.toBool();
}

inline double asDouble(const QJsonValue &value, const QString &key)
{
    if (!value.isDouble())
        throw RecordDecodingError(RecordDecodingError::Kind::WrongType, key);
    return value.toDouble();
}

inline qint64 asInteger(const QJsonValue &value, const QString &key)
{
    if (!value.isDouble())
        throw RecordDecodingError(RecordDecodingError::Kind::WrongType, key);
    // Qt reads a whole number that fits into a 64-bit integer, and one below
    // the range rounds to exactly -2^63 on the way in: that value cannot be
    // told from a number below the range, so it is refused with them, as are
    // fractions and numbers above the range.
    constexpr qint64 kSentinel = std::numeric_limits<qint64>::min();
    const qint64 integer = value.toInteger(kSentinel);
    if (integer == kSentinel)
        throw RecordDecodingError(RecordDecodingError::Kind::WrongType, key);
    return integer;
}

inline QJsonObject asObject(const QJsonValue &value, const QString &key)
{
    if (!value.isObject())
        throw RecordDecodingError(RecordDecodingError::Kind::WrongType, key);
    return value.toObject();
}

inline QString requiredString(const QJsonObject &o, const QString &key) { return asString(required(o, key), key); }
inline bool requiredBool(const QJsonObject &o, const QString &key) { return asBool(required(o, key), key); }

inline std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    const auto v = optional(o, key);
    return v ? std::optional(asString(*v, key)) : std::nullopt;
}

inline std::optional<bool> optionalBool(const QJsonObject &o, const QString &key)
{
    const auto v = optional(o, key);
    return v ? std::optional(asBool(*v, key)) : std::nullopt;
}

inline std::optional<double> optionalDouble(const QJsonObject &o, const QString &key)
{
    const auto v = optional(o, key);
    return v ? std::optional(asDouble(*v, key)) : std::nullopt;
}

template<typename T>
void insertIfPresent(QJsonObject &o, const QString &key, const std::optional<T> &value)
{
    if (value)
        o.insert(key, *value);
}

} // namespace quil::json
