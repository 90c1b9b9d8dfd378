#pragma once

#include <QString>

namespace quil {

class UserDefaults;

// The reading rules of the settings catalogues: how what is stored under a key
// becomes the setting's value. Whatever a rule refuses reads as the setting's
// default. Pure reads of `defaults`; any thread that owns it.
class SettingRule {
public:
    // Any Boolean the store can tell: a Boolean, a number (0 is off) or text
    // such as "YES" or "no" (UserDefaults::boolValue).
    static bool boolean(const UserDefaults &defaults, const QString &key, const bool &defaultValue);
    // A stored Boolean only: a number or a text such as "NO" reads as the default.
    static bool truthValue(const UserDefaults &defaults, const QString &key, const bool &defaultValue);
    // Any whole number the store can tell (UserDefaults::integerValue).
    static int integer(const UserDefaults &defaults, const QString &key, const int &defaultValue);
    // A stored integer only, 0 when below 1 and the largest int beyond it:
    // a count of days to keep something.
    static int dayCount(const UserDefaults &defaults, const QString &key, const int &defaultValue);
    // Any finite number the store can tell (UserDefaults::doubleValue).
    static double number(const UserDefaults &defaults, const QString &key, const double &defaultValue);
    // Like `number` while nothing is stored; a stored value that is no finite
    // number reads 0 (for a frame rate: none asked for).
    static double numberElseZero(const UserDefaults &defaults, const QString &key, const double &defaultValue);
    // The stored text, or a number written as text (UserDefaults::stringValue).
    static QString text(const UserDefaults &defaults, const QString &key, const QString &defaultValue);

    // The raw value of one of a choice's cases (`fromRaw` knows them); the
    // default for any other text or number.
    template<auto fromRaw>
    static QString choiceText(const UserDefaults &defaults, const QString &key, const QString &defaultValue)
    {
        const QString raw = text(defaults, key, defaultValue);
        return fromRaw(raw) ? raw : defaultValue;
    }
    template<auto fromRaw>
    static int choiceNumber(const UserDefaults &defaults, const QString &key, const int &defaultValue)
    {
        const int raw = integer(defaults, key, defaultValue);
        return fromRaw(raw) ? raw : defaultValue;
    }
};

} // namespace quil
