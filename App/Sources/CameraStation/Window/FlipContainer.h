#pragma once

#include <QPointer>
#include <QTransform>
#include <QWidget>

class QStackedLayout;
class QVariantAnimation;

namespace quil {

// Two faces in one place: the front (the record view) and, while flipped, the
// back (the settings pane). Turning over is a 3-D flip about the vertical axis
// drawn from snapshots of the two faces: the leaving face turns away and fades
// out while the coming face turns in from the other side and fades in. During
// the turn neither face takes input; with reduced motion the faces swap at
// once. The faces are owned by the container. Main thread.
class FlipContainer : public QWidget {
    Q_OBJECT
public:
    enum class Animation { Animated, Immediate };

    static constexpr int kDurationMs = 350;
    // Depth of the turn: the eye sits this many widths (or heights) away, over 1.
    static constexpr double kPerspective = 0.4;

    explicit FlipContainer(QWidget *front, QWidget *parent = nullptr);

    QWidget *front() const { return m_front; }
    QWidget *back() const { return m_back; }
    // Replaces the back face (the old one is deleted); null takes it away.
    void setBack(QWidget *back);

    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped, Animation animation);
    bool isTurning() const;

    // The turn of content of `size` by `degrees` about the vertical axis through
    // its centre, seen in perspective: 0 leaves it as it is, ±90 shows it edge on.
    static QTransform flipTransform(QSizeF size, double degrees);

Q_SIGNALS:
    // The faces have settled after setFlipped.
    void turned(bool flipped);

private:
    class TurnOverlay;
    void settle();

    QWidget *m_front;
    QPointer<QWidget> m_back;
    QStackedLayout *m_stack;
    TurnOverlay *m_overlay;
    QVariantAnimation *m_turn;
    bool m_flipped = false;
};

} // namespace quil
