// A process killed in the middle of an import or an upload, and the queue of
// the next start: nothing lost, partial or doubled, and no temporary left.
#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include "QueueFixture.h"
#include "UploadServerProcess.h"

#include <QuilTestSupport/HttpServer.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// An unset variable reads as an empty string, which is how the child test below tells an ordinary
// run from one started by Child.
QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// The child shares no memory with the test that starts it, so its URL and folders come from the
// variables set in Child. Replace makes an import overwrite files of the same name, which the
// import test relies on, and the limits of 4 photos and 2 movies let the upload test have its four
// requests open together.
RQ7UploadConfig childConfig()
{
    return RQ7UploadConfig{QUrl(env("QUIL_RQ7_URL")),
                           QStringLiteral("acct"),
                           QStringLiteral("loc"),
                           QStringLiteral("0a1b2c3d"),
                           QStringLiteral("upload"),
                           QStringLiteral("upload/video"),
                           QStringLiteral("imgfile"),
                           QStringLiteral("videofile"),
                           {QStringLiteral("mp4")},
                           4,
                           2,
                           QUrl::fromLocalFile(env("QUIL_RQ7_FOR")),
                           QUrl::fromLocalFile(env("QUIL_RQ7_DONE")),
                           30.0,
                           0.0,
                           3.0,
                           0.0,
                           RQ7ImportCollision::Replace,
                           RQ7DoneCollision::KeepBoth};
}

// The process that gets killed: it runs only when a test below starts it.
TEST(RQ7RestartChild, Run)
{
    // In a normal run of the whole test program the variable is unset and this test skips itself.
    // Without that it would start a queue on empty folder paths.
    const QString mode = env("QUIL_RQ7_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "started only as the child of a restart test";
    RQ7UploadQueue::Options options;
    // Bodies go to the parent's folder, so the parent can look at what the killed process left
    // there and have its own queue sweep it.
    options.transport.bodyFolder = env("QUIL_RQ7_BODIES");
    RQ7UploadQueue queue(childConfig(), {}, options);
    if (mode == QLatin1String("import")) {
        QStringList sources;
        // Sorting by name puts p00.jpg first in the list, and that is the file the parent watches
        // to learn that the import has begun.
        for (const QString &name : QDir(env("QUIL_RQ7_SOURCES")).entryList(QDir::Files, QDir::Name))
            sources << env("QUIL_RQ7_SOURCES") + QLatin1Char('/') + name;
        await(queue.importFiles(sources), 600s);
    } else {
        queue.setRunning(true);
        // The condition is false for good, so this only keeps the process alive while the queue
        // works, until the parent kills it or the time runs out.
        waitFor([] { return false; }, 600s);
    }
}

// Starts this same test program again, filtered down to RQ7RestartChild.Run, with the mode and the
// fixture's folders passed through the environment. The fixture's folders outlive the child, so
// the test can examine them after the kill.
struct Child {
    QProcess process;
    Child(const QString &mode, const QueueFixture &f, const QString &url)
    {
        // Starting from the parent's own environment keeps what the program needs to load and run;
        // only the QUIL_RQ7 variables are added.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUIL_RQ7_CHILD"), mode);
        environment.insert(QStringLiteral("QUIL_RQ7_FOR"), f.forUpload);
        environment.insert(QStringLiteral("QUIL_RQ7_DONE"), f.done);
        environment.insert(QStringLiteral("QUIL_RQ7_BODIES"), f.bodies);
        environment.insert(QStringLiteral("QUIL_RQ7_SOURCES"), f.sources);
        environment.insert(QStringLiteral("QUIL_RQ7_URL"), url);
        process.setProcessEnvironment(environment);
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--gtest_filter=RQ7RestartChild.Run")});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        // Waiting here makes sure there is a process id for killHard to use. The check is a
        // non-fatal one because gtest's fatal assertions cannot be used in a constructor.
        EXPECT_TRUE(process.waitForStarted());
    }
    // SIGKILL cannot be caught, so the child runs no destructor or cleanup and its folders stay as
    // a crash would leave them. Waiting for the end keeps the dying child from overlapping with
    // the queue that the test makes next.
    void killHard()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        EXPECT_TRUE(process.waitForFinished(30000));
    }
    ~Child()
    {
        // A fatal assertion leaves the test early, before its own killHard; this stops the child
        // in that case too.
        if (process.state() != QProcess::NotRunning)
            killHard();
    }
};

// Gives paths relative to the folder, sorted because the iterator promises no order. Hidden files
// are included so that a leftover temporary with a dot name shows up in a comparison.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray contentFor(int i, bool fresh)
{
    // Large enough that a kill lands between units, distinct per file and age.
    QByteArray bytes(3 << 20, fresh ? 'N' : 'O');
    // The number takes the first eight bytes and the age letter fills the rest, so file 0 begins
    // "00000000N" when new and "00000000O" when old. Both ages have the same length, so only the
    // content tells them apart.
    bytes.replace(0, 8, QByteArray::number(i).rightJustified(8, '0'));
    return bytes;
}

TEST(RQ7Restart, AKillDuringAnImportLosesNothing)
{
    QueueFixture f;
    constexpr int kFiles = 60;
    // Each name exists in both folders with different content, so each imported file has to
    // replace an old one, the step where a kill could lose both.
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        writeBytes(f.forUpload + QLatin1Char('/') + name, contentFor(i, false)); // replaced by the drop
        writeBytes(f.sources + QLatin1Char('/') + name, contentFor(i, true));
    }
    {
        Child child(QStringLiteral("import"), f, QStringLiteral("http://127.0.0.1:9/"));
        // Once the first unit is in place, the import is under way.
        ASSERT_TRUE(waitFor([&] { return readBytes(f.forUpload + QStringLiteral("/p00.jpg")).startsWith("00000000N"); },
                            60s));
        child.killHard();
    }
    // The next start sweeps; every name is there once, whole, old or new.
    const auto &swept = f.make(f.config());
    // The folders are compared only after the sweep, since leftovers of the killed import may
    // still be there before it ends.
    ASSERT_TRUE(waitFor([&] { return swept.hasSweptLeftovers(); }));
    QStringList expected;
    for (int i = 0; i < kFiles; ++i)
        expected << QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    // Comparing the full list catches a lost name, a second copy under another name and a leftover
    // temporary alike.
    EXPECT_EQ(filesUnder(f.forUpload), expected);
    int fresh = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray bytes = readBytes(f.forUpload + QLatin1Char('/') + expected.at(i));
        // The whole content is compared, so a file cut short or mixed from old and new matches
        // neither version and fails.
        const bool isNew = bytes == contentFor(i, true);
        EXPECT_TRUE(isNew || bytes == contentFor(i, false)) << expected.at(i).toStdString();
        fresh += isNew ? 1 : 0;
    }
    // p00.jpg was seen with its new content before the kill, so at least one new file must have
    // survived it.
    EXPECT_GE(fresh, 1);
    EXPECT_TRUE(filesUnder(f.bodies).isEmpty());
}

TEST(RQ7Restart, AKillDuringUploadsLosesAndDoublesNothing)
{
    QueueFixture f;
    // Five files but four uploads: m.mp4.jpg is the thumbnail of m.mp4 and travels with it. This
    // is why the test counts four requests and yet five finished files.
    QStringList names{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("day1/c.jpg"),
                      QStringLiteral("m.mp4"), QStringLiteral("m.mp4.jpg")};
    for (const QString &name : names)
        writeBytes(f.forUpload + QLatin1Char('/') + name, "content of " + name.toUtf8());
    QTemporaryDir received;
    {
        // Declared before the child, so on an early return the child is stopped first and the
        // server after it.
        UploadServerProcess stalling({QStringLiteral("--record-dir"), received.path(), QStringLiteral("--stall")});
        Child child(QStringLiteral("upload"), f, stalling.baseUrl());
        // Every upload has reached the service, which never answers.
        ASSERT_TRUE(waitFor([&] { return QDir(received.path()).entryList({QStringLiteral("*.meta")}).size() == 4; },
                            60s));
        EXPECT_FALSE(filesUnder(f.bodies).isEmpty());
        child.killHard();
    }
    EXPECT_FALSE(filesUnder(f.bodies).isEmpty()) << "a killed upload leaves its body behind";

    test::HttpServer service;
    const auto ok = [](const test::HttpServer::Request &) {
        return test::HttpServer::Response{200, "<status>OK</status>", "text/xml", {}, {}};
    };
    service.respond(QStringLiteral("POST"), QStringLiteral("/upload"), ok);
    service.respond(QStringLiteral("POST"), QStringLiteral("/upload/video"), ok);
    auto &queue = f.make(f.config(service.baseUrl()));
    ASSERT_TRUE(waitFor([&] { return queue.hasSweptLeftovers(); }));
    // Checked before setRunning, so the empty folder is the work of the sweep and not of a
    // finished upload.
    EXPECT_TRUE(filesUnder(f.bodies).isEmpty()) << "the sweep at start removes it";
    queue.setRunning(true);
    // The finished list counts files, so it reaches five although only four requests are made.
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == names.size(); }));
    EXPECT_TRUE(filesUnder(f.forUpload).isEmpty());
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(filesUnder(f.done), sorted);
    for (const QString &name : names)
        EXPECT_EQ(readBytes(f.done + QLatin1Char('/') + name), "content of " + name.toUtf8());
    // This service started after the kill and so counts only the second run: one request per
    // upload, where a doubled one would make five.
    EXPECT_EQ(service.requestCount(), 4);
    // The last file may reach the finished list while the queue is still busy, so the body folder
    // is read only once processing has ended.
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));
    EXPECT_TRUE(filesUnder(f.bodies).isEmpty());
}

// Looks for the line of /proc/self/status that begins with "VmHWM:", skips those six characters
// and lets stoll pass over the blanks and stop at the unit. The result is the peak resident memory
// of this process in KiB, or -1 if there is no such line.
qint64 residentPeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return -1;
}

TEST(RQ7Restart, ALargeMovieTravelsWithoutGrowingMemory)
{
    QueueFixture f;
    const QString movie = f.forUpload + QStringLiteral("/big_m001.mp4");
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file has a size of 512 MiB but takes almost no disk space, and reading it gives
        // zeros.
        ASSERT_TRUE(file.resize(qint64(512) << 20)); // sparse
    }
    writeBytes(movie + QStringLiteral(".jpg"), "thumb");
    // The service is a separate process, so the memory it uses to receive the movie is not counted
    // in the peak measured here.
    UploadServerProcess service({});
    auto &queue = f.make(f.config(service.baseUrl()));
    QList<qint64> seen;
    // Peak resident memory counts from here (writing 5 resets it).
    {
        // The inner block closes the stream, which writes the "5" out before the first reading is
        // taken.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const qint64 before = residentPeakKiB();
    queue.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return queue.recentlyDone().size() == 2; }, 240s))
        << f.lines.join(QLatin1Char('\n')).toStdString();
    const qint64 growthKiB = residentPeakKiB() - before;
    // The limit is 20480 KiB against a movie of 524288 KiB, so holding even a twentieth of it in
    // memory would fail.
    EXPECT_LT(growthKiB, 20 * 1024) << "peak grew by " << growthKiB << " KiB";
    EXPECT_EQ(QFileInfo(f.done + QStringLiteral("/big_m001.mp4")).size(), qint64(512) << 20);
}

} // namespace
