/*
 * Sorts property-list values by their exact QVariant type and reads numbers and text from them
 * without guessing. The tests look at the stored type, not at what QVariant could convert, so the
 * text "5" is no number here. The readers build on these tests and return nothing for a value of
 * the wrong kind.
 */
#include "Settings/PlistValue.h"

#include <QLocale>

#include <cmath>

namespace quil {

bool PlistValue::isBoolean(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool;
}

bool PlistValue::isNumber(const QVariant &value)
{
    // Boolean is in the list, so callers that treat it differently must test isBoolean first.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool PlistValue::isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool PlistValue::isDate(const QVariant &value)
{
    return value.typeId() == QMetaType::QDateTime;
}

bool PlistValue::isData(const QVariant &value)
{
    return value.typeId() == QMetaType::QByteArray;
}

bool PlistValue::isList(const QVariant &value)
{
    // Qt has a separate type for lists made of strings only; both count as lists.
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool PlistValue::isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

std::optional<qlonglong> PlistValue::wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // Anything above the signed maximum would wrap to a negative number.
        if (value.toULongLong() > qulonglong(std::numeric_limits<qlonglong>::max()))
            return std::nullopt;
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // Cuts towards zero: 3.7 gives 3 and -3.7 gives -3.
        const double real = std::trunc(value.toDouble());
        // 2^63 is the first real past the range; NaN fails both tests.
        if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0))
            return std::nullopt;
        return qlonglong(real);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> PlistValue::realNumber(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    if (isBoolean(value))
        return value.toBool() ? 1.0 : 0.0;
    return value.toDouble();
}

QString PlistValue::numberText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        // A whole real such as 30.0 prints as "30". The finite test and the 1e15 limit come before
        // the cast, which is undefined for values that do not fit.
        if (std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 1e15)
            return QString::number(qlonglong(real));
        return QString::number(real, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

std::optional<QString> PlistValue::text(const QVariant &value)
{
    if (!isText(value))
        return std::nullopt;
    return value.toString();
}

} // namespace quil
