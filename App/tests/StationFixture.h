// A Camera Station model over a real job manager in temporary folders, a real
// capture engine with the virtual camera, the test's own session bus and a
// manual clock.
#pragma once

#include "JobsFixture.h"

#include "CameraStation/CameraStationModel.h"
#include "Jobs/RecordingJobs.h"
#include "Common/CameraStatus.h"

#include <QuilCaptureKit/CaptureSize.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace quil::test {

struct StationFixture {
    JobsFixture f;
    ManualClock clock; // 2026-01-15 10:00: working day "20260115"
    CameraStatus cameraStatus;
    std::unique_ptr<RecordingJobs> jobs;
    std::unique_ptr<CameraStationModel> model;
    QString content = f.root + QStringLiteral("/Content");

    StationFixture()
    {
        QDir().mkpath(content);
        set("prefOriginalVideosFolder", f.masters);
        set("prefMasterDvdFolderFolder", content);
        set("prefInterfaceWithQuil", false);
        set("prefShowVideoStatusWindow", false);
        set("prefPipelineMode", QStringLiteral("avfoundation"));
        // A start configures its camera (the virtual one stands for the built-in one) small.
        set("prefCaptureVideoSize", QStringLiteral("320x240"));
        set("prefCaptureFrameRate", 15);
        // Takes wait for their trim, so no test composes unless it asks to.
        set("prefDoAllowMovieToBeEdited", true);
        jobs = std::make_unique<RecordingJobs>(f.setup());
        jobs->start();
        EXPECT_TRUE(waitFor([&] { return jobs->isQueueStarted(); }));
        model = std::make_unique<CameraStationModel>(modelSetup());
    }

    ~StationFixture()
    {
        if (model) {
            // A take still recording ends well before its files go.
            if (model->capture().isRecording()) {
                framesRecorded();
                model->capture().stopRecording();
                ended();
            }
            if (model->isStopped())
                waitFor([&] { return !model->capture().isSessionRunning(); });
            releaseModel();
        }
        // Nothing of the manager's may be left half-way when it goes.
        await(jobs->chainSettled());
        waitFor([&] { return !jobs->snapshot().processing; });
    }

    // Destroys the model, and lets what its end cancelled resume and finish
    // in the next turns of the event loop.
    void releaseModel()
    {
        model.reset();
        for (int turn = 0; turn < 3; ++turn) {
            bool ran = false;
            QTimer::singleShot(0, [&ran] { ran = true; });
            waitFor([&] { return ran; });
        }
    }

    CameraStationModel::Setup modelSetup()
    {
        CameraStationModel::Setup setup;
        setup.defaults = &f.defaults;
        setup.clock = &clock;
        setup.jobs = jobs.get();
        setup.cameraStatus = &cameraStatus;
        setup.virtualDevices = CaptureController::VirtualDevices::Listed;
        setup.recordingFolder = f.store;
        return setup;
    }

    void set(const char *key, const QVariant &value) { f.defaults.set(QString::fromLatin1(key), value); }

    // The virtual camera at a small size, without sound, running.
    void runCapture()
    {
        await(model->capture().configure(CaptureDeviceDiscovery::virtualCameraID(), std::nullopt,
                                          QStringLiteral("AVCaptureSessionPresetHigh"), CaptureSize{320, 240}, 15));
        await(model->capture().start());
        ASSERT_TRUE(model->capture().isSessionRunning());
    }

    // Waits until the model's countdown or tail sleeps on the clock.
    bool sleeping(int count = 1)
    {
        return waitFor([&] { return clock.sleeperCount() == count; });
    }

    // Waits until the take holds a frame: a take stopped before its first
    // frame ends with an error.
    bool framesRecorded()
    {
        return waitFor([&] {
            const auto outputs = model->capture().session()->outputs();
            // The count is the last recording's until the new one has started.
            return !outputs.empty() && outputs.front()->isRecording() && outputs.front()->recordedFrameCount() > 0;
        });
    }
    // Begins a take at once and waits for its first frame.
    bool recordTake()
    {
        model->beginRecording();
        return model->capture().isRecording() && framesRecorded();
    }

    bool ended() { return waitFor([&] { return !model->capture().isRecording(); }); }

    // Jobs of the manager that wait, for composing or for their trim.
    QList<RecordingJob> jobList() const { return jobs->snapshot().waiting; }

    // The tickets of the takes in the working folder, once every take event has reached the queue.
    QList<RecordingJob> tickets()
    {
        await(jobs->chainSettled());
        QList<RecordingJob> found;
        for (const QString &name : QDir(f.store).entryList({QStringLiteral("*.ticket")}, QDir::Files)) {
            QFile file(f.store + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly))
                found << RecordingJob::fromTicket(file.readAll());
        }
        return found;
    }

    // A job of `customer` that waits for its trim.
    RecordingJob waitingJob(const QString &customer, const QString &takeName)
    {
        RecordingJob job = f.job(customer, f.store + QLatin1Char('/') + takeName, false);
        job.wantsTrim = true;
        job.state = RecordingJob::State::AwaitingTrim;
        jobs->beginRecording(job);
        jobs->finishRecording(job);
        return job;
    }

    // The customer's day folder of today with `count` movies in it.
    void leaveMovies(const QString &customer, int count)
    {
        const QString day = f.masters + QStringLiteral("/20260115");
        QDir().mkpath(day);
        for (int take = 1; take <= count; ++take) {
            QFile file(day + QLatin1Char('/') + customer + QStringLiteral("_m00") + QString::number(take) +
                       QStringLiteral(".mp4"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
};

} // namespace quil::test
