/*
 * Shows one file's picture as a rounded square and holds the image only while the widget is shown.
 * showEvent(), or setPath() on a visible widget, calls load(), which runs runLoad() as a
 * cancellable task; the image then lands in m_image, followed by a repaint and loaded(). While
 * m_image is null, paintEvent() draws a pale tile with the fallback icon.
 */
#include "QuilRQ7UploadUIKit/RQ7Thumbnail.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilRQ7Upload/RQ7Thumbnails.h>

#include <QPainter>
#include <QPainterPath>

namespace quil {

RQ7Thumbnail::RQ7Thumbnail(QString path, QString fallbackIcon, int side, QWidget *parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_fallbackIcon(std::move(fallbackIcon))
    , m_side(side)
{
    setFixedSize(side, side);
}

RQ7Thumbnail::~RQ7Thumbnail() = default;

void RQ7Thumbnail::setPath(const QString &path)
{
    if (m_path == path)
        return;
    m_path = path;
    m_image = QImage();
    update();
    // A hidden widget only remembers the path; its next showEvent() loads it.
    if (isVisible())
        load();
}

void RQ7Thumbnail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

void RQ7Thumbnail::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Rows off screen hold no pictures; a lookup cut short fills no cache entry.
    m_load.cancel();
    m_image = QImage();
}

void RQ7Thumbnail::load()
{
    const QString path = m_path;
    const int side = m_side;
    const double scale = devicePixelRatioF();
    m_load.start([this, path, side, scale](CancelToken token) { return runLoad(path, side, scale, std::move(token)); });
}

// The parameters are taken by value so that they live in the coroutine across co_await, whatever
// setPath() does to the members meanwhile.
QCoro::Task<> RQ7Thumbnail::runLoad(QString path, int side, double scale, CancelToken token)
{
    auto lookup = [path, side, scale, token] { return RQ7Thumbnails::thumbnail(path, side, scale, token); };
    QImage image = co_await runInBackground(std::move(lookup));
    // Without this test a late result would bring back the picture that hideEvent() had just
    // dropped.
    if (token.isCancelled())
        co_return;
    m_image = std::move(image);
    update();
    Q_EMIT loaded();
}

void RQ7Thumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, m_side, m_side);
    QPainterPath rounded;
    rounded.addRoundedRect(square, kCornerRadius, kCornerRadius);
    painter.setClipPath(rounded);
    if (!m_image.isNull()) {
        // Scaled to fill the square; the overflow is clipped.
        const QSizeF filled = QSizeF(m_image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center() - QPointF(filled.width() / 2, filled.height() / 2), filled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
        return;
    }
    QColor fill = palette().color(QPalette::PlaceholderText);
    fill.setAlphaF(0.1);
    painter.fillPath(rounded, fill);
    // Half the side but at least 8 pixels: a side of 40 gives an icon of 20 placed at 10, 10.
    const int iconSide = std::max(8, m_side / 2);
    const QRect iconRect((m_side - iconSide) / 2, (m_side - iconSide) / 2, iconSide, iconSide);
    SystemImage::icon(m_fallbackIcon).paint(&painter, iconRect, Qt::AlignCenter, QIcon::Disabled);
}

} // namespace quil
