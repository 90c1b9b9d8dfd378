#include "Common/OperatorPromptAlert.h"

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
        // One role for every button: the button box lays out each role in
        // insertion order on every desktop, but orders the roles differently
        // per desktop, which would reorder the prompt's buttons. Return and
        // Escape are given explicitly below.
        QPushButton *button = alert->addButton(action.title, QMessageBox::ActionRole);
        button->setObjectName(QStringLiteral("operatorPromptAction"));
        if (action.role == Role::defaultAction)
            alert->setDefaultButton(button);
        if (escape && escape->id == action.id)
            alert->setEscapeButton(button);
        const auto perform = action.perform;
        QObject::connect(button, &QAbstractButton::clicked, alert, [perform] {
            if (perform)
                perform();
        });
    }
    return alert;
}

void OperatorPromptAlert::withdraw(QMessageBox *alert)
{
    if (!alert)
        return;
    if (!alert->isVisible()) {
        // Answered already (closing) or never shown.
        alert->deleteLater();
        return;
    }
    // done(), not close(): a message box ignores a close without an escape
    // button. Deleted through WA_DeleteOnClose, as create() set it.
    alert->done(QDialog::Rejected);
}

} // namespace quil
