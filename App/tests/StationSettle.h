#pragma once

#include "CameraStation/CameraStationModel.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/SerialExecutor.h>
#include <QuilTestSupport/WaitFor.h>

#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <vector>

namespace quil::test {

// A Camera Station model stops its camera in a flow of its own, which ends on
// the capture's work queue after the model (and its window) may be gone. A
// test that made station windows waits for those flows before it ends, so
// nothing is left half-way when the process exits. Declared before the
// windows, it waits when it goes, after them.
class StationSettle {
public:
    StationSettle() = default;
    StationSettle(const StationSettle &) = delete;
    StationSettle &operator=(const StationSettle &) = delete;
    ~StationSettle() { wait(); }

    // Remembers the work queue of `model`'s capture.
    void watch(CameraStationModel &model)
    {
        m_queues.push_back(CaptureController::sessionWorkQueue(*model.capture().session()));
    }

    // Once the windows are gone.
    void wait()
    {
        for (const auto &queue : m_queues)
            await(queue->run([] {}));
        // A device scan of a start that was cut short runs on the shared pool.
        waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, std::chrono::seconds(20));
        // The stops' last steps resume in later turns of the event loop.
        for (int turn = 0; turn < 3; ++turn) {
            bool ran = false;
            QTimer::singleShot(0, [&ran] { ran = true; });
            waitFor([&] { return ran; });
        }
        m_queues.clear();
    }

private:
    std::vector<std::shared_ptr<SerialExecutor>> m_queues;
};

} // namespace quil::test
