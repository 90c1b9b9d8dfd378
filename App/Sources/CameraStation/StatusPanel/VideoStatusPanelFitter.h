#pragma once

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace quil {

class UserDefaults;
class VideoStatusPanelWindow;

// Turns what the Video Status panel's view reports (the card's size, where
// the status card lies in it, its scale, where its controls are) into the
// panel's frame: placed where it was left the first time, then keeping the
// status card's place on screen (or the top-left corner while the card is
// scaled), inside a screen's visible area and on whole device pixels. Reports
// of one turn of the event loop make one fit. It also remembers the panel's
// frame for the next start and ends an operator resize with a short
// animation to the exact card. One per panel; main thread.
class VideoStatusPanelFitter : public QObject {
    Q_OBJECT
public:
    static inline const QString kSavedFrameKey = QStringLiteral("NSWindow Frame VideoStatusPanel");
    static constexpr int kFinishResizeMs = 250;

    explicit VideoStatusPanelFitter(UserDefaults &defaults, QObject *parent = nullptr);
    ~VideoStatusPanelFitter() override;

    // The top-left corner of the frame the panel was left with last time, if any.
    static std::optional<QPointF> readSavedPanelTopLeft(const UserDefaults &defaults);

    // The panel it fits; from then on its frame is remembered after the first fit.
    void setPanel(VideoStatusPanelWindow *panel);
    VideoStatusPanelWindow *panel() const { return m_panel; }
    void setSavedTopLeft(std::optional<QPointF> topLeft) { m_savedTopLeft = topLeft; }
    // Run once, right after the first fit.
    void setOnFirstFit(std::function<void()> action) { m_onFirstFit = std::move(action); }

    // Reports of the view (card coordinates; control frames in the status card's unscaled ones).
    void updateStatusFrame(const QRectF &frame);
    void updateCardSize(QSizeF size);
    void setControlFrame(const QRectF &frame, const QString &name);
    void setStatusScale(qreal scale);
    void installResizeHandlers(std::function<void(QSizeF)> onDrag, std::function<void()> onEnded,
                               std::function<QSizeF()> minSize);

    void scheduleRefit();
    void fitPanel();
    // A predicted layout applied at once; ignored before the first fit, while held or resizing.
    void applyLayout(QSizeF cardSize, const QRectF &statusFrame);
    // Ends an operator resize: the panel eases to the exact card, its top-left corner kept.
    void finishLiveResize(QSizeF cardSize, const QRectF &statusFrame, std::function<void()> completion);

    bool hasFitted() const { return m_fittedStatusFrame.has_value(); }
    QSizeF cardSize() const { return m_cardSize; }
    QRectF statusFrame() const { return m_statusFrame; }
    std::optional<QRectF> fittedStatusFrame() const { return m_fittedStatusFrame; }
    qreal statusScale() const { return m_statusScale; }
    int fitCount() const { return m_fitCount; }

    // Set by the view: while resizing the window follows the mouse; while
    // holding a fit only records; pinned, a fit keeps the top-left corner.
    bool liveResizing = false;
    bool holdFrame = false;
    bool pinTopLeft = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void publishControlFrames();
    qreal backingFactor() const;
    void saveFrame();

    UserDefaults &m_defaults;
    QPointer<VideoStatusPanelWindow> m_panel;
    std::optional<QPointF> m_savedTopLeft;
    QSizeF m_cardSize;
    QRectF m_statusFrame;
    std::optional<QRectF> m_fittedStatusFrame;
    std::function<void()> m_onFirstFit;
    QMap<QString, QRectF> m_innerControlFrames;
    qreal m_statusScale = 1;
    bool m_refitScheduled = false;
    int m_fitCount = 0;
    QPointer<QVariantAnimation> m_finishing;
};

} // namespace quil
