#include "JobsFixture.h"

#include "CameraStation/Window/TrimSheet.h"
#include "CameraStation/Window/TrimSheetPresenter.h"
#include "Common/AppPrefs.h"

#include <QuilTestSupport/WaitFor.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilTrimView.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using State = RecordingJob::State;

namespace {

// A job manager over temporary folders with takes waiting for their trim. The
// first one stays at the head of the queue, so no job is composed unless a
// test hands the head back.
class TrimSheetTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir(trimmedFolder()).removeRecursively();
        jobs.start();
        ASSERT_TRUE(waitFor([&] { return jobs.isQueueStarted(); }));
    }

    // Nothing of the manager's may be left half-way when it goes.
    void TearDown() override
    {
        await(jobs.chainSettled());
        waitFor([&] { return !jobs.snapshot().processing; }, 120s);
    }

    RecordingJob waitingTake(const QString &customer, const QString &name)
    {
        RecordingJob job = f.job(customer, f.makeTake(name), false);
        job.wantsTrim = true;
        job.state = State::AwaitingTrim;
        jobs.beginRecording(job);
        jobs.finishRecording(job);
        await(jobs.chainSettled());
        return job;
    }

    std::optional<RecordingJob> listed(const QUuid &id) const
    {
        const auto snapshot = jobs.snapshot();
        if (snapshot.processing && snapshot.processing->id == id)
            return snapshot.processing;
        for (const RecordingJob &job : snapshot.waiting)
            if (job.id == id)
                return job;
        return std::nullopt;
    }

    std::unique_ptr<TrimSheet> openSheet(const RecordingJob &job)
    {
        auto sheet = std::make_unique<TrimSheet>(jobs, job.id, job.rawURL, nullptr, MoviePlayer::AudioOutput::None);
        sheet->show();
        EXPECT_TRUE(waitFor([&] { return sheet->player()->durationSeconds() > 0; }));
        return sheet;
    }

    static QString trimmedFolder()
    {
        return AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kTrimmedFolderName));
    }

    JobsFixture f;
    RecordingJobs jobs{f.setup()};
};

} // namespace

TEST(TrimSheetNames, TrimmedMovieKeepsTheTakesNameAndExtension)
{
    EXPECT_EQ(TrimSheet::trimmedPath(QStringLiteral("/t/Trimmed"),
                                     QUrl::fromLocalFile(QStringLiteral("/w/Recording/myRecordedMovie_20261216_101500.mp4"))),
              QStringLiteral("/t/Trimmed/trimmed_myRecordedMovie_20261216_101500.mp4"));
    EXPECT_EQ(TrimSheet::trimmedPath(QStringLiteral("/t/Trimmed"), QUrl::fromLocalFile(QStringLiteral("/w/take.MOV"))),
              QStringLiteral("/t/Trimmed/trimmed_take.MOV"));
}

// A failed save keeps the job waiting and the sheet usable; the next save
// replaces an earlier file of the same name and hands the movie to its job.
TEST_F(TrimSheetTest, SaveShowsFailuresThenHandsTheTrimmedMovieToItsJob)
{
    waitingTake(QStringLiteral("H1"), QStringLiteral("myRecordedMovie_head.mp4"));
    const RecordingJob take = waitingTake(QStringLiteral("A1"), QStringLiteral("myRecordedMovie_a.mp4"));
    auto sheet = openSheet(take);
    auto *error = sheet->findChild<QLabel *>(QStringLiteral("trimSheetError"));
    auto *progress = sheet->findChild<QWidget *>(QStringLiteral("trimSheetProgress"));
    ASSERT_TRUE(error && progress);

    sheet->save(0.5, 0.5);
    ASSERT_TRUE(waitFor([&] { return !sheet->isExporting(); }));
    EXPECT_EQ(sheet->exportError(), QStringLiteral("Trim failed: invalidRange"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QStringLiteral("Trim failed: invalidRange"));
    EXPECT_TRUE(sheet->trimView()->isEnabled());
    EXPECT_TRUE(progress->isHidden());
    await(jobs.chainSettled());
    EXPECT_EQ(listed(take.id)->state, State::AwaitingTrim);

    // An earlier trim of a take with this file name is replaced.
    const QString trimmed = trimmedFolder() + QStringLiteral("/trimmed_myRecordedMovie_a.mp4");
    {
        QFile stale(trimmed);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("not a movie");
    }
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("saveButton")), Qt::LeftButton);
    EXPECT_TRUE(sheet->isExporting());
    EXPECT_FALSE(sheet->trimView()->isEnabled());
    EXPECT_FALSE(progress->isHidden());
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("trimSheetProgressLabel"))->text(),
              QStringLiteral("Saving trimmed movie…"));
    ASSERT_TRUE(waitFor([&] { return !sheet->isExporting(); }, 60s));
    EXPECT_EQ(sheet->exportError(), QStringLiteral("Trim failed: invalidRange")) << "kept until the sheet closes";
    EXPECT_GT(movieSeconds(trimmed), 0.5);
    EXPECT_TRUE(sheet->player()->currentURL().isEmpty()) << "unloaded after the save";
    ASSERT_TRUE(waitFor([&] { return listed(take.id)->state == State::Queued; }));
    EXPECT_EQ(listed(take.id)->featureURL, QUrl::fromLocalFile(trimmed));
}

TEST_F(TrimSheetTest, CancelQueuesTheTakeWhole)
{
    waitingTake(QStringLiteral("H1"), QStringLiteral("myRecordedMovie_head.mp4"));
    const RecordingJob take = waitingTake(QStringLiteral("A1"), QStringLiteral("myRecordedMovie_a.mp4"));
    auto sheet = openSheet(take);
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return listed(take.id)->state == State::Queued; }));
    EXPECT_EQ(listed(take.id)->featureURL, take.rawURL);
    EXPECT_FALSE(QFile::exists(trimmedFolder() + QStringLiteral("/trimmed_myRecordedMovie_a.mp4")));
}

// The window hands the take back whole while its export still runs; the
// finished export then belongs to no job, least of all another customer's.
TEST_F(TrimSheetTest, AnExportThatEndsAfterTheHandBackReachesNoOtherJob)
{
    const RecordingJob head = waitingTake(QStringLiteral("H1"), QStringLiteral("myRecordedMovie_head.mp4"));
    const RecordingJob take = waitingTake(QStringLiteral("A1"), QStringLiteral("myRecordedMovie_a.mp4"));
    const RecordingJob other = waitingTake(QStringLiteral("B2"), QStringLiteral("myRecordedMovie_b.mp4"));
    auto sheet = openSheet(take);

    sheet->save(0.1, 0.9);
    ASSERT_TRUE(sheet->isExporting());
    jobs.finishTrim(take.id, take.rawURL); // what dismissing the sheet does
    ASSERT_TRUE(waitFor([&] { return !sheet->isExporting(); }, 60s));
    EXPECT_EQ(sheet->exportError(), std::nullopt);
    await(jobs.chainSettled());

    EXPECT_EQ(listed(take.id)->state, State::Queued);
    EXPECT_EQ(listed(take.id)->featureURL, take.rawURL);
    for (const RecordingJob &untouched : {head, other}) {
        SCOPED_TRACE(untouched.customerID->toStdString());
        EXPECT_EQ(listed(untouched.id)->state, State::AwaitingTrim);
        EXPECT_EQ(listed(untouched.id)->featureURL, untouched.rawURL);
    }
}

TEST_F(TrimSheetTest, PresenterShowsTheFirstWaitingTakeAndHandsBackTheDismissedOne)
{
    const RecordingJob first = waitingTake(QStringLiteral("A1"), QStringLiteral("myRecordedMovie_a.mp4"));
    const RecordingJob second = waitingTake(QStringLiteral("B2"), QStringLiteral("myRecordedMovie_b.mp4"));
    QWidget window;
    window.show();
    QList<QUuid> dismissed;
    TrimSheetPresenter presenter(jobs, &window, [&](QUuid id) { dismissed << id; }, nullptr,
                                 MoviePlayer::AudioOutput::None);
    ASSERT_NE(presenter.sheet(), nullptr);
    EXPECT_EQ(presenter.sheet()->jobID(), first.id);
    EXPECT_EQ(presenter.sheet()->sourceURL(), first.rawURL);
    EXPECT_GE(presenter.sheet()->minimumWidth(), TrimSheet::kMinimumWidth);
    EXPECT_GE(presenter.sheet()->minimumHeight(), TrimSheet::kMinimumHeight);
    QSignalSpy due(&presenter, &TrimSheetPresenter::trimDue);

    // Escape, the system's dismissal, while a save runs: the window gets the
    // sheet's own job, and the export that still finishes goes to nobody.
    presenter.sheet()->save(0.1, 0.9);
    ASSERT_TRUE(presenter.sheet()->isExporting());
    QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
    ASSERT_EQ(dismissed, QList<QUuid>{first.id});
    EXPECT_EQ(presenter.sheet(), nullptr);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(trimmedFolder() + QStringLiteral("/trimmed_myRecordedMovie_a.mp4")); }, 60s));
    // Until the hand-back reaches the queue the take still waits; no sheet comes back for it.
    const RecordingJob third = waitingTake(QStringLiteral("C3"), QStringLiteral("myRecordedMovie_c.mp4"));
    EXPECT_EQ(presenter.sheet(), nullptr);

    jobs.finishTrim(first.id, first.rawURL);
    ASSERT_TRUE(waitFor([&] { return presenter.sheet() && presenter.sheet()->jobID() == second.id; }));
    EXPECT_EQ(due.count(), 1);

    // A hand-back from the sheet itself closes it without a dismissal.
    QTest::mouseClick(presenter.sheet()->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return presenter.sheet() && presenter.sheet()->jobID() == third.id; }));
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(listed(second.id)->featureURL, second.rawURL);
}
