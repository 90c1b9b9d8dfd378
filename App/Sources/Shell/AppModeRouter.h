#pragma once

#include "Common/AppMode.h"
#include "Common/GeneralSettings.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

namespace quil {

class UserDefaults;

// The content of the station window: the Camera Station, the Sales Station or,
// while no station is chosen, the mode picker, as "prefStartupMode" says. It
// follows every write of that key, wherever it is made. Leaving a compact
// Camera Station window lets it grow back to full size first. Main thread.
class AppModeRouter : public QWidget {
    Q_OBJECT
public:
    struct Route {
        int modeRaw = kNoStation;
        friend bool operator==(const Route &, const Route &) = default;
    };
    static constexpr int kNoStation = GeneralSettings::kNoStation;

    explicit AppModeRouter(UserDefaults &defaults, QWidget *parent = nullptr);

    Route currentRoute() const;
    std::optional<Route> shownRoute() const { return m_shownRoute; }
    std::optional<AppMode> routedMode() const;
    // The content on screen: a station's root view or the picker.
    QWidget *stationView() const { return m_content; }
    // The route's rule, apart from the windows: whether leaving `shown` for `next` must wait for the window to grow.
    static bool mustGrowBeforeLeaving(std::optional<Route> shown, Route next, bool cameraStationShown, bool compact);

    void applyRoute(Route route);

Q_SIGNALS:
    // A new content is on screen.
    void routeShown(int modeRaw);

private:
    void showRoute(Route route);

    UserDefaults &m_defaults;
    std::optional<Route> m_shownRoute;
    QPointer<QWidget> m_content;
};

} // namespace quil
