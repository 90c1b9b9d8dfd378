// The built-in composing engine beside the ffmpeg program doing the same work,
// on 1080p30 parts made with the ffmpeg program when the benchmark starts:
// - passthrough join of 5 s + 30 s + 5 s beside `ffmpeg -f concat -c copy`
//   and beside copying the same bytes (the floor);
// - one-pass re-encode of the same chapters around a mismatched take (720p25)
//   beside `ffmpeg` with the same encoder, preset, bit rate and key frames;
// - the thumbnail of a 1080p take beside `ffmpeg -ss ... -frames:v 1`.
// Read each figure beside its reference from the same run.
#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/ImageGenerator.h>
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>

#include "PipelineSteps.h" // the steps measured here are private to the package

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

using namespace quil;

namespace {

// These values feed both the engine's encode and the bit rate given to ffmpeg, so changing them
// here keeps the two sides alike.
constexpr qint64 kFrameRate = 30;
constexpr qint64 kCompression = 28;
const QSizeF kSize(1920, 1080);

QString ffmpegProgram()
{
    return QFile::exists(QStringLiteral("/usr/bin/ffmpeg")) ? QStringLiteral("/usr/bin/ffmpeg") : QStringLiteral("ffmpeg");
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // Covers a program that did not start, one that crashed and one that returned an error. The
    // exit status is tested before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("failed: " + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).toStdString());
}

// Puts the common options ahead of the caller's. -y matters because the iterations write to the
// same output name again and again, and without it ffmpeg would refuse to overwrite.
void ffmpeg(const QStringList &arguments)
{
    run(ffmpegProgram(), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                     QStringLiteral("-y")}
                             + arguments);
}

// Taken from the engine's own calculation rather than a fixed number, so ffmpeg aims at the rate
// the engine would choose for 1080p.
QString bitRate()
{
    return QString::number(PipelineSteps::averageBitRate(kFrameRate, kCompression, kSize.width(), kSize.height()));
}

// Encoded as the engine encodes chapters, so the three parts can be joined as they are.
QString makePart(const QString &folder, const QString &name, int seconds, int width, int height, int rate)
{
    const QString path = QDir(folder).filePath(name);
    // For the mismatched take the source reads testsrc2=size=1280x720:rate=25:duration=30. The bit
    // rate is still the one for 1080p, whatever size is asked for. A key frame at least every 60
    // frames means every 2 s at 30 fps and every 2.4 s at 25 fps.
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(rate).arg(seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-profile:v"),
            QStringLiteral("high"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-b:v"), bitRate(),
            QStringLiteral("-g"), QStringLiteral("60"), QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
    return path;
}

// Owns the inputs and every output of these benchmarks. They all live in the temporary folder,
// which is removed with the object at exit.
struct Media {
    QTemporaryDir dir;
    QString intro;
    QString take;
    QString outro;
    QString mismatchedTake;
    QString list;

    Media()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        std::fprintf(stderr, "making 1080p30 parts with the ffmpeg program...\n");
        intro = makePart(dir.path(), QStringLiteral("intro.mp4"), 5, 1920, 1080, 30);
        take = makePart(dir.path(), QStringLiteral("take.mp4"), 30, 1920, 1080, 30);
        outro = makePart(dir.path(), QStringLiteral("outro.mp4"), 5, 1920, 1080, 30);
        // Differs from the intro and outro in both size and frame rate, so the three can only be
        // joined by encoding again.
        mismatchedTake = makePart(dir.path(), QStringLiteral("take720.mp4"), 30, 1280, 720, 25);
        list = dir.filePath(QStringLiteral("parts.txt"));
        // The file is closed when it goes out of scope at the end of the constructor, so the list
        // is complete on disk before ffmpeg reads it.
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the concat list");
        for (const QString &part : {intro, take, outro})
            file.write(QStringLiteral("file '%1'\n").arg(part).toUtf8());
    }

    // Returns the same path for the same name, so repeated iterations replace one file instead of
    // filling the disk.
    QString output(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
};

Media &media()
{
    // The first benchmark to call this makes the parts. Each one calls it before its loop, so that
    // work is never timed.
    static Media shared;
    return shared;
}

// Runs a task to its end on this thread's event loop, rethrowing its failure.
template<typename T>
void finish(QCoro::Task<T> task)
{
    // Shared with the coroutine by reference, so this function must not return before the flag is
    // set.
    bool done = false;
    std::exception_ptr failure;
    auto watch = [](QCoro::Task<T> inner, bool &flag, std::exception_ptr &error) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
        flag = true;
    };
    // QCoro tasks start at once. If this one ends without suspending, the flag is already true and
    // the loop below is skipped, where it could otherwise wait for an event that never comes.
    QCoro::Task<> watcher = watch(std::move(task), done, failure);
    // Sleeps until an event arrives and then looks at the flag again, with no time limit.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
}

QList<QUrl> urls(const QStringList &paths)
{
    QList<QUrl> list;
    for (const QString &path : paths)
        list.append(QUrl::fromLocalFile(path));
    return list;
}

void EnginePassthroughJoin(benchmark::State &state)
{
    const Media &m = media();
    // The URLs and the token are temporaries that live until the whole statement ends. As finish()
    // returns only once the task is over, they outlast it even where the task holds references to
    // them.
    for (auto _ : state)
        finish(PipelineSteps::passthroughConcat(urls({m.intro, m.take, m.outro}),
                                                       QUrl::fromLocalFile(m.output("joined.mp4")), CancelToken()));
}
// Wall time is measured because this thread's CPU time would miss work done while it waits.
BENCHMARK(EnginePassthroughJoin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void ReferenceFFmpegConcatCopy(benchmark::State &state)
{
    const Media &m = media();
    for (auto _ : state)
        ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                QStringLiteral("-i"), m.list, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                QStringLiteral("+faststart"), m.output("concat.mp4")});
}
BENCHMARK(ReferenceFFmpegConcatCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void FloorCopySameBytes(benchmark::State &state)
{
    const Media &m = media();
    for (auto _ : state) {
        // The word sh after the script fills $0, so the four paths become $1 to $4. Passing them
        // as arguments keeps them out of the script's text.
        run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" \"$2\" \"$3\" > \"$4\""),
                                       QStringLiteral("sh"), m.intro, m.take, m.outro, m.output("copied.bin")});
    }
}
BENCHMARK(FloorCopySameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The join and the copy of the same bytes, alternated within one benchmark so
// that both see the same disk and load, with their ratio.
void EnginePassthroughJoinBesideCopy(benchmark::State &state)
{
    const Media &m = media();
    using Clock = std::chrono::steady_clock;
    double join = 0;
    double copy = 0;
    for (auto _ : state) {
        // Each side is timed by its own clock reading, since the benchmark's own figure covers
        // join and copy together.
        auto start = Clock::now();
        finish(PipelineSteps::passthroughConcat(urls({m.intro, m.take, m.outro}),
                                                QUrl::fromLocalFile(m.output("joined.mp4")), CancelToken()));
        join += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$1\" \"$2\" \"$3\" > \"$4\""),
                                       QStringLiteral("sh"), m.intro, m.take, m.outro, m.output("copied.bin")});
        copy += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["join_ms"] = join / double(state.iterations());
    state.counters["copy_ms"] = copy / double(state.iterations());
    // The ratio of the two totals, not the mean of the ratios: 600 ms of joins beside 300 ms of
    // copies over 5 iterations gives 120 ms, 60 ms and 2.
    state.counters["ratio"] = join / copy;
}
BENCHMARK(EnginePassthroughJoinBesideCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void EngineOnePassReencode(benchmark::State &state)
{
    const Media &m = media();
    for (auto _ : state)
        finish(PipelineSteps::encode(urls({m.intro, m.mismatchedTake, m.outro}),
                                            QUrl::fromLocalFile(m.output("encoded.mp4")), kSize, kFrameRate,
                                            kCompression, CancelToken()));
}
BENCHMARK(EngineOnePassReencode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void ReferenceFFmpegReencode(benchmark::State &state)
{
    // Built before the loop, so only the ffmpeg run is timed.
    const Media &m = media();
    QString graph;
    // Both kinds of %1 take the same index, so input 1 becomes [1:v]...[v1] and [1:a]...[a1]. The
    // concat filter wants equal size, pixel shape and sample layout in all segments; here the
    // 720p25 take is scaled up and brought to 30 fps.
    for (int i = 0; i < 3; ++i)
        graph += QStringLiteral("[%1:v]scale=1920:1080,setsar=1,fps=30,format=yuv420p[v%1];"
                                "[%1:a]aresample=48000,aformat=channel_layouts=stereo[a%1];")
                     .arg(i);
    // Segments are listed as picture then sound, in the order of the -i inputs below. Changing one
    // order means changing the other.
    graph += QStringLiteral("[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[v][a]");
    for (auto _ : state)
        ffmpeg({QStringLiteral("-i"), m.intro, QStringLiteral("-i"), m.mismatchedTake, QStringLiteral("-i"), m.outro,
                QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"), QStringLiteral("[v]"),
                QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-profile:v"),
                QStringLiteral("high"), QStringLiteral("-b:v"), bitRate(), QStringLiteral("-g"), QStringLiteral("60"),
                QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                QStringLiteral("-movflags"), QStringLiteral("+faststart"), m.output("reference.mp4")});
}
BENCHMARK(ReferenceFFmpegReencode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void EngineThumbnail(benchmark::State &state)
{
    const Media &m = media();
    // Made once outside the loop, so constructing it is not timed, whereas the ffmpeg reference
    // starts a new process for each picture.
    ImageGenerator generator(m.take, ImageGenerator::Orientation::Upright);
    // 300 units of 1/600 s are half a second, so a frame near the requested moment will do.
    generator.setRequestedTimeTolerance(MediaTime(300, 600), MediaTime(300, 600));
    for (auto _ : state) {
        // Asks for the picture at 15 s, the same moment as in the ffmpeg reference. Any result but
        // Written stops the run, so a failed write is not counted as a fast one.
        if (generator.writeJpeg(MediaTime(15, 1), m.output("thumb.jpg"), 85, CancelToken())
            != ImageGenerator::JpegResult::Written)
            throw std::runtime_error("thumbnail not written");
    }
}
BENCHMARK(EngineThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void ReferenceFFmpegThumbnail(benchmark::State &state)
{
    const Media &m = media();
    for (auto _ : state)
        ffmpeg({QStringLiteral("-ss"), QStringLiteral("15"), QStringLiteral("-i"), m.take, QStringLiteral("-frames:v"),
                QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("2"), m.output("reference.jpg")});
}
BENCHMARK(ReferenceFFmpegThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
