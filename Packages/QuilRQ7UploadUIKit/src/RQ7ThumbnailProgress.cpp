/*
 * Paints upload progress over a thumbnail as a bar, a receding dim layer or a ring. A progress
 * signal or setUploading() calls follow(), which animates m_shown towards the new fraction, and
 * each animation step repaints. paintEvent() hands m_shown to the static paint(), which
 * RQ7RowPainter also calls with a fraction of its own and no animation. The geometry helpers take
 * only a size and measure from the square's top left corner.
 */
#include "QuilRQ7UploadUIKit/RQ7ThumbnailProgress.h"

#include "QuilRQ7UploadUIKit/RQ7Thumbnail.h"

#include <QuilRQ7Upload/RQ7ItemProgress.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quil {

RQ7ThumbnailProgress::RQ7ThumbnailProgress(RQ7ProgressStyle style, RQ7ItemProgress *progress, bool isUploading,
                                           QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_progress(progress)
    , m_uploading(isUploading)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // No background is filled, so the thumbnail beneath stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
    m_animation.setDuration(kAnimationMilliseconds);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        update();
    });
    if (m_progress)
        connect(m_progress, &RQ7ItemProgress::progressChanged, this, &RQ7ThumbnailProgress::follow);
    // Set directly, so an upload already under way first appears at its real fraction and does not
    // run up from zero.
    m_shown = fraction();
}

void RQ7ThumbnailProgress::setUploading(bool uploading)
{
    if (m_uploading == uploading)
        return;
    // Changed before follow(), because fraction() reads it and gives 0 when not uploading.
    m_uploading = uploading;
    follow();
}

void RQ7ThumbnailProgress::setStyle(RQ7ProgressStyle style)
{
    m_style = style;
    update();
}

double RQ7ThumbnailProgress::fraction() const
{
    return fraction(m_uploading, m_progress ? m_progress->progress() : std::nullopt);
}

void RQ7ThumbnailProgress::follow()
{
    // start() does nothing on a running animation, so it is stopped first. Starting again from
    // m_shown avoids a jump: if 0.4 is on screen on the way to 0.5 and 0.7 arrives, it goes on
    // from 0.4.
    m_animation.stop();
    m_animation.setStartValue(m_shown);
    m_animation.setEndValue(fraction());
    m_animation.start();
}

double RQ7ThumbnailProgress::fraction(bool isUploading, const std::optional<RQ7Progress> &progress)
{
    // An unknown or zero total counts as no progress, which also keeps the division below from
    // dividing by zero. 50 of 200 bytes gives 0.25.
    if (!isUploading || !progress || progress->totalBytes < 1)
        return 0;
    return std::clamp(double(progress->bytesSent) / double(progress->totalBytes), 0.0, 1.0);
}

QRectF RQ7ThumbnailProgress::barTrack(QSizeF size)
{
    return QRectF(0, size.height() - kBarHeight, size.width(), kBarHeight);
}

QRectF RQ7ThumbnailProgress::barFill(QSizeF size, double fraction)
{
    return QRectF(0, size.height() - kBarHeight, size.width() * fraction, kBarHeight);
}

QRectF RQ7ThumbnailProgress::revealDim(QSizeF size, double fraction)
{
    // The dim part is what remains to be sent, on the right: a width of 40 at 0.25 leaves 30
    // dimmed, starting at x = 10.
    const double width = size.width() * (1 - fraction);
    return QRectF(size.width() - width, 0, width, size.height());
}

double RQ7ThumbnailProgress::ringDiameter(QSizeF size)
{
    return kRingShare * std::min(size.width(), size.height());
}

void RQ7ThumbnailProgress::paintEvent(QPaintEvent *)
{
    if (!m_uploading)
        return;
    QPainter painter(this);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size())), m_style, m_shown, palette());
}

void RQ7ThumbnailProgress::paint(QPainter &painter, const QRectF &square, RQ7ProgressStyle style, double shown,
                                 const QPalette &palette)
{
    painter.save();
    // Moves the origin to the square's corner, where the helpers' rectangles start.
    painter.translate(square.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = square.size();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), area), RQ7Thumbnail::kCornerRadius, RQ7Thumbnail::kCornerRadius);
    painter.setClipPath(rounded);
    const QColor accent = palette.color(QPalette::Highlight);
    switch (style) {
    case RQ7ProgressStyle::Bar:
        painter.fillRect(barTrack(area), QColor(0, 0, 0, int(0.35 * 255)));
        painter.fillRect(barFill(area, shown), accent);
        break;
    case RQ7ProgressStyle::Reveal:
        painter.fillRect(revealDim(area, shown), QColor(0, 0, 0, int(0.55 * 255)));
        break;
    case RQ7ProgressStyle::Ring: {
        // At zero the round pen caps would still leave a dot, so nothing is drawn.
        if (shown <= 0)
            break;
        const double diameter = ringDiameter(area);
        const QPointF centre(area.width() / 2, area.height() / 2);
        // Qt counts angles anticlockwise from three o'clock in 1/16 degrees.
        const int start = 90 * 16;
        // Negative, so the arc runs clockwise from twelve o'clock: 0.25 gives -1440, a quarter
        // turn to three o'clock.
        const int span = -int(shown * 360 * 16);
        const auto arc = [&](double across, double width, const QColor &colour) {
            QPen pen(colour, width);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            painter.drawArc(QRectF(centre.x() - across / 2, centre.y() - across / 2, across, across), start, span);
        };
        // The shadow keeps the white ring readable on a light picture.
        arc(diameter, 3, QColor(0, 0, 0, int(0.4 * 255)));
        arc(diameter, 1, Qt::white);
        // The radius is 1.125 smaller, half of the white width 1 plus half of 1.25, so the accent
        // ring touches the white one without covering it.
        arc(diameter - 2.25, 1.25, accent);
        break;
    }
    }
    painter.restore();
}

} // namespace quil
