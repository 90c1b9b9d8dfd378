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
};

} // namespace quil
