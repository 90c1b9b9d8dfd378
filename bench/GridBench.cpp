// The photo grid's main-thread cost while scrolling 5,000 real JPEG
// thumbnails (decoded off the main thread, scaled once, cached by bytes),
// beside the same grid painting the same cells as plain grey tiles without
// pictures, in the same run. Aim: a few milliseconds per frame at most, and a
// small ratio to the plain tiles.
#include <QuilUIKit/PhotoGrid.h>
#include <QuilUIKit/PhotoThumbnailLoader.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPhotos = 5000;
constexpr int kFrames = 600;
constexpr int kStep = 30; // points per frame: a brisk scroll of 1,800 points a second at 60 Hz

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// 5,000 movie thumbnails of 480 × 270, each a little different, made once per run.
const QStringList &photos()
{
    static QTemporaryDir folder;
    static const QStringList files = [] {
        QStringList list;
        for (int i = 0; i < kPhotos; ++i)
            list.append(QDir(folder.path()).filePath(QStringLiteral("C%1_m001.jpg").arg(i, 5, 10, QLatin1Char('0'))));
        QThreadPool pool;
        for (int i = 0; i < kPhotos; ++i) {
            pool.start([i, path = list[i]] {
                QImage image(480, 270, QImage::Format_RGB32);
                QPainter painter(&image);
                QLinearGradient sky(0, 0, 480, 270);
                sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
                sky.setColorAt(1, QColor::fromHsv((i * 91) % 360, 200, 90));
                painter.fillRect(image.rect(), sky);
                painter.setBrush(QColor::fromHsv((i * 53) % 360, 220, 250));
                painter.drawEllipse(QPointF(60 + i % 360, 60 + i % 150), 40, 40);
                painter.setPen(Qt::white);
                painter.drawText(image.rect(), Qt::AlignCenter, QFileInfo(path).fileName());
                painter.end();
                image.save(path, "JPEG", 85);
            });
        }
        pool.waitForDone();
        return list;
    }();
    return files;
}

// Counts the viewport's paints, to show every frame was drawn and none coalesced.
class PaintCounter : public QObject {
public:
    int paints = 0;
    double paintedArea = 0; // in viewports
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QSize whole = static_cast<QWidget *>(watched)->size();
            double area = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                area += double(r.width()) * r.height();
            paintedArea += area / std::max(1.0, double(whole.width()) * whole.height());
        }
        return false;
    }
};

struct Run {
    double cpuMsPerFrame = 0;
    double p95WallMs = 0;
    int thumbnailsShown = 0;
    int paints = 0;
    double paintedShare = 0;
};

Run scroll(bool withPictures)
{
    const QStringList &files = photos();
    quil::PhotoGrid::Options options;
    options.minimumCellSize = 140;
    options.cellSpacing = 8;
    options.cornerRadius = 8;
    options.imagePadding = 2;
    quil::PhotoThumbnailLoader loader(QSize(160, 160), 64ll * 1024 * 1024, 2);
    quil::PhotoGrid::Hooks hooks;
    hooks.caption = [](const QString &path) -> std::optional<QString> { return QFileInfo(path).fileName(); };
    if (withPictures) {
        hooks.thumbnailFor = [&loader](const QString &path) { return loader.thumbnail(path); };
        hooks.requestThumbnail = [&loader](const QString &path) { loader.request(path); };
        hooks.cancelThumbnail = [&loader](const QString &path) { loader.cancel(path); };
    }
    quil::PhotoGrid grid(options, hooks);
    QObject::connect(&loader, &quil::PhotoThumbnailLoader::thumbnailReady, &grid,
                     [&grid](const QString &path) { grid.itemsChanged({path}); });
    int shown = 0;
    QObject::connect(&loader, &quil::PhotoThumbnailLoader::thumbnailReady, &grid, [&shown] { ++shown; });
    grid.resize(1200, 900);
    grid.setItems(files);
    grid.show();
    QCoreApplication::processEvents();

    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);
    std::vector<double> wall;
    wall.reserve(kFrames);
    const double cpuBefore = threadCpuSeconds();
    QScrollBar *bar = grid.verticalScrollBar();
    for (int frame = 0; frame < kFrames; ++frame) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
        // The frame: the strip scrolled into view, thumbnails that arrived
        // meanwhile and the cells they repaint, as the event loop would draw them.
        QCoreApplication::processEvents();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double cpu = threadCpuSeconds() - cpuBefore;
    std::sort(wall.begin(), wall.end());
    return {cpu * 1000 / kFrames, wall[size_t(wall.size() * 0.95)], shown, counter.paints,
            counter.paintedArea / std::max(1, counter.paints)};
}

void ScrollFiveThousandJpegThumbnailsBesidePlainCells(benchmark::State &state)
{
    photos();
    for (auto _ : state) {
        const Run plain = scroll(false);
        const Run pictures = scroll(true);
        state.counters["main_ms_per_frame"] = pictures.cpuMsPerFrame;
        state.counters["p95_frame_ms"] = pictures.p95WallMs;
        state.counters["plain_cells_ms_per_frame"] = plain.cpuMsPerFrame;
        state.counters["ratio"] = pictures.cpuMsPerFrame / std::max(1e-6, plain.cpuMsPerFrame);
        state.counters["thumbnails_decoded"] = pictures.thumbnailsShown;
        state.counters["paints"] = pictures.paints;
        state.counters["share_of_view_painted"] = pictures.paintedShare;
        state.counters["frames"] = kFrames;
    }
}
BENCHMARK(ScrollFiveThousandJpegThumbnailsBesidePlainCells)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
