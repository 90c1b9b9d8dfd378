/*
 * Shows the state of an account check as a symbol, a text and a button that checks again. The row
 * keeps no copy of the state: both signals of the check lead to refresh(), which reads it afresh
 * and maps it to symbol, text and tints through lookOf(). refreshButton() then decides between
 * arrow and spinner, and also runs alone when the pointer enters or leaves the button.
 */
#include "QuilRQ7UploadUIKit/RQ7AccountCheckRow.h"

#include "RQ7Spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace quil {

// The check is held by reference and must outlive the row. The spinner is a child of the button
// and covers its full 16 by 16 area, so swapping it with the icon never shifts the layout.
RQ7AccountCheckRow::RQ7AccountCheckRow(RQ7AccountCheck &check, QWidget *parent)
    : QWidget(parent)
    , m_check(check)
    , m_symbol(new QLabel(this))
    , m_text(new QLabel(this))
    , m_again(new QToolButton(this))
    , m_spinner(new RQ7Spinner(m_again))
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
    m_again->setObjectName(QStringLiteral("checkAccountAgain"));
    m_again->setFixedSize(16, 16);
    m_again->setIconSize(QSize(14, 14));
    // Enter and leave events reach only the button, so the row has to filter them to colour the
    // arrow on hover.
    m_again->installEventFilter(this);
    m_spinner->setGeometry(0, 0, 16, 16);
    m_again->setToolTip(QStringLiteral("Check the account and location with the server again"));
    m_again->setAccessibleName(QStringLiteral("Check account again"));
    connect(m_again, &QToolButton::clicked, &check, &RQ7AccountCheck::checkNow);
    connect(&check, &RQ7AccountCheck::stateChanged, this, &RQ7AccountCheckRow::refresh);
    connect(&check, &RQ7AccountCheck::isCheckingChanged, this, &RQ7AccountCheckRow::refresh);
    refresh();
}

// A pure mapping from state to appearance. An empty symbol, as for Checking, makes refresh() hide
// the symbol label.
RQ7AccountCheckRow::Look RQ7AccountCheckRow::lookOf(const RQ7AccountCheck::State &state)
{
    using Kind = RQ7AccountCheck::State::Kind;
    switch (state.kind) {
    case Kind::Valid:
        if (state.text.isEmpty())
            return {QStringLiteral("checkmark.circle.fill"), RQ7Tint::Green, QStringLiteral("Account OK"), RQ7Tint::Secondary};
        // The label renders rich text, so the event name is escaped: an ampersand or angle bracket
        // in it appears as typed instead of being read as markup.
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

// Spins during a running check whatever the last result was, and also in the Checking state when
// no check is running.
bool RQ7AccountCheckRow::spinsFor(const RQ7AccountCheck::State &state, bool isChecking)
{
    return isChecking || state.kind == RQ7AccountCheck::State::Kind::Checking;
}

bool RQ7AccountCheckRow::isSpinning() const
{
    // isHidden() looks at the spinner's own flag, so the answer holds even while the row or its
    // window isn't shown; isVisible() would be false then.
    return !m_spinner->isHidden();
}

bool RQ7AccountCheckRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_again && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool hovering = event->type() == QEvent::Enter;
        if (hovering != m_hovering) {
            m_hovering = hovering;
            refreshButton();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RQ7AccountCheckRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Symbols are drawn in palette colours.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void RQ7AccountCheckRow::refresh()
{
    const Look look = lookOf(m_check.state());
    m_symbol->setVisible(!look.symbol.isEmpty());
    if (!look.symbol.isEmpty())
        m_symbol->setPixmap(tintedSymbol(look.symbol, 14, tintColour(look.symbolTint, palette()), devicePixelRatioF()));
    m_text->setTextFormat(Qt::RichText);
    m_text->setText(look.text);
    m_text->setStyleSheet(QStringLiteral("color: %1").arg(styleColour(look.textTint)));
    // Disabled during a check, so a click can't ask for another one meanwhile.
    m_again->setEnabled(!m_check.isChecking());
    refreshButton();
}

void RQ7AccountCheckRow::refreshButton()
{
    const bool spinning = spinsFor(m_check.state(), m_check.isChecking());
    m_spinner->setVisible(spinning);
    if (spinning) {
        // The icon is cleared so that the arrow doesn't show behind the spinner.
        m_again->setIcon(QIcon());
        return;
    }
    const QColor colour = tintColour(m_hovering ? RQ7Tint::Accent : RQ7Tint::Secondary, palette());
    m_again->setIcon(QIcon(tintedSymbol(QStringLiteral("arrow.clockwise"), 14, colour, devicePixelRatioF())));
}

} // namespace quil
