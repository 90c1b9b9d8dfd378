#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "QuilCaptureKit/CaptureSize.h"

namespace quil {

// What the capture engine really set after configuring or starting a session.
// A value; any thread.
struct CaptureApplied {
    QString videoDeviceName;
    std::optional<CaptureSize> size;
    std::optional<double> frameRate;
    std::optional<QString> formatLabel;
    std::optional<QString> audioDeviceName; // absent when recording without sound
    QStringList warnings;

    bool operator==(const CaptureApplied &) const = default;

    // "Camera A · 1920×1080 @ 29.97 fps · format 4:2:0 · mic Microphone B — W1; W2"
    QString summary() const;
};

} // namespace quil
