#pragma once

#include "Common/CloseXButton.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QMainWindow;
class QToolBar;
class QWidget;

namespace quil {

// The close X in a window's own top row, beside an optional title: the way the
// operator closes the station and Settings windows, through `action` (a
// confirmation). The window manager's own close is intercepted by the window
// itself and leads to the same confirmation. Not a QObject; owned by the view
// that attaches it, which detaches it (or destroys it) when it goes. Main thread.
class TrafficLightCloseX {
public:
    using Action = std::function<void(QWidget *window)>;

    TrafficLightCloseX(QString help, std::optional<QString> title, Action action);
    ~TrafficLightCloseX();
    TrafficLightCloseX(const TrafficLightCloseX &) = delete;
    TrafficLightCloseX &operator=(const TrafficLightCloseX &) = delete;

    // Adds the row to the window; attaching to the same window again only lays the X out again.
    void attach(QMainWindow *window);
    // Removes everything attach added.
    void detach();

    bool isSuppressed() const { return m_suppressed; }
    // Hides the X and its title while it must not show.
    void setSuppressed(bool suppressed);

    // Lays the X out in the attached window now; logs the placement once per attachment.
    void place(bool logPlacement);

    QWidget *window() const;
    CloseXButton *host() const { return m_host; }

private:
    bool isClickable() const;

    QPointer<QMainWindow> m_window;
    QPointer<QToolBar> m_row;
    QPointer<CloseXButton> m_host;
    QPointer<QLabel> m_titleLabel;
    bool m_loggedPlacement = false;
    bool m_lifted = false;
    // Turns the logged placement may wait for the row's layout.
    static constexpr int kLogRetries = 50;
    int m_logRetries = 0;
    QString m_help;
    Action m_action;
    std::optional<QString> m_title;
    bool m_suppressed = false;
};

} // namespace quil
