#include "QuilRQ7UploadUIKit/RQ7AccountCheckRow.h"

#include <QuilPlatform/SystemImage.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quil {

RQ7AccountCheckRow::RQ7AccountCheckRow(RQ7AccountCheck &check, QWidget *parent)
    : QWidget(parent)
    , m_check(check)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
    , m_again(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addWidget(m_again, 0, Qt::AlignVCenter);
    row->addStretch();
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_again->setAutoRaise(true);
    m_again->setFixedSize(16, 16);
    m_again->setIcon(SystemImage::icon(QStringLiteral("arrow.clockwise")));
    m_again->setToolTip(QStringLiteral("Check the account and location with the server again"));
    m_again->setAccessibleName(QStringLiteral("Check account again"));
    connect(m_again, &QToolButton::clicked, &check, &RQ7AccountCheck::checkNow);
    connect(&check, &RQ7AccountCheck::stateChanged, this, &RQ7AccountCheckRow::refresh);
    connect(&check, &RQ7AccountCheck::isCheckingChanged, this, &RQ7AccountCheckRow::refresh);
    refresh();
}

RQ7AccountCheckRow::Look RQ7AccountCheckRow::lookOf(const RQ7AccountCheck::State &state)
{
    using Kind = RQ7AccountCheck::State::Kind;
    switch (state.kind) {
    case Kind::Valid:
        if (state.text.isEmpty())
            return {QStringLiteral("checkmark.circle.fill"), RQ7Tint::Green, QStringLiteral("Account OK"), RQ7Tint::Secondary};
        return {QStringLiteral("checkmark.circle.fill"), RQ7Tint::Green,
                QStringLiteral("Event: <b>") + state.text.toHtmlEscaped() + QStringLiteral("</b>"), RQ7Tint::Secondary};
    case Kind::Invalid:
        return {QStringLiteral("exclamationmark.triangle.fill"), RQ7Tint::Red,
                QStringLiteral("Not recognised \u2014 check account / location"), RQ7Tint::Red};
    case Kind::Unreachable:
        return {QStringLiteral("wifi.exclamationmark"), RQ7Tint::Secondary,
                QStringLiteral("Can't reach server \u2014 will retry"), RQ7Tint::Secondary};
    case Kind::Checking:
        break;
    }
    return {QString(), RQ7Tint::Secondary, QStringLiteral("Checking account\u2026"), RQ7Tint::Secondary};
}

void RQ7AccountCheckRow::refresh()
{
    const Look look = lookOf(m_check.state());
    m_symbol->setVisible(!look.symbol.isEmpty());
    if (!look.symbol.isEmpty())
        m_symbol->setPixmap(SystemImage::icon(look.symbol).pixmap(14, 14));
    m_symbol->setStyleSheet(QStringLiteral("color: %1").arg(styleColour(look.symbolTint)));
    m_text->setTextFormat(Qt::RichText);
    m_text->setText(look.text);
    m_text->setStyleSheet(QStringLiteral("color: %1").arg(styleColour(look.textTint)));
    m_again->setEnabled(!m_check.isChecking());
}

} // namespace quil
