/*
 * Tests when the cloud upload icon appears, what its light shows and how the popover's extra
 * action behaves. One test checks the pure rule in isShown(). The others use IconFixture, which
 * joins a real upload station, its settings and a manual clock to a live icon. A settings change
 * reaches the icon at once, while a change in the station's health shows only after settleHealth()
 * has moved the clock on.
 */
#include "Uploads/UploadStatusIcon.h"

#include "Common/CameraStationSettings.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadPrefs.h>
#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7UploadUIKit/RQ7UploadStatusLight.h>
#include <QuilRQ7UploadUIKit/UploadStatusLight.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quil;
using Health = RQ7UploadHealth;
using State = StatusLight::State;

namespace {

TEST(UploadStatusIcon, ShownOnlyForDirectUploadAndAStationWithSomethingToSay)
{
    // Both settings must allow the icon before health counts, so three waiting rows stay hidden in
    // the first two cases. A paused station needs at least one waiting row: paused(0) hides the
    // icon and paused(1) shows it. An idle station or a refused account shows it without any
    // count.
    struct Case {
        bool prepare;
        UploadCopySource source;
        Health health;
        bool shown;
    };
    const auto direct = UploadCopySource::directUpload;
    const std::vector<Case> cases = {
        {false, direct, Health::waitingRows(3), false},
        {true, UploadCopySource::webUploadFolder, Health::waitingRows(3), false},
        {true, direct, Health::paused(0), false},
        {true, direct, Health::paused(1), true},
        {true, direct, Health::idle(), true},
        {true, direct, Health::accountInvalid(QStringLiteral("401")), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UploadStatusIcon::isShown(c.prepare, c.source, c.health), c.shown);
}

// A real station over fresh settings and folders, and the icon over it.
struct IconFixture {
    // The folder, settings and clock are declared before the station and icon that use them, so
    // they are destroyed after them.
    QTemporaryDir root;
    UserDefaults defaults{QStringLiteral("test.UploadStatusIcon"), UserDefaults::Access::ReadWrite,
                          QStringList{QStringLiteral("QuilVideoAppTests")}};
    ManualClock clock;
    std::unique_ptr<RQ7UploadStation> station;
    int opened = 0;
    // Starts as true so that a later false proves the action ran and found the popover closed.
    bool popoverOpenWhenOpened = true;
    std::unique_ptr<UploadStatusIcon> icon;

    IconFixture()
    {
        // The settings name is fixed, so values stored by an earlier test have to be cleared
        // before the station and icon read them.
        defaults.setPersistentDomain({});
        RQ7UploadPrefs prefs;
        prefs.keyPrefix = QStringLiteral("prefRQ7Upload");
        prefs.defaults = &defaults;
        prefs.defaultAccount = QStringLiteral("factory");
        prefs.defaultLocationID = QStringLiteral("LOC00001");
        // The .invalid domain is reserved and does not resolve, so an upload attempt cannot reach
        // a real server.
        prefs.defaultBaseURL = QStringLiteral("https://upload.invalid/");
        prefs.defaultFolderRoot = root.filePath(QStringLiteral("Uploads"));
        prefs.keyPassword = [] { return QString(); };
        RQ7UploadStation::Options options;
        options.clock = &clock;
        station = std::make_unique<RQ7UploadStation>(prefs, QStringLiteral("rq7"), false,
                                                     [](RQ7UploadLogLevel, const QString &) {}, options);
        icon = std::make_unique<UploadStatusIcon>(
            20,
            [this] {
                ++opened;
                // Records whether the popover is open at the very moment the action runs; looking
                // after the click could not tell which came first.
                popoverOpenWhenOpened = icon->light()->light()->showsDetail();
            },
            defaults, [this]() -> RQ7UploadStation & { return *station; });
        icon->show();
    }
    // The icon goes first because it reaches the station through a closure that dereferences the
    // pointer. Pool work then gets up to 30 s to end, and one event pass handles what it queued,
    // all while the folder and settings still exist.
    ~IconFixture()
    {
        icon.reset();
        station.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
    }
    void directUpload()
    {
        defaults.set(CameraStationSettings::enablePrepareForUpload.key(), true);
        defaults.set(CameraStationSettings::copyToUploadFolderSource.key(), QStringLiteral("directUpload"));
    }
    // Advances by the station's full health delay, so a change that is already pending gets
    // reported without real waiting.
    void settleHealth() { clock.advance(RQ7UploadStation::kHealthDelay); }
    // Usable only once direct upload has been chosen; before that icon->light() is null.
    UploadStatusLight &light() const { return *icon->light()->light(); }
};

TEST(UploadStatusIcon, FollowsTheSettingsAndTheStationLive)
{
    test::LogCapture log;
    IconFixture f;
    QList<bool> shown;
    QObject::connect(f.icon.get(), &UploadStatusIcon::shownChanged, [&](bool s) { shown << s; });
    EXPECT_FALSE(f.icon->isShown());
    EXPECT_EQ(f.icon->light(), nullptr); // the station is not even asked

    // Direct upload on a stopped station with nothing waiting: still no icon.
    f.directUpload();
    // The light now exists but the icon stays hidden, so having a light is no sign that it is
    // shown.
    ASSERT_TRUE(f.icon->light());
    EXPECT_FALSE(f.icon->isShown());

    // A photo waits on the stopped station: an orange icon offering the start.
    QFile photo(QDir(f.station->queue().config().forUploadFolder.toLocalFile()).filePath(QStringLiteral("12345_a.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("photo");
    photo.close();
    f.station->refresh();
    // The photo may be noticed only after some passes, and a single early advance would then come
    // too soon. Each pass therefore moves the clock again until the icon appears.
    ASSERT_TRUE(test::waitFor([&] {
        f.settleHealth();
        return f.icon->isShown();
    }));
    EXPECT_EQ(f.light().light()->state(), State::Attention);
    EXPECT_EQ(f.light().toolTip(), QStringLiteral("Cloud uploads paused, 1 waiting"));
    EXPECT_EQ(f.light().light()->style(), UploadStatusIcon::style());
    EXPECT_EQ(f.light().light()->tint(), UploadStatusIcon::style().attentionColor);
    f.light().openDetail();
    auto *start = f.light().popover()->findChild<QPushButton *>(QStringLiteral("uploadLightStart"));
    ASSERT_TRUE(start);
    EXPECT_TRUE(f.light().popover()->findChild<QPushButton *>(QStringLiteral("uploadLightExtraAction")));
    f.light().closeDetail();

    // The photo is still waiting, so the source setting alone hides the icon here and brings it
    // back below.
    f.defaults.set(CameraStationSettings::copyToUploadFolderSource.key(), QStringLiteral("webUploadFolder"));
    EXPECT_FALSE(f.icon->isShown());
    f.defaults.set(CameraStationSettings::copyToUploadFolderSource.key(), QStringLiteral("directUpload"));
    EXPECT_TRUE(f.icon->isShown());
    // The signal fires only on a real change: choosing direct upload with nothing waiting left the
    // icon hidden and added no entry.
    EXPECT_EQ(shown, (QList<bool>{true, false, true}));
}

TEST(UploadStatusIcon, AnEmptyOrUnknownStoredSourceCountsAsDirectUpload)
{
    IconFixture f;
    f.defaults.set(CameraStationSettings::enablePrepareForUpload.key(), true);
    // A running station would show the icon even with nothing waiting, so in the loop only the
    // stored source decides.
    f.station->setRunning(true);
    f.settleHealth();
    // Matching is exact: "DirectUpload" differs from the stored form in case and is as unknown as
    // "ftpFolder", yet both fall back to direct upload, as does the empty string.
    // "webUploadFolder" is the contrast that hides the icon.
    for (const char *raw : {"", "ftpFolder", "DirectUpload", "webUploadFolder"}) {
        SCOPED_TRACE(raw);
        f.defaults.set(CameraStationSettings::copyToUploadFolderSource.key(), QString::fromUtf8(raw));
        const bool direct = storedUploadCopySource(QString::fromUtf8(raw)) == UploadCopySource::directUpload;
        EXPECT_EQ(direct, QByteArray(raw) != "webUploadFolder");
        EXPECT_EQ(f.icon->isShown(), direct);
    }
}

TEST(UploadStatusIcon, OpenUploadsSettingsClosesThePopoverFirst)
{
    test::LogCapture log;
    IconFixture f;
    f.directUpload();
    f.station->setRunning(true);
    f.settleHealth();
    ASSERT_TRUE(f.icon->isShown()); // running: shown even with everything sent
    EXPECT_EQ(f.light().light()->state(), State::Ready);
    f.light().openDetail();
    auto *open = f.light().popover()->findChild<QPushButton *>(QStringLiteral("uploadLightExtraAction"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("Open Uploads Settings"));
    open->click();
    // Checked right after the click with no event loop turn between, so closing the popover and
    // running the action both have to happen within it.
    EXPECT_EQ(f.opened, 1);
    EXPECT_FALSE(f.popoverOpenWhenOpened);
    EXPECT_TRUE(log.messages(QStringLiteral("upload")).contains(QStringLiteral("Cloud upload light: Open Uploads Settings")));
}

} // namespace
