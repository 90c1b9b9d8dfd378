/*
 * Takes a camera station model through whole takes and through the ways one can be refused,
 * cancelled or broken off. A start request passes the customer checks, waits out a countdown and
 * opens a job ticket together with the recording. A stop request waits out a tail, and the ended
 * take's job then moves into the job list or is discarded. Preferences are set before the call
 * that reads them, and the clock is advanced by hand once the model is known to be sleeping on it.
 * Engine, bus and job manager answer later, so their results are polled for rather than read at
 * once.
 */
#include "JobsFixture.h"
#include "StationFixture.h"

#include "Common/PipelineProvider.h"
#include "Uploads/UploadCopyDestination.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
using State = RecordingJob::State;

namespace {

// The reason toggleRecording gives when it ends a take. The model adds the tail to it, so with a 3
// s tail the full reason reads as this text followed by ", after +3s tail".
const QString kStartStop = QStringLiteral("Start/Stop (button, space bar or status panel)");

// Turns the received notifications into one ordered list of strings: the "action" entry of the
// user info where there is one, otherwise the notification's name. General status messages and the
// separately named begin and end notifications can thus be compared in a single sequence.
QStringList actions(const BusPeer &peer)
{
    QStringList seen;
    for (const auto &notification : peer.received())
        seen << notification.userInfo.value(QStringLiteral("action"), notification.name).toString();
    return seen;
}

} // namespace

// Follows one take from button to job list with a 2.5 s delay and a 3 s tail. The fractional delay
// is deliberate: the texts show 2 whole seconds, while the wait itself has to last the full 2.5.
TEST(CameraStationTake, OneTakeFromTheCameraCountsDownRecordsAddsItsTailAndGoesToTheJobManager)
{
    StationFixture s;
    s.runCapture();
    s.set("prefInterfaceWithQuil", true);
    s.set("prefDelayRecordingInSeconds", 2.5);
    s.set("prefAdditionalRecordingInSeconds", 3);
    s.model->session().begin(QStringLiteral("C1"));
    // The peer has to be observing before the take starts, because the counts of 2 and 4
    // notifications further down include the very first one.
    BusPeer peer;
    for (const char *name : {"quilXNotification", "NotificationQuilVideoRecordingDidBegin", "NotificationQuilVideoRecordingDidEnd"})
        peer.observe(QString::fromLatin1(name));
    LogCapture log;

    s.model->toggleRecording();
    ASSERT_TRUE(s.sleeping());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Recording starts in 2s…"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Recording starts in 2 s")));
    // 2.4 s is already past the 2 s shown in the status text but short of the 2.5 s set, so a
    // countdown rounded down to whole seconds would fail here. The next 0.1 s completes it.
    s.clock.advance(2400ms);
    EXPECT_FALSE(s.model->capture().isRecording()) << "the countdown waits the exact delay, not its whole seconds";
    s.clock.advance(100ms);
    ASSERT_TRUE(s.model->capture().isRecording());
    EXPECT_EQ(s.model->statusText(), QStringLiteral("RECORDING — C1"));
    EXPECT_EQ(s.model->recordingStartedAt(), s.clock.now());
    EXPECT_TRUE(s.cameraStatus.isRecording());
    ASSERT_EQ(s.tickets().size(), 1);
    const RecordingJob job = s.tickets().first();
    // While the take runs, its file is listed among the recording paths and its job is held as a
    // ticket. The job list proper is looked at only after the end.
    EXPECT_EQ(s.jobs->recordingPaths().values(), QList<QString>{job.rawURL.toLocalFile()});
    EXPECT_EQ(job.customerID, QStringLiteral("C1"));
    EXPECT_EQ(job.state, State::Recording);
    EXPECT_EQ(QFileInfo(job.rawURL.toLocalFile()).path(), s.f.store);
    // The name carries the time at which recording began, not the time of the button press, which
    // lies 2.5 s earlier. The fraction of the second is dropped.
    EXPECT_EQ(QFileInfo(job.rawURL.toLocalFile()).fileName(), QStringLiteral("myRecordedMovie_20260115_100002.mp4"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                    .contains(QStringLiteral("Recording started [C1] → myRecordedMovie_20260115_100002.mp4")));
    // Notifications reach the peer with a delay, so their number is waited for before their order
    // is compared.
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 2; }));
    EXPECT_EQ(actions(peer), (QStringList{QStringLiteral("statusIsRecording"), QStringLiteral("NotificationQuilVideoRecordingDidBegin")}));

    // Real frames must be in the file before the stop, or the check for a movie longer than 0
    // seconds at the end would have nothing to measure.
    ASSERT_TRUE(s.framesRecorded());
    // The same call that started the take now stops it, since a recording is running. The stop is
    // not immediate: it first sleeps through the tail while the capture goes on.
    s.model->toggleRecording();
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Finishing (+3s tail)…"));
    ASSERT_TRUE(s.sleeping());
    s.clock.advance(2900ms);
    EXPECT_TRUE(s.model->capture().isRecording()) << "the take goes on during its tail";
    s.clock.advance(100ms);
    ASSERT_TRUE(s.ended());
    const QString reason = kStartStop + QStringLiteral(", after +3s tail");
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Stop requested: ") + reason));
    // The length is taken from the station's clock. That clock stood still between the begin and
    // the stop request, so only the tail counts: 2.9 s + 0.1 s = 3.0 s.
    EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                    .contains(QStringLiteral("Recording ended [myRecordedMovie_20260115_100002.mp4] after 3.0s — ") + reason));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("System Ready…"));
    // Stop reason and start time belong to a single take and are cleared at its end. A reason left
    // behind would be taken for the first reason of the next take.
    EXPECT_EQ(s.model->stopReason(), std::nullopt);
    EXPECT_EQ(s.model->recordingStartedAt(), std::nullopt);
    EXPECT_FALSE(s.cameraStatus.isRecording());
    // The job is handed over after the status line is already back to ready, hence the wait. It
    // keeps its id and changes from Recording to AwaitingTrim.
    ASSERT_TRUE(waitFor([&] { return !s.jobList().isEmpty() && s.jobList().first().state == State::AwaitingTrim; }));
    EXPECT_EQ(s.jobList().first().id, job.id);
    EXPECT_GT(movieSeconds(job.rawURL.toLocalFile()), 0) << "the take is a movie";
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 4; }));
    EXPECT_EQ(actions(peer).mid(2), (QStringList{QStringLiteral("statusNotRecording"), QStringLiteral("NotificationQuilVideoRecordingDidEnd")}));
}

// The customer is required only while the companion interface is on. The test first collects the
// refusal, then turns the interface off and shows that the same call starts a countdown.
TEST(CameraStationTake, WithTheCompanionInterfaceOnAStartWithoutACustomerIsRefused)
{
    StationFixture s;
    s.set("prefInterfaceWithQuil", true);
    s.set("prefDelayRecordingInSeconds", 1);
    LogCapture log;
    s.model->toggleRecording();
    ASSERT_TRUE(s.model->confirmation());
    // A copy, so that texts and callback stay usable whatever the model does with its own
    // confirmation in the meantime.
    const CameraStationModel::Confirmation refusal = *s.model->confirmation();
    EXPECT_EQ(refusal.title, QStringLiteral("CANNOT Start Recording"));
    // Neither the scanner nor the ID prompt is on, as on a first run: the refusal says how to give an ID.
    EXPECT_EQ(refusal.message, QStringLiteral("There is no valid Customer ID. Send one from QUIL, or turn on \"Allow barcode "
                                              "scan\" or \"Prompt for ID before recording\" in Settings (Pref) to give one "
                                              "here."));
    EXPECT_EQ(refusal.confirmTitle, QStringLiteral("OK"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Record refused: no customer ID (QUIL interface on)")));
    refusal.onConfirm();
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Starting…")) << "nothing else changes";
    EXPECT_EQ(s.clock.sleeperCount(), 0) << "no countdown";
    // The message depends on the settings alone: as soon as scanning is allowed there is a way to
    // give an ID here, and the long explanation shrinks to a request to scan.
    s.set("preDoAllowBarcodeScan", true);
    EXPECT_EQ(CameraStationModel::missingCustomerMessage(s.model->defaults()),
              QStringLiteral("There is no valid Customer ID. Scan an ID first."));

    // With the interface off a take needs no customer.
    s.set("prefInterfaceWithQuil", false);
    // The refusal is still stored in the model and has to be cleared by hand. Otherwise the check
    // below for no confirmation would see the old one.
    s.model->setConfirmation(std::nullopt);
    s.model->toggleRecording();
    ASSERT_TRUE(s.sleeping());
    EXPECT_EQ(s.model->confirmation(), std::nullopt);
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Recording starts in 1s…"));
}

TEST(CameraStationTake, PromptForIDOpensTheEntrySheetInsteadOfStarting)
{
    StationFixture s;
    s.set("prefPromptForIDBeforeRecording", true);
    // Leftovers of an earlier entry are planted first, to show that opening the sheet clears both
    // the text and the error message.
    s.model->setEntryText(QStringLiteral("old"));
    s.model->setEntryErrorMessage(QStringLiteral("Please Enter A Valid Name..."));
    s.model->toggleRecording();
    EXPECT_TRUE(s.model->showEntrySheet());
    EXPECT_EQ(s.model->entryText(), QString());
    EXPECT_EQ(s.model->entryErrorMessage(), std::nullopt);
    EXPECT_EQ(s.clock.sleeperCount(), 0);
}

// The number in the question is the customer's movies in today's folder plus the jobs still
// without a master, so one of each gives "2 movies". With overwriting on, a different question is
// asked that names no number.
TEST(CameraStationTake, ACustomerWithMoviesTodayIsAskedBeforeAnotherTake)
{
    struct Case {
        const char *name;
        int movies;      // in today's day folder
        int pendingJobs; // jobs of the customer without a master
        bool overwrite;
        const char *title; // nullptr: no question, the countdown runs
        const char *message;
        const char *button;
    };
    // Rows without a title expect the countdown to start unasked. The others expect a question
    // with exactly these texts.
    const Case cases[] = {
        {"nothing yet", 0, 0, false, nullptr, nullptr, nullptr},
        {"one movie", 1, 0, false, "Customer [C1] already has 1 movie", "Record ANOTHER movie for this customer?",
         "YES — Record Another Movie"},
        {"two movies", 2, 0, false, "Customer [C1] already has 2 movies", "Record ANOTHER movie for this customer?",
         "YES — Record Another Movie"},
        {"a job still composing counts", 0, 1, false, "Customer [C1] already has 1 movie",
         "Record ANOTHER movie for this customer?", "YES — Record Another Movie"},
        {"movies and jobs add up", 1, 1, false, "Customer [C1] already has 2 movies",
         "Record ANOTHER movie for this customer?", "YES — Record Another Movie"},
        {"overwrite", 1, 0, true, "WARNING! A video already exists for [C1]", "Are you sure you want to overwrite it?",
         "YES — Record Over"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StationFixture s;
        s.set("prefDelayRecordingInSeconds", 5);
        s.set("prefAlwaysOverwriteIfExists", c.overwrite);
        s.leaveMovies(QStringLiteral("C1"), c.movies);
        // Another customer's movie lies in the same day folder in each round. If it were counted,
        // "nothing yet" would raise a question and "one movie" would say 2.
        s.leaveMovies(QStringLiteral("C2"), 1);
        // The pending jobs carry the ID in lower case while the session uses "C1", so the count
        // has to ignore letter case.
        for (int i = 0; i < c.pendingJobs; ++i)
            s.waitingJob(QStringLiteral("c1"), QStringLiteral("pending%1.mp4").arg(i));
        // The jobs must have arrived in the list before the start is requested, or the count could
        // be taken too early and come out too low.
        ASSERT_TRUE(waitFor([&] { return s.jobList().size() == c.pendingJobs; }));
        s.model->session().begin(QStringLiteral("C1"));
        LogCapture log;

        s.model->requestStart();
        if (!c.title) {
            ASSERT_TRUE(s.sleeping());
            EXPECT_EQ(s.model->confirmation(), std::nullopt);
            continue;
        }
        // The movies are counted after requestStart has returned, so the question appears with a
        // delay.
        ASSERT_TRUE(waitFor([&] { return s.model->confirmation().has_value(); }));
        const CameraStationModel::Confirmation question = *s.model->confirmation();
        EXPECT_EQ(question.title, QString::fromUtf8(c.title));
        EXPECT_EQ(question.message, QString::fromUtf8(c.message));
        EXPECT_EQ(question.confirmTitle, QString::fromUtf8(c.button));
        // The log gives the full count for the overwrite question too, although its title leaves
        // the number out.
        EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                        .contains(QStringLiteral("[C1] already has ") + QString::number(c.movies + c.pendingJobs) +
                                  QStringLiteral(" movie(s) — asking before recording")));
        EXPECT_EQ(s.clock.sleeperCount(), 0) << "nothing counts down before the answer";
        // Saying yes resumes the start where it was held: the normal 5 s countdown follows, with
        // no second question.
        question.onConfirm();
        ASSERT_TRUE(s.sleeping());
        EXPECT_EQ(s.model->statusText(), QStringLiteral("Recording starts in 5s…"));
    }
}

// A job takes its settings from the preferences at the moment makeJob is called. Two jobs made by
// the same model, with preferences and folders changed in between, show that nothing is kept from
// the first call.
TEST(CameraStationTake, TheJobCarriesTheSettingsOfTheMomentTheTakeBegins)
{
    StationFixture s;
    // Empty files are enough, because chapters are picked by name and existence. The first chapter
    // exists in both formats to show which one is preferred, the third only as .mp4.
    QFile(s.content + QStringLiteral("/Chapter1.mov")).open(QIODevice::WriteOnly);
    QFile(s.content + QStringLiteral("/Chapter1.mp4")).open(QIODevice::WriteOnly);
    QFile(s.content + QStringLiteral("/Chapter3.mp4")).open(QIODevice::WriteOnly);
    s.set("prefOutputMovieSize", QStringLiteral("1280x720"));
    s.set("prefAlwaysOverwriteIfExists", true);
    s.set("prefRemoveWorkingDirectoryMovieWhenProcessed", false);
    // With editing off the job needs no trim and starts as Queued. The second half turns editing
    // on, and the same call yields AwaitingTrim.
    s.set("prefDoAllowMovieToBeEdited", false);
    s.set("prefEnablePrepareForUpload", true);
    s.set("prefCopyToUploadFolderSource", QStringLiteral("webUploadFolder"));
    s.set("prefForWebUploadFolder", s.f.uploads);
    const QUrl take = QUrl::fromLocalFile(s.f.store + QStringLiteral("/take.mp4"));

    const RecordingJob job = s.model->makeJob(QStringLiteral("C1"), take);
    EXPECT_FALSE(job.id.isNull());
    EXPECT_EQ(job.seq, 0);
    EXPECT_EQ(job.state, State::Queued);
    EXPECT_EQ(job.customerID, QStringLiteral("C1"));
    EXPECT_EQ(job.recordedAt, s.clock.now());
    EXPECT_EQ(job.mastersRootPath, s.f.masters);
    EXPECT_EQ(job.dayFolderName, QStringLiteral("20260115"));
    EXPECT_EQ(job.rawURL, take);
    // Until something is cut from it, the movie to be composed is the raw take itself, so both
    // URLs are equal.
    EXPECT_EQ(job.featureURL, take);
    EXPECT_EQ(job.savedMasterPath, std::nullopt);
    EXPECT_EQ(job.wantsTrim, false);
    EXPECT_EQ(job.quilCopyFolderPath, std::nullopt);
    EXPECT_EQ(job.interruptedUnrecoverable, std::nullopt);
    EXPECT_EQ(job.scriptPath, std::nullopt) << "the built-in engine runs no script";
    EXPECT_EQ(job.pipelineDescription, PipelineProvider::select(s.f.defaults).descriptionText);
    EXPECT_EQ(job.introPath, s.content + QStringLiteral("/Chapter1.mov")) << ".mov comes first";
    EXPECT_EQ(job.outroPath, s.content + QStringLiteral("/Chapter3.mp4"));
    EXPECT_EQ(job.outputWidth, 1280);
    EXPECT_EQ(job.outputHeight, 720);
    EXPECT_EQ(job.overwrite, true);
    EXPECT_EQ(job.removeWorkingFiles, false);
    EXPECT_EQ(job.prepareForUpload, true);
    // Resolved from the same preferences and the same clock time as the job, so that the job's
    // upload site can be compared without writing it out here.
    const auto destination = UploadCopyDestination::resolve(s.f.defaults, s.clock.now());
    ASSERT_TRUE(destination.isReady());
    ASSERT_TRUE(job.uploadTarget);
    EXPECT_EQ(job.uploadTarget->rootPath, s.f.uploads);
    EXPECT_EQ(job.uploadTarget->dailySubfolder, QStringLiteral("20260115"));
    EXPECT_EQ(job.uploadTarget->site, destination.destination().site);
    EXPECT_EQ(job.uploadTarget->quilSetName, std::nullopt);
    EXPECT_EQ(job.uploadUnavailableReason, std::nullopt);

    // The upload folder gone, the job says why it has no copy; chapters and sizes unset read as none.
    QDir(s.f.uploads).removeRecursively();
    QDir(s.content).removeRecursively();
    // The preference is removed, not set to an empty text, so this covers a station where the size
    // was never chosen.
    s.f.defaults.remove(QStringLiteral("prefOutputMovieSize"));
    s.set("prefDoAllowMovieToBeEdited", true);
    const RecordingJob later = s.model->makeJob(std::nullopt, take);
    EXPECT_EQ(later.customerID, std::nullopt);
    EXPECT_EQ(later.state, State::AwaitingTrim);
    EXPECT_EQ(later.introPath, std::nullopt);
    EXPECT_EQ(later.outroPath, std::nullopt);
    EXPECT_EQ(later.outputWidth, std::nullopt);
    EXPECT_EQ(later.outputHeight, std::nullopt);
    // Target and reason exclude each other: a job with a target has no reason, and a job that
    // wants a copy but has no folder for it carries the reason instead.
    EXPECT_EQ(later.uploadTarget, std::nullopt);
    EXPECT_EQ(later.uploadUnavailableReason, QStringLiteral("Folder not found: ") + s.f.uploads);
}

// Half the time limit gives the position: 60 gives 30.0 and 45.0 gives 22.5. Zero, a negative
// number or text that is no number means there is no limit to halve, so the job gets no timestamp.
TEST(CameraStationTake, TheThumbnailSitsHalfWayThroughTheKioskTimeLimit)
{
    StationFixture s;
    const std::pair<QVariant, std::optional<double>> cases[] = {
        {60, 30.0}, {45.0, 22.5}, {0, std::nullopt}, {-10, std::nullopt}, {QStringLiteral("sixty"), std::nullopt}};
    for (const auto &[limit, thumbnail] : cases) {
        SCOPED_TRACE(limit.toString().toStdString());
        s.f.defaults.set(QStringLiteral("prefKioskRecordingTimeLimit"), limit);
        EXPECT_EQ(s.model->makeJob(std::nullopt, QUrl::fromLocalFile(QStringLiteral("/tmp/t.mp4"))).thumbnailTimestamp,
                  thumbnail);
    }
}

// An announced folder is accepted when its customer matches, its parent is the masters folder and
// its name is acceptable as a day folder. If one of these fails, the station's own working day is
// used.
TEST(CameraStationTake, TheCompanionsDayFolderIsUsedOnlyForItsCustomerBesideTheOwnDayFolders)
{
    StationFixture s;
    // Half past one at night still belongs to the working day before, so the station's own folder
    // is 20260114 although the date is the 15th.
    const QString date = QStringLiteral("2026-01-15T01:30:00");
    struct Case {
        const char *name;
        std::optional<QString> customer;
        std::optional<CameraStationModel::QuilDayFolder> announced;
        QString expected;
    };
    const QString theirs = s.f.masters + QStringLiteral("/20260114_Sitting");
    // Each refused row breaks one condition. In the last one the path starts inside the masters
    // folder, but its final part is "..", which would lead back out of the subfolder.
    const QList<Case> cases = {
        {"nothing announced", QStringLiteral("C1"), std::nullopt, QStringLiteral("20260114")},
        {"same customer in other letter case", QStringLiteral("C1"),
         CameraStationModel::QuilDayFolder{QStringLiteral("c1"), theirs}, QStringLiteral("20260114_Sitting")},
        {"a trailing slash", QStringLiteral("C1"), CameraStationModel::QuilDayFolder{QStringLiteral("C1"), theirs + u'/'},
         QStringLiteral("20260114_Sitting")},
        {"another customer", QStringLiteral("C2"), CameraStationModel::QuilDayFolder{QStringLiteral("C1"), theirs},
         QStringLiteral("20260114")},
        {"no customer", std::nullopt, CameraStationModel::QuilDayFolder{QStringLiteral("C1"), theirs},
         QStringLiteral("20260114")},
        {"outside the masters folder", QStringLiteral("C1"),
         CameraStationModel::QuilDayFolder{QStringLiteral("C1"), s.f.root + QStringLiteral("/Elsewhere/20260114_Sitting")},
         QStringLiteral("20260114")},
        {"a hidden name the day-folder manager refuses", QStringLiteral("C1"),
         CameraStationModel::QuilDayFolder{QStringLiteral("C1"), s.f.masters + QStringLiteral("/.20260114")},
         QStringLiteral("20260114")},
        {"a name that climbs out", QStringLiteral("C1"),
         CameraStationModel::QuilDayFolder{QStringLiteral("C1"), s.f.masters + QStringLiteral("/Sub/..")},
         QStringLiteral("20260114")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.model->setQuilDayFolder(c.announced);
        EXPECT_EQ(s.model->dayFolderForTake(c.customer, QDateTime::fromString(date, Qt::ISODate)), c.expected);
    }

    // Capturing starts after the table has run, so the comparison with a one-line list also shows
    // that a single lookup logs nothing further.
    LogCapture log;
    s.model->setQuilDayFolder(CameraStationModel::QuilDayFolder{QStringLiteral("C1"), theirs});
    s.model->dayFolderForTake(QStringLiteral("C1"), QDateTime::fromString(date, Qt::ISODate));
    EXPECT_EQ(log.messages(QStringLiteral("camera")),
              QStringList{QStringLiteral("Day folder for [C1] from QUIL: 20260114_Sitting (QuilVideo's working day would be 20260114)")});
}

// Several sources can ask for a stop while the engine is still finishing. Each request is logged,
// but the reason stored first stays and is the one written when the take ends.
TEST(CameraStationTake, TheFirstStopReasonWinsAndEveryOneIsLogged)
{
    StationFixture s;
    s.runCapture();
    ASSERT_TRUE(s.recordTake());
    LogCapture log;
    s.model->stopRecording(QStringLiteral("QUIL new sitting [C2]"));
    s.model->stopRecording(QStringLiteral("Station mode changed while recording"));
    EXPECT_EQ(s.model->stopReason(), QStringLiteral("QUIL new sitting [C2]"));
    ASSERT_TRUE(s.ended());
    const QStringList lines = log.messages(QStringLiteral("camera"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Stop requested: QUIL new sitting [C2]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Stop requested: Station mode changed while recording")));
    // Picks the line about the ended take and cuts off everything up to the first dash, which
    // leaves just the reason.
    EXPECT_EQ(lines.filter(QStringLiteral("Recording ended [")).value(0).section(QStringLiteral(" — "), 1),
              QStringLiteral("QUIL new sitting [C2]"));

    // Once the take has ended, a late stop does nothing.
    s.model->stopRecording(QStringLiteral("late"));
    // With the take over there is nothing to stop, so the late request must not store a reason
    // that the next take would inherit.
    EXPECT_EQ(s.model->stopReason(), std::nullopt);
    EXPECT_FALSE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Stop requested: late")));
}

// Both stop requests start their own 2 s tail. The first runs from 0 to 2 s, the second from 1 to
// 3 s, so the take ends at 2 s with the first reason and the second tail runs out on a finished
// take.
TEST(CameraStationTake, TwoTailsStopTheTakeOnceWithTheFirstReason)
{
    StationFixture s;
    s.runCapture();
    s.set("prefAdditionalRecordingInSeconds", 2);
    ASSERT_TRUE(s.recordTake());
    LogCapture log;
    s.model->requestStop(kStartStop);
    // The number is the count of sleepers expected on the clock: one tail now, two after the
    // second request.
    ASSERT_TRUE(s.sleeping(1));
    s.clock.advance(1s);
    s.model->requestStop(QStringLiteral("QUIL stopRecording"));
    ASSERT_TRUE(s.sleeping(2));
    s.clock.advance(1s);
    EXPECT_EQ(s.model->stopReason(), kStartStop + QStringLiteral(", after +2s tail"));
    ASSERT_TRUE(s.ended());
    // Brings the clock to 3 s, where the second tail ends. Without this step the single "Stop
    // requested" line would prove nothing about it.
    s.clock.advance(1s);
    EXPECT_EQ(log.messages(QStringLiteral("camera")).filter(QStringLiteral("Stop requested: ")).size(), 1)
        << "the second tail ends after the take and asks nothing";
}

TEST(CameraStationTake, ASecondBeginIsRefusedBeforeAnythingChanges)
{
    StationFixture s;
    s.runCapture();
    s.set("prefDelayRecordingInSeconds", 1);
    LogCapture log;

    // A double Start during the countdown: two countdowns, one take.
    s.model->toggleRecording();
    // During a countdown the toggle does not cancel: it starts a second countdown beside the
    // first. Both end at the same moment, one begins the take and the other is refused.
    s.model->toggleRecording();
    ASSERT_TRUE(s.sleeping(2));
    s.clock.advance(1s);
    ASSERT_TRUE(s.model->capture().isRecording());
    ASSERT_EQ(s.tickets().size(), 1);
    const RecordingJob job = s.tickets().first();
    EXPECT_EQ(s.model->statusText(), QStringLiteral("RECORDING — no ID"));
    EXPECT_EQ(log.messages(QStringLiteral("camera")).count(QStringLiteral("Second start refused: a take is already recording")), 1);

    // A start during the take (the companion's auto-start) changes nothing either.
    const auto startedAt = s.model->recordingStartedAt();
    // Both ways in are tried: requestStart, which would normally count down, and beginRecording,
    // which starts directly. Neither may touch the status, the start time or the ticket, and no
    // new countdown may be left sleeping.
    s.model->requestStart();
    s.model->beginRecording();
    EXPECT_EQ(s.model->statusText(), QStringLiteral("RECORDING — no ID"));
    EXPECT_EQ(s.model->recordingStartedAt(), startedAt);
    ASSERT_EQ(s.tickets().size(), 1);
    EXPECT_EQ(s.tickets().first().id, job.id);
    EXPECT_EQ(s.tickets().first().state, State::Recording) << "the running take's job is neither discarded nor finished";
    EXPECT_EQ(s.jobs->recordingPaths().size(), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Start ignored: a take is recording")));
    EXPECT_EQ(s.clock.sleeperCount(), 0);
}

// Stopping the station does not wake the countdown. It runs to its end, finds the station stopped
// and gives up, which is why the status line still shows the countdown text afterwards.
TEST(CameraStationTake, ACountdownThatEndsAfterTheStationStoppedStartsNothing)
{
    StationFixture s;
    s.runCapture();
    s.set("prefDelayRecordingInSeconds", 2);
    s.model->toggleRecording();
    ASSERT_TRUE(s.sleeping());
    LogCapture log;
    s.model->stop();
    s.clock.advance(2s);
    EXPECT_FALSE(s.model->capture().isRecording());
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Countdown ended after the station stopped — no take")));
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Recording starts in 2s…"));
    EXPECT_TRUE(s.tickets().isEmpty());
    EXPECT_TRUE(s.jobs->recordingPaths().isEmpty());
}

// The flow goes by its phase, not by the status line: a countdown whose text
// another message replaced is still ended by a stop.
TEST(CameraStationTake, ThePhaseFollowsTheTakeWhateverTheStatusLineSays)
{
    StationFixture s;
    s.runCapture();
    s.set("prefDelayRecordingInSeconds", 2);
    s.model->session().begin(QStringLiteral("C1"));
    EXPECT_EQ(s.model->takePhase(), TakePhase::idle);
    s.model->toggleRecording();
    ASSERT_TRUE(s.sleeping());
    EXPECT_EQ(s.model->takePhase(), TakePhase::countingDown);
    // An unknown bus message overwrites the status line while the countdown runs on. From here a
    // decision based on that text would miss the countdown.
    s.model->busUnknownAction(QStringLiteral("hello"));
    ASSERT_NE(s.model->statusText(), QStringLiteral("Recording starts in 2s…"));
    LogCapture log;
    // Cancelling sets the phase back to idle at once. The clock is then moved past the original 2
    // s to show that the cancelled countdown does not start a take after all.
    s.model->cancelTake();
    EXPECT_EQ(s.model->takePhase(), TakePhase::idle);
    EXPECT_EQ(s.model->statusText(), QStringLiteral("System Ready…"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Countdown cancelled — no take")));
    s.clock.advance(2s);
    EXPECT_FALSE(s.model->capture().isRecording());

    // With no delay the take begins without the clock being advanced, so recording is waited for
    // directly.
    s.set("prefDelayRecordingInSeconds", 0);
    s.model->toggleRecording();
    ASSERT_TRUE(waitFor([&] { return s.model->capture().isRecording(); }));
    EXPECT_EQ(s.model->takePhase(), TakePhase::recording);
    ASSERT_TRUE(s.framesRecorded());
    s.model->toggleRecording();
    ASSERT_TRUE(s.ended());
    EXPECT_EQ(s.model->takePhase(), TakePhase::idle);
}

TEST(CameraStationTake, AModelThatGoesDuringItsCountdownStartsNothing)
{
    StationFixture s;
    s.runCapture();
    s.set("prefDelayRecordingInSeconds", 1);
    s.model->toggleRecording();
    ASSERT_TRUE(s.sleeping());
    // The model is destroyed while its countdown still sleeps on the clock. The clock and the job
    // manager live on in the fixture, so waking up must not reach for the model.
    s.releaseModel();
    s.clock.advance(1s);
    EXPECT_TRUE(s.tickets().isEmpty());
    EXPECT_TRUE(s.jobs->recordingPaths().isEmpty());
}

// An error at the end does not by itself cost the take. The file decides: if it can be read as a
// movie the job goes on to its trim, otherwise the job is discarded and the file stays on disk.
TEST(CameraStationTake, ATakeEndingWithAnErrorIsKeptWhenItsFileReads)
{
    struct Case {
        const char *name;
        bool readable;
        std::optional<State> left; // the job afterwards; none: discarded
        const char *status;
    };
    const Case cases[] = {
        {"a readable take goes on", true, State::AwaitingTrim,
         "Recording ended early: Input/output error — the take was kept"},
        {"an unreadable take is discarded", false, std::nullopt, "Recording failed: Input/output error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StationFixture s;
        QString take;
        if (c.readable) {
            take = s.f.makeTake(QStringLiteral("myRecordedMovie_20260115_100000.mp4"));
        } else {
            take = s.f.store + QStringLiteral("/myRecordedMovie_20260115_100000.mp4");
            QFile file(take);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a movie");
        }
        RecordingJob job = s.f.job(QStringLiteral("C1"), take, false);
        job.wantsTrim = true;
        job.state = State::AwaitingTrim;
        // The end is reported by hand without a real recording, so the job has to be registered as
        // a running one first, as a begun take would have done.
        s.jobs->beginRecording(job);
        LogCapture log;

        // This model began no take and received no stop request. That is why the log line shows
        // "?" for the length and "no stop requested" for the reason.
        s.model->recordingEnded(take, PlatformError(QStringLiteral("POSIX"), 5, QStringLiteral("Input/output error")), job);
        EXPECT_TRUE(log.messages(QStringLiteral("camera"))
                        .contains(QStringLiteral("Recording ended with error [myRecordedMovie_20260115_100000.mp4] after ? — "
                                                 "no stop requested: POSIX 5 Input/output error")));
        ASSERT_TRUE(waitFor([&] { return s.model->statusText() == QString::fromUtf8(c.status); }));
        // The job manager's queued work must be finished before the list is read, otherwise an
        // empty list could just mean that nothing has happened yet.
        await(s.jobs->chainSettled());
        if (c.left) {
            ASSERT_EQ(s.jobList().size(), 1);
            EXPECT_EQ(s.jobList().first().state, *c.left);
        } else {
            EXPECT_TRUE(s.jobList().isEmpty());
            EXPECT_TRUE(s.tickets().isEmpty());
        }
        EXPECT_TRUE(QFileInfo::exists(take)) << "the take itself is never deleted here";
    }
}

TEST(CameraStationTake, ATakeTheEngineCannotWriteIsDiscardedAsFailed)
{
    StationFixture s;
    s.runCapture();
    // A file where the working folder should be: the recording cannot open its file.
    QFile blocker(s.f.root + QStringLiteral("/NotAFolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto setup = s.modelSetup();
    setup.recordingFolder = blocker.fileName() + QStringLiteral("/Recording");
    // The replacement is built before the old model is destroyed, so both exist for a moment.
    // Capture was running for the old one and is started again for the new one below.
    s.model = std::make_unique<CameraStationModel>(setup);
    s.runCapture();
    s.model->beginRecording();
    // Only the beginning is compared, since the rest of the text comes from the failure itself.
    ASSERT_TRUE(waitFor([&] { return s.model->statusText().startsWith(QStringLiteral("Recording failed: ")); }));
    EXPECT_TRUE(s.tickets().isEmpty());
    EXPECT_TRUE(s.jobList().isEmpty());
    EXPECT_TRUE(s.jobs->recordingPaths().isEmpty());
}

TEST(CameraStationTake, RecordingWithoutARunningSessionIsRefusedAndItsJobDiscarded)
{
    StationFixture s;
    LogCapture log;
    // No capture was started in this test, and the countdown is skipped by calling beginRecording
    // directly. The refusal is there when the call returns, so nothing is waited for, and neither
    // ticket nor recording path may remain.
    s.model->beginRecording();
    EXPECT_EQ(s.model->statusText(), QStringLiteral("Cannot record: notConfigured"));
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Cannot record: notConfigured")));
    EXPECT_TRUE(s.tickets().isEmpty());
    EXPECT_TRUE(s.jobs->recordingPaths().isEmpty());
}

// Two jobs wait for their trim, and the sheet belongs to the second one. Closing it must affect
// that job by its id, not simply the first one waiting.
TEST(CameraStationTake, ClosingTheTrimSheetWithoutAMovieHandsOnTheJobItWasCutFrom)
{
    StationFixture s;
    const RecordingJob first = s.waitingJob(QStringLiteral("A"), QStringLiteral("a.mp4"));
    const RecordingJob second = s.waitingJob(QStringLiteral("B"), QStringLiteral("b.mp4"));
    ASSERT_TRUE(waitFor([&] {
        const auto jobs = s.jobList();
        return jobs.size() == 2 && jobs[0].state == State::AwaitingTrim && jobs[1].state == State::AwaitingTrim;
    }));

    // Two calls that must change nothing: one closes the sheet with a trimmed movie, the other
    // names a job that does not exist.
    s.model->trimSheetDismissed(second.id, QUrl::fromLocalFile(s.f.store + QStringLiteral("/b-trimmed.mp4")));
    s.model->trimSheetDismissed(QUuid::createUuid(), std::nullopt);
    // Waiting for the manager to settle makes the next check meaningful, because a wrongly
    // released job would show up by then.
    await(s.jobs->chainSettled());
    EXPECT_EQ(s.jobs->snapshot().jobAwaitingTrim()->id, first.id) << "a trimmed movie or an unknown job hands on nothing";
    EXPECT_EQ(s.jobList().size(), 2);

    s.model->trimSheetDismissed(second.id, std::nullopt);
    // It is enough that the second job no longer waits for its trim. It may still be in the list
    // in a later state or may already have left it.
    ASSERT_TRUE(waitFor([&] {
        for (const RecordingJob &job : s.jobList()) {
            if (job.id == second.id && job.state == State::AwaitingTrim)
                return false;
        }
        return true;
    }));
    ASSERT_TRUE(s.jobs->snapshot().jobAwaitingTrim());
    EXPECT_EQ(s.jobs->snapshot().jobAwaitingTrim()->id, first.id) << "the other job still waits for its trim";
}

TEST(CameraStationTake, ATakeStoppedByTheStationGoingIsComposedNowAndNoLongerCountsAsRecording)
{
    // The fixture lets takes wait for their trim; with the station gone
    // nobody can trim, and a waiting job would hold up every later one.
    StationFixture s;
    s.runCapture();
    ASSERT_TRUE(s.recordTake());
    // Read while the take is still running, because the path leaves this list when the take ends.
    const QString take = s.jobs->recordingPaths().values().value(0);
    ASSERT_FALSE(take.isEmpty());
    LogCapture log;
    // A mode switch: the station stops, and its model goes before the engine has finished the take.
    s.model->stop();
    s.releaseModel();

    // The model is gone, yet the recording still has to be signed off: its path leaves the list
    // and the shared camera status goes back to not recording.
    ASSERT_TRUE(waitFor([&] { return s.jobs->recordingPaths().isEmpty(); }))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(s.cameraStatus.isRecording());
    // The job is really composed here, which takes real time, hence the limit of 60 s. Done means
    // that no job, no ticket and no running work is left.
    ASSERT_TRUE(waitFor([&] { return s.jobList().isEmpty() && s.tickets().isEmpty() && !s.jobs->snapshot().processing; }, 60s))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    // A take without a customer is filed under "NoID", and as the first of its day it gets the
    // number m001.
    EXPECT_TRUE(QFileInfo::exists(s.f.masters + QStringLiteral("/20260115/NoID_m001.mp4")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(CameraStationTake, ADayFolderTheCompanionNamesThatCannotBeOneIsRefusedWhereItArrives)
{
    StationFixture s;
    // Automatic start is turned off so that announcing a customer only sets the customer and the
    // folder, without beginning a take.
    s.set("prefAutoStartRecording", false);
    LogCapture log;
    // The trailing slash is dropped before the name is judged, so the log names ".hidden". The
    // customer is still accepted; just the folder is refused, and nothing is stored for it.
    s.model->busSetCustomerID(QStringLiteral("C1"), s.f.masters + QStringLiteral("/.hidden/"));
    EXPECT_EQ(s.model->quilDayFolder(), std::nullopt);
    EXPECT_TRUE(log.messages(QStringLiteral("bus")).contains(
        QStringLiteral("QUIL SetCustomerID [C1]: day folder [.hidden] refused, the station's own is used")))
        << log.messages().join(QLatin1Char('\n')).toStdString();
    // At ten in the morning the working day and the calendar day agree, so the fallback is
    // 20260115.
    EXPECT_EQ(s.model->dayFolderForTake(QStringLiteral("C1"), QDateTime::fromString(QStringLiteral("2026-01-15T10:00:00"), Qt::ISODate)),
              QStringLiteral("20260115"));

    // A usable name directly under the masters folder is stored with its full path, which shows
    // that the earlier refusal does not block later announcements.
    s.model->busSetCustomerID(QStringLiteral("C2"), s.f.masters + QStringLiteral("/20260115_Sitting"));
    ASSERT_TRUE(s.model->quilDayFolder());
    EXPECT_EQ(s.model->quilDayFolder()->path, s.f.masters + QStringLiteral("/20260115_Sitting"));
}
