#pragma once

#include <QWidget>

namespace quil {

// A transparent layer behind a form or panel that takes the clicks no control
// takes and makes the window give up its keyboard focus, so a field being
// edited commits and loses its caret. The click goes no further. Main thread;
// a child of the content it lies behind, kept at its size.
class FocusResignLayer : public QWidget {
    Q_OBJECT

public:
    // Puts a layer behind `content`'s children and returns it.
    static FocusResignLayer *install(QWidget *content);
    // Takes the focus from whatever holds it in the active window; nothing
    // without an active window.
    static void resignActiveWindowFocus();

    explicit FocusResignLayer(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quil
