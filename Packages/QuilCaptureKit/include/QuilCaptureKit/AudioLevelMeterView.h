#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace quil {

// A microphone symbol beside a row of segments lit up to a level from 0 to 1:
// green to 60 %, yellow to 85 %, red above. Main thread.
class AudioLevelMeterView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(float level READ level WRITE setLevel)
public:
    explicit AudioLevelMeterView(float level = 0, int segmentCount = 20, QWidget *parent = nullptr);

    float level() const { return m_level; }
    // Changes animate linearly over 0.08 s.
    void setLevel(float level);
    int segmentCount() const { return m_segmentCount; }
    void setSegmentCount(int count); // negative counts are taken as 0

    // "42 percent" for 0.426: the accessible value.
    QString accessibleValueText() const;

    static QColor segmentColor(int index, int segmentCount);
    // Lit when the level is above the segment's lower edge.
    static bool isSegmentLit(int index, int segmentCount, float level);
    // The segment rectangles as drawn in a view of `size`.
    static QList<QRectF> segmentRects(QSize size, int segmentCount);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_level = 0;
    float m_shownLevel = 0;
    int m_segmentCount = 20;
    QVariantAnimation *m_animation;
};

} // namespace quil
