/*
 * Places a fixed set of child widgets from one calculation: frames() turns the canvas size into
 * positions, and relayout() applies them. A new widget or text, a resize or a changed footer size
 * each lead to relayout(), which also sets fonts and fits texts, since both depend on the size.
 * The notice has two states: the text wanted now, and the text last shown, which stays on the
 * label while fadeNotice() fades it out.
 */
#include "SalesStation/KioskLegacyCanvas.h"

#include "SalesStation/ElidedTextLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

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

// A style sheet set again, even the same, repolishes the widget and asks its
// parent for a new layout: the canvas would place its slots for ever.
void setStyleSheetIfChanged(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

void setFontIfChanged(QWidget *widget, const QFont &font)
{
    if (widget->font() != font)
        widget->setFont(font);
}

// A notice names the code scanned, however long: it keeps to a few lines.
constexpr int kNoticeLines = 3;

} // namespace

// Pure calculation, without touching a widget. A canvas of 1920 by 540 gives sx = 1, sy = 0.5 and
// s = 0.5: the player becomes 1449 by 407.5, while the notice font shrinks to 22 so that letters
// are not stretched.
KioskLegacyCanvas::Frames KioskLegacyCanvas::frames(const QSizeF &size)
{
    const double sx = size.width() / kDesignWidth;
    const double sy = size.height() / kDesignHeight;
    const double s = std::min(sx, sy);
    Frames f;
    f.scale = s;
    f.player = centred(1449 * sx, 815 * sy, {969.5 * sx, 480.5 * sy});
    // The height never goes below 18 pixels, so the name keeps room on a low canvas; at the design
    // height the 18 already wins over 17.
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
    m_notice->setTextFormat(Qt::PlainText);
    auto *effect = new QGraphicsOpacityEffect(m_notice);
    m_notice->setGraphicsEffect(effect);
    m_notice->hide();
    m_fade = new QPropertyAnimation(effect, "opacity", m_notice);
    m_fade->setDuration(250);
    // This also runs at the end of a fade in, hence the check: the label is hidden only if no
    // notice is wanted by then.
    connect(m_fade, &QPropertyAnimation::finished, m_notice, [this] {
        if (!m_noticeText)
            m_notice->hide();
    });
    relayout();
}

// Puts `widget` in the slot and deletes the one before at once, so a widget must not be replaced
// from inside its own event or signal handler. Passing the widget already there does nothing;
// without that check it would be deleted and then used. Null just empties the slot.
void KioskLegacyCanvas::replace(QPointer<QWidget> &slot, QWidget *widget)
{
    if (slot == widget)
        return;
    delete slot.data();
    slot = widget;
    if (widget) {
        // setParent() hides the widget, so it has to be shown again after it.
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
    // No label and an empty one are different values: the first shows kNoCustomerText in gray, the
    // second shows nothing.
    if (m_labelText == label)
        return;
    m_labelText = label;
    relayout();
}

void KioskLegacyCanvas::setNotice(const std::optional<QString> &notice)
{
    if (m_noticeText == notice)
        return;
    m_noticeText = notice;
    if (notice) {
        // Left alone when the notice is taken away, so the label keeps its words while it fades;
        // nothing moves then, so no new layout is needed either.
        m_noticeShown = *notice;
        relayout();
    }
    fadeNotice();
}

void KioskLegacyCanvas::fadeNotice()
{
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_notice->graphicsEffect());
    // The fade under way ends here: one fading out must not hide the notice that follows it.
    m_fade->stop();
    if (m_noticeText && m_notice->isHidden()) {
        effect->setOpacity(0);
        m_notice->show();
    }
    // Starting from the present opacity avoids a jump: a notice that arrives when the old one has
    // faded to 0.4 goes from 0.4 to 1. Only a hidden label starts from 0.
    m_fade->setStartValue(effect->opacity());
    m_fade->setEndValue(m_noticeText ? 1.0 : 0.0);
    m_fade->start();
}

void KioskLegacyCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool KioskLegacyCanvas::event(QEvent *event)
{
    // The footer's natural size may change (it zooms when tapped). Other
    // requests come from the slots' own updates, which change no place.
    if (event->type() == QEvent::LayoutRequest && m_footer && m_footer->sizeHint() != m_footerSize)
        relayout();
    return QWidget::event(event);
}

// The order within each label matters: font and style sheet come before its text is fitted and its
// size taken, because both change the measurements.
void KioskLegacyCanvas::relayout()
{
    ++m_layoutPasses;
    const Frames f = frames(size());
    if (m_background)
        m_background->setGeometry(rect());
    if (m_player)
        m_player->setGeometry(pixels(f.player));

    QFont labelFont = font();
    // A pixel size must be above zero, which an empty canvas would not give. At scale 0.5 the size
    // 6.5 rounds to 7.
    labelFont.setPixelSize(std::max(1, int(std::lround(f.labelFontSize))));
    setFontIfChanged(m_label, labelFont);
    const QRect labelRect = pixels(f.movieLabel);
    const QString text = m_labelText.value_or(kNoCustomerText);
    // The end of a long name stays visible.
    m_label->setText(QFontMetrics(labelFont).elidedText(text, Qt::ElideLeft, labelRect.width()));
    setStyleSheetIfChanged(m_label, m_labelText ? QStringLiteral("color: black;") : QStringLiteral("color: gray;"));
    m_label->setGeometry(labelRect);

    QFont noticeFont = font();
    noticeFont.setBold(true);
    noticeFont.setPixelSize(std::max(1, int(std::lround(f.noticeFontSize))));
    setFontIfChanged(m_notice, noticeFont);
    setStyleSheetIfChanged(m_notice, QStringLiteral("color: white; background: rgba(0, 0, 0, 78%); border-radius: %1px; "
                                                    "padding: %2px %3px;")
                                         .arg(f.noticeCornerRadius)
                                         .arg(f.noticePaddingY)
                                         .arg(f.noticePaddingX));
    const int noticeWidth = std::max(1, int(f.player.width()));
    m_notice->setMaximumWidth(noticeWidth);
    // The padding lies inside the label's maximum width, so it is taken off both sides first: at
    // design size 1449 - 2 * 36 leaves 1377 pixels for the text. fitted() raises a width below 1
    // to 1, which covers tiny canvases.
    m_notice->setText(ElidedTextLabel::fitted(m_noticeShown, noticeFont, noticeWidth - 2 * int(std::ceil(f.noticePaddingX)),
                                              kNoticeLines, m_notice));
    // Shrinks the box to the text plus padding, so that a short notice gets a small box around the
    // same centre.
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
        // event() compares later size hints with this one, so a layout request with an unchanged
        // footer starts no further pass.
        m_footerSize = m_footer->sizeHint();
        QRect footerRect(QPoint(), m_footerSize);
        footerRect.moveCenter(f.footerCentre.toPoint());
        m_footer->setGeometry(footerRect);
    }

    // Back to front in slot order.
    for (QWidget *widget : {m_background.data(), m_player.data(), static_cast<QWidget *>(m_label),
                            static_cast<QWidget *>(m_notice), m_movieButton.data(), m_stopButton.data(),
                            m_findButton.data(), m_footer.data()}) {
        // Each raise() goes above all siblings, so the last one ends in front. Without this, a
        // background put in later would cover the buttons.
        if (widget)
            widget->raise();
    }
}

} // namespace quil
