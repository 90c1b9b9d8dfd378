/*
 * Paints a button either from art or, when it has none, from a symbol above its title, choosing
 * anew at each repaint. The constructor and setArt() only store the images; paintEvent() combines
 * them with the pressed and enabled state, so new art needs a repaint and no new layout.
 */
#include "SalesStation/KioskButton.h"

#include <QPainter>

namespace quil {

KioskButton::KioskButton(const QString &title, std::optional<KioskImageButtonStyle> art, const QImage &symbol,
                         QWidget *parent)
    : QAbstractButton(parent), m_art(std::move(art)), m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus); // the scanner's keys go on to the window, never to a button
}

void KioskButton::setArt(std::optional<KioskImageButtonStyle> art, const QImage &symbol)
{
    m_art = std::move(art);
    m_symbol = symbol;
    update();
}

QSize KioskButton::sizeHint() const
{
    return {140, 106};
}

void KioskButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    // A disabled button ("Make Movie" without a movie) shows faintly.
    const double base = isEnabled() ? 1.0 : kDisabledOpacity;
    if (m_art) {
        const QImage &image = m_art->image(pressed);
        // Art with a null image leaves the button blank: the symbol is drawn only when there is no
        // art at all.
        if (image.isNull())
            return;
        // A 200 by 100 image in a 140 by 106 button becomes 140 by 70 and starts 18 pixels down.
        const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setOpacity(base * m_art->opacity(pressed));
        painter.drawImage(target, image);
        return;
    }
    painter.setOpacity(base * kSymbolOpacity);
    QFont caption = font();
    caption.setBold(true);
    caption.setPixelSize(12);
    const int captionHeight = QFontMetrics(caption).height();
    // Symbol, gap and caption are centred as one block. The symbol's room is counted even when it
    // is null, so the caption keeps its place.
    const int total = kSymbolSize + 2 + captionHeight;
    const int top = (height() - total) / 2;
    if (!m_symbol.isNull())
        painter.drawImage(QRect((width() - kSymbolSize) / 2, top, kSymbolSize, kSymbolSize), m_symbol);
    painter.setFont(caption);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, top + kSymbolSize + 2, width(), captionHeight), Qt::AlignCenter, text());
}

} // namespace quil
