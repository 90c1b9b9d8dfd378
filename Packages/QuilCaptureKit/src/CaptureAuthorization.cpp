#include "QuilCaptureKit/CaptureAuthorization.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>

namespace quil {

QCoro::Task<bool> CaptureAuthorization::ensureAccess(MediaType type)
{
    // Opening device nodes may block briefly; keep it off the caller's thread.
    auto asking = runInBackground([type] { return CaptureDeviceDiscovery::canOpenDevices(type); });
    co_return co_await std::move(asking);
}

QCoro::Task<bool> CaptureAuthorization::requestAccess()
{
    const bool camera = co_await ensureAccess(MediaType::Video);
    co_await ensureAccess(MediaType::Audio);
    co_return camera;
}

QCoro::Task<bool> CaptureAuthorization::request(MediaType type)
{
    co_return co_await ensureAccess(type);
}

} // namespace quil
