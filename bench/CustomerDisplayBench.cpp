// The player's CPU with the customer display shown, beside the staff view
// alone: goal ≤ 1.15×. Both views show one player, which decodes each frame
// once; the second view only paints it again. The staff view is the Sales
// window's player (1280x720), the customer display a 1920x1080 screen, both
// offscreen. Measured as process CPU time per frame shown over the same
// stretch of a generated movie, the two set-ups taking turns for five rounds;
// the figure is the ratio of their medians. Two movies: a small one, below
// both views' sizes (frames drawn at the movie's own size either way), and a
// 1080p one, which the larger customer screen has drawn at full size.
#include <QuilPlatform/MoviePlayer.h>
#include <QuilVideoPlayerKit/PlayerLayerView.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilPlayerView.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "BenchEventLoop.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using quil::bench::median;
using quil::bench::runUntil;

constexpr int kRounds = 5;
constexpr quint64 kFrames = 120;
constexpr int kMovieSeconds = 12;

const QTemporaryDir &movieFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString makeMovie(QSize size)
{
    const QString file = QDir(movieFolder().path()).filePath(QStringLiteral("movie%1.mp4").arg(size.height()));
    if (QFile::exists(file))
        return file;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3").arg(size.width()).arg(size.height()).arg(kMovieSeconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
    return file;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

enum class Views { StaffOnly, StaffAndCustomer };

// CPU seconds per frame shown while kFrames frames play; negative on failure.
double cpuPerFrame(const QString &movie, Views views)
{
    quil::QuilPlayerController controller(quil::MoviePlayer::AudioOutput::None);
    quil::QuilPlayerView staff(&controller);
    staff.resize(1280, 720);
    staff.show();
    std::unique_ptr<quil::PlayerLayerView> customer;
    if (views == Views::StaffAndCustomer) {
        customer = std::make_unique<quil::PlayerLayerView>(controller.player());
        customer->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        customer->resize(1920, 1080);
        customer->show();
    }
    bool loaded = false;
    auto load = [](quil::QuilPlayerController &c, QUrl url, bool &done) -> QCoro::Task<> {
        co_await c.load(std::move(url), quil::QuilPlayerController::Autoplay::Off);
        done = true;
    }(controller, QUrl::fromLocalFile(movie), loaded);
    if (!runUntil([&] { return loaded && controller.durationSeconds() > 0; }, std::chrono::seconds(30)))
        return -1;
    quil::MoviePlayer *player = controller.player();
    // From the first frame on screen: opening and the first draw are not playback.
    controller.play();
    const quint64 start = player->renderedFrameCount();
    if (!runUntil([&] { return player->renderedFrameCount() > start + 5; }, std::chrono::seconds(30)))
        return -1;
    const quint64 framesBefore = player->renderedFrameCount();
    const double cpuBefore = processCpuSeconds();
    if (!runUntil([&] { return player->renderedFrameCount() >= framesBefore + kFrames; }, std::chrono::seconds(60)))
        return -1;
    const double cpu = processCpuSeconds() - cpuBefore;
    const quint64 frames = player->renderedFrameCount() - framesBefore;
    controller.unload();
    return cpu / double(frames);
}

void measure(benchmark::State &state, QSize movieSize)
{
    const QString movie = makeMovie(movieSize);
    for (auto _ : state) {
        std::vector<double> alone;
        std::vector<double> both;
        for (int round = 0; round < kRounds; ++round) {
            // Taking turns, so a warming cache or a busy neighbour weighs on both.
            const bool staffFirst = round % 2 == 0;
            const double first = cpuPerFrame(movie, staffFirst ? Views::StaffOnly : Views::StaffAndCustomer);
            const double second = cpuPerFrame(movie, staffFirst ? Views::StaffAndCustomer : Views::StaffOnly);
            if (first < 0 || second < 0) {
                state.SkipWithError("the movie did not play");
                return;
            }
            alone.push_back(staffFirst ? first : second);
            both.push_back(staffFirst ? second : first);
        }
        state.counters["staff_cpu_ms_per_frame"] = median(alone) * 1000;
        state.counters["with_customer_cpu_ms_per_frame"] = median(both) * 1000;
        state.counters["ratio"] = median(both) / median(alone);
    }
}

// Goal: ratio ≤ 1.15.
void PlayerCpuWithCustomerDisplayBesideStaffViewAlone(benchmark::State &state)
{
    measure(state, QSize(640, 360));
}
BENCHMARK(PlayerCpuWithCustomerDisplayBesideStaffViewAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with a 1080p movie: shown only in the 720p staff view, frames are drawn at
// 720p; the customer's 1080p screen has them drawn at full size.
void PlayerCpuWithCustomerDisplayBesideStaffViewAloneFor1080pMovie(benchmark::State &state)
{
    measure(state, QSize(1920, 1080));
}
BENCHMARK(PlayerCpuWithCustomerDisplayBesideStaffViewAloneFor1080pMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
