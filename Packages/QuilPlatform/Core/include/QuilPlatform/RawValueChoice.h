#pragma once

#include <QString>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>

namespace quil {

// The one way a choice stored or sent as text is read back: the case of
// `cases` whose raw value is `raw`, matched exactly, letter case included;
// nothing for any other text. The raw value is the choice's own rawValue()
// overload, or `toRaw` where it is a member (AppPrefs::rawValue).
template<typename Cases, typename ToRaw>
auto choiceFromRawValue(const Cases &cases, const QString &raw, ToRaw toRaw)
    -> std::optional<std::decay_t<decltype(*std::begin(cases))>>
{
    for (const auto choice : cases) {
        if (toRaw(choice) == raw)
            return choice;
    }
    return std::nullopt;
}

template<typename Cases>
auto choiceFromRawValue(const Cases &cases, const QString &raw)
    -> std::optional<std::decay_t<decltype(*std::begin(cases))>>
{
    return choiceFromRawValue(cases, raw, [](auto choice) { return rawValue(choice); });
}

template<typename Choice>
std::optional<Choice> choiceFromRawValue(std::initializer_list<Choice> cases, const QString &raw)
{
    return choiceFromRawValue<std::initializer_list<Choice>>(cases, raw);
}

} // namespace quil
