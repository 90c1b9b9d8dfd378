#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

namespace quil {

// Sees every key press that the window system delivers to one of this
// application's windows, whichever of them has focus, just before the window
// hands it to its focused control. It never consumes a key: the control gets
// every one, Escape included. Keys sent straight to a widget by the
// application itself are not seen, and each key press is seen once.
//
// Watches from construction to destruction. Main thread; the handler runs
// there, inside the application's event handling, must not throw and leaves
// the event as it is.
class LocalKeyMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QKeyEvent *)>;

    explicit LocalKeyMonitor(Handler handler, QObject *parent = nullptr);
    ~LocalKeyMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};

} // namespace quil
