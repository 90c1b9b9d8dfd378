/*
 * Keeps one child widget on screen that matches the stored mode number and swaps it when that
 * number changes. A write to the settings reaches applyRoute(), which either goes on to
 * showRoute() or first lets a compact Camera Station window grow and calls showRoute() afterwards.
 * m_shownRoute tells what is on screen, not what was asked for, so during that wait it still names
 * the Camera Station. Both methods compare against it, which makes repeated requests harmless.
 */
#include "Shell/AppModeRouter.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/CameraStationRootView.h"
#include "CameraStation/CompactStation.h"
#include "SalesStation/SalesStationRootView.h"
#include "Shell/AppModePickerView.h"
#include "Common/ArrivesFullSize.h"
#include "Shell/LegacyImportOffer.h"
#include "Shell/QuitConfirmations.h"
#include "Common/StationNavigation.h"
#include "Common/GeneralSettings.h"
#include "Jobs/RecordingJobs.h"

#include <QuilPlatform/UserDefaults.h>

#include <QTimer>
#include <QVBoxLayout>

namespace quil {

namespace {

} // namespace

AppModeRouter::AppModeRouter(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("appModeRouter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == GeneralSettings::startupMode.key())
            applyRoute(currentRoute());
    });
    // Nothing is shown yet, so this first call cannot be made to wait and builds the content at
    // once.
    applyRoute(currentRoute());
}

AppModeRouter::Route AppModeRouter::currentRoute() const
{
    return Route{GeneralSettings::startupMode.read(m_defaults)};
}

// Answers from the route on screen, and from the settings only before the first one is shown.
// Empty when the number stands for no station.
std::optional<AppMode> AppModeRouter::routedMode() const
{
    return appModeFromRaw(m_shownRoute.value_or(currentRoute()).modeRaw);
}

// True only when all the conditions meet: going from a shown, compact Camera Station to the Sales
// Station waits, while the opposite direction, a full-size window or an empty `shown` does not.
bool AppModeRouter::mustGrowBeforeLeaving(std::optional<Route> shown, Route next, bool cameraStationShown, bool compact)
{
    const int camera = int(AppMode::cameraStation);
    return shown && shown->modeRaw == camera && next.modeRaw != camera && cameraStationShown && compact;
}

void AppModeRouter::applyRoute(Route route)
{
    if (m_shownRoute == route)
        return;
    // If the choice returns to the Camera Station during the wait, the check above drops that
    // request, and the later callback finds the route already shown and changes nothing.
    if (mustGrowBeforeLeaving(m_shownRoute, route, StationNavigation::shared().cameraStationShown(),
                              CompactStation::currentSizeClass() != StationSizeClass::full)) {
        const QString target = route.modeRaw == int(AppMode::salesStation) ? QStringLiteral("Sales Station")
                                                                            : QStringLiteral("mode picker");
        // The router may be destroyed before the window has grown; the callback then does nothing.
        QPointer<AppModeRouter> self(this);
        // The Camera Station stays until its window has grown; then the latest choice wins.
        CompactStation::growToFullBeforeLeaving(target, [self] {
            if (self)
                self->showRoute(self->currentRoute());
        });
        return;
    }
    showRoute(route);
}

void AppModeRouter::showRoute(Route route)
{
    // Checked again because the callback after growing comes here without passing applyRoute().
    if (m_shownRoute == route)
        return;
    // Recorded before the content is built, so a request for the same route made meanwhile is
    // dropped.
    m_shownRoute = route;
    if (m_content) {
        // Later: the old content may be the sender of the very write that brought us here.
        layout()->removeWidget(m_content);
        // Deletion waits for the event loop, so without this the old content would stay visible
        // beside the new.
        m_content->hide();
        m_content->deleteLater();
    }
    QWidget *content = nullptr;
    const auto mode = appModeFromRaw(route.modeRaw);
    if (mode == AppMode::cameraStation) {
        content = new CameraStationRootView(std::make_unique<CameraStationModel>(),
                                            [](QWidget *window) { confirmCloseWindow(window); }, this);
    } else if (mode == AppMode::salesStation) {
        content = new SalesStationRootView(this);
        // Only the Camera Station shows trim sheets.
        RecordingJobs::shared().releaseTrimWaits();
    } else {
        auto *picker = new AppModePickerView(m_defaults, this);
        // Must exist before content->show() below, since it waits for the picker's first show
        // event. It is a child of the picker and goes away with it.
        new LegacyImportOffer(m_defaults, picker);
        content = picker;
    }
    m_content = content;
    layout()->addWidget(content);
    content->show();
    // The Camera Station names itself in the title bar, the Sales Station sets its own title, the picker none.
    if (QWidget *top = window(); top != this && mode != AppMode::salesStation)
        top->setWindowTitle(mode == AppMode::cameraStation ? QStringLiteral("Camera Station") : QStringLiteral("QuilVideo"));
    if (mode == AppMode::salesStation)
        new ArrivesFullSize(content, {640, 460}, {900, 700}, QStringLiteral("Sales Station"));
    else if (!mode)
        new ArrivesFullSize(content, {600, 460}, {640, 560}, QStringLiteral("Mode picker"));
    // Sent last, when stationView() and the window title already match the new route.
    Q_EMIT routeShown(route.modeRaw);
}

} // namespace quil
