// The app folder browser on a folder of 5,000 movies and photos: the main
// thread's longest stall while the listing is read, the grid shows and its
// pictures fill in (then while it is scrolled down a page at a time, which
// gives up the requests of the cells scrolled away), beside the longest stall
// of the same window idle over the same time: goal under 50 ms.
// The photos are a few real JPEGs and the movies a few real tiny movies made
// with the ffmpeg program, hard-linked under 5,000 names; a quarter of the
// movies have their cover beside them. Run offscreen (bench/run.sh).
#include "BenchEventLoop.h"

#include "Common/FolderBrowserSettings.h"
#include "Common/FolderListing.h"
#include "Common/FolderThumbStore.h"
#include "Settings/FolderListView.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/PhotoGrid.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <unistd.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

constexpr int kFiles = 5000;
constexpr int kMovieEvery = 10; // one movie in ten
constexpr int kSources = 4;

QString makeMovie(const QString &path, int index)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=320x240:rate=30:duration=1,hue=h=%1").arg(index * 60),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the movie");
    return path;
}

QString makePhoto(const QString &path, int index)
{
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1024, 768);
    gradient.setColorAt(0, QColor::fromHsv(index * 70 % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 70 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    if (!image.save(path, "JPEG", 85))
        throw std::runtime_error("could not write a photo");
    return path;
}

// A folder of kFiles names over a few real files, plus a few day folders.
struct BigFolder {
    QTemporaryDir dir;
    QString folder;

    BigFolder()
    {
        folder = dir.filePath(QStringLiteral("Images"));
        QDir().mkpath(folder);
        const QString sources = dir.filePath(QStringLiteral("sources"));
        QDir().mkpath(sources);
        QStringList movies;
        QStringList photos;
        for (int i = 0; i < kSources; ++i) {
            movies.append(makeMovie(QStringLiteral("%1/m%2.mp4").arg(sources).arg(i), i));
            photos.append(makePhoto(QStringLiteral("%1/p%2.jpg").arg(sources).arg(i), i));
        }
        for (int day = 0; day < 5; ++day)
            QDir(folder).mkdir(QStringLiteral("202612%1").arg(10 + day));
        for (int i = 0; i < kFiles; ++i) {
            const bool movie = i % kMovieEvery == 0;
            const QString name = QStringLiteral("%1/C%2_m001.%3").arg(folder).arg(i, 5, 10, QLatin1Char('0'))
                                     .arg(movie ? QStringLiteral("mp4") : QStringLiteral("jpg"));
            const QString source = (movie ? movies : photos).at(i % kSources);
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) != 0)
                throw std::runtime_error("could not link a file");
            // A quarter of the movies have their cover, as finished movies do.
            if (movie && (i / kMovieEvery) % 4 == 0)
                ::link(QFile::encodeName(photos.at(i % kSources)).constData(),
                       QFile::encodeName(name + QStringLiteral(".jpg")).constData());
        }
    }
};

struct Stall {
    double wallMs = 0;
};

// The longest gap between turns of the main thread's event loop while
// `running` holds, as a 1 ms timer sees it.
Stall longestStall(const std::function<bool()> &running, std::chrono::milliseconds deadline)
{
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    Stall longest;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest.wallMs = std::max(longest.wallMs, double(now - last) / 1e6);
        last = now;
    });
    tick.start();
    bench::runUntil([&] { return !running(); }, deadline);
    return longest;
}

bool visibleFilled(const FolderListView &view)
{
    if (view.listing().isLoading() || view.listing().entries().isEmpty())
        return false;
    const QSet<QString> visible = view.grid()->visibleItems();
    if (visible.isEmpty())
        return false;
    for (const QString &path : visible) {
        if (view.thumbs().image(path).isNull() && view.thumbs().isInFlight(path))
            return false;
    }
    return true;
}

void FolderListingMainThreadStall(benchmark::State &state)
{
    static BigFolder big;
    UserDefaults defaults(QStringLiteral("bench.FolderListing"), UserDefaults::Access::ReadWrite);
    defaults.setPersistentDomain({});
    defaults.set(FolderBrowserSettings::zoom.key(), 120.0);
    Stall listing;
    Stall scrolling;
    Stall idle;
    qint64 listedMs = 0;
    qint64 tookMs = 0;
    qsizetype pictures = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1280, 720);
        auto *view = new FolderListView(defaults, big.folder, &window);
        view->resize(1280, 720);
        QElapsedTimer elapsed;
        elapsed.start();
        QObject::connect(&view->listing(), &FolderListing::loaded, [&] { listedMs = elapsed.elapsed(); });
        window.show();
        listing = longestStall([&] { return !visibleFilled(*view); }, 60s);
        // Down a page every 100 ms: each page's cells ask, the ones left give up their turn.
        QScrollBar *bar = view->grid()->verticalScrollBar();
        int pages = 0;
        scrolling = longestStall(
            [&] {
                if (pages < 30 && elapsed.elapsed() > listedMs + 100 * (pages + 1)) {
                    bar->setValue(bar->value() + bar->pageStep());
                    ++pages;
                }
                return pages < 30 || !visibleFilled(*view);
            },
            60s);
        tookMs = elapsed.elapsed();
        pictures = view->thumbs().images().size();
        state.PauseTiming();
        QElapsedTimer idleClock;
        idleClock.start();
        idle = longestStall([&] { return idleClock.elapsed() < tookMs; }, 120s);
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
    state.counters["listed_ms"] = double(listedMs);
    state.counters["pictures_made"] = double(pictures);
    state.counters["listing_stall_ms"] = listing.wallMs;
    state.counters["scrolling_stall_ms"] = scrolling.wallMs;
    state.counters["idle_stall_ms"] = idle.wallMs;
    state.counters["stall_vs_50ms_goal"] = std::max(listing.wallMs, scrolling.wallMs) / 50.0;
}
BENCHMARK(FolderListingMainThreadStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
