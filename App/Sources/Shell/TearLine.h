#pragma once

#include <QLineF>
#include <QWidget>

namespace quil {

// The dashed line with scissors along the top of a menu-bar panel whose header
// is held: it says the panel can be pulled off. A picture only, faded in and
// out by its panel; it takes no clicks. Owned by its parent; main thread.
class TearLine : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    static constexpr int kSide = 9;      // the scissors and the line's height
    static constexpr int kSpacing = 4;   // between the scissors and the line
    static constexpr int kMargin = 10;   // left and right
    static constexpr int kTopMargin = 2;
    static constexpr qreal kDash = 3;    // on, then off, in points

    explicit TearLine(QWidget *parent = nullptr);

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;
    // Where the dashed line runs, for a line `width` wide: after the
    // scissors, through the middle of the line's 9-point frame.
    static QLineF dashLine(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_opacity = 1;
};

} // namespace quil
