#include "AlertAnswer.h"
#include <QuilTestSupport/LogCapture.h>

#include "CameraStation/Shared/RecordingJobs.h"
#include "Shared/QuitConfirmations.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

struct JobsFixture {
    QTemporaryDir dir;
    QString store = dir.path() + QStringLiteral("/Recording");
    int migrations = 0;
    bool olderInstance = false;

    RecordingJobs::Setup setup()
    {
        RecordingJobs::Setup s;
        s.storeFolder = store;
        s.migrateFolders = [this] { ++migrations; };
        s.olderInstanceRunning = [this] { return olderInstance; };
        return s;
    }

    // A take the last run finished recording but did not compose.
    void leaveQueuedTicket(const QString &customer)
    {
        RecordingJob::Setup s;
        s.id = QUuid::createUuid();
        s.customerID = customer;
        s.recordedAt = QDateTime::currentDateTimeUtc();
        s.mastersRootPath = dir.path() + QStringLiteral("/Masters");
        s.dayFolderName = QStringLiteral("20261216");
        s.rawURL = QUrl::fromLocalFile(store + QStringLiteral("/take-") + customer + QStringLiteral(".mp4"));
        s.pipelineDescription = QStringLiteral("Built-in");
        RecordingJob job(s);
        job.seq = 1;
        QDir().mkpath(store);
        FileSystem::writeAtomically(store + QStringLiteral("/take-") + customer + QStringLiteral(".mp4.ticket"), job.toTicket());
    }
};

} // namespace

TEST(RecordingJobs, StartWaitsForAnOlderInstanceThenMigratesAndLoadsTheQueueOnce)
{
    JobsFixture f;
    f.olderInstance = true;
    RecordingJobs jobs(f.setup());
    jobs.start();
    jobs.start();
    EXPECT_TRUE(jobs.isStarted());
    EXPECT_FALSE(waitFor([&] { return jobs.isQueueStarted(); }, 700ms)) << "waits while the older instance runs";
    EXPECT_EQ(f.migrations, 0);
    f.olderInstance = false;
    ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); }));
    EXPECT_EQ(f.migrations, 1);
    EXPECT_EQ(jobs.pendingJobCount(), 0);
    EXPECT_EQ(jobs.statusLine(), std::nullopt);
}

TEST(RecordingJobs, ALeftOverTakeIsPendingAndKeptWithItsTicket)
{
    JobsFixture f;
    f.leaveQueuedTicket(QStringLiteral("A12"));
    LogCapture log;
    {
        RecordingJobs jobs(f.setup());
        jobs.start();
        ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.snapshot().processing.has_value(); }));
        EXPECT_EQ(jobs.pendingJobCount(), 1);
        EXPECT_TRUE(log.messages(QStringLiteral("jobs")).contains(QStringLiteral("Resuming 1 recording job(s) left by the last run: A12 #1")));
        EXPECT_EQ(jobs.statusLine(), QStringLiteral("Processing A12…"));

        // The quit guard asks about it, and declining keeps the job where it is.
        AlertAnswer answer(QStringLiteral("Keep Running"));
        EXPECT_EQ(confirmQuit(PendingWork{!jobs.recordingPaths().isEmpty(), jobs.pendingJobCount()}), TerminateReply::Cancel);
        EXPECT_EQ(jobs.pendingJobCount(), 1);
    }
    // The held work hears of the end on the next turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(f.store + QStringLiteral("/take-A12.mp4.ticket"))) << "kept for the next start";
}
