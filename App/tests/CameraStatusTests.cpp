/*
 * Checks the camera status object and the menu rows built from it: applied against wanted values,
 * device look-ups, the headline, change signals and overlapping look-ups. CameraMenuLines::rows
 * combines a CameraStatus with the stored settings and gives no rows while no camera is in use and
 * no look-up has finished. refreshWantedNames delivers its result later, so the tests wait for it
 * before reading the names. Tests that need settings open a domain of their own.
 */
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include "Common/CameraMenuLines.h"
#include "Common/CameraStatus.h"

#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace quil;
using namespace quil::test;
using Row = CameraMenuLines::Row;

namespace {

// A new UUID on each call gives an empty domain without any clearing, and keeps tests running at
// the same time apart.
QString freshDomain()
{
    return QStringLiteral("test.camerastatus.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Keeps the row order and drops labels and warnings, so one list comparison covers the whole value
// column.
QStringList values(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out.append(row.value);
    return out;
}

} // namespace

TEST(CameraMenuLines, ComparesAppliedWithWantedAsText)
{
    struct Case {
        std::optional<QString> applied;
        std::optional<QString> wanted;
        QString text;
        bool warning;
    };
    // Values are compared as finished text. An unknown applied value warns even when nothing was
    // asked for, while a known one with nothing to compare against does not. U+FE0E after the
    // warning sign asks for its plain text form instead of an emoji, and is part of the exact
    // match.
    const Case cases[] = {
        {QStringLiteral("1920×1080"), QStringLiteral("1920×1080"), QStringLiteral("1920×1080"), false},
        {QStringLiteral("1920×1080"), std::nullopt, QStringLiteral("1920×1080"), false},
        {QStringLiteral("1280×720"), QStringLiteral("1920×1080"),
         QStringLiteral("1280×720 \u26A0\uFE0E asked for 1920×1080"), true},
        {std::nullopt, QStringLiteral("29.97 fps"), QStringLiteral("unknown (asked for 29.97 fps)"), true},
        {std::nullopt, std::nullopt, QStringLiteral("unknown"), true},
    };
    for (const Case &c : cases) {
        const auto [text, warning] = CameraMenuLines::comparedLine(c.applied, c.wanted);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(warning, c.warning) << text.toStdString();
    }
}

TEST(CameraMenuLines, RowsWhileTheCameraIsInUse)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraStatus camera;
    camera.setCameraName(QStringLiteral("Virtual Camera"));
    camera.setMicName(QStringLiteral("Virtual Microphone"));
    // The frame rate is left unset on purpose: its row must then say unknown and warn, while the
    // size row matches the wanted size and does not.
    camera.setAppliedSize(QStringLiteral("1920×1080"));
    // Missing settings: 1920x1080 and 29.97 are wanted, the preset is High.
    auto rows = CameraMenuLines::rows(camera, defaults);
    // The rows come in an optional, so the test has to stop here before dereferencing an empty
    // one.
    ASSERT_TRUE(rows);
    EXPECT_EQ(values(*rows), (QStringList{QStringLiteral("Virtual Camera"), QStringLiteral("Virtual Microphone"),
                                          QStringLiteral("High (device best)"), QStringLiteral("1920×1080"),
                                          QStringLiteral("unknown (asked for 29.97 fps)")}));
    EXPECT_EQ(rows->at(0).label, QStringLiteral("Camera"));
    EXPECT_FALSE(rows->at(3).isWarning);
    EXPECT_TRUE(rows->at(4).isWarning);

    camera.setAppliedSize(QStringLiteral("1280×720"));
    camera.setAppliedFrameRate(QStringLiteral("30 fps"));
    // Clearing the microphone while a camera is in use must give a warning row, not an empty
    // value.
    camera.setMicName(std::nullopt);
    // Disconnecting keeps the camera's name; the row adds the state to it.
    camera.setDisconnected(true);
    // The wanted 29.995 raises no warning against the applied "30 fps" below, although the two
    // numbers differ.
    defaults.set(QStringLiteral("prefCaptureFrameRate"), 29.995);
    // A preset name without a title of its own is shown as stored.
    defaults.set(QStringLiteral("prefLastCaptureDevice2"), QStringLiteral("MyOwnPreset"));
    // The rows are a snapshot, so they have to be built again after the status or the settings
    // change.
    rows = CameraMenuLines::rows(camera, defaults);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->at(0), (Row{QStringLiteral("Camera"), QStringLiteral("Virtual Camera (disconnected)"), true}));
    EXPECT_EQ(rows->at(1), (Row{QStringLiteral("Microphone"), QStringLiteral("none — recording without sound"), true}));
    EXPECT_EQ(rows->at(2).value, QStringLiteral("MyOwnPreset"));
    EXPECT_EQ(rows->at(3), (Row{QStringLiteral("Video format"), QStringLiteral("1280×720 ⚠︎ asked for 1920×1080"), true}));
    EXPECT_EQ(rows->at(4), (Row{QStringLiteral("Frame rate"), QStringLiteral("30 fps"), false}));

    // No usable wanted values: the applied ones stand without a warning.
    defaults.set(QStringLiteral("prefCaptureVideoSize"), QStringLiteral("big"));
    defaults.set(QStringLiteral("prefCaptureFrameRate"), QStringLiteral("fast"));
    rows = CameraMenuLines::rows(camera, defaults);
    EXPECT_EQ(rows->at(3), (Row{QStringLiteral("Video format"), QStringLiteral("1280×720"), false}));
    EXPECT_EQ(rows->at(4), (Row{QStringLiteral("Frame rate"), QStringLiteral("30 fps"), false}));
}

TEST(CameraMenuLines, RowsWhileTheCameraIsNotInUse)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraStatus camera;
    EXPECT_FALSE(CameraMenuLines::rows(camera, defaults)) << "nothing known before the first look-up";

    defaults.set(QStringLiteral("prefCaptureVideoSize"), QStringLiteral(""));
    // Zero is a choice of its own, shown as "Camera maximum"; a missing rate would mean 29.97
    // instead.
    defaults.set(QStringLiteral("prefCaptureFrameRate"), 0);
    defaults.set(QStringLiteral("prefLastCaptureDevice2"), QStringLiteral("AVCaptureSessionPreset3840x2160"));
    camera.refreshWantedNames(defaults);
    // Until the look-up has stored its names, rows would still return nothing.
    ASSERT_TRUE(waitFor([&] { return camera.wantedNames().has_value(); }));
    const auto rows = CameraMenuLines::rows(camera, defaults);
    ASSERT_TRUE(rows);
    EXPECT_EQ(values(*rows), (QStringList{QStringLiteral("System Default — not in use"), QStringLiteral("System Default"),
                                          QStringLiteral("3840 × 2160 (4K)"), QStringLiteral("From capture preset"),
                                          QStringLiteral("Camera maximum")}));
    // With no camera in use there is nothing to compare, so even the unknown applied size and rate
    // do not warn.
    for (const Row &row : *rows)
        EXPECT_FALSE(row.isWarning);
}

TEST(CameraMenuLines, LooksUpDevicesByUniqueID)
{
    using Virtual = CaptureDeviceDiscovery::VirtualDevices;
    // With no ID there is no device to search for, so the second part is "none" rather than a
    // time.
    EXPECT_EQ(CameraMenuLines::lookUpDevice(std::nullopt, Virtual::Listed),
              std::make_pair(QStringLiteral("System Default"), QStringLiteral("none")));
    EXPECT_EQ(CameraMenuLines::lookUpDevice(QString(), Virtual::Listed).first, QStringLiteral("System Default"));

    const auto [name, took] = CameraMenuLines::lookUpDevice(CaptureDeviceDiscovery::virtualCameraID(), Virtual::Listed);
    EXPECT_EQ(name, QStringLiteral("Virtual Camera"));
    // The time depends on the machine, so just its form is checked: whole milliseconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ ms$")).match(took).hasMatch()) << took.toStdString();

    // Without the virtual devices listed, the same ID is a camera that is not connected.
    EXPECT_EQ(CameraMenuLines::lookUpDevice(CaptureDeviceDiscovery::virtualCameraID(), Virtual::Hidden).first,
              CaptureDeviceDiscovery::virtualCameraID() + QStringLiteral(" (not connected)"));
}

// The limit lies at the half: 41,499 µs gives 41 ms and 41,500 µs gives 42 ms. Longer times stay
// in milliseconds, so two seconds read "2000 ms".
TEST(CameraMenuLines, DurationTextRoundsHalvesAwayFromZero)
{
    using namespace std::chrono;
    EXPECT_EQ(CameraMenuLines::durationText(microseconds(41'499)), QStringLiteral("41 ms"));
    EXPECT_EQ(CameraMenuLines::durationText(microseconds(41'500)), QStringLiteral("42 ms"));
    EXPECT_EQ(CameraMenuLines::durationText(seconds(2) + microseconds(1)), QStringLiteral("2000 ms"));
    EXPECT_EQ(CameraMenuLines::durationText(nanoseconds(0)), QStringLiteral("0 ms"));
}

// State is added step by step and not taken back, so each expectation also shows which case wins.
// At the end the camera is both recording and disconnected, and the disconnection is what the
// headline reports.
TEST(CameraStatus, HeadlineTakesTheFirstCaseThatApplies)
{
    CameraStatus camera;
    // Camera and microphone are both missing here; the camera comes first, and this headline has
    // no colour.
    EXPECT_EQ(camera.headline(), std::make_pair(QStringLiteral("Camera not in use"), std::optional<QColor>()));
    camera.setCameraName(QStringLiteral("Virtual Camera"));
    EXPECT_EQ(camera.headline(), std::make_pair(QStringLiteral("No microphone"), std::optional(CameraStatus::orange())));
    camera.setMicName(QStringLiteral("Virtual Microphone"));
    EXPECT_EQ(camera.headline(), std::make_pair(QStringLiteral("Ready"), std::optional(CameraStatus::green())));
    camera.setRecording(true);
    EXPECT_EQ(camera.headline(), std::make_pair(QStringLiteral("\u25CF Recording"), std::optional(CameraStatus::red())));
    camera.setDisconnected(true);
    EXPECT_EQ(camera.headline(), std::make_pair(QStringLiteral("Camera disconnected"), std::optional(CameraStatus::red())));
}

TEST(CameraStatus, AssigningTheSameValueNotifiesNobody)
{
    CameraStatus camera;
    QSignalSpy name(&camera, &CameraStatus::cameraNameChanged);
    QSignalSpy size(&camera, &CameraStatus::appliedSizeChanged);
    // The name starts out empty, so this is no change; the single signal counted below comes from
    // the first "A".
    camera.setCameraName(std::nullopt);
    camera.setCameraName(QStringLiteral("A"));
    camera.setCameraName(QStringLiteral("A"));
    camera.setAppliedSize(QStringLiteral("1920×1080"));
    camera.setAppliedSize(QStringLiteral("1920×1080"));
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(size.count(), 1);
}

TEST(CameraStatus, ANewerLookUpDropsTheOlderOne)
{
    // Has to exist before the look-ups start, because their log lines are checked at the end.
    LogCapture log;
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    // The camera "slow" answers only when the test lets it.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the lambda, which std::future does not allow. If the test
    // leaves early, destroying the promise also makes the future ready, so a waiting look-up is
    // released.
    std::shared_future<void> open = gate->get_future().share();
    // Written by the look-up and read by the test, hence atomic. The lambda holds its own
    // reference, so the flag outlives the test body if a look-up is still running.
    auto slowAnswered = std::make_shared<std::atomic<bool>>(false);
    // Stands in for the real device search. It is called for the microphone too, whose setting is
    // missing here, so that call gets no ID and answers at once with "none".
    CameraStatus camera([open, slowAnswered](const std::optional<QString> &id, CaptureDeviceDiscovery::VirtualDevices) {
        if (id == QStringLiteral("slow")) {
            open.wait();
            *slowAnswered = true;
        }
        return std::make_pair(id.value_or(QStringLiteral("System Default")), id ? QStringLiteral("1 ms") : QStringLiteral("none"));
    });
    QSignalSpy names(&camera, &CameraStatus::wantedNamesChanged);

    defaults.set(QStringLiteral("prefDesiredCamera"), QStringLiteral("slow"));
    // This look-up must take "slow" from the settings before the next line replaces it; otherwise
    // nothing would wait at the gate and slowAnswered would stay false.
    camera.refreshWantedNames(defaults);
    defaults.set(QStringLiteral("prefDesiredCamera"), QStringLiteral("fast"));
    camera.refreshWantedNames(defaults);
    ASSERT_TRUE(waitFor([&] { return names.count() == 1; }));
    EXPECT_EQ(camera.wantedNames()->camera, QStringLiteral("fast"));
    // The newer result ends the looking-up state even though the older look-up is still held at
    // the gate.
    EXPECT_FALSE(camera.isLookingUpNames());

    // The older answer arrives last and changes nothing. A later look-up's
    // answer comes back on the main thread after it, so once that one is
    // stored the older one has been dropped.
    gate->set_value();
    // The flag is set before the lambda returns, so the old answer may still be on its way;
    // checking the signal count right here could pass too early.
    ASSERT_TRUE(waitFor([&] { return slowAnswered->load(); }));
    defaults.set(QStringLiteral("prefDesiredCamera"), QStringLiteral("later"));
    camera.refreshWantedNames(defaults);
    ASSERT_TRUE(waitFor([&] { return names.count() == 2; }));
    // Handles what is still queued on this thread, so that a late extra signal would show in the
    // next count.
    QCoreApplication::processEvents();
    EXPECT_EQ(names.count(), 2);
    EXPECT_EQ(camera.wantedNames()->camera, QStringLiteral("later"));

    const QStringList lines = log.messages(QStringLiteral("menubar"));
    // Three look-ups were started but two lines are expected: the dropped one logs nothing.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    // The first stored look-up replaced one that began before any had finished: still the first.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Menu bar panel: camera info \\d+ ms \\(first\\) — camera lookup 1 ms, "
                                                  "mic lookup none$"))
                    .match(lines.first())
                    .hasMatch())
        << lines.first().toStdString();
    // The later look-up must not carry the "(first)" mark again.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Menu bar panel: camera info \\d+ ms — camera lookup 1 ms, mic lookup none$"))
                    .match(lines.last())
                    .hasMatch())
        << lines.last().toStdString();
}
