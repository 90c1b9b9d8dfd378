#pragma once

#include <QObject>

namespace quil {

// What the corner ✕ draws: whether the pointer is over it. Written ten times a
// second by the hover check, so an unchanged value is not written again and
// the view repaints only on a change. Owned by CornerCloseButton; main thread.
class CornerCloseButtonState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged)
public:
    using QObject::QObject;

    bool hovering() const { return m_hovering; }
    void setHovering(bool hovering);

Q_SIGNALS:
    void hoveringChanged(bool hovering);

private:
    bool m_hovering = false;
};

} // namespace quil
