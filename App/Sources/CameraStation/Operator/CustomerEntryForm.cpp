/*
 * Collects a customer's name and answers at most once. Return and Start both lead to `submit`,
 * which validates the text and either shows the message for another try or emits `accepted`;
 * Cancel skips the validation. Both ways out share `m_answered`, so the first signal is the only
 * one. The form does not close itself: that is left to the receiver.
 */
#include "CameraStation/Operator/CustomerEntryForm.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

CustomerEntryForm::CustomerEntryForm(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_message(new QLabel(this))
    , m_start(new QPushButton(QStringLiteral("Start"), this))
{
    setObjectName(QStringLiteral("customerEntryForm"));
    setFixedWidth(300);
    auto *title = new QLabel(QStringLiteral("Customer ID"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_field->setObjectName(QStringLiteral("customerIDField"));
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_message->setObjectName(QStringLiteral("customerEntryMessage"));
    // Messages are shown literally, so markup characters in them are not read as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("customerEntryCancel"));
    // In a dialog, Return also presses an auto-default button; without that, Return in the field
    // reaches `submit` through returnPressed alone.
    cancel->setAutoDefault(false);
    m_start->setObjectName(QStringLiteral("customerEntryStart"));
    m_start->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_start);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(m_field);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    connect(m_field, &QLineEdit::returnPressed, this, &CustomerEntryForm::submit);
    connect(m_start, &QPushButton::clicked, this, &CustomerEntryForm::submit);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_answered)
            return;
        m_answered = true;
        Q_EMIT cancelled();
    });
    m_field->setFocus();
}

void CustomerEntryForm::submit()
{
    // A second Return while the receiver is still busy with the first must not start twice.
    if (m_answered)
        return;
    const auto outcome = EntryValidation::validate(m_field->text(), EntryType::Name, QDateTime::currentDateTime());
    if (outcome.kind == EntryValidation::Outcome::Kind::Invalid) {
        m_message->setText(outcome.message);
        m_message->show();
        return;
    }
    // Set before the signal, so a receiver that runs an event loop of its own cannot get a second
    // answer.
    m_answered = true;
    Q_EMIT accepted(outcome);
}

} // namespace quil
