#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quil {

// An operator alert with its ordered actions, as the Camera Station shows it
// in its window or in the standalone prompt panel. A plain value; `perform`
// runs on the main thread.
struct OperatorPrompt {
    // One question of the Camera Station model, as the prompt needs it.
    struct Confirmation {
        QUuid id;
        QString title;
        QString message;
        QString confirmTitle;
        std::function<void()> onConfirm;
    };
    // Clears the model's confirmation when it is still the one with this id.
    using ClearConfirmation = std::function<void(const QUuid &id)>;

    struct Action {
        enum class Role { plain, defaultAction, cancel };

        QUuid id = QUuid::createUuid();
        QString title;
        Role role = Role::plain;
        std::function<void()> perform;
    };

    QString title;
    QString message;
    QList<Action> actions;

    // What Escape runs: the first cancel action; else the only action; else none.
    std::optional<Action> cancelAction() const;

    // The confirmation's title and message; `confirmTitle` (default action)
    // runs onConfirm and then clears the confirmation; unless it reads exactly
    // "OK", "Cancel" (cancel) only clears it. Both clear through `clear` with
    // the confirmation's own id, so a late answer never clears a newer one.
    static OperatorPrompt forConfirmation(const Confirmation &confirmation, ClearConfirmation clear);
    // "Recording interrupted" with `notice` as the message and one "OK"
    // (cancel) that runs `dismiss`, which clears the job manager's notice.
    static OperatorPrompt forInterruptedNotice(const QString &notice, std::function<void()> dismiss);
};

} // namespace quil
