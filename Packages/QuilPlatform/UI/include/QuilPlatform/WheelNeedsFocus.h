#pragma once

#include <QObject>

class QWidget;

namespace quil {

// Keeps the mouse wheel from changing a choice the operator never picked: a
// combo box or spin box takes wheel turns only while it has the keyboard
// focus; otherwise the turn goes on to its parent (a form scrolls on) and
// the control no longer takes the focus from the wheel. Main thread.
class WheelNeedsFocus : public QObject {
    Q_OBJECT
public:
    // Every combo box and spin box inside `form` now, and those added to it later.
    static void install(QWidget *form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelNeedsFocus(QWidget *form);
    void guard(QWidget *control);
};

} // namespace quil
