#include "CameraStation/CompactStation.h"

#include "Shared/StationNavigation.h"

#include <QuilLog/Log.h>

#include <QTimer>
#include <QWidget>

namespace quil {

namespace {

StationSizeClass g_sizeClass = StationSizeClass::full;

} // namespace

StationSizeClass CompactStation::currentSizeClass()
{
    return g_sizeClass;
}

void CompactStation::setCurrentSizeClass(StationSizeClass sizeClass)
{
    g_sizeClass = sizeClass;
    StationNavigation::shared().setStationCompact(sizeClass != StationSizeClass::full);
}

QWidget *CompactStation::stationWindow()
{
    return StationNavigation::shared().cameraStationShown() ? StationNavigation::stationWindow() : nullptr;
}

bool CompactStation::growToFull(const QString &reason)
{
    Q_UNUSED(reason);
    QWidget *window = stationWindow();
    if (!window || g_sizeClass == StationSizeClass::full)
        return false;
    window->resize(window->size().expandedTo(kFullMinimumSize));
    setCurrentSizeClass(StationSizeClass::full);
    return true;
}

void CompactStation::growToFullBeforeLeaving(const QString &destination, std::function<void()> then)
{
    QTimer::singleShot(0, [destination, then = std::move(then)] {
        if (growToFull(QStringLiteral("leaving Camera Station → ") + destination)) {
            Log::shared().info("camera", QStringLiteral("Station grown to full before leaving Camera Station (→ ") + destination +
                                             QStringLiteral(")"));
            // One more turn, so the new frame is in place before the next content replaces ours.
            QTimer::singleShot(0, then);
        } else {
            then();
        }
    });
}

} // namespace quil
