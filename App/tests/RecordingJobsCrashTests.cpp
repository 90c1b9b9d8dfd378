// A job manager killed at any step of a job loses and doubles nothing: the
// next one over the same folders finishes the work.
#include "JobsFixture.h"

#include "Jobs/RecordingJobs.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <unistd.h>

using namespace quil;
using namespace quil::test;

namespace {

constexpr auto kRootVariable = "QUIL_TEST_JOBS_ROOT";
constexpr auto kKillVariable = "QUIL_TEST_JOBS_KILL_AT";
const QString kAfterPrefix = QStringLiteral("after:");

[[noreturn]] void die()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(99);
}

bool finished(const RecordingJobs &jobs)
{
    return jobs.isQueueStarted() && jobs.snapshot().isEmpty() && jobs.lastResultText().has_value();
}

} // namespace

// Runs only as the child of JobsSurviveKills: processes the jobs the parent left
// and stops itself with SIGKILL at the named step or after the given time.
TEST(RecordingJobsCrashChild, Run)
{
    if (qEnvironmentVariableIsEmpty(kRootVariable))
        GTEST_SKIP() << "runs as a child process only";
    JobsFixture f(qEnvironmentVariable(kRootVariable));
    const QString killAt = qEnvironmentVariable(kKillVariable);
    auto setup = f.setup();
    const QByteArray step = killAt.toUtf8();
    setup.checkpoint = [step](const char *reached) {
        if (step == reached)
            die();
    };
    if (killAt.startsWith(kAfterPrefix))
        QTimer::singleShot(killAt.mid(kAfterPrefix.size()).toInt(), [] { die(); });
    RecordingJobs jobs(setup);
    jobs.start();
    ASSERT_TRUE(waitFor([&] { return finished(jobs); }, 60s));
}

// One case per step, so each runs as its own test, side by side with the others.
class JobsSurviveKills : public ::testing::TestWithParam<const char *> {};

TEST_P(JobsSurviveKills, AtStep)
{
    const QString point = QString::fromLatin1(GetParam());
    {
        SCOPED_TRACE(point.toStdString());
        JobsFixture f;
        const RecordingJob job = f.job(QStringLiteral("A1"), f.makeTake(QStringLiteral("myRecordedMovie_a.mp4")));
        f.leaveTicket(job, 1, RecordingJob::State::Queued);

        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRootVariable), f.root);
        environment.insert(QString::fromLatin1(kKillVariable), point);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RecordingJobsCrashChild.Run")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return child.state() == QProcess::NotRunning; }, 90s));
        if (!point.startsWith(kAfterPrefix)) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child reached the step and died there";
        }

        // Whatever lies under a final name is complete.
        for (const QString &name : JobsFixture::filesBelow(f.dayFolder())) {
            if (name.endsWith(QStringLiteral(".mp4"))) {
                EXPECT_NEAR(movieSeconds(f.dayFolder() + u'/' + name), 1.0, 0.2) << name.toStdString();
            }
        }

        RecordingJobs jobs(f.setup());
        jobs.start();
        // A kill while a ticket was being rewritten leaves its hidden temporary
        // (".….ticket.….part"), which goes by age: only real tickets count.
        const auto ticketsLeft = [&] {
            QStringList tickets;
            for (const QString &name : JobsFixture::filesBelow(f.store)) {
                const QString file = QFileInfo(name).fileName();
                if (file.endsWith(QStringLiteral(".ticket")) && !FileSystem::isTemporaryName(file))
                    tickets.append(name);
            }
            return tickets;
        };
        ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted() && jobs.snapshot().isEmpty() && ticketsLeft().isEmpty(); },
                            60s))
            << ticketsLeft().join(u' ').toStdString();

        // One master, one thumbnail, one upload pair; no take, ticket or temporary left.
        EXPECT_EQ(JobsFixture::filesBelow(f.dayFolder()),
                  (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
        EXPECT_NEAR(movieSeconds(f.dayFolder() + QStringLiteral("/A1_m001.mp4")), 1.0, 0.2);
        // A copy killed part-way leaves its hidden temporary in the upload
        // folder too; the watching program ignores it and it goes by age.
        QStringList uploaded;
        for (const QString &name : JobsFixture::filesBelow(f.uploads)) {
            if (FileSystem::isTemporaryName(QFileInfo(name).fileName()))
                continue;
            uploaded.append(name);
        }
        EXPECT_EQ(uploaded, (QStringList{QStringLiteral("day1/A1_m001.mp4"), QStringLiteral("day1/A1_m001.mp4.jpg")}));
        // A composition killed part-way may leave its hidden temporaries; they go by age.
        for (const QString &name : JobsFixture::filesBelow(f.store)) {
            EXPECT_TRUE(QFileInfo(name).fileName().startsWith(u'.')) << name.toStdString();
        }
        if (jobs.lastResultText()) {
            EXPECT_EQ(jobs.lastResultText(), QStringLiteral("Saved: A1_m001.mp4"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RecordingJobs, JobsSurviveKills,
                         ::testing::Values("composed", "staged", "masterRecorded", "masterPlaced",
                                           "thumbnailPlaced", "announced", "uploadCopied", "done",
                                           "after:150", "after:600"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             QString name = QString::fromLatin1(info.param);
                             name.remove(u':');
                             return name.toStdString();
                         });
