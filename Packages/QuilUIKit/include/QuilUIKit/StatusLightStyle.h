#pragma once

#include <QuilUIKit/StatusLightBadgePosition.h>

#include <QColor>

#include <optional>

namespace quil {

// Colours, badge placement and motion of a StatusLight. A plain value; set on
// a container with StatusLight::setStyleBelow() for every light inside it.
struct StatusLightStyle {
    QColor readyColor;
    QColor busyColor;
    QColor problemColor;
    QColor attentionColor;
    QColor fill;                  // the disc, unless the light has its own
    QColor badgeText;
    bool busyRing = true;
    bool problemThrob = true;
    bool colorFade = true;
    bool shadow = true;
    double minimumBusyDisplay = 0.6; // seconds; finite and not negative
    StatusLightBadgePosition badgePosition = StatusLightBadgePosition::TopTrailing;
    std::optional<QColor> busyCountColor; // absent: the tint

    static const StatusLightStyle &standard();
    static const StatusLightStyle &greenReady();
    static const StatusLightStyle &quiet();
    StatusLightStyle withoutMotion() const;

    friend bool operator==(const StatusLightStyle &, const StatusLightStyle &) = default;
};

} // namespace quil
