/*
 * Reads a QVariant by its stored type before converting it, so Qt's own lenient conversions, such
 * as text to number, never come into play.
 */
#include "Common/StoredValue.h"

#include <limits>

namespace quil {

std::optional<bool> StoredValue::truthValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<qlonglong> StoredValue::wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        // Never wraps to a negative count.
        const qulonglong number = value.toULongLong();
        // 9223372036854775808, one above the signed maximum, is returned as 9223372036854775807.
        if (number > qulonglong(std::numeric_limits<qlonglong>::max()))
            return std::numeric_limits<qlonglong>::max();
        return qlonglong(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace quil
