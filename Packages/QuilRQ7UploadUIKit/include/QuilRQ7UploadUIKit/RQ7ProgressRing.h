#pragma once

#include <QWidget>

namespace quil {

// A small circular progress indicator: a faint track and an arc in the accent
// colour that grows clockwise from the top. Main thread.
class RQ7ProgressRing : public QWidget {
    Q_OBJECT

public:
    // `diameter` in pixels; the ring keeps that size.
    explicit RQ7ProgressRing(int diameter, QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    // Held between 0 and 1.
    void setFraction(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
};

} // namespace quil
