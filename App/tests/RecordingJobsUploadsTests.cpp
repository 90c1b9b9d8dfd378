/*
 * Runs RecordingJobs against real files in a temporary layout and checks the three things a job
 * does around its finished movie: placing a copy for upload, deleting working files, and judging
 * whether a raw take still opens. A JobsFixture supplies the folders, the defaults and a
 * ready-made job; a test then bends one part of that job, such as its upload target, before
 * handing it over. Asynchronous answers are collected with await. The upload and clean-up tests
 * start their LogCapture just before the call under test, so setup messages don't mix with the
 * checked ones.
 */
#include "JobsFixture.h"

#include "Jobs/RecordingJobs.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QImage>

#include <gtest/gtest.h>

using quil::test::writeFile;

using namespace quil;
using namespace quil::test;

namespace {

// A saved master with (or without) its thumbnail in the day folder.
QString saveMaster(const JobsFixture &f, bool withThumbnail)
{
    // The content is plain text, not a movie: the upload copy is expected to succeed on it without
    // opening it.
    const QString master = writeFile(f.dayFolder() + QStringLiteral("/A1_m001.mp4"), "movie bytes");
    if (withThumbnail) {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        // The thumbnail's name is the full movie name plus .jpg, here A1_m001.mp4.jpg. The upload
        // copy finds it by that rule, so a name like A1_m001.jpg would count as no thumbnail.
        picture.save(master + QStringLiteral(".jpg"), "JPEG");
    }
    return master;
}

} // namespace

TEST(RecordingJobsUploads, TheUploadCopyPlacesOnePairAndNeverReplacesIt)
{
    JobsFixture f;
    RecordingJobs jobs(f.setup());
    const QString master = saveMaster(f, true);
    RecordingJob job = f.job(QStringLiteral("A1"), f.store + QStringLiteral("/take.mp4"));
    // The fixture's job already carries a target, which is why it can be dereferenced here; the
    // set name shows up in the first log line.
    job.uploadTarget->quilSetName = QStringLiteral("Web");

    LogCapture log;
    // The daily subfolder is made below an existing root.
    EXPECT_EQ(await(jobs.uploadCopy(QUrl::fromLocalFile(master), job)).problem, std::nullopt);
    EXPECT_EQ(JobsFixture::filesBelow(f.uploads), (QStringList{QStringLiteral("day1/A1_m001.mp4"), QStringLiteral("day1/A1_m001.mp4.jpg")}));
    EXPECT_EQ(log.messages(QStringLiteral("upload")).first(), QStringLiteral("QUIL set \"Web\" site rq7"));

    // Same job and same master again: the pair from the first call is still in day1, so this call
    // must answer with a problem.
    const auto again = await(jobs.uploadCopy(QUrl::fromLocalFile(master), job)).problem;
    // Must stop the test on failure, since the next checks dereference the answer.
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->endsWith(QStringLiteral(" already exists in the upload folder — not replaced"))) << again->toStdString();
    // The log line is the movie name, the destination including its daily subfolder, and then
    // exactly the text returned to the caller.
    EXPECT_TRUE(log.messages(QStringLiteral("upload"))
                    .contains(QStringLiteral("Upload copy failed [A1_m001.mp4] → ") + f.uploads + QStringLiteral("/day1: ") + *again));
    // Still two files, so the refused copy left no renamed duplicate or partial file behind.
    EXPECT_EQ(JobsFixture::filesBelow(f.uploads).size(), 2);
}

TEST(RecordingJobsUploads, TheUploadCopyAnswersItsProblems)
{
    struct Case {
        const char *name;
        bool prepare;
        bool thumbnail;
        bool target;
        // The reason is what was noted when recording began, the answer is what uploadCopy
        // returns. In the last case they differ on purpose: /gone was noted, but the answer names
        // /gone/forUpload, so the destination is looked up afresh and the newer problem is
        // reported.
        std::optional<QString> reason;
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {"not wanted", false, false, true, std::nullopt, std::nullopt},
        {"no thumbnail", true, false, true, std::nullopt, QStringLiteral("no thumbnail")},
        {"no destination at record start nor now", true, true, false, QStringLiteral("Folder not found: /gone"),
         QStringLiteral("Folder not found: /gone/forUpload")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        JobsFixture f;
        RecordingJobs jobs(f.setup());
        const QString master = saveMaster(f, c.thumbnail);
        RecordingJob job = f.job(QStringLiteral("A1"), f.store + QStringLiteral("/take.mp4"), c.prepare);
        if (!c.target)
            job.uploadTarget.reset();
        job.uploadUnavailableReason = c.reason;
        // Matters for the case without a target, where the folder is taken from the defaults
        // instead.
        f.defaults.set(QStringLiteral("prefRQ7UploadForUploadFolder"), QStringLiteral("/gone/forUpload"));
        LogCapture log;
        EXPECT_EQ(await(jobs.uploadCopy(QUrl::fromLocalFile(master), job)).problem, c.answer);
        // A copy that wasn't wanted stays silent, while a problem must leave a trace in the log.
        EXPECT_EQ(log.messages().isEmpty(), !c.answer);
        EXPECT_TRUE(JobsFixture::filesBelow(f.uploads).isEmpty());
    }
}

TEST(RecordingJobsUploads, CleanUpDeletesOnlyWorkingFiles)
{
    JobsFixture f;
    RecordingJobs jobs(f.setup());
    const QString raw = writeFile(f.store + QStringLiteral("/take.mp4"), "raw");
    const QString trimmed = writeFile(f.trimmed + QStringLiteral("/take-trimmed.mp4"), "trimmed");
    const QString elsewhere = writeFile(f.root + QStringLiteral("/Elsewhere/take.mp4"), "kept");
    const QString master = writeFile(f.store + QStringLiteral("/master.mp4"), "master");
    // As text this path begins with the store folder, but it resolves to the file in Elsewhere.
    // Comparing unresolved prefixes would delete a file outside the working folders.
    const QString sneaky = f.store + QStringLiteral("/../Elsewhere/take.mp4");
    LogCapture log;
    // Seven entries go in and two files may go: raw is listed twice, gone.mp4 doesn't exist, and
    // the master lies inside the store but is also named as the file to keep.
    jobs.deleteWorkingFiles({QUrl::fromLocalFile(raw), QUrl::fromLocalFile(raw), QUrl::fromLocalFile(trimmed),
                             QUrl::fromLocalFile(elsewhere), QUrl::fromLocalFile(sneaky), QUrl::fromLocalFile(master),
                             QUrl::fromLocalFile(f.store + QStringLiteral("/gone.mp4"))},
                            QUrl::fromLocalFile(master));
    EXPECT_FALSE(QFile::exists(raw));
    EXPECT_FALSE(QFile::exists(trimmed));
    EXPECT_TRUE(QFile::exists(elsewhere));
    EXPECT_TRUE(QFile::exists(master));
    // The exact list shows that the duplicate, the missing file and the kept files add no
    // messages.
    EXPECT_EQ(log.messages(QStringLiteral("camera")),
              (QStringList{QStringLiteral("Deleted working movie [take.mp4]"), QStringLiteral("Deleted working movie [take-trimmed.mp4]")}));
}

TEST(RecordingJobsUploads, ARawTakeIsReadableUpToItsLastWholeFragment)
{
    JobsFixture f;
    const QString good = f.makeTake(QStringLiteral("good.mp4"));
    const QString cutFragmented = makeCutFragmentedTake(f.store, QStringLiteral("cut-fragmented.mp4"), 0.6);
    // A plain movie keeps its index at the end: cut short, nothing opens.
    const QString cutPlain = f.makeTake(QStringLiteral("cut-plain.mp4"));
    {
        // QFile resizes by name here without opening the file, so no handle stays open for the
        // check below.
        QFile file(cutPlain);
        file.resize(file.size() / 2);
    }
    const QString notMovie = MediaFixtures::makeNonMovie(f.store, QStringLiteral("notes.mp4"));
    const struct {
        QString path;
        bool readable;
    } cases[] = {{good, true},
                 {cutFragmented, true},
                 {cutPlain, false},
                 {notMovie, false},
                 {f.store + QStringLiteral("/missing.mp4"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(await(RecordingJobs::rawTakeIsReadable(QUrl::fromLocalFile(c.path))), c.readable);
    }
    // Opening isn't enough: the cut take must also still hold a usable stretch of movie.
    EXPECT_GT(movieSeconds(cutFragmented), 0.3);
}

TEST(RecordingJobsUploads, ATakeWithoutDestinationIsCopiedOnceOneIsThere)
{
    JobsFixture f;
    RecordingJobs jobs(f.setup());
    const QString master = saveMaster(f, true);
    RecordingJob job = f.job(QStringLiteral("A1"), f.store + QStringLiteral("/take.mp4"));
    // Leaves the job with neither a target nor a noted reason, hence the (?) in the expected log
    // line.
    job.uploadTarget.reset();
    f.defaults.set(QStringLiteral("prefRQ7UploadForUploadFolder"), f.uploads);
    LogCapture log;
    EXPECT_EQ(await(jobs.uploadCopy(QUrl::fromLocalFile(master), job)).problem, std::nullopt);
    // The folder from the defaults is used as it is, so the pair lands directly in it and not in
    // day1 as with the fixture's target.
    EXPECT_EQ(JobsFixture::filesBelow(f.uploads), (QStringList{QStringLiteral("A1_m001.mp4"), QStringLiteral("A1_m001.mp4.jpg")}));
    EXPECT_EQ(log.messages(QStringLiteral("upload")).first(),
              QStringLiteral("Upload destination unavailable at record start (?), now ") + f.uploads);
}
