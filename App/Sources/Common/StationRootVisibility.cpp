/*
 * Sorts show and hide events by who caused them, asking StationNavigation only about a hide that
 * came from the application.
 */
#include "Common/StationRootVisibility.h"

#include "Common/StationNavigation.h"

#include <QHideEvent>
#include <QShowEvent>

namespace quil {

StationRootVisibility::Change StationRootVisibility::of(const QShowEvent &event)
{
    return event.spontaneous() ? Change::windowSystem : Change::comesOnScreen;
}

StationRootVisibility::Change StationRootVisibility::of(const QHideEvent &event)
{
    if (event.spontaneous())
        return Change::windowSystem;
    // Tested before leavesScreen, because the event alone cannot tell the two apart.
    if (StationNavigation::shared().stationWindowHidden())
        return Change::hiddenToTray;
    return Change::leavesScreen;
}

} // namespace quil
