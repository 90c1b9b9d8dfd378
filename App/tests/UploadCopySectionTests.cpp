/*
 * Tests the settings section that sets up the camera's copy to an upload folder, from its wording
 * to a sync over the session bus. The plain tests pass values to static functions or build a
 * section on empty settings. The fixture tests put a peer on the bus in the uploader's place and
 * give the section a request closure aimed at that peer's name. A sync then runs from the section
 * through the request to the peer, and answer() replies with the request's own ID, which lets the
 * section store the folder. Live tests keep their settings under a random name, so they share no
 * stored values.
 */
#include "Settings/UploadCopySection.h"

#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"
#include "Settings/SettingsSection.h"

#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using Outcome = UploaderFolderSync::Outcome;
using QuilPrintToFileSets::PrintToFileSet;

namespace {

// Builds a set whose folder is /srv/ plus its name, so "Web" sits at /srv/Web. Without an
// uploadFolder argument the QVariant is invalid and the property is left out of the map. An empty
// QString is still a valid QVariant, so it goes in; the tests can thus tell an empty property from
// a missing one.
PrintToFileSet set(const char *name, const QVariant &uploadFolder = {})
{
    QVariantMap properties;
    if (uploadFolder.isValid())
        properties.insert(QStringLiteral("uploadFolder"), uploadFolder);
    return {QString::fromLatin1(name), QStringLiteral("/srv/") + QString::fromLatin1(name), properties};
}

TEST(UploadCopySection, RequestTexts)
{
    EXPECT_EQ(UploadCopySection::syncButtonText(false), QStringLiteral("Sync"));
    EXPECT_EQ(UploadCopySection::syncButtonText(true), QStringLiteral("Syncing…"));
    // A failure keeps its own text and gains a full stop and the note that nothing was saved,
    // while a success leaves out the folder. The second row takes its text from kRequestTimeout,
    // so changing that limit from 3 s means changing the expected message too.
    const struct {
        Outcome outcome;
        const char *message;
    } cases[] = {
        {Outcome::failed(QStringLiteral("Quil-HttpUploader is not running")),
         "Quil-HttpUploader is not running. The saved folder is unchanged."},
        {Outcome::failed(UploaderFolderSync::timeoutText(UploadCopySection::kRequestTimeout)),
         "Quil-HttpUploader didn't answer within 3 s. The saved folder is unchanged."},
        {Outcome::folder(QStringLiteral("/srv/ToUpload")), "Synced with Quil-HttpUploader."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UploadCopySection::syncMessageText(c.outcome), QString::fromUtf8(c.message));
}

TEST(UploadCopySection, UploadServiceSetsAndTheAutomaticChoice)
{
    // Case does not matter, and text may follow rq7, as in "rq7-live". An empty string, a missing
    // property and a number all count as no upload service, so the value has to be text.
    const struct {
        QVariant uploadFolder;
        bool service;
    } sites[] = {
        {QStringLiteral("rq7-live"), true},
        {QStringLiteral("RQ7"), true},
        {QStringLiteral("Do NOT upload to Web"), false},
        {QStringLiteral("photos.example"), false},
        {QString(), false},
        {QVariant(), false},
        {7, false},
    };
    // The streamed value identifies a failing row, although the empty string and the missing
    // property both print as nothing.
    for (const auto &s : sites)
        EXPECT_EQ(UploadCopySection::isUploadServiceSet(set("A", s.uploadFolder)), s.service) << s.uploadFolder.toString().toStdString();

    const auto rq7 = set("Web", QStringLiteral("rq7"));
    const auto rq7b = set("Web2", QStringLiteral("RQ7-b"));
    const auto plain = set("Prints", QStringLiteral("Do NOT upload to Web"));
    // A single service set wins whatever stands beside it: of Prints, Web and Other, Web is
    // chosen. Two service sets are ambiguous and give no choice. With no service set, a set is
    // chosen only if it is the sole one, so Prints alone is taken but Prints with Other is not.
    const struct {
        QList<PrintToFileSet> sets;
        std::optional<QString> chosen;
    } choices[] = {
        {{plain, rq7, set("Other")}, QStringLiteral("Web")},
        {{rq7, rq7b, plain}, std::nullopt},
        {{plain}, QStringLiteral("Prints")},
        {{plain, set("Other")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : choices)
        EXPECT_EQ(UploadCopySection::automaticSetName(c.sets), c.chosen);
}

TEST(UploadCopySection, SetPickerEntries)
{
    using Entries = QList<std::pair<QString, QString>>;
    const auto rq7 = set("Web", QStringLiteral("rq7"));
    const auto plain = set("Prints", QStringLiteral("Do NOT upload to Web"));
    // Each entry pairs the set name to store with the label to show. Entries with an empty name
    // stand for no set: "Choose…" has a label, the divider has neither.
    const Entries web{{QStringLiteral("Web"), QStringLiteral("Web — /srv/Web — rq7")}};
    const Entries prints{{QStringLiteral("Prints"), QStringLiteral("Prints — /srv/Prints — no upload site")}};
    const Entries choose{{QString(), QStringLiteral("Choose…")}};
    const Entries divider{{QString(), QString()}};
    // The plain set is passed first but listed last, because service sets lead and a divider
    // separates the two groups. "Choose…" appears only while no name is stored.
    EXPECT_EQ(UploadCopySection::setPickerEntries({plain, rq7}, QString()), choose + web + divider + prints);
    EXPECT_EQ(UploadCopySection::setPickerEntries({plain}, QStringLiteral("Prints")), prints);
    // A stored name that matches no current set keeps an entry of its own at the end, so the
    // picker can still show what is saved.
    const Entries gone{{QStringLiteral("Gone"), QStringLiteral("Gone (not enabled in QUIL Processor)")}};
    EXPECT_EQ(UploadCopySection::setPickerEntries({rq7}, QStringLiteral("Gone")), web + gone);
}

TEST(UploadCopySection, StatusLineTexts)
{
    using Resolution = UploadCopyDestination::Resolution;
    // Varies only the daily subfolder. With "2026-12-17" the status line joins it to /srv/Web with
    // a slash; with nullopt the path stops at /srv/Web.
    const auto ready = [](std::optional<QString> daily) {
        return Resolution::ready({QStringLiteral("/srv/Web"), daily, QStringLiteral("rq7"), std::nullopt});
    };
    const struct {
        Resolution resolution;
        const char *text;
    } cases[] = {
        {ready(QStringLiteral("2026-12-17")), "Ready: /srv/Web/2026-12-17 — rq7"},
        {ready(std::nullopt), "Ready: /srv/Web — rq7"},
        {Resolution::unavailable(QStringLiteral("No QUIL print-to-file set chosen")), "No QUIL print-to-file set chosen"},
    };
    // The expected texts hold a dash outside ASCII, so they must be decoded as UTF-8 to compare
    // equal.
    for (const auto &c : cases)
        EXPECT_EQ(UploadCopySection::statusText(c.resolution), QString::fromUtf8(c.text));
}

TEST(UploadCopySection, ANewInstallShowsTheCopyOffAndUploadingDirectly)
{
    // A fresh random name means nothing is stored yet, which is what a new install looks like to
    // the section.
    UserDefaults defaults(QStringLiteral("test.uploadCopy.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                          UserDefaults::Access::ReadWrite, {});
    UploadCopySection section(defaults);
    // Qt reports a child of an unshown window as not visible, so without this call the check that
    // the sync button is hidden would pass for the wrong reason.
    section.show();
    // The combo box carries its settings key as object name, so renaming the key also changes what
    // this lookup finds.
    auto *source = section.findChild<QComboBox *>(CameraStationSettings::copyToUploadFolderSource.key());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->currentText(), QStringLiteral("Upload directly (Settings ▸ Uploads)"));
    EXPECT_FALSE(source->isEnabled());
    EXPECT_FALSE(section.syncButton()->isVisible()); // only the uploader's area shows it
    EXPECT_TRUE(section.statusLine().startsWith(QStringLiteral("Ready: ")));
    EXPECT_TRUE(section.statusLine().endsWith(QStringLiteral(" — rq7")));

    // The setting is written behind the widget's back, and the next line checks at once without
    // running the event loop. The section therefore has to follow the change within set() itself.
    defaults.set(CameraStationSettings::enablePrepareForUpload.key(), true);
    EXPECT_TRUE(source->isEnabled());
}

// The uploader played on the test's session bus; the section asks it through
// the real request.
class UploadCopySectionOnBus : public ::testing::Test {
protected:
    // The name is taken and the observer set before a test can send a request, so no request goes
    // unseen. The folder is created because checkedFolder() turns an answer naming a missing
    // directory into a failure.
    void SetUp() override
    {
        ASSERT_TRUE(uploader.connection().registerService(busName));
        uploader.observe(UploaderFolderSync::kRequestName);
        ASSERT_TRUE(QDir().mkpath(uploadFolder()));
    }
    // The name depends only on the process ID, so the next test in this process registers the same
    // one and needs it released.
    void TearDown() override { uploader.connection().unregisterService(busName); }

    // The caller owns the returned section. Its closure uses the fixture's center and waits 1 s
    // for an answer; passing a name nobody owns plays an absent uploader.
    UploadCopySection *makeSection(const QString &name)
    {
        return new UploadCopySection(defaults, [this, name] {
            return UploaderFolderSync::requestFolder(center, 1, name);
        });
    }

    // Answers the request the uploader saw last; waits for it.
    void answer(const QString &folder)
    {
        // A failed ASSERT here leaves only this helper, so the calling test carries on and fails
        // at its own wait.
        ASSERT_TRUE(test::waitFor([&] { return !uploader.received().isEmpty(); }));
        // The request carries its ID at the top level of the user info, whereas the reply must
        // return it inside "context".
        const QString id = uploader.received().constLast().userInfo.value(QStringLiteral("requestID")).toString();
        uploader.post(UploaderFolderSync::kReplyName, QString(),
                      {{QStringLiteral("replyToAction"), UploaderFolderSync::kAction},
                       {QStringLiteral("intendedApp"), UploaderFolderSync::kOurApp},
                       {QStringLiteral("context"), QVariantMap{{QStringLiteral("requestID"), id}}},
                       {QStringLiteral("value"), folder}});
    }

    QString uploadFolder() const { return folders.filePath(QStringLiteral("ToUpload")); }
    QString storedFolder() const { return defaults.stringValue(QString::fromLatin1(AppPrefs::kForWebUploadFolderKey)); }
    bool copyOn() const { return CameraStationSettings::enablePrepareForUpload.read(defaults); }

    // The process ID keeps test programs running side by side from competing for one bus name.
    const QString busName = QStringLiteral("org.quil.test.SectionUploader%1").arg(QCoreApplication::applicationPid());
    UserDefaults defaults{QStringLiteral("test.uploadCopy.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                          UserDefaults::Access::ReadWrite, {}};
    DistributedNotificationCenter center{QDBusConnection::sessionBus()};
    test::BusPeer uploader;
    QTemporaryDir folders;
};

TEST_F(UploadCopySectionOnBus, SyncStoresTheFolderAndIsDisabledWhileAsking)
{
    defaults.set(CameraStationSettings::enablePrepareForUpload.key(), true); // the destination group is live
    std::unique_ptr<UploadCopySection> section(makeSection(busName));
    QPushButton *sync = section->syncButton();
    EXPECT_EQ(section->section()->title(), QStringLiteral("Camera — Prepare for Upload"));
    ASSERT_TRUE(sync->isEnabled());

    sync->click();
    EXPECT_TRUE(section->isSyncing());
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_EQ(sync->text(), QStringLiteral("Syncing…"));
    section->syncFromUploader(); // ignored while one runs
    answer(uploadFolder());

    ASSERT_TRUE(test::waitFor([&] { return !section->isSyncing(); }));
    // There were two triggers but one request: the click sent it, and the direct call during the
    // sync added none.
    EXPECT_EQ(uploader.received().size(), 1);
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_EQ(sync->text(), QStringLiteral("Sync"));
    EXPECT_EQ(section->syncMessage(), QStringLiteral("Synced with Quil-HttpUploader."));
    EXPECT_EQ(storedFolder(), uploadFolder());
}

TEST_F(UploadCopySectionOnBus, NoUploaderLeavesTheSettingsAlone)
{
    std::unique_ptr<UploadCopySection> section(makeSection(busName + QStringLiteral("Gone")));
    section->syncFromUploader();
    ASSERT_TRUE(test::waitFor([&] { return !section->isSyncing(); }));
    EXPECT_EQ(section->syncMessage(), QStringLiteral("Quil-HttpUploader is not running. The saved folder is unchanged."));
    // A successful sync also switches the copy on, so a failed one must leave it off as well as
    // keep the folder.
    EXPECT_FALSE(copyOn());
    // Compared with the uploader's folder rather than with an empty string, so the check holds
    // whatever default the setting has.
    EXPECT_NE(storedFolder(), uploadFolder());
}

TEST_F(UploadCopySectionOnBus, ChoosingTheUploaderAsksAtOnce)
{
    std::unique_ptr<UploadCopySection> section(makeSection(busName));
    // Storing this source is the only trigger here; no button is pressed, and the request must be
    // running by the time set() returns.
    defaults.set(CameraStationSettings::copyToUploadFolderSource.key(), QStringLiteral("httpUploaderFolder"));
    EXPECT_TRUE(section->isSyncing());
    answer(uploadFolder());
    ASSERT_TRUE(test::waitFor([&] { return !section->isSyncing(); }));
    EXPECT_EQ(storedFolder(), uploadFolder());
}

TEST_F(UploadCopySectionOnBus, ARequestOutlivingItsSectionStillStoresTheFolder)
{
    auto *section = makeSection(busName);
    section->syncFromUploader();
    // Waiting until the peer has the request makes sure the section is deleted while the answer is
    // still outstanding.
    ASSERT_TRUE(test::waitFor([&] { return !uploader.received().isEmpty(); }));
    delete section;

    answer(uploadFolder());
    // No section is left to ask about progress, so the test watches the stored value. The copy
    // setting is checked straight after, so it must be on by the time the folder can be read.
    ASSERT_TRUE(test::waitFor([&] { return storedFolder() == uploadFolder(); }));
    EXPECT_TRUE(copyOn());
}

} // namespace
