#pragma once

#include <QString>

#include <utility>

namespace quil {

class UserDefaults;

// One setting as every reader, binding and view sees it: its key, its default
// and its reading rule, which turns what is stored into a value (the default
// when nothing is stored or the rule refuses what is). Each area declares its
// keys once, in its settings catalogue; nothing else spells them, so a check
// box can never show a value under another rule than the code that acts on it.
template<typename T>
class SettingKey {
public:
    using Rule = T (*)(const UserDefaults &defaults, const QString &key, const T &defaultValue);

    SettingKey(const char *key, T defaultValue, Rule rule)
        : m_key(QString::fromLatin1(key))
        , m_defaultValue(std::move(defaultValue))
        , m_rule(rule)
    {
    }

    const QString &key() const { return m_key; }
    const T &defaultValue() const { return m_defaultValue; }
    T read(const UserDefaults &defaults) const { return m_rule(defaults, m_key, m_defaultValue); }

private:
    QString m_key;
    T m_defaultValue;
    Rule m_rule;
};

} // namespace quil
