#pragma once

#include "CameraStation/CameraStationModel.h"
#include "Jobs/RecordingJobs.h"

#include <QuilPlatform/UserDefaults.h>

#include <QTemporaryDir>

#include <memory>

namespace quil::bench {

// A Camera Station model (not started) over its own job manager in `dir`, with
// the virtual camera and microphone listed: the benches measure the station,
// not the user's folders or devices.
struct BenchStation {
    std::unique_ptr<RecordingJobs> jobs;
    std::unique_ptr<CameraStationModel> model;
};

inline BenchStation makeBenchStation(const QTemporaryDir &dir, UserDefaults &defaults)
{
    RecordingJobs::Setup jobsSetup;
    jobsSetup.storeFolder = dir.filePath(QStringLiteral("Recording"));
    jobsSetup.trimmedFolder = dir.filePath(QStringLiteral("Trimmed"));
    jobsSetup.chapterCacheFolder = dir.filePath(QStringLiteral("ChapterCache"));
    jobsSetup.olderInstanceRunning = [] { return false; };
    jobsSetup.defaults = &defaults;
    BenchStation station;
    station.jobs = std::make_unique<RecordingJobs>(jobsSetup);
    CameraStationModel::Setup setup;
    setup.defaults = &defaults;
    setup.jobs = station.jobs.get();
    setup.virtualDevices = CaptureController::VirtualDevices::Listed;
    setup.recordingFolder = jobsSetup.storeFolder;
    station.model = std::make_unique<CameraStationModel>(setup);
    return station;
}

} // namespace quil::bench
