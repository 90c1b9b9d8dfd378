/*
 * Builds prompts as plain values whose buttons carry their own closures. The closures hold copies
 * of the id and callbacks, so a prompt can outlive the confirmation it was made from.
 */
#include "Common/OperatorPrompt.h"

#include <algorithm>

namespace quil {

std::optional<OperatorPrompt::Action> OperatorPrompt::cancelAction() const
{
    const auto cancel = std::find_if(actions.cbegin(), actions.cend(),
                                     [](const Action &action) { return action.role == Action::Role::cancel; });
    if (cancel != actions.cend())
        return *cancel;
    // This lets Escape answer a confirmation titled "OK", whose single button has the default role
    // and not the cancel role.
    if (actions.size() == 1)
        return actions.first();
    return std::nullopt;
}

OperatorPrompt OperatorPrompt::forConfirmation(const Confirmation &confirmation, ClearConfirmation clear)
{
    OperatorPrompt prompt;
    prompt.title = confirmation.title;
    prompt.message = confirmation.message;

    Action confirm;
    confirm.title = confirmation.confirmTitle;
    confirm.role = Action::Role::defaultAction;
    confirm.perform = [id = confirmation.id, onConfirm = confirmation.onConfirm, clear] {
        // Clearing comes after onConfirm: if that raises a new confirmation, the old id passed to
        // clear no longer matches it.
        if (onConfirm)
            onConfirm();
        if (clear)
            clear(id);
    };
    prompt.actions.append(confirm);

    // The comparison is exact and case-sensitive: "Ok" would still get a Cancel button.
    if (confirmation.confirmTitle != QLatin1String("OK")) {
        Action cancel;
        cancel.title = QStringLiteral("Cancel");
        cancel.role = Action::Role::cancel;
        cancel.perform = [id = confirmation.id, clear] {
            if (clear)
                clear(id);
        };
        prompt.actions.append(cancel);
    }
    return prompt;
}

OperatorPrompt OperatorPrompt::forInterruptedNotice(const QString &notice, std::function<void()> dismiss)
{
    Action ok;
    ok.title = QStringLiteral("OK");
    ok.role = Action::Role::cancel;
    ok.perform = std::move(dismiss);
    return OperatorPrompt{QStringLiteral("Recording interrupted"), notice, {ok}};
}

} // namespace quil
