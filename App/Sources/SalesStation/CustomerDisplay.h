#pragma once

#include <QObject>
#include <QRect>

namespace quil {

// The customer display as the Sales Station model drives it: a borderless
// window on another screen that shows the model's player. The model decides
// when one exists and where it sits; the window itself belongs to the views,
// which hand the model a factory. Main thread.
class CustomerDisplay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Covers `frame` (global coordinates) and comes to the front without taking the focus.
    virtual void showCovering(const QRect &frame) = 0;
    virtual void close() = 0;
};

} // namespace quil
