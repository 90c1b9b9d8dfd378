// Two figures for the movie player and the trim exporter, each beside its
// reference from the same run:
// - a passthrough trim of ten seconds from a 1080p movie, beside the ffmpeg
//   program doing the same cut with "-ss … -to … -c copy" (aim: not slower),
//   also with the program's start-up time taken out, and beside copying the
//   cut's own bytes (the floor);
// - the CPU time one second of 1080p playback costs, beside ffmpeg decoding
//   the same movie in real time to nothing: through the software render path
//   at full size and in a 720p view, and through the OpenGL path; with the
//   frames dropped and the share the main thread pays per frame shown.
#include <QuilPlatform/MoviePlayer.h>
#include <QuilVideoPlayerKit/TrimExporter.h>

#include <QCoreApplication>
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
#include <cmath>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using quil::bench::median;
using quil::bench::runUntil;

constexpr double kSeconds = 30;
constexpr double kCutStart = 10.5;
constexpr double kCutEnd = 20.5;
constexpr int kRounds = 5;
constexpr double kPlaybackSeconds = 4;

void runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
}

// One 1080p movie with sound for the whole run.
const QString &movie()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("movie1080.mp4"));
        runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kSeconds),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(kSeconds),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("60"),
                   QStringLiteral("-c:a"), QStringLiteral("aac"), file});
        return file;
    }();
    return path;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QCoro::Task<> exportCut(QString source, QString destination, bool &done, std::exception_ptr &error)
{
    try {
        co_await quil::TrimExporter::exportMovie(QUrl::fromLocalFile(source), QUrl::fromLocalFile(destination),
                                                 kCutStart, kCutEnd);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

void TrimTenSecondsOf1080pBesideFfmpegCopy(benchmark::State &state)
{
    const QString source = movie();
    QTemporaryDir out;
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> startup;
    std::vector<double> copies;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            bool done = false;
            std::exception_ptr error;
            auto task = exportCut(source, out.filePath(QStringLiteral("ours.mp4")), done, error);
            if (!runUntil([&] { return done; }, std::chrono::minutes(2)) || error) {
                state.SkipWithError("trim failed");
                return;
            }
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);

            timer.restart();
            runFfmpeg({QStringLiteral("-ss"), QString::number(kCutStart), QStringLiteral("-to"), QString::number(kCutEnd),
                       QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"),
                       out.filePath(QStringLiteral("reference.mp4"))});
            reference.push_back(double(timer.nsecsElapsed()) / 1e6);

            // What starting the program alone costs, to see the cut's own share.
            timer.restart();
            runFfmpeg({QStringLiteral("-version")});
            startup.push_back(double(timer.nsecsElapsed()) / 1e6);

            // Copying the bytes of our cut: the floor for writing them.
            timer.restart();
            if (QProcess::execute(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("cat \"$1\" > \"$2\""), QStringLiteral("sh"),
                                   out.filePath(QStringLiteral("ours.mp4")), out.filePath(QStringLiteral("copy.bin"))})
                != 0) {
                state.SkipWithError("copy failed");
                return;
            }
            copies.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["trim_ms"] = median(ours);
    state.counters["ffmpeg_copy_ms"] = median(reference);
    state.counters["ffmpeg_start_ms"] = median(startup);
    state.counters["ratio"] = median(ours) / median(reference);
    state.counters["ratio_without_start"] = median(ours) / std::max(1.0, median(reference) - median(startup));
    state.counters["copy_ms"] = median(copies);
    state.counters["ratio_to_copy"] = median(ours) / median(copies);
}
BENCHMARK(TrimTenSecondsOf1080pBesideFfmpegCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

// One second of 1080p playback: CPU, frames shown and dropped, beside
// ffmpeg's decode of the same movie in real time.
void measurePlayback(benchmark::State &state, quil::MoviePlayer::Rendering rendering, QSize viewSize)
{
    const QString source = movie();
    for (auto _ : state) {
        double oursPerSecond = 0;
        {
            quil::MoviePlayer player(quil::MoviePlayer::AudioOutput::None, rendering);
            if (rendering == quil::MoviePlayer::Rendering::OpenGLWhereAvailable && !player.isRenderingWithOpenGL()) {
                state.SkipWithError("no shared OpenGL context here (run under Xvfb with QT_QPA_PLATFORM=xcb)");
                return;
            }
            QObject view;
            if (!viewSize.isEmpty())
                player.setViewSize(&view, viewSize);
            bool opened = false;
            std::optional<double> duration;
            auto open = [](quil::MoviePlayer &p, QString path, bool &flag, std::optional<double> &result) -> QCoro::Task<> {
                result = co_await p.open(path);
                flag = true;
            }(player, source, opened, duration);
            if (!runUntil([&] { return opened; }, std::chrono::seconds(30)) || !duration) {
                state.SkipWithError("open failed");
                return;
            }
            const double cpuBefore = cpuSeconds(RUSAGE_SELF);
            const double mainBefore = cpuSeconds(RUSAGE_THREAD);
            const quint64 framesBefore = player.renderedFrameCount();
            QElapsedTimer wall;
            wall.start();
            player.play();
            runUntil([&] { return player.position() >= kPlaybackSeconds; }, std::chrono::seconds(60));
            const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
            const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
            // Everything the main thread did meanwhile: frame handovers, events
            // and the waiting loop's own wake-ups.
            const double mainCpu = cpuSeconds(RUSAGE_THREAD) - mainBefore;
            const quint64 frames = player.renderedFrameCount() - framesBefore;
            oursPerSecond = cpu / player.position();
            state.counters["rendered_fps"] = double(frames) / wallSeconds;
            // What mpv dropped as too late, and the frames of the stretch
            // played that never reached the main thread (late ones included).
            state.counters["frames_dropped"] = double(player.droppedFrameCount());
            state.counters["frames_not_shown"] = std::max(0.0, std::round(player.position() * 30) - double(frames));
            state.counters["main_thread_ms_per_frame"] = mainCpu * 1000 / double(std::max<quint64>(frames, 1));
            state.counters["realtime_factor"] = player.position() / wallSeconds;
        }
        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        runFfmpeg({QStringLiteral("-re"), QStringLiteral("-i"), source, QStringLiteral("-t"), QString::number(kPlaybackSeconds),
                   QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        const double referencePerSecond = (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / kPlaybackSeconds;
        state.counters["cpu_s_per_playback_s"] = oursPerSecond;
        state.counters["ffmpeg_decode_cpu_s_per_s"] = referencePerSecond;
        state.counters["ratio"] = oursPerSecond / referencePerSecond;
    }
}

// Software, drawn at the movie's full size (no view says otherwise).
void PlaybackCpuPerSecondOf1080pBesideFfmpegDecode(benchmark::State &state)
{
    measurePlayback(state, quil::MoviePlayer::Rendering::Software, QSize());
}
BENCHMARK(PlaybackCpuPerSecondOf1080pBesideFfmpegDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

// Software, shown in a 1280x720 view (a Sales Station window): drawn at that size.
void PlaybackCpuPerSecondOf1080pIn720pViewBesideFfmpegDecode(benchmark::State &state)
{
    measurePlayback(state, quil::MoviePlayer::Rendering::Software, QSize(1280, 720));
}
BENCHMARK(PlaybackCpuPerSecondOf1080pIn720pViewBesideFfmpegDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

// libmpv's OpenGL renderer (under Xvfb: Mesa's llvmpipe, drawing on the CPU).
void PlaybackCpuPerSecondOf1080pWithOpenGLBesideFfmpegDecode(benchmark::State &state)
{
    measurePlayback(state, quil::MoviePlayer::Rendering::OpenGLWhereAvailable, QSize(1280, 720));
}
BENCHMARK(PlaybackCpuPerSecondOf1080pWithOpenGLBesideFfmpegDecode)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
