#pragma once

#include <QWidget>

namespace quil {

// The small mark in the station window's bottom-right corner that shows
// where the window can be resized: two light diagonal strokes with a dark
// edge. A picture only: it takes no clicks. Main thread; owned by its parent.
class StationResizeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 11;

    explicit StationResizeGrip(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quil
