#pragma once

// The event sources behind CaptureDeviceMonitor, each a child QObject of it.
// Private to QuilPlatformCapture.

#include <functional>

class QObject;

namespace quil::capture {

// Calls `changed` on the owner's thread when a video4linux node is added or removed.
void watchUdevVideoDevices(QObject *owner, std::function<void()> changed);
// Calls `changed` on the owner's thread when a PulseAudio source comes, goes or changes.
void watchPulseSources(QObject *owner, std::function<void()> changed);

} // namespace quil::capture
