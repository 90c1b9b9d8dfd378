#include "SalesStation/KioskLegacyCanvas.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include <algorithm>

namespace quil {

namespace {

QRectF centred(double width, double height, QPointF centre)
{
    return {centre.x() - width / 2, centre.y() - height / 2, std::max(0.0, width), std::max(0.0, height)};
}

QRect pixels(const QRectF &rect)
{
    return rect.toRect();
}

} // namespace

KioskLegacyCanvas::Frames KioskLegacyCanvas::frames(const QSizeF &size)
{
    const double sx = size.width() / kDesignWidth;
    const double sy = size.height() / kDesignHeight;
    const double s = std::min(sx, sy);
    Frames f;
    f.scale = s;
    f.player = centred(1449 * sx, 815 * sy, {969.5 * sx, 480.5 * sy});
    f.movieLabel = centred(1416 * sx, std::max(17 * sy, 18.0), {959 * sx, 899.5 * sy});
    f.noticeCentre = {969.5 * sx, 480.5 * sy};
    f.movieButton = centred(137 * sx, 106 * sy, {504.5 * sx, 971 * sy});
    f.stopButton = centred(140 * sx, 106 * sy, {959 * sx, 971 * sy});
    f.findButton = centred(139 * sx, 106 * sy, {1414.5 * sx, 971 * sy});
    f.footerCentre = {959.5 * sx, 1056 * sy};
    f.labelFontSize = 13 * s;
    f.noticeFontSize = 44 * s;
    f.noticePaddingX = 36 * s;
    f.noticePaddingY = 24 * s;
    f.noticeCornerRadius = 18 * s;
    return f;
}

KioskLegacyCanvas::KioskLegacyCanvas(QWidget *parent)
    : QWidget(parent), m_label(new QLabel(this)), m_notice(new QLabel(this))
{
    m_label->setObjectName(QStringLiteral("kioskMovieLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_notice->setObjectName(QStringLiteral("kioskNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->setGraphicsEffect(new QGraphicsOpacityEffect(m_notice));
    m_notice->hide();
    setMovieLabel(std::nullopt);
}

void KioskLegacyCanvas::replace(QPointer<QWidget> &slot, QWidget *widget)
{
    if (slot == widget)
        return;
    delete slot.data();
    slot = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    relayout();
}

void KioskLegacyCanvas::setBackground(QWidget *background) { replace(m_background, background); }
void KioskLegacyCanvas::setPlayer(QWidget *player) { replace(m_player, player); }
void KioskLegacyCanvas::setMovieButton(QWidget *button) { replace(m_movieButton, button); }
void KioskLegacyCanvas::setStopButton(QWidget *button) { replace(m_stopButton, button); }
void KioskLegacyCanvas::setFindButton(QWidget *button) { replace(m_findButton, button); }
void KioskLegacyCanvas::setFooter(QWidget *footer) { replace(m_footer, footer); }

void KioskLegacyCanvas::setMovieLabel(const std::optional<QString> &label)
{
    m_labelText = label;
    relayout();
}

void KioskLegacyCanvas::setNotice(const std::optional<QString> &notice)
{
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_notice->graphicsEffect());
    auto *fade = new QPropertyAnimation(effect, "opacity", m_notice);
    fade->setDuration(250);
    if (notice) {
        m_notice->setText(*notice);
        relayout();
        if (m_notice->isHidden()) {
            effect->setOpacity(0);
            m_notice->show();
        }
        fade->setEndValue(1.0);
    } else {
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, m_notice, &QWidget::hide);
    }
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void KioskLegacyCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool KioskLegacyCanvas::event(QEvent *event)
{
    // The footer's natural size may change (it zooms when tapped).
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void KioskLegacyCanvas::relayout()
{
    const Frames f = frames(size());
    if (m_background)
        m_background->setGeometry(rect());
    if (m_player)
        m_player->setGeometry(pixels(f.player));

    QFont labelFont = font();
    labelFont.setPixelSize(std::max(1, int(std::lround(f.labelFontSize))));
    m_label->setFont(labelFont);
    const QRect labelRect = pixels(f.movieLabel);
    const QString text = m_labelText.value_or(kNoCustomerText);
    // The end of a long name stays visible.
    m_label->setText(QFontMetrics(labelFont).elidedText(text, Qt::ElideLeft, labelRect.width()));
    m_label->setStyleSheet(m_labelText ? QStringLiteral("color: black;") : QStringLiteral("color: gray;"));
    m_label->setGeometry(labelRect);

    QFont noticeFont = font();
    noticeFont.setBold(true);
    noticeFont.setPixelSize(std::max(1, int(std::lround(f.noticeFontSize))));
    m_notice->setFont(noticeFont);
    m_notice->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 78%); border-radius: %1px; "
                                           "padding: %2px %3px;")
                                .arg(f.noticeCornerRadius)
                                .arg(f.noticePaddingY)
                                .arg(f.noticePaddingX));
    m_notice->setMaximumWidth(std::max(1, int(f.player.width())));
    m_notice->adjustSize();
    QRect noticeRect(QPoint(), m_notice->size());
    noticeRect.moveCenter(f.noticeCentre.toPoint());
    m_notice->setGeometry(noticeRect);

    if (m_movieButton)
        m_movieButton->setGeometry(pixels(f.movieButton));
    if (m_stopButton)
        m_stopButton->setGeometry(pixels(f.stopButton));
    if (m_findButton)
        m_findButton->setGeometry(pixels(f.findButton));
    if (m_footer) {
        QRect footerRect(QPoint(), m_footer->sizeHint());
        footerRect.moveCenter(f.footerCentre.toPoint());
        m_footer->setGeometry(footerRect);
    }

    // Back to front in slot order.
    for (QWidget *widget : {m_background.data(), m_player.data(), static_cast<QWidget *>(m_label),
                            static_cast<QWidget *>(m_notice), m_movieButton.data(), m_stopButton.data(),
                            m_findButton.data(), m_footer.data()}) {
        if (widget)
            widget->raise();
    }
}

} // namespace quil
