#pragma once

#include <QWidget>

class QPainter;

namespace quil {

// A small circular progress mark: a faint full circle and an accent arc from
// twelve o'clock running clockwise to the fraction. A widget for single uses;
// list delegates call paint() directly. Main thread.
class RQ7ProgressRing : public QWidget {
    Q_OBJECT

public:
    static constexpr double kLineWidth = 1.25;

    explicit RQ7ProgressRing(double fraction, QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);

    // Draws the ring inside `bounds`; the fraction is clamped to 0...1.
    static void paint(QPainter &painter, const QRectF &bounds, double fraction, const QPalette &palette);
    // "50 percent": the fraction times 100, halves away from zero.
    static QString accessibleValue(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
};

} // namespace quil
