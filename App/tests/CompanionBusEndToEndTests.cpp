// The companion photo system and a started Camera Station talking over a real
// session bus: the companion is a second connection to the same bus.
#include "JobsFixture.h"
#include "StationFixture.h"

#include "CameraStation/CameraStationModel.h"
#include "Jobs/RecordingJobs.h"
#include "Jobs/StationBus.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

const QString kMessage = StationBus::kMessageName;
const QString kDidBegin = QStringLiteral("NotificationQuilVideoRecordingDidBegin");
const QString kDidEnd = QStringLiteral("NotificationQuilVideoRecordingDidEnd");
const QString kThumbnailDone = QStringLiteral("NotificationQuilVideoThumbnailCompleted");

// A started Camera Station (StationFixture: the virtual camera at a small
// size) that composes every take with the built-in engine between two tiny
// chapters, with no countdown and a short tail.
struct StartedStation : StationFixture {
    static constexpr auto kTail = 1s;

    explicit StartedStation(bool autoStart)
    {
        MediaFixtures::makeMovie(content, QStringLiteral("Chapter1.mp4"), MovieRecipe::sized(320, 240, 0.5));
        MediaFixtures::makeMovie(content, QStringLiteral("Chapter3.mp4"), MovieRecipe::sized(320, 240, 0.5));
        set("prefInterfaceWithQuil", true);
        set("prefAutoStartRecording", autoStart);
        set("prefDelayRecordingInSeconds", 0);
        set("prefAdditionalRecordingInSeconds", std::chrono::duration<double>(kTail).count());
        set("prefDoAllowMovieToBeEdited", false);
        set("prefEnablePrepareForUpload", false);
        set("prefOutputMovieSize", QStringLiteral("320x240"));
        set("prefCaptureVideoSize", QStringLiteral("320x240"));
        set("prefCaptureFrameRate", 15);
        set("prefDesiredCamera", CaptureDeviceDiscovery::virtualCameraID());
        set("preDoAllowBarcodeScan", false);
        runCapture();
        await(model->start());
        EXPECT_EQ(model->bus().observers().size(), StationBus::kListenedNames.size());
    }
    ~StartedStation() { model->stop(); }

    int framesInTake() const
    {
        const auto outputs = model->capture().session()->outputs();
        return outputs.empty() ? 0 : int(outputs.front()->recordedFrameCount());
    }
};

// What the companion heard from the station, as action words and notice
// names in order (it hears its own posts too).
QStringList heardWords(const BusPeer &peer)
{
    QStringList words;
    for (const auto &notification : peer.received()) {
        if (notification.name != kMessage)
            words << notification.name;
        else if (notification.userInfo.value(QStringLiteral("senderApp")) == StationBus::kSenderApp)
            words << notification.userInfo.value(QStringLiteral("action")).toString();
    }
    return words;
}

QVariantMap setCustomer(const QVariant &customerID, const QVariant &folderPath = {})
{
    QVariantMap userInfo{{QStringLiteral("action"), QStringLiteral("SetCustomerID")}, {QStringLiteral("customerID"), customerID}};
    if (folderPath.isValid())
        userInfo.insert(QStringLiteral("folderPath"), folderPath);
    return userInfo;
}

// Every file and folder below `root` except those below `except`, with sizes.
QStringList treeBelow(const QString &root, const QStringList &except)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::any_of(except.cbegin(), except.cend(), [&](const QString &folder) {
                return path == folder || path.startsWith(folder + QLatin1Char('/'));
            }))
            continue;
        const QFileInfo info(path);
        entries << QDir(root).relativeFilePath(path) + (info.isDir() ? QStringLiteral("/") : QStringLiteral(" %1").arg(info.size()));
    }
    entries.sort();
    return entries;
}

} // namespace

TEST(CompanionBusEndToEnd, ACompanionStartsAndStopsATakeAndHearsItsMasterInTheFolderItNamed)
{
    LogCapture log;
    BusPeer companion;
    for (const QString &name : {kMessage, kDidBegin, kDidEnd, kThumbnailDone})
        companion.observe(name);
    StartedStation s(true);
    const QString day = s.f.masters + QStringLiteral("/20260115-Sat");
    QDir().mkpath(day);

    companion.post(kMessage, QString(), setCustomer(QStringLiteral("E2E1"), day));
    ASSERT_TRUE(waitFor([&] { return s.model->capture().isRecording(); })) << s.model->statusText().toStdString();
    // About a second and a half of recording, counted in the take's frames (15 a second).
    ASSERT_TRUE(waitFor([&] { return s.framesInTake() >= 22; }));
    companion.post(kMessage, QString(), {{QStringLiteral("action"), QStringLiteral("StopRecording")}});
    ASSERT_TRUE(s.sleeping()) << "the tail";
    EXPECT_TRUE(s.model->capture().isRecording()) << "the take goes on during its tail";
    s.clock.advance(StartedStation::kTail);
    ASSERT_TRUE(s.ended());
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).contains(QStringLiteral("Stop requested: QUIL stopRecording, after +1s tail")));

    ASSERT_TRUE(waitFor([&] { return heardWords(companion).contains(kThumbnailDone); }, 120s))
        << heardWords(companion).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(heardWords(companion).join(QLatin1Char(' ')),
              (QStringList{QStringLiteral("statusIsRecording"), kDidBegin, QStringLiteral("statusNotRecording"), kDidEnd,
                           QStringLiteral("statusMovieThumbnailCreated"), kThumbnailDone}
                   .join(QLatin1Char(' '))));
    EXPECT_EQ(JobsFixture::filesBelow(day), (QStringList{QStringLiteral("E2E1_m001.mp4"), QStringLiteral("E2E1_m001.mp4.jpg")}));
    // Lead-in, the take (at least its 1.5 s before Stop), lead-out.
    EXPECT_GT(movieSeconds(day + QStringLiteral("/E2E1_m001.mp4")), 0.5 + 1.4 + 0.5);
    EXPECT_EQ(JobsFixture::filesBelow(s.f.masters).size(), 2) << "nothing beside the companion's folder";
}

TEST(CompanionBusEndToEnd, HostileMessagesStartNothingUnsafeAndTheStationStillAnswers)
{
    LogCapture log;
    BusPeer companion;
    companion.observe(kMessage);
    StartedStation station(true);
    const QString root = station.f.root;
    const QString elsewhere = root + QStringLiteral("/Elsewhere/20261216");
    QDir().mkpath(elsewhere);
    // The station writes its masters, its takes and its chapter cache; nothing else may change.
    const QStringList ownFolders{station.f.masters, station.f.store, station.f.cache};
    const QStringList before = treeBelow(root, ownFolders);

    const std::vector<QVariantMap> hostile{
        setCustomer(QStringLiteral("../x")),
        setCustomer(QStringLiteral("a/b")),
        setCustomer(QStringLiteral("..")),
        setCustomer(QStringLiteral("C1\nC2")),
        setCustomer(QStringLiteral("C\x1b[2J")),
        setCustomer(QString(10 * 1024, u'9')),
        setCustomer(QStringLiteral("OUT1"), elsewhere),
        setCustomer(QStringLiteral("OUT2"), QStringLiteral("/")),
        setCustomer(QStringLiteral("OUT3"), root + QStringLiteral("/Masters/../Elsewhere/20261216")),
        setCustomer(42),
        setCustomer(QStringList{QStringLiteral("L1")}),
        setCustomer(QByteArray("B1")),
        {{QStringLiteral("action"), 7}},
        {{QStringLiteral("action"), QStringLiteral("SetCustomerID\n")}, {QStringLiteral("customerID"), QStringLiteral("N1")}},
        {{QStringLiteral("action"), QStringLiteral("newCustomerSittingStarted")}, {QStringLiteral("value"), QStringLiteral("../../y")}},
    };
    // The take of a valid customer may start, and show its own status, at any
    // point of the flood: every status shown is kept, not only the last.
    QStringList floodSeen;
    QObject::connect(station.model.get(), &CameraStationModel::statusTextChanged, [&] {
        if (station.model->statusText().startsWith(QStringLiteral("Ignored unknown bus action [flood")))
            floodSeen.append(station.model->statusText());
    });
    for (const QVariantMap &message : hostile)
        companion.post(kMessage, QString(), message);
    for (int i = 0; i < 1000; ++i)
        companion.post(kMessage, QString(), {{QStringLiteral("action"), QStringLiteral("flood%1").arg(i)}});

    // Every message is handled in order; then the station still answers a status request.
    ASSERT_TRUE(waitFor([&] { return floodSeen.size() == 1000; }, 60s)) << floodSeen.size();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(floodSeen.at(i), QStringLiteral("Ignored unknown bus action [flood%1]").arg(i)) << i;
    const qsizetype heardBefore = heardWords(companion).size();
    companion.post(kMessage, QString(), {{QStringLiteral("action"), QStringLiteral("GetStatus")}});
    ASSERT_TRUE(waitFor([&] { return heardWords(companion).size() > heardBefore; }, 20s));
    const QString answer = heardWords(companion).at(heardBefore);
    EXPECT_TRUE(answer == QStringLiteral("statusNotRecording") || answer == QStringLiteral("statusIsRecording")) << answer.toStdString();

    // Only a valid customer's take began: the last one announced before the start ran.
    const QStringList bus = log.messages(QStringLiteral("bus"));
    for (const char *refused : {"../x", "a/b", ".."})
        EXPECT_TRUE(bus.contains(QStringLiteral("QUIL SetCustomerID refused: Refused customer ID [%1]: it cannot name a movie")
                                     .arg(QString::fromLatin1(refused))))
            << refused;
    const QStringList started = log.messages(QStringLiteral("camera")).filter(QStringLiteral("Recording started ["));
    ASSERT_EQ(started.size(), 1) << started.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(started.first().startsWith(QStringLiteral("Recording started [OUT"))) << started.first().toStdString();

    // Stop it and let its job end.
    ASSERT_TRUE(station.framesRecorded());
    station.model->stopRecording(QStringLiteral("test over"));
    ASSERT_TRUE(station.ended());
    // Its master and thumbnail lie in the station's own day folder: none of
    // the companion's folders outside the masters folder was used.
    await(station.jobs->chainSettled());
    ASSERT_TRUE(waitFor([&] { return JobsFixture::filesBelow(station.f.masters).size() == 2 && station.jobs->snapshot().isEmpty(); }, 120s))
        << JobsFixture::filesBelow(station.f.masters).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(treeBelow(root, ownFolders), before);
    const QStringList masters = JobsFixture::filesBelow(station.f.masters);
    EXPECT_TRUE(masters.first().startsWith(QStringLiteral("20260115/OUT"))) << masters.first().toStdString();
}

// SetCustomerID (auto-start) and StopRecording back to back on one connection:
// the stop arrives while the take is still starting (counting the customer's
// movies, counting down, or opening the movie file), and however the two
// race, the take begins and ends at once: the companion gets the master of
// the customer it named, every time.
TEST(CompanionBusEndToEnd, AStopRightBehindAnAutoStartingCustomerAlwaysGivesItsMaster)
{
    LogCapture log;
    BusPeer companion;
    companion.observe(kMessage);
    StartedStation s(true);
    // No tail: the stop is as early as it can be.
    s.set("prefAdditionalRecordingInSeconds", 0);

    constexpr int kTries = 4;
    for (int i = 0; i < kTries; ++i) {
        const QString customer = QStringLiteral("RACE%1").arg(i);
        SCOPED_TRACE(customer.toStdString());
        // Every other try counts down first.
        const bool countdown = i % 2 == 1;
        s.set("prefDelayRecordingInSeconds", countdown ? 2 : 0);
        companion.post(kMessage, QString(), setCustomer(customer));
        companion.post(kMessage, QString(), {{QStringLiteral("action"), QStringLiteral("StopRecording")}});
        if (countdown) {
            ASSERT_TRUE(s.sleeping());
            s.clock.advance(2s);
        }
        const QString master = customer + QStringLiteral("_m001.mp4");
        ASSERT_TRUE(waitFor([&] {
            return JobsFixture::filesBelow(s.f.masters).filter(master).size() == 2 && s.jobs->snapshot().isEmpty() &&
                   !s.model->capture().isRecording();
        }, 120s)) << log.messages().join(QLatin1Char('\n')).toStdString();
    }
    const QStringList masters = JobsFixture::filesBelow(s.f.masters).filter(QStringLiteral(".mp4"));
    EXPECT_EQ(masters.filter(QRegularExpression(QStringLiteral("_m001\\.mp4$"))).size(), kTries)
        << masters.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(masters.filter(QStringLiteral("_m002")).isEmpty()) << "one take for each customer";
    EXPECT_TRUE(log.messages(QStringLiteral("camera")).filter(QStringLiteral("no take")).isEmpty())
        << log.messages(QStringLiteral("camera")).join(QLatin1Char('\n')).toStdString();
}
