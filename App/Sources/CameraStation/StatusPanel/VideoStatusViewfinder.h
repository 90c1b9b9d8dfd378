#pragma once

#include <QRectF>
#include <QWidget>

namespace quil {

class CameraPreviewView;
class CaptureController;
class FogReveal;
class VideoStatusPanelView;

// The Video Status panel's live picture: the capture session's preview,
// fitted whole on black, fogged until the camera runs, with rounded corners.
// Its context menu is the panel menu. The part of it that lies behind the
// status card is cut away, so while it slides out it seems to come from
// behind the card. Part of VideoStatusPanelView; main thread.
class VideoStatusViewfinder : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 8;
    static inline const QString kToolTip =
        QStringLiteral("Double-click to move the viewfinder to the other side; right-click for options");

    VideoStatusViewfinder(CaptureController &capture, VideoStatusPanelView &view, QWidget *parent = nullptr);
    ~VideoStatusViewfinder() override;

    CameraPreviewView *preview() const { return m_preview; }
    FogReveal *fog() const { return m_fog; }
    // The status card's rectangle in this widget's coordinates: nothing of the picture shows there.
    void setCovered(const QRectF &covered);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateMask();

    VideoStatusPanelView &m_view;
    CameraPreviewView *m_preview;
    FogReveal *m_fog;
    QRectF m_covered;
};

} // namespace quil
