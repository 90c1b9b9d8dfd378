// Upload engine figures, each beside its reference in the same run:
// - a movie job posted by the engine (body file written, then streamed by
//   libcurl) beside the curl program posting the same multipart parts to the
//   same loopback service; goal: at least 0.9x curl's throughput;
// - the listing of a forUpload folder of 10,000 files beside a plain
//   recursive readdir of the same tree (and, for scale, the same walk with the
//   lstat every listed file needs); goal: at most 2x the readdir's time.
#include "BenchEventLoop.h"

#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7Wire.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <vector>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A loopback service that reads every body and answers as the RQ7 service does.
class LoopbackService {
public:
    // Returns only once the server is accepting, so a caller can post to baseUrl() straight away.
    LoopbackService()
    {
        // The movie alone is 256 MiB, so the body limit is lifted to keep httplib from refusing
        // the upload for its size.
        m_server.set_payload_max_length(std::numeric_limits<size_t>::max());
        // The content-reader form hands the body over in pieces instead of gathering it in memory
        // first. Both callbacks return true, which tells httplib to go on, and drop what they get,
        // so the service adds the same small cost to either client.
        m_server.Post(".*", [](const httplib::Request &, httplib::Response &response, const httplib::ContentReader &reader) {
            reader([](const httplib::MultipartFormData &) { return true; },
                   [](const char *, size_t) { return true; });
            response.set_content("<response><status>OK</status></response>", "text/xml");
        });
        // Binding comes before the thread starts, so m_port is settled before anything reads it.
        // The system picks a free port, and listen_after_bind() then blocks its thread until
        // stop().
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackService()
    {
        // stop() makes listen_after_bind() return, which lets the join finish. Without the join,
        // destroying a still joinable std::thread would end the program.
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A xorshift generator with a fixed start value, so each run posts the same bytes. The state must
// not start at zero: shifts and xors would keep it there and every byte would be 0. Each step
// keeps the low eight bits of the state.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 x = 0x9e3779b97f4a7c15ULL;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = char(x);
    }
    return bytes;
}

// The values are given by position, so their order has to follow the struct's fields. The done
// folder is a sibling of the upload folder: ".../forUpload" gives ".../forUpload-done".
quil::RQ7UploadConfig configFor(const QString &baseUrl, const QString &folder)
{
    return quil::RQ7UploadConfig{QUrl(baseUrl), QStringLiteral("acct"), QStringLiteral("loc"),
                                 QStringLiteral("0a1b2c3d"), QStringLiteral("upload"), QStringLiteral("upload/video"),
                                 QStringLiteral("imgfile"), QStringLiteral("videofile"),
                                 {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")}, 4, 2,
                                 QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + QStringLiteral("-done")),
                                 30.0, 2.0, 3.0, 0.5, quil::RQ7ImportCollision::Duplicate,
                                 quil::RQ7DoneCollision::KeepBoth};
}

// QFile does not create missing folders when it opens a file, so the parent path is made first.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// Turns the end of an upload into a flag a plain loop can watch. An exception is swallowed so that
// a failed upload sets the flag too; otherwise the loop in engineUpload() would never end. The
// flag is held by reference and must outlive this coroutine.
QCoro::Task<> finish(QCoro::Task<quil::RQ7Wire::Response> upload, bool &done)
{
    try {
        co_await std::move(upload);
    } catch (...) {
    }
    done = true;
}

double engineUpload(const QString &movie, const QString &thumb, const quil::RQ7UploadConfig &config,
                    const quil::RQ7Wire::Transport &transport)
{
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    auto task = quil::RQ7Wire::upload(movie, true, QStringLiteral("12345"),
                                      {{QStringLiteral("videofile"), movie}, {QStringLiteral("imgfile"), thumb}},
                                      config, transport, {}, quil::CancelToken());
    auto watching = finish(std::move(task), done);
    // Keeps this thread's event loop turning, so that work the upload posts to it is handled,
    // until finish() sets the flag.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return double(timer.nsecsElapsed()) / 1e9;
}

// The clock starts before the process does, so curl's start-up counts in its time. The reply goes
// to /dev/null, and -1 waits without a time limit.
double curlUpload(const QString &dataXml, const QString &movie, const QString &thumb, const QString &url)
{
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-F"),
                QStringLiteral("datafile=@%1;type=text/xml").arg(dataXml), QStringLiteral("-F"),
                QStringLiteral("videofile=@%1;type=video/mp4").arg(movie), QStringLiteral("-F"),
                QStringLiteral("imgfile=@%1;type=image/jpeg").arg(thumb), url});
    curl.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

void UploadMovieAgainstCurlProgram(benchmark::State &state)
{
    // The argument is in MiB: 256 << 20 is 268,435,456 bytes.
    const qsizetype size = state.range(0) << 20;
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("12345_m001.mp4"));
    const QString thumb = movie + QStringLiteral(".jpg");
    const QString dataXml = folder.filePath(QStringLiteral("data.xml"));
    writeFile(movie, randomBytes(size));
    writeFile(thumb, randomBytes(64 << 10));
    writeFile(dataXml, "<data/>");
    LoopbackService service;
    const auto config = configFor(service.baseUrl(), folder.filePath(QStringLiteral("forUpload")));
    quil::RQ7Wire::Transport transport;
    transport.bodyFolder = folder.filePath(QStringLiteral("bodies"));
    QDir().mkpath(transport.bodyFolder);
    const QString url = service.baseUrl() + QStringLiteral("upload/video");

    double engineSeconds = 0;
    double curlSeconds = 0;
    for (auto _ : state) {
        // Engine and curl run back to back on the same files in each iteration. Only the engine's
        // seconds go to SetIterationTime(); curl's show up in the counters alone.
        const double engine = engineUpload(movie, thumb, config, transport);
        curlSeconds += curlUpload(dataXml, movie, thumb, url);
        engineSeconds += engine;
        state.SetIterationTime(engine);
    }
    // Counts the movie's bytes only, for both sides, so the size cancels out of the ratio: 1.8 s
    // for curl against 2.0 s for the engine gives 0.9.
    const double bytes = double(size) * double(state.iterations());
    state.counters["engine_MBps"] = bytes / engineSeconds / 1e6;
    state.counters["curl_MBps"] = bytes / curlSeconds / 1e6;
    state.counters["ratio_vs_curl"] = curlSeconds / engineSeconds; // goal >= 0.9
}
BENCHMARK(UploadMovieAgainstCurlProgram)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 100 day folders of 100 files: movies, their thumbnails and photos.
const QString &listingTree()
{
    // Static, so the tree is built once however often the benchmark function is entered, and is
    // removed when the process exits.
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        made = true;
        for (int day = 0; day < 100; ++day) {
            const QString dir = folder.filePath(QStringLiteral("day%1").arg(day, 3, 10, QLatin1Char('0')));
            QDir().mkpath(dir);
            for (int i = 0; i < 100; ++i) {
                // Three neighbouring values of i share one number, i / 3: on day 0, i = 3, 4, 5
                // give 10000_m001.mp4, 10000_m001.mp4.jpg and 10000_m001.jpg. The last, i = 99, is
                // a movie with no thumbnail, so a folder holds 34 movies, 33 thumbnails and 33
                // photos.
                const char *suffix = i % 3 == 0 ? ".mp4" : (i % 3 == 1 ? ".mp4.jpg" : ".jpg");
                QFile file(dir + QStringLiteral("/%1_m%2%3").arg(10000 + day).arg(i / 3, 3, 10, QLatin1Char('0')).arg(
                                     QLatin1String(suffix)));
                // Opening for writing creates the file, which stays empty: the walks read names
                // and metadata, not contents.
                file.open(QIODevice::WriteOnly);
            }
        }
    }
    static const QString path = folder.path();
    return path;
}

// Takes over the descriptor: closedir() closes it, so the caller must not. A failed open arrives
// as -1, makes fdopendir() return null and counts as 0.
size_t readdirCount(int dirFd)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir)
        return 0;
    size_t count = 0;
    while (const dirent *item = ::readdir(dir)) {
        // Skips "." and "..", which would otherwise send the recursion round in circles, and
        // hidden entries with them.
        if (item->d_name[0] == '.')
            continue;
        // The kind comes from the directory entry itself, with no stat call, so the file system
        // has to fill in d_type. openat() looks the name up in the open folder, so no path is
        // built.
        if (item->d_type == DT_DIR)
            count += readdirCount(::openat(::dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        else
            ++count;
    }
    ::closedir(dir);
    return count;
}

// The same walk with the lstat each listed file needs for its size and date:
// the floor under any listing that tells a stable file from a growing one.
size_t readdirStatCount(int dirFd)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir)
        return 0;
    size_t count = 0;
    struct stat info {};
    while (const dirent *item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        if (item->d_type == DT_DIR) {
            count += readdirStatCount(::openat(::dirfd(dir), item->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        } else if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            // Using the size keeps the stat's result in play while still adding 1 per file, so the
            // total can be compared with readdirCount().
            count += size_t(info.st_size >= 0);
        }
    }
    ::closedir(dir);
    return count;
}

double secondsOf(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Each listing is paired with the readdir beside it, and the figure is the
// median of the pairs' ratios: a load that falls on one side of a pair moves
// that pair only.
void ListForUploadOf10000FilesAgainstReaddir(benchmark::State &state)
{
    // Builds the tree on first use, before any timing starts.
    const QString root = listingTree();
    const QByteArray rootName = QFile::encodeName(root);
    const QStringList movies{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    const auto listing = [&] { benchmark::DoNotOptimize(quil::RQ7UploadQueue::listFolder(root, movies).size()); };
    const auto readdir = [&] {
        // Opened afresh on each run, because readdirCount() closes the descriptor it is given.
        benchmark::DoNotOptimize(readdirCount(::open(rootName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    };
    const auto readdirLstat = [&] {
        benchmark::DoNotOptimize(readdirStatCount(::open(rootName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    };
    std::vector<double> listings, readdirs, lstats, ratios, lstatRatios;
    for (auto _ : state) {
        // Nine rounds in each of three iterations give 27 samples per figure. The iteration time
        // the library prints covers all nine rounds of all three walks, so the counters are the
        // figures to read.
        for (int pair = 0; pair < 9; ++pair) {
            const double list = secondsOf(listing);
            const double plain = secondsOf(readdir);
            const double withLstat = secondsOf(readdirLstat);
            listings.push_back(list);
            readdirs.push_back(plain);
            lstats.push_back(withLstat);
            ratios.push_back(list / plain);
            lstatRatios.push_back(list / withLstat);
        }
    }
    // One more listing, outside the timing, to show how many entries the engine returned for the
    // tree.
    state.counters["files"] = double(quil::RQ7UploadQueue::listFolder(root, movies).size());
    state.counters["listing_ms"] = quil::bench::median(listings) * 1e3;
    state.counters["readdir_ms"] = quil::bench::median(readdirs) * 1e3;
    state.counters["readdir_lstat_ms"] = quil::bench::median(lstats) * 1e3;
    // A median of ratios, so it need not equal listing_ms divided by readdir_ms.
    state.counters["ratio_vs_readdir"] = quil::bench::median(ratios); // goal <= 2
    state.counters["ratio_vs_readdir_lstat"] = quil::bench::median(lstatRatios);
}
BENCHMARK(ListForUploadOf10000FilesAgainstReaddir)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
