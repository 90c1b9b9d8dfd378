#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace quil {

// Hands the top-level window of a view to `onWindow` once that window is
// shown, trying every `interval` until `onWindow` answers true, at most 50
// times; a view that never gets a shown window ends the tries silently.
// Main thread; owned by the view (its parent).
class WindowAccessor : public QObject {
    Q_OBJECT
public:
    using OnWindow = std::function<bool(QWidget *window)>;
    static constexpr int kAttempts = 50;

    WindowAccessor(QWidget *view, OnWindow onWindow, std::chrono::milliseconds interval = std::chrono::milliseconds(150));

    // Whether further tries are still due.
    bool isActive() const { return m_timer.isActive(); }

private:
    void attempt();

    QPointer<QWidget> m_view;
    OnWindow m_onWindow;
    QTimer m_timer;
    int m_budget = kAttempts;
};

} // namespace quil
