#pragma once

#include <QCoro/QCoroTask>

#include <QuilPlatform/CaptureDevice.h>

namespace quil {

// The camera and microphone access rule. Linux shows no permission prompt:
// a media type counts as authorized when its devices can be opened, so the
// answer is never "not determined" and nothing waits for a person.
class CaptureAuthorization {
public:
    CaptureAuthorization() = delete;

    using MediaType = CaptureDevice::MediaType;

    // Asks off the calling thread; never fails.
    static QCoro::Task<bool> ensureAccess(MediaType type);
    // The rule for video, then audio; answers the camera's result only.
    static QCoro::Task<bool> requestAccess();
    static QCoro::Task<bool> request(MediaType type);
};

} // namespace quil
