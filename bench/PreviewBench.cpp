// The live picture of the Camera Station window at 1080p30 (the virtual
// camera, paced in real time, with the virtual microphone feeding the level
// meter), beside a bare QWidget that paints the same session's frames the
// plainest way (black, then the frame fitted and smoothed) at the same size:
// - PreviewFrameMainThreadCost: main-thread CPU per frame painted while the
//   record view (full layout with its controls panel) shows the live picture;
//   frame_cost_ratio = ours / the bare widget's;
// - IdleWindowCpu: the whole process's CPU per second with the record view
//   idle on the live picture; cpu_ratio = ours / the bare widget's.
// Run offscreen (bench/run.sh), so painting is the raster engine's.
#include "LivePictureBench.h"
#include "CameraStation/Window/FullStationLayout.h"

#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/CapturePreviewOutput.h>
#include <QuilPlatform/CaptureSession.h>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

using namespace quil;
using namespace quil::bench;

namespace {

// The reference: a bare widget painting the session's frames, one repaint per new frame.
class BarePreview : public QWidget {
public:
    explicit BarePreview(std::shared_ptr<CaptureSession> session)
        : m_session(std::move(session)), m_output(std::make_shared<CapturePreviewOutput>())
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_output->setFrameHandler([queued = m_queued, self = QPointer<QWidget>(this)] {
            if (queued->exchange(true))
                return;
            QMetaObject::invokeMethod(qApp, [queued, self] {
                queued->store(false);
                if (self)
                    self->update();
            }, Qt::QueuedConnection);
        });
        CaptureController::sessionWorkQueue(*m_session)->post([session = m_session, output = m_output] {
            session->attachPreview(output);
        });
    }
    ~BarePreview() override
    {
        CaptureController::sessionWorkQueue(*m_session)->post([session = m_session, output = m_output] {
            session->detachPreview(output);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage frame = m_output->latestFrame();
        if (frame.isNull())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target(QPoint(0, 0), frame.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        painter.drawImage(target, frame);
    }

private:
    std::shared_ptr<CaptureSession> m_session;
    std::shared_ptr<CapturePreviewOutput> m_output;
    std::shared_ptr<std::atomic<bool>> m_queued = std::make_shared<std::atomic<bool>>(false);
};

// The station's record view and the bare widget, one after the other on the same running session.
struct Comparison {
    Figures ours;
    Figures reference;

    Comparison()
    {
        LiveStation station(QStringLiteral("bench.PreviewBench"));
        QSize pictureSize;
        {
            FullStationLayout layout(*station.model, *station.jobs);
            layout.resize(1280, 960);
            ours = measure(layout, *layout.livePicture());
            pictureSize = layout.livePicture()->size();
        }
        {
            BarePreview bare(station.model->capture().session());
            bare.resize(pictureSize);
            reference = measure(bare, bare);
        }
    }
};

const Comparison &comparison()
{
    static const Comparison measured;
    return measured;
}

void PreviewFrameMainThreadCost(benchmark::State &state)
{
    for (auto _ : state) {
        const Comparison &figures = comparison();
        if (!reportFrameCost(state, figures.ours, figures.reference))
            return;
    }
}
BENCHMARK(PreviewFrameMainThreadCost)->Iterations(1)->Unit(benchmark::kSecond);

void IdleWindowCpu(benchmark::State &state)
{
    for (auto _ : state) {
        const Comparison &figures = comparison();
        const double ours = figures.ours.processCpu / figures.ours.seconds;
        const double reference = figures.reference.processCpu / figures.reference.seconds;
        state.counters["cpu_per_s"] = ours;
        state.counters["ref_cpu_per_s"] = reference;
        state.counters["main_cpu_per_s"] = figures.ours.mainCpu / figures.ours.seconds;
        state.counters["ref_main_cpu_per_s"] = figures.reference.mainCpu / figures.reference.seconds;
        state.counters["cpu_ratio"] = ours / reference;
    }
}
BENCHMARK(IdleWindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
