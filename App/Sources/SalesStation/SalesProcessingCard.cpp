/*
 * Shows a busy card over the middle of its parent. It starts hidden; setShown() centres and raises
 * it before making it visible, and an event filter on the parent centres it again when the parent
 * changes size.
 */
#include "SalesStation/SalesProcessingCard.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quil {

SalesProcessingCard::SalesProcessingCard(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("salesProcessingCard"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(QStringLiteral("#salesProcessingCard { border-radius: 16px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    auto *busy = new QProgressBar(this);
    busy->setRange(0, 0); // indeterminate
    busy->setTextVisible(false);
    busy->setMinimumWidth(200);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Processing Your Movie for Purchase!\nPlease Wait…"), this);
    text->setObjectName(QStringLiteral("salesProcessingText"));
    text->setAlignment(Qt::AlignCenter);
    QFont headline = text->font();
    headline.setBold(true);
    text->setFont(headline);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    hide();
    // The parent is dereferenced here and in centre(), so it must not be null.
    parent->installEventFilter(this);
}

void SalesProcessingCard::setShown(bool shown)
{
    if (shown) {
        centre();
        raise();
    }
    setVisible(shown);
}

bool SalesProcessingCard::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden card needs no work here, since setShown() centres it before it appears.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        centre();
    return QFrame::eventFilter(watched, event);
}

void SalesProcessingCard::centre()
{
    adjustSize();
    const QWidget *host = parentWidget();
    const QSize size = sizeHint();
    // In a 1000 by 600 parent, a card of 300 by 120 lands at (350, 240).
    setGeometry((host->width() - size.width()) / 2, (host->height() - size.height()) / 2, size.width(), size.height());
}

} // namespace quil
