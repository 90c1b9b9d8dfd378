#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace quil {

// A small spinning arc, the "working" mark of a button; turns only while
// shown. Main thread; owned by its parent.
class RQ7Spinner : public QWidget {
    Q_OBJECT

public:
    explicit RQ7Spinner(QWidget *parent = nullptr);

    bool isSpinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace quil
