#pragma once

#include <QuilRQ7Upload/RQ7Progress.h>
#include <QuilRQ7Upload/RQ7ProgressStyle.h>

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainter;

namespace quil {

class RQ7ItemProgress;

// The layer laid over an uploading item's thumbnail that shows how far its
// upload has got: a bar along the bottom, the unsent part dimmed, or a ring
// closing clockwise from twelve o'clock. Draws nothing while the item is not
// being sent; clicks pass through to the thumbnail beneath. Follows the
// item's progress holder, which the queue owns. Main thread.
class RQ7ThumbnailProgress : public QWidget {
    Q_OBJECT

public:
    static constexpr double kBarHeight = 4;
    static constexpr double kRingShare = 0.62;
    static constexpr int kAnimationMilliseconds = 200;

    RQ7ThumbnailProgress(RQ7ProgressStyle style, RQ7ItemProgress *progress, bool isUploading,
                         QWidget *parent = nullptr);

    void setUploading(bool uploading);
    void setStyle(RQ7ProgressStyle style);
    RQ7ProgressStyle style() const { return m_style; }
    // The fraction drawn once the animation has caught up.
    double fraction() const;

    // 0 unless uploading with a known total of at least one byte; sent / total, at most 1.
    static double fraction(bool isUploading, const std::optional<RQ7Progress> &progress);
    // Where each style draws, in a square of `size`.
    static QRectF barTrack(QSizeF size);
    static QRectF barFill(QSizeF size, double fraction);
    static QRectF revealDim(QSizeF size, double fraction);
    static double ringDiameter(QSizeF size);
    // Draws the layer of `style` at `fraction` over the thumbnail in `square`;
    // list delegates paint rows with it.
    static void paint(QPainter &painter, const QRectF &square, RQ7ProgressStyle style, double fraction,
                      const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    RQ7ProgressStyle m_style;
    QPointer<RQ7ItemProgress> m_progress;
    bool m_uploading;
    double m_shown = 0;
    QVariantAnimation m_animation;
};

} // namespace quil
