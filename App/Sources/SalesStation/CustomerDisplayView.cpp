/*
 * Switches a black widget between two stacked pages, an invitation and a movie view. The
 * constructor builds both pages and connects the model's clip signal to follow(), which attaches
 * or detaches the player and picks the page. The page on top is the only record of the current
 * state, and playerView() reads its answer from it.
 */
#include "SalesStation/CustomerDisplayView.h"

#include "SalesStation/SalesStationModel.h"

#include "SalesStation/KioskSymbol.h"

#include <QuilVideoPlayerKit/PlayerLayerView.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quil {

namespace {

// Returned without a parent; adding it to the stacked layout makes it a child of the display
// widget, which then deletes it.
QWidget *invitation()
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("customerInvitation"));
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(18);
    // This stretch and the one at the end share the spare height, which keeps the symbol and text
    // centred vertically.
    layout->addStretch();
    auto *symbol = new QLabel(widget);
    symbol->setPixmap(QPixmap::fromImage(kioskSymbol(QStringLiteral("sparkles.tv"), 72, 0.5)));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto *text = new QLabel(CustomerDisplayView::kInvitation, widget);
    text->setObjectName(QStringLiteral("customerInvitationText"));
    QFont heavy = text->font();
    heavy.setPixelSize(40);
    heavy.setWeight(QFont::Black);
    text->setFont(heavy);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    QPalette white = text->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(white);
    layout->addWidget(text);
    layout->addStretch();
    return widget;
}

} // namespace

CustomerDisplayView::CustomerDisplayView(SalesStationModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_stack(new QStackedLayout(this)), m_invitation(invitation()),
      m_player(new PlayerLayerView(nullptr))
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Without this the widget would not paint the black set in its palette.
    setAutoFillBackground(true);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_invitation);
    m_stack->addWidget(m_player);
    connect(&m_model, &SalesStationModel::selectedClipChanged, this, &CustomerDisplayView::follow);
    // The signal reports only later changes, so a clip chosen before this view existed is picked
    // up here.
    follow();
}

PlayerLayerView *CustomerDisplayView::playerView() const
{
    return m_stack->currentWidget() == m_player ? m_player : nullptr;
}

void CustomerDisplayView::follow()
{
    if (m_model.selectedClip()) {
        m_player->setPlayer(m_model.player().player());
        m_stack->setCurrentWidget(m_player);
    } else {
        // Nothing of the last customer's movie stays behind the invitation.
        m_player->setPlayer(nullptr);
        m_stack->setCurrentWidget(m_invitation);
    }
}

} // namespace quil
