/*
 * Checks how an upload station's state becomes what the status light shows, at two levels. The
 * table test feeds counts, the wish to run, a hold and an event straight into the static status()
 * and follows the result through lightState(), headline() and buttons(), with no station or
 * widget. The fixture test builds a real light on a station and drives it by clicking in the
 * popover and by placing a hold, then reads back the light, labels and buttons. Nothing there runs
 * the event loop between an action and its checks, so the light has to update synchronously.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadStatusLight.h"
#include "StationFixture.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadPrefs.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilTestSupport/LogCapture.h>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quil;
using Light = UploadStatusLight;
using QS = UploadStatusLight::QueueState;
using State = StatusLight::State;

namespace {

TEST(RQ7UploadStatusLight, TheStationsSnapshot)
{
    struct Case {
        const char *what;
        // Brace order is sending, waiting, failed: {1, 2, 3} must come out as one uploading, two
        // pending and three failed.
        RQ7UploadCounts counts;
        bool wantsRunning;
        std::optional<QString> hold, event;
        QS queue;
        State state;
        const char *headline;
    };
    const Light::Rules rules{true, true};
    // The rows pin precedence as well as mapping. Not wanting to run gives Paused and Attention
    // even with 4 waiting and 1 failed; a hold gives Problem although one item waits. Failures
    // alongside waiting items are a Problem while nothing is sending, but once one is sending the
    // light is Busy and the 3 failures move into the headline. Two waiting with none sending is
    // still Busy, though the queue state is Idle.
    const std::vector<Case> cases = {
        {"running, two waiting", {0, 2, 0}, true, {}, {}, QS::Idle, State::Busy, "Cloud uploads \u2014 uploading"},
        {"running, nothing", {0, 0, 0}, true, {}, {}, QS::Idle, State::Ready, "Cloud uploads \u2014 all sent"},
        {"sending with failures", {1, 2, 3}, true, {}, {}, QS::Uploading, State::Busy,
         "Cloud uploads \u2014 uploading, 3 to retry"},
        {"failures, nothing sent", {0, 2, 3}, true, {}, {}, QS::Idle, State::Problem, "Cloud uploads \u2014 some failed"},
        {"switched off", {0, 4, 1}, false, {}, {}, QS::Paused, State::Attention, "Cloud uploads \u2014 paused"},
        {"held", {0, 1, 0}, true, QStringLiteral("HTTP 401"), {}, QS::Idle, State::Problem,
         "Cloud uploads \u2014 account / location not recognised"},
        {"empty event", {0, 0, 0}, true, {}, QString(), QS::Idle, State::Ready, "Cloud uploads \u2014 all sent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Light::Status s = RQ7UploadStatusLight::status(c.counts, c.wantsRunning, c.hold, c.event, std::nullopt);
        EXPECT_EQ(s.pendingCount, c.counts.waiting);
        EXPECT_EQ(s.uploadingCount, c.counts.sending);
        EXPECT_EQ(s.failedCount, c.counts.failed);
        EXPECT_EQ(s.queueState, c.queue);
        EXPECT_EQ(s.isScanning, c.wantsRunning);
        EXPECT_TRUE(s.isEnabled);
        EXPECT_TRUE(s.skipped.isEmpty());
        EXPECT_EQ(s.accountProblem, c.hold);
        // Holds for the last row too, where the optional contains an empty string: status() must
        // turn that into no event at all.
        EXPECT_EQ(s.eventName, std::nullopt);
        EXPECT_EQ(Light::lightState(s, rules), c.state);
        // The dash sits in a narrow literal and is decoded as UTF-8, so the headlines match only
        // if the compiler encodes such literals that way.
        EXPECT_EQ(Light::headline(s, rules, QStringLiteral("Cloud")), QString::fromUtf8(c.headline));
    }
    const auto held = RQ7UploadStatusLight::status({}, true, QStringLiteral("401"), {}, std::nullopt);
    EXPECT_EQ(Light::buttons(held, true, false), (Light::Buttons{false, true, false}));
    // A folder problem passed with the event must not displace the name.
    EXPECT_EQ(RQ7UploadStatusLight::status({}, true, {}, QStringLiteral("Fair"), QStringLiteral("EIO")).eventName,
              QStringLiteral("Fair"));
    EXPECT_EQ(RQ7UploadStatusLight::status({}, true, {}, {}, QStringLiteral("EIO")).sourceFolderProblem,
              QStringLiteral("EIO"));
}

// The shared fixture's station, never started, with its light shown.
struct LightFixture : test::StationFixture {
    std::unique_ptr<RQ7UploadStatusLight> view;

    LightFixture()
    {
        RQ7UploadStatusLight::Options lightOptions;
        lightOptions.systemImage = QStringLiteral("icloud.and.arrow.up");
        lightOptions.name = QStringLiteral("Cloud");
        lightOptions.logCategory = QStringLiteral("upload");
        lightOptions.clock = &clock;
        view = std::make_unique<RQ7UploadStatusLight>(*station, lightOptions);
        view->show();
    }
    // The view is built on the base fixture's station and clock, so it must be gone before they
    // are destroyed.
    ~LightFixture() { view.reset(); }
    QString popoverText(const char *name) const
    {
        const auto *label = view->light()->popover()->findChild<QLabel *>(QString::fromLatin1(name));
        // A missing label reads as an empty string, so a comparison with expected text fails
        // instead of crashing.
        return label ? label->text() : QString();
    }
    QPushButton *button(const char *name) const
    {
        // Null means the popover has no such button, which is how the test checks that an action
        // isn't offered. Look it up afresh after each change, because buttons come and go with the
        // status.
        return view->light()->popover()->findChild<QPushButton *>(QString::fromLatin1(name));
    }
};

TEST(RQ7UploadStatusLight, FollowsTheStationAndStartsIt)
{
    // Declared before the fixture, so capturing begins before the light is built and ends after it
    // is destroyed.
    test::LogCapture log;
    LightFixture f;
    Light *light = f.view->light();
    EXPECT_FALSE(f.station->wantsRunning());
    EXPECT_EQ(light->light()->state(), State::Attention);
    EXPECT_FALSE(light->status().isScanning);
    light->openDetail();
    EXPECT_EQ(f.popoverText("uploadLightHeadline"), QStringLiteral("Cloud uploads \u2014 paused"));
    EXPECT_EQ(f.popoverText("uploadLightExplanation"), QStringLiteral("Nothing will upload until the queue is started."));
    // An ASSERT, because the click below would dereference null if the button were absent.
    ASSERT_TRUE(f.button("uploadLightStart"));
    EXPECT_EQ(f.button("uploadLightRetryFailed"), nullptr);
    f.button("uploadLightStart")->click();
    EXPECT_TRUE(f.station->wantsRunning());
    // The logged summary ends in "paused", so it describes the status as it was before the click
    // started the station.
    EXPECT_TRUE(log.messages(QStringLiteral("upload"))
                    .contains(QStringLiteral("Cloud uploads STARTED from the upload light \u2014 0 waiting, 0 uploading, "
                                             "0 failed, paused")));
    EXPECT_EQ(light->light()->state(), State::Ready);
    EXPECT_EQ(f.popoverText("uploadLightHeadline"), QStringLiteral("Cloud uploads \u2014 all sent"));
    EXPECT_EQ(f.button("uploadLightStart"), nullptr);

    // A hold while the station wants to run: Check Again, and no Start Uploads.
    f.station->holdUploads(QStringLiteral("HTTP 401 from the server"));
    // A hold leaves the wish to run in place, which is why Start stays absent while the light
    // turns to Problem.
    EXPECT_TRUE(light->status().isScanning);
    EXPECT_EQ(light->status().accountProblem, QStringLiteral("HTTP 401 from the server"));
    EXPECT_EQ(light->light()->state(), State::Problem);
    EXPECT_NE(f.button("uploadLightCheckAgain"), nullptr);
    EXPECT_EQ(f.button("uploadLightStart"), nullptr);
}

} // namespace
