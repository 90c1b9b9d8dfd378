// The Video Status panel drawn at scale 1.5 with its viewfinder shown, beside
// the Camera Station window's live picture, one after the other over the same
// running 1080p30 session (the virtual camera paced in real time, the virtual
// microphone feeding both level meters):
// - StatusPanelFrameMainThreadCost: main-thread CPU per frame the panel's
//   viewfinder paints (ms_per_frame) and the same for the record view's live
//   picture (ref_ms_per_frame); frame_cost_ratio = panel / window.
// Run offscreen (bench/run.sh), so painting is the raster engine's.
#include "LivePictureBench.h"
#include "CameraStation/StatusPanel/VideoStatusPanelController.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "CameraStation/Window/FullStationLayout.h"

#include <QuilCaptureKit/CameraPreviewView.h>

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace quil;
using namespace quil::bench;

namespace {

constexpr double kPanelScale = 1.5;

struct Comparison {
    Figures panel;
    Figures window;
    QSize panelSize;

    Comparison()
    {
        LiveStation station(QStringLiteral("bench.StatusPanelBench"), [](UserDefaults &defaults) {
            defaults.set(QStringLiteral("prefStatusPanelScale"), kPanelScale);
            defaults.set(QStringLiteral("prefStatusViewfinderShown"), true);
            defaults.set(QStringLiteral("prefStatusViewfinderPosition"), QStringLiteral("Below"));
        });
        {
            FullStationLayout layout(*station.model, *station.jobs);
            layout.resize(1280, 960);
            window = measure(layout, *layout.livePicture());
        }
        {
            VideoStatusPanelController controller(*station.model);
            controller.show();
            VideoStatusPanelWindow &shown = *controller.panel();
            // On screen at its fitted size, and the viewfinder out from behind the card.
            if (!spinUntil([&] { return controller.fitter()->hasFitted() && shown.windowOpacity() == 1; }))
                throw std::runtime_error("the panel was never fitted");
            auto *picture = shown.findChild<CameraPreviewView *>();
            if (!picture)
                throw std::runtime_error("the panel has no viewfinder");
            if (!spinUntil([&] { return !shown.viewfinderFrame().isEmpty(); }))
                throw std::runtime_error("the viewfinder never showed");
            panelSize = shown.size();
            panel = measureShown(shown, *picture);
        }
    }
};

const Comparison &comparison()
{
    static const Comparison measured;
    return measured;
}

void StatusPanelFrameMainThreadCost(benchmark::State &state)
{
    for (auto _ : state) {
        const Comparison &figures = comparison();
        if (!reportFrameCost(state, figures.panel, figures.window))
            return;
        state.counters["panel_width"] = figures.panelSize.width();
        state.counters["panel_height"] = figures.panelSize.height();
    }
}
BENCHMARK(StatusPanelFrameMainThreadCost)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
