#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace quil {

// A soft grey fog with three slowly drifting light blobs and an optional
// caption, laid over a live picture that has nothing to show yet. It takes no
// clicks: controls below it stay usable. `presence` (0 to 1) is how far it has
// come in: its opacity and, when scaling, its swelling as it leaves. The blobs
// move (at most 30 times a second) only while drifting and shown. Main thread.
class FogLayer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal presence READ presence WRITE setPresence)
public:
    static constexpr int kBlobs = 3;
    // How much larger the fog is when it has just left.
    static constexpr qreal kLeaveScale = 1.18;

    explicit FogLayer(std::optional<QString> caption, QWidget *parent = nullptr);

    std::optional<QString> caption() const { return m_caption; }
    bool isDrifting() const { return m_drifting; }
    void setDrifting(bool drifting);
    bool isDriftTimerRunning() const { return m_drift.isActive(); }
    qreal presence() const { return m_presence; }
    void setPresence(qreal presence);
    // Whether leaving and coming swell and shrink the fog (off under Reduce Motion).
    void setScaling(bool scaling);
    qreal scale() const;

    // The caption shows only on a fog at least 140 wide and 70 high.
    static bool captionFits(QSizeF size);
    static qreal captionPointSize(qreal height);
    // Where blob `index` (0 to 2) sits at `seconds`, from the fog's centre.
    static QPointF blobOffset(int index, qreal seconds, QSizeF size);
    bool showsCaption() const { return m_caption && captionFits(size()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateDrift();
    qreal seconds() const;

    std::optional<QString> m_caption;
    bool m_drifting = true;
    bool m_scaling = true;
    qreal m_presence = 1;
    qreal m_stillAt = 0; // the blobs' time while they stand still
    QTimer m_drift;
};

} // namespace quil
