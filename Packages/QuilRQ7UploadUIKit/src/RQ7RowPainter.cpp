/*
 * Draws upload rows and section headers straight onto a QPainter from plain Row values. paintRow()
 * works from left to right, moving x past an optional mark and then the picture; what is left is
 * shared between two lines of text and a trailing side, which is either one status line or two
 * short texts. rowHeight() and headerHeight() measure with the same fonts and gaps as the
 * painting, so both need the font that is later painted with. Painter state is saved and restored
 * around each row and header, so nothing carries over to the next.
 */
#include "QuilRQ7UploadUIKit/RQ7RowPainter.h"

#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"
#include "QuilRQ7UploadUIKit/RQ7Thumbnail.h"
#include "QuilRQ7UploadUIKit/RQ7ThumbnailProgress.h"

#include <QuilPlatform/SystemImage.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quil {

namespace {

constexpr int kGap = 8;
constexpr int kMarkSide = 18;
constexpr double kBarHeight = 1.5;

const QColor kOrange(0xe6, 0x7e, 0x00);
const QColor kGreen(0x2e, 0x9d, 0x48);

// Thumbnail and Ring finish inside the switch and return; Symbol breaks out of it to the icon
// drawing at the end. Whatever the kind, the picture is centred vertically in the slot.
void paintPicture(QPainter &painter, const QRect &slot, const QPalette &palette, const RQ7RowPainter::Row &row)
{
    switch (row.picture) {
    case RQ7RowPainter::Picture::Thumbnail: {
        const int side = RQ7UploadItemRow::kThumbnailSide;
        // QRect::center() gives whole pixels and counts bottom as top + height - 1, so half a
        // pixel is added back. A slot 41 high at top 0 has centre 20, and 20.5 is its true middle.
        const QRectF square(slot.left(), slot.center().y() - side / 2.0 + 0.5, side, side);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(square, RQ7Thumbnail::kCornerRadius, RQ7Thumbnail::kCornerRadius);
        painter.setClipPath(rounded);
        if (!row.image.isNull()) {
            // The picture covers the whole square and the clip cuts what sticks out: 200x100 in a
            // square of 40 becomes 80x40, losing 20 on the left and 20 on the right.
            const QSizeF filled = QSizeF(row.image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(square.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                              row.image);
        } else {
            // Without an image the square still gets a pale tile with the row's symbol at half its
            // side, so the row keeps its layout when the picture arrives later.
            QColor fill = palette.color(QPalette::PlaceholderText);
            fill.setAlphaF(0.1);
            painter.fillPath(rounded, fill);
            const int icon = side / 2;
            SystemImage::icon(row.symbol)
                .paint(&painter, QRect(int(square.center().x()) - icon / 2, int(square.center().y()) - icon / 2, icon, icon),
                       Qt::AlignCenter, QIcon::Disabled);
        }
        // The rounded clip and the render hints end here. The progress overlay is given the same
        // square and sets its own clip.
        painter.restore();
        if (row.uploading)
            RQ7ThumbnailProgress::paint(painter, square, row.progressStyle, row.fraction, palette);
        return;
    }
    case RQ7RowPainter::Picture::Ring: {
        const int side = RQ7UploadItemRow::kRingSide;
        // The ring is centred across kSymbolSlot, the width paintRow() reserves for rings and
        // symbols alike, so the text after either starts at the same x.
        RQ7ProgressRing::paint(painter,
                               QRectF(slot.left() + (RQ7UploadItemRow::kSymbolSlot - side) / 2.0,
                                      slot.center().y() - side / 2.0 + 0.5, side, side),
                               row.fraction, palette);
        return;
    }
    case RQ7RowPainter::Picture::Symbol:
        break;
    }
    const int icon = 16;
    SystemImage::icon(row.symbol)
        .paint(&painter, QRect(slot.left() + 1, slot.center().y() - icon / 2, icon, icon), Qt::AlignCenter,
               QIcon::Disabled);
}

} // namespace

QFont RQ7RowPainter::captionFont(const QFont &font)
{
    // Expects a font sized in points, since pointSizeF() is -1 for one sized in pixels. A 20 point
    // font gives a 17 point caption.
    QFont caption = font;
    caption.setPointSizeF(font.pointSizeF() * 0.85);
    return caption;
}

int RQ7RowPainter::rowHeight(const QFont &font, bool thumbnails)
{
    // The 1 is the gap between the two lines. paintRow() adds the same 1 when it places the
    // subtitle, so a change here must be made there too.
    const int text = QFontMetrics(font).height() + 1 + QFontMetrics(captionFont(font)).height();
    // The taller of text and picture decides. A small font therefore never makes the row lower
    // than its thumbnail or symbol slot.
    return std::max(text, thumbnails ? RQ7UploadItemRow::kThumbnailSide : RQ7UploadItemRow::kSymbolSlot);
}

int RQ7RowPainter::headerHeight(const QFont &font)
{
    // The 6 pixels are the 3 above and 3 below by which paintHeader() insets its text.
    return QFontMetrics(captionFont(font)).height() + 6;
}

QColor RQ7RowPainter::colour(RQ7UploadItemRow::Colour colour, const QPalette &palette)
{
    switch (colour) {
    case RQ7UploadItemRow::Colour::Orange:
        return kOrange;
    case RQ7UploadItemRow::Colour::Accent:
        return palette.color(QPalette::Highlight);
    case RQ7UploadItemRow::Colour::Green:
        return kGreen;
    case RQ7UploadItemRow::Colour::Secondary:
        // Secondary leaves the switch for the placeholder colour below, which also serves a value
        // outside the enum.
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

void RQ7RowPainter::paintRow(QPainter &painter, const QRect &bounds, const QFont &font, const QPalette &palette,
                             const Row &row)
{
    painter.save();
    int x = bounds.left();
    // Three cases: no value draws no mark and lets the row start further left, true draws a filled
    // disc with a tick, and false draws an empty ring.
    if (row.mark) {
        const QRect markSlot(x, bounds.center().y() - kMarkSide / 2, kMarkSide, kMarkSide);
        if (*row.mark) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.color(QPalette::Highlight));
            painter.drawEllipse(QRectF(markSlot).adjusted(1, 1, -1, -1));
            QPen tick(palette.color(QPalette::HighlightedText), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(tick);
            const QPointF c = QRectF(markSlot).center();
            // Offsets from the middle of the mark, with y growing downwards: from the left, down
            // to the low point, then up to the right.
            painter.drawPolyline(QList<QPointF>{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(palette.color(QPalette::PlaceholderText), 1.25));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(markSlot).adjusted(1.5, 1.5, -1.5, -1.5));
        }
        // Moves on by 18 + 8 = 26 pixels, only when there is a mark.
        x += kMarkSide + kGap;
    }
    const int pictureWidth =
        row.picture == Picture::Thumbnail ? RQ7UploadItemRow::kThumbnailSide : RQ7UploadItemRow::kSymbolSlot;
    paintPicture(painter, QRect(x, bounds.top(), pictureWidth, bounds.height()), palette, row);
    x += pictureWidth + kGap;

    const QFont caption = captionFont(font);
    const QFontMetrics titleMetrics(font);
    const QFontMetrics captionMetrics(caption);
    const int textHeight = titleMetrics.height() + 1 + captionMetrics.height();
    // Centres the two lines as one block. In a row 40 high with 31 pixels of text, integer
    // division puts the block 4 below the top.
    const int top = bounds.top() + (bounds.height() - textHeight) / 2;
    const int available = bounds.right() - x;

    // The trailing side keeps its natural width up to about half the row.
    // A little slack: eliding at exactly the text's advance can cut its last letters.
    constexpr int kSlack = 4;
    int trailing = 0;
    // Only a status is held to half the space and shortened to fit. With 300 available and a text
    // 200 wide, min(204, 150) gives 150, and the title keeps 300 - 150 - 8 = 142. The two trailing
    // texts are drawn in full at the width of the wider one.
    if (row.status)
        trailing = std::min(captionMetrics.horizontalAdvance(row.status->text) + kSlack, available / 2);
    else
        trailing = std::max(titleMetrics.horizontalAdvance(row.trailingTop),
                            captionMetrics.horizontalAdvance(row.trailingBottom))
                   + kSlack;
    // Stops at zero when the trailing side needs all the space, so the text rectangles below never
    // get a negative width.
    const int leadingWidth = std::max(0, available - trailing - kGap);

    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Text));
    // Cut in the middle so that both the start and the end of a long title stay readable; the
    // subtitle below loses its end instead.
    painter.drawText(QRect(x, top, leadingWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(row.title, Qt::ElideMiddle, leadingWidth));
    painter.setFont(caption);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    painter.drawText(QRect(x, top + titleMetrics.height() + 1, leadingWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, captionMetrics.elidedText(row.subtitle, Qt::ElideRight, leadingWidth));

    const int right = bounds.right();
    if (row.status) {
        // A status is a single line, so it is centred on the row's full height and not aligned
        // with the title or the subtitle.
        const QRect text(right - trailing, bounds.center().y() - captionMetrics.height() / 2, trailing,
                         captionMetrics.height());
        painter.setPen(colour(row.status->colour, palette));
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                         captionMetrics.elidedText(row.status->text, Qt::ElideRight, trailing));
        if (row.status->hasBar) {
            const QColor accent = palette.color(QPalette::Highlight);
            QColor track = accent;
            track.setAlphaF(0.2);
            // The bar's lower edge lies 3 pixels below text.bottom(), which leaves 1.5 pixels
            // between the text and the bar. It spans the whole trailing width, not just the
            // letters.
            const QRectF bar(text.left(), text.bottom() + 3 - kBarHeight, text.width(), kBarHeight);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(track);
            painter.drawRoundedRect(bar, kBarHeight / 2, kBarHeight / 2);
            painter.setBrush(accent);
            // The clamp keeps the filled part inside the track for fractions below 0 or above 1. A
            // fraction of 0.25 on a bar 80 wide fills 20.
            painter.drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * std::clamp(row.status->fraction, 0.0, 1.0), kBarHeight)),
                                    kBarHeight / 2, kBarHeight / 2);
        }
    } else {
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(QRect(right - trailing, top, trailing, titleMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                         row.trailingTop);
        painter.setPen(palette.color(QPalette::PlaceholderText));
        painter.drawText(QRect(right - trailing, top + titleMetrics.height() + 1, trailing, captionMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, row.trailingBottom);
    }
    painter.restore();
}

void RQ7RowPainter::paintHeader(QPainter &painter, const QRect &bounds, const QFont &font, const QPalette &palette,
                                const QString &text, const std::optional<QString> &warning)
{
    painter.save();
    QColor fill = palette.color(QPalette::PlaceholderText);
    fill.setAlphaF(0.12);
    painter.fillRect(bounds, fill);
    QFont caption = captionFont(font);
    // The weight is set before the metrics are made, because the warning is placed by measuring
    // the text in this very font.
    caption.setWeight(QFont::Medium);
    painter.setFont(caption);
    const QFontMetrics metrics(caption);
    const QRect inner = bounds.adjusted(8, 3, -8, -3);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, text);
    if (warning) {
        // The warning starts where the text's advance ends, and its leading dot separates the two.
        // Neither part is shortened to fit.
        const int after = metrics.horizontalAdvance(text);
        painter.setPen(kOrange);
        painter.drawText(inner.adjusted(after, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral(" \u00b7 ") + *warning);
    }
    painter.restore();
}

} // namespace quil
