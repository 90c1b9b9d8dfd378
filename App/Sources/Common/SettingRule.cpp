/*
 * Reads stored settings under one signature, so that a settings key can carry its rule as a
 * function pointer. The rules differ in what they do with a missing, mistyped or out-of-range
 * value: some fall back to the default, others clamp or give zero.
 */
#include "Common/SettingRule.h"

#include "Common/StoredValue.h"

#include <QuilPlatform/UserDefaults.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quil {

bool SettingRule::boolean(const UserDefaults &defaults, const QString &key, const bool &defaultValue)
{
    return defaults.boolValue(key, defaultValue);
}

bool SettingRule::truthValue(const UserDefaults &defaults, const QString &key, const bool &defaultValue)
{
    return StoredValue::truthValue(defaults.value(key)).value_or(defaultValue);
}

int SettingRule::integer(const UserDefaults &defaults, const QString &key, const int &defaultValue)
{
    const qlonglong value = defaults.integerValue(key, defaultValue);
    // Clamped before narrowing, so 3000000000 gives 2147483647 instead of wrapping to a negative
    // number.
    return int(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int SettingRule::dayCount(const UserDefaults &defaults, const QString &key, const int &defaultValue)
{
    const auto days = StoredValue::wholeNumber(defaults.value(key));
    if (!days)
        return defaultValue;
    // Zero and negative counts all become 0, so -5 gives 0 and not the default.
    if (*days < 1)
        return 0;
    // A count beyond an int means "keep everything" as surely as the largest int does.
    return int(std::min<qlonglong>(*days, std::numeric_limits<int>::max()));
}

double SettingRule::number(const UserDefaults &defaults, const QString &key, const double &defaultValue)
{
    const double value = defaults.doubleValue(key, defaultValue);
    // Infinity and NaN can be stored as doubles but would spoil later arithmetic.
    return std::isfinite(value) ? value : defaultValue;
}

double SettingRule::numberElseZero(const UserDefaults &defaults, const QString &key, const double &defaultValue)
{
    // The default serves only a key with no value at all. Once something is stored, a result that
    // is not finite gives 0 instead.
    if (!defaults.value(key).isValid())
        return defaultValue;
    const double value = defaults.doubleValue(key, 0);
    return std::isfinite(value) ? value : 0;
}

QString SettingRule::text(const UserDefaults &defaults, const QString &key, const QString &defaultValue)
{
    return defaults.stringValue(key, defaultValue);
}

} // namespace quil
