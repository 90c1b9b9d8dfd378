/*
 * Picks the action Escape runs from a prompt's list, as a copy that keeps the original's `id`.
 */
#include "CameraStation/Operator/OperatorPrompt.h"

#include <algorithm>

namespace quil {

std::optional<OperatorPrompt::Action> OperatorPrompt::cancelAction() const
{
    const auto cancel = std::find_if(actions.cbegin(), actions.cend(),
                                     [](const Action &action) { return action.role == Action::Role::cancel; });
    if (cancel != actions.cend())
        return *cancel;
    // Two plain actions give none, as Escape cannot choose between them.
    if (actions.size() == 1)
        return actions.first();
    return std::nullopt;
}

} // namespace quil
