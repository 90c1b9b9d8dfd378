#pragma once

#include "CameraStation/StatusPanel/Geometry/ViewfinderGeometry.h"
#include "CameraStation/StatusPanel/Geometry/ViewfinderMotion.h"
#include "Common/ViewfinderPosition.h"
#include "Common/ViewfinderShowStyle.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsBlurEffect;
class QGraphicsOpacityEffect;
class QMenu;
class QTimer;
class QVariantAnimation;

namespace quil {

class CameraStationModel;
class UserDefaults;
class VideoStatusPanelFitter;
class VideoStatusPanelWindow;
class VideoStatusPart;
class VideoStatusViewfinder;

// The content of the floating Video Status panel: one card made of the status
// card (the station's live state, 280 wide at scale 1, drawn at the scale
// "prefStatusPanelScale" within 0.55 to 1.5) and, on one of its sides, the
// live viewfinder. It reports the card's geometry to the fitter, which sizes
// and places the panel around it; the viewfinder follows its two settings
// ("prefStatusViewfinderShown", "prefStatusViewfinderPosition", changed here or
// anywhere else) one animated step at a time, so the card never jumps.
//
// The status card paints its unscaled 280-wide layout through a scaled
// painter, and finds its named controls ("eye", "network", "upload",
// "bringToFront", "record") by hit test. Qt widgets cannot be drawn scaled in
// place, and a graphics scene around live widgets would redraw through its
// proxies on every meter tick; painting keeps the text crisp at every scale
// and the per-frame cost to the parts that changed.
//
// Made by VideoStatusPanelController; lives as long as the panel. Main thread.
class VideoStatusPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kInset = ViewfinderGeometry::kInset;
    static constexpr qreal kCornerRadius = 14;

    VideoStatusPanelView(CameraStationModel &model, VideoStatusPanelFitter &fitter, QWidget *parent = nullptr);
    ~VideoStatusPanelView() override;

    // The settings the view follows; the setters write them (other views follow).
    bool viewfinderShown() const;
    void setViewfinderShown(bool shown);
    ViewfinderPosition viewfinderPosition() const;
    void setViewfinderPosition(ViewfinderPosition position);
    ViewfinderShowStyle showStyle() const;
    bool uploading() const;
    qreal panelScale() const;
    void setPanelScale(qreal scale);
    // The stored scale as drawn: within 0.55 to 1.5.
    qreal effectiveScale() const;

    // The view's own state.
    bool slotOpen() const { return m_motion.slotOpen; }
    ViewfinderPosition layoutPosition() const { return m_motion.layoutPosition; }
    bool tucked() const { return m_motion.tucked; }
    bool sliding() const { return m_motion.sliding; }
    bool crossing() const { return m_crossing; }
    bool busy() const { return m_motion.busy; }
    QSizeF slotSize() const { return m_slotSize; }
    QSizeF statusSize() const { return m_statusSize; }
    QSizeF statusBase() const { return m_statusBase; }
    bool liveResizing() const { return m_liveResizing; }
    std::optional<QSizeF> dragBase() const { return m_dragBase; }
    // When a resize last turned the viewfinder; none is the distant past.
    std::optional<std::chrono::steady_clock::time_point> lastTurnAt() const { return m_lastTurnAt; }
    QRectF pictureFrame() const { return m_pictureFrame; }

    // The camera's picture width over height, 16:9 until a configuration with a size is applied.
    qreal cameraAspect() const;
    // The card's layout now (card coordinates).
    ViewfinderGeometry cardGeometry() const;
    // Where the card lies in the view (centred).
    QRectF cardRect() const;
    VideoStatusPart *statusPart() const { return m_part; }
    // The live picture; none while the card has no room for it.
    VideoStatusViewfinder *viewfinder() const { return m_viewfinder; }

    // When the card comes on screen: the state takes the settings, the fitter
    // gets the scale and the resize handlers, the panel the double-click action.
    void setUp();
    // Geometry reports, card coordinates.
    void reportStatusFrame(const QRectF &frame);
    void updatePictureFrame(const QRectF &frame);
    void publishViewfinderFrame();

    // Operator resize, scale and menu.
    QSizeF liveMinimumSize() const;
    void handleResizeDrag(QSizeF proposed);
    void handleResizeEnded();
    void finishResize();
    QSizeF cardSize(ViewfinderPosition position, QSizeF base) const;
    void applyScale(qreal scale);
    void animateScale(qreal to, std::chrono::milliseconds duration);
    void resetToActualSize();
    // The context menu of the viewfinder and of the eye button; owned by `parent`.
    QMenu *panelMenu(QWidget *parent);

    // Viewfinder motion: brings the state in line with the settings, one step at a time.
    void syncViewfinder(ViewfinderMotion::Animation animation);
    void relayoutSlot(bool open, ViewfinderPosition position);
    void settleAfterRelayout();
    // One tuck or untuck step: `change` is applied through an animation of
    // `duration` along `curve`, then `completion` runs and the sync goes on.
    void runTuckAnimation(ViewfinderMotion::Curve curve, std::chrono::milliseconds duration,
                          const std::function<void()> &change, const std::function<void()> &completion = {});
    // The double-click on the picture: the viewfinder goes to the opposite side.
    void swapViewfinderSide();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    UserDefaults &defaults() const;
    VideoStatusPanelWindow *panelWindow() const;
    void onSettingChanged(const QString &key);
    void setLiveResizing(bool resizing);
    void setLayoutPosition(ViewfinderPosition position);
    // Places the two children from the state and the drawing values, and reports the card.
    void relayout();
    void runCrossing(ViewfinderPosition to);
    void followResizeHint();

    // What the state draws: the picture's opacity and tuck offset, the backing's reveal and extension.
    struct Drawing {
        qreal pictureOpacity = 0;
        QPointF tuckOffset;
        qreal reveal = 1;
        qreal extensionOpacity = 1;
    };
    Drawing drawing() const;

    CameraStationModel &m_model;
    VideoStatusPanelFitter &m_fitter;

    ViewfinderMotion::State m_motion;
    bool m_crossing = false;
    QSizeF m_slotSize;
    QSizeF m_statusSize;
    QSizeF m_statusBase;
    bool m_liveResizing = false;
    std::optional<QSizeF> m_dragBase;
    std::optional<std::chrono::steady_clock::time_point> m_lastTurnAt;
    QRectF m_pictureFrame;
    bool m_setUp = false;

    // The scale animation of animateScale, while it runs.
    QPointer<QTimer> m_scaleTimer;
    // The pending retry of finishResize, while one waits.
    QPointer<QTimer> m_finishRetry;

    VideoStatusViewfinder *m_viewfinder = nullptr;
    VideoStatusPart *m_part = nullptr;
    // The running tuck, untuck or crossing animation.
    QPointer<QVariantAnimation> m_step;
    // While a tuck animates: where it started and how far it is (0 to 1).
    std::optional<Drawing> m_tuckFrom;
    qreal m_tuckProgress = 1;
    // While the viewfinder crosses: the side it leaves and how far it is.
    std::optional<ViewfinderPosition> m_crossFrom;
    qreal m_crossProgress = 1;
    QGraphicsBlurEffect *m_blur = nullptr;
    QGraphicsOpacityEffect *m_pictureOpacity = nullptr;
    // The resize grip's opacity, following the panel's resize hint.
    qreal m_gripOpacity = 0;
    QPointer<QVariantAnimation> m_gripFade;
    QMetaObject::Connection m_hintConnection;
    // The last geometry reported, so only changes are reported.
    std::optional<QSizeF> m_reportedCard;
    std::optional<QRectF> m_reportedStatus;
    std::optional<QRectF> m_reportedPicture;
};

} // namespace quil
