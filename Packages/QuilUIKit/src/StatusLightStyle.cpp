/*
 * Provides ready-made colour and motion sets for the status light. Each named preset is a local
 * static, built by preset() on its first call and then shared by reference, while withoutMotion()
 * changes a copy and leaves its source as it was.
 */
#include "QuilUIKit/StatusLightStyle.h"

namespace quil {

namespace {

// The one motion flag drives ring, throb and fade together. Fields not set here keep the defaults
// of the type.
StatusLightStyle preset(const QColor &ready, bool motion)
{
    StatusLightStyle style;
    style.readyColor = ready;
    style.busyColor = QColor(255, 204, 0);      // the system's yellow
    style.problemColor = QColor(255, 59, 48);   // red
    style.attentionColor = QColor(255, 149, 0); // orange
    style.fill = QColor(0, 0, 0, qRound(0.45 * 255));
    style.badgeText = Qt::black;
    style.busyRing = motion;
    style.problemThrob = motion;
    style.colorFade = motion;
    return style;
}

} // namespace

const StatusLightStyle &StatusLightStyle::standard()
{
    static const StatusLightStyle style = preset(Qt::white, true);
    return style;
}

const StatusLightStyle &StatusLightStyle::greenReady()
{
    static const StatusLightStyle style = preset(QColor::fromRgbF(57.0 / 255, 1.0, 20.0 / 255), true);
    return style;
}

const StatusLightStyle &StatusLightStyle::quiet()
{
    static const StatusLightStyle style = preset(Qt::white, false);
    return style;
}

StatusLightStyle StatusLightStyle::withoutMotion() const
{
    StatusLightStyle copy = *this;
    copy.busyRing = false;
    copy.problemThrob = false;
    copy.colorFade = false;
    return copy;
}

} // namespace quil
