/*
 * Builds the whole alert once, in the constructor, from the prompt it keeps: icon, title, optional
 * message, then the action buttons. A click and a plain Return take the same path, because Return
 * only clicks the default button, whose handler passes the action to the callback. The view
 * neither closes itself nor performs an action; both are left to whoever supplied the callback.
 */
#include "Common/StandaloneAlertView.h"

#include <QuilPlatform/SystemImage.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

namespace {

// Plain text format keeps any markup in an operator's text literal, and word wrap makes long text
// grow downwards inside the fixed width.
QLabel *centredText(const QString &text, const QFont &font, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

StandaloneAlertView::StandaloneAlertView(OperatorPrompt prompt,
                                         std::function<void(const OperatorPrompt::Action &)> answer, QWidget *parent)
    : QWidget(parent)
    , m_prompt(std::move(prompt))
    , m_answer(std::move(answer))
{
    setObjectName(QStringLiteral("standaloneAlertView"));
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alertIcon"));
    icon->setPixmap(SystemImage::icon(QStringLiteral("film")).pixmap(64, 64));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    QFont headline = font();
    headline.setBold(true);
    layout->addWidget(centredText(m_prompt.title, headline, QStringLiteral("alertTitle"), this));
    if (!m_prompt.message.isEmpty()) {
        QFont callout = font();
        // Scaled from the widget's own font, so a 10-point font gives a 9.2-point message.
        callout.setPointSizeF(callout.pointSizeF() * 0.92);
        layout->addWidget(centredText(m_prompt.message, callout, QStringLiteral("alertMessage"), this));
    }

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 4, 0, 0);
    for (const OperatorPrompt::Action &action : m_prompt.actions) {
        auto *button = new QPushButton(action.title, this);
        button->setObjectName(QStringLiteral("alertAction"));
        button->setProperty("actionId", action.id);
        button->setMinimumHeight(32);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Return is ours (keyPressEvent); a focused button must not take it.
        button->setAutoDefault(false);
        if (action.role == OperatorPrompt::Action::Role::defaultAction) {
            button->setDefault(true);
            QFont bold = button->font();
            bold.setBold(true);
            button->setFont(bold);
            // When several actions have the default role each is drawn bold, but Return belongs to
            // the first.
            if (!m_defaultButton)
                m_defaultButton = button;
        }
        // The action is captured by value, so the handler does not depend on the loop variable.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (m_answer)
                m_answer(action);
        });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    if (m_defaultButton)
        m_defaultButton->setFocus();
}

void StandaloneAlertView::keyPressEvent(QKeyEvent *event)
{
    // Return is consumed even when there is no default button. Other keys, Escape among them, go
    // to the base class, which ignores them so that they travel up to the panel.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (m_defaultButton)
            m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quil
