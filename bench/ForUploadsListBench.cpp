// The forUpload list on screen with 5,000 waiting rows and 100 rows being
// sent, beside the same list idle:
// - ForUploadsListProgressMainThreadCost: main-thread CPU per second while the
//   100 sending rows' progress moves four times a second, as the queue reports
//   it (ms_per_second), and the same list while nothing changes but the list
//   is redrawn four times a second all the same (ref_ms_per_second), so both
//   pay the painting of what is on screen; cost_ratio = moving / idle, goal <= 1.5.
//   Each moving run is paired with the idle run beside it and the figure is the
//   median of the pairs' ratios: at about 10 ms a second, timer wake-ups of a
//   busy machine move either side by a quarter, but they weigh on both runs of
//   a pair alike.
// Run offscreen (bench/run.sh), so painting is the raster engine's.
#include "BenchEventLoop.h"

#include <QuilRQ7Upload/RQ7ItemProgress.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7UploadUIKit/RQ7ForUploadsList.h>
#include <QuilRQ7UploadUIKit/RQ7ForUploadsModel.h>
#include <QuilPlatform/UserDefaults.h>

#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace quil;
using namespace std::chrono_literals;

namespace {

constexpr int kWaiting = 5000;
constexpr int kSending = 100;
constexpr auto kMeasured = 3s;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QList<RQ7UploadItem> rows(const QString &folder)
{
    QList<RQ7UploadItem> items;
    for (int i = 0; i < kSending + kWaiting; ++i) {
        RQ7UploadItem item;
        item.fileName = QStringLiteral("C%1_1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        item.id = folder + QLatin1Char('/') + item.fileName;
        item.code = QStringLiteral("C%1").arg(i);
        item.state = RQ7ItemState::of(i < kSending ? RQ7ItemState::Kind::Uploading : RQ7ItemState::Kind::Queued);
        items.append(item);
    }
    return items;
}

// Main-thread CPU per second of the shown list while `tick` runs four times a second.
double measure(const std::function<void()> &tick)
{
    QTimer timer;
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start();
    bench::runUntil([] { return false; }, 1s); // settle: pictures looked up, first paints done
    const double before = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::runUntil([] { return false; }, kMeasured);
    const double cpu = threadCpuSeconds() - before;
    return cpu / (double(wall.nsecsElapsed()) / 1e9);
}

struct Comparison {
    double moving = 0;
    double idle = 0;
    double ratio = 0;

    Comparison()
    {
        QTemporaryDir root;
        UserDefaults defaults(QStringLiteral("bench.ForUploadsList"), UserDefaults::Access::ReadWrite);
        defaults.setPersistentDomain({});
        RQ7UploadPrefs prefs;
        prefs.keyPrefix = QStringLiteral("prefRQ7Upload");
        prefs.defaults = &defaults;
        prefs.defaultBaseURL = QStringLiteral("https://upload.invalid/");
        prefs.defaultFolderRoot = root.filePath(QStringLiteral("Uploads"));
        RQ7UploadStation station(prefs, QStringLiteral("rq7"), false, [](RQ7UploadLogLevel, const QString &) {});
        RQ7ForUploadsList list(station, true, RQ7ProgressStyle::Ring, 600);
        const QString folder = station.queue().config().forUploadFolder.toLocalFile();
        const QList<RQ7UploadItem> items = rows(folder);
        list.resize(720, 700);
        list.show();
        // The station's first listing of its empty forUpload comes first.
        bench::runUntil([&] { return station.queue().lastScanAt().has_value() && !station.queue().isProcessing(); }, 10s);
        list.model().setItems(items);

        std::vector<double> movingRuns;
        std::vector<double> idleRuns;
        std::vector<double> ratios;
        qint64 sent = 0;
        const auto sendProgress = [&] {
            sent += 250'000;
            for (int i = 0; i < kSending; ++i) {
                station.queue().progressObject(items.at(i).id)->setProgress(
                    RQ7Progress{(sent + i * 10'000) % 5'000'000, 5'000'000});
            }
        };
        const auto redraw = [&] { list.view()->viewport()->update(); };
        // Alternating which goes first, so a busy machine weighs on both alike.
        for (int run = 0; run < 9; ++run) {
            if (run % 2 == 0) {
                movingRuns.push_back(measure(sendProgress));
                idleRuns.push_back(measure(redraw));
            } else {
                idleRuns.push_back(measure(redraw));
                movingRuns.push_back(measure(sendProgress));
            }
            if (idleRuns.back() > 0)
                ratios.push_back(movingRuns.back() / idleRuns.back());
        }
        moving = bench::median(movingRuns);
        idle = bench::median(idleRuns);
        ratio = ratios.empty() ? 0 : bench::median(ratios);
    }
};

void ForUploadsListProgressMainThreadCost(benchmark::State &state)
{
    for (auto _ : state) {
        static const Comparison figures;
        state.counters["ms_per_second"] = figures.moving * 1000;
        state.counters["ref_ms_per_second"] = figures.idle * 1000;
        state.counters["cost_ratio"] = figures.ratio;
    }
}
BENCHMARK(ForUploadsListProgressMainThreadCost)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
