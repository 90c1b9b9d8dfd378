/*
 * Turns an operator prompt into a message box with one button per action, each running its action
 * when clicked. The box is returned unshown and deletes itself on close, so the caller shows it
 * and must not keep a bare pointer past that.
 */
#include "CameraStation/Operator/OperatorPromptAlert.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace quil {

QMessageBox *OperatorPromptAlert::create(const OperatorPrompt &prompt, QWidget *parent)
{
    auto *alert = new QMessageBox(parent);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(prompt.title);
    alert->setInformativeText(prompt.message);
    const auto escape = prompt.cancelAction();
    for (const auto &action : prompt.actions) {
        using Role = OperatorPrompt::Action::Role;
        const auto buttonRole = action.role == Role::cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton *button = alert->addButton(action.title, buttonRole);
        button->setObjectName(QStringLiteral("operatorPromptAction"));
        if (action.role == Role::defaultAction)
            alert->setDefaultButton(button);
        // Matched by `id`, since `cancelAction` returns a copy and titles may repeat.
        if (escape && escape->id == action.id)
            alert->setEscapeButton(button);
        // Copied into the connection, because the box can outlive the `prompt` it was made from.
        const auto perform = action.perform;
        QObject::connect(button, &QAbstractButton::clicked, alert, [perform] {
            if (perform)
                perform();
        });
    }
    return alert;
}

} // namespace quil
