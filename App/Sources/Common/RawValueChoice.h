#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// The one way a stored choice is built from its text: the raw value of one of
// `cases`, matched exactly, letter case included; nothing for any other text.
// `rawValue` is the choice's own rawValue() overload.
template<typename Choice>
std::optional<Choice> choiceFromRawValue(const QList<Choice> &cases, const QString &raw)
{
    for (const Choice choice : cases) {
        if (rawValue(choice) == raw)
            return choice;
    }
    return std::nullopt;
}

} // namespace quil
