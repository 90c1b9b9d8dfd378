// The Sales Station's kiosk layout left idle, beside an idle plain window of
// the same size: goal idle_ratio ≤ 1.2. Main-thread CPU per second of the
// shown window, over the same stretch of the event loop, the two taking turns
// for five rounds; the figure is the ratio of their medians. The kiosk shows
// a theme (background and button art in its custom folder), the notice slot
// and the footer, with no customer: what a shop's kiosk shows most of the day.
// Run offscreen (bench/run.sh), so painting is the raster engine's.
#include "BenchEventLoop.h"
#include "SalesStation/KioskButton.h"
#include "SalesStation/SalesKioskLayoutView.h"
#include "SalesStation/SalesStationModel.h"

#include <QuilPlatform/UserDefaults.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace quil;
using namespace std::chrono_literals;

namespace {

constexpr int kRounds = 5;
constexpr auto kMeasured = 3s;
constexpr QSize kArtSize{1920, 1080};

// The kiosk takes the whole screen: the plain window gets the same.
QSize screenSize()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Main-thread CPU per second while `window` is shown and nothing happens.
double idleCpu(QWidget &window)
{
    window.resize(screenSize());
    window.show();
    bench::runUntil([] { return false; }, 2s); // settle: art read, first paints, the kiosk's hold on its window
    const double before = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bench::runUntil([] { return false; }, kMeasured);
    const double cpu = threadCpuSeconds() - before;
    window.hide();
    return cpu / (double(wall.nsecsElapsed()) / 1e9);
}

void writeArt(const QString &path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(path, "PNG");
}

struct Kiosk {
    QTemporaryDir dir;
    UserDefaults defaults{QStringLiteral("bench.kiosk.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {}};
    std::unique_ptr<SalesStationModel> model;

    Kiosk()
    {
        writeArt(dir.filePath(QStringLiteral("Santa_theme1080_BG.png")), kArtSize, QColor(20, 60, 30));
        for (const char *name : {"Stop_button.png", "Stop_button_on.png", "Movie_button.png", "Find_button.png"})
            writeArt(dir.filePath(QString::fromLatin1(name)), {140, 106}, QColor(200, 30, 30));
        defaults.set(QStringLiteral("prefCustomForKioskFolder"), dir.path());
        defaults.set(QStringLiteral("prefShowMakeMovieButton"), true);
        defaults.set(QStringLiteral("prefShowFindMovieButton"), true);
        defaults.set(QStringLiteral("prefRunSalesWindowInKioskMode"), true);
        SalesStationModel::Setup setup;
        setup.defaults = &defaults;
        setup.audio = MoviePlayer::AudioOutput::None;
        model = std::make_unique<SalesStationModel>(setup);
    }
};

void KioskIdleMainThreadCpuBesidePlainWindow(benchmark::State &state)
{
    Kiosk kiosk;
    for (auto _ : state) {
        std::vector<double> kioskRuns;
        std::vector<double> plainRuns;
        for (int round = 0; round < kRounds; ++round) {
            // Taking turns, so a warming cache or a busy neighbour weighs on both.
            const auto kioskRun = [&] {
                QWidget host;
                auto *layout = new QVBoxLayout(&host);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(new SalesKioskLayoutView(*kiosk.model, kiosk.defaults, QString(), &host));
                kioskRuns.push_back(idleCpu(host));
            };
            const auto plainRun = [&] {
                QWidget plain;
                QPalette black = plain.palette();
                black.setColor(QPalette::Window, Qt::black);
                plain.setPalette(black);
                plain.setAutoFillBackground(true);
                plainRuns.push_back(idleCpu(plain));
            };
            if (round % 2 == 0) {
                kioskRun();
                plainRun();
            } else {
                plainRun();
                kioskRun();
            }
        }
        const double kioskCpu = bench::median(kioskRuns);
        const double plainCpu = bench::median(plainRuns);
        state.counters["kiosk_cpu_ms_per_s"] = kioskCpu * 1000;
        state.counters["plain_cpu_ms_per_s"] = plainCpu * 1000;
        state.counters["idle_ratio"] = plainCpu > 0 ? kioskCpu / plainCpu : 0;
        state.counters["screen_width"] = screenSize().width();
    }
}
// Goal: idle_ratio ≤ 1.2.
BENCHMARK(KioskIdleMainThreadCpuBesidePlainWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
