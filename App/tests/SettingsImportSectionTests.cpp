/*
 * Drives SettingsImportSection through its public methods and reads the results off its labels,
 * buttons and message. A fixture supplies isolated defaults, a temporary folder and file choosers
 * that answer from two members, so no dialog opens. Importing takes two steps: an import or
 * restore call opens a review object, and stored settings change only when that review performs
 * the import. Saving, undoing and resetting act at once and report success or failure through the
 * message.
 */
#include "Settings/FactoryReset.h"
#include "Settings/LegacyImportRequest.h"
#include "Settings/LegacyImportSummaryView.h"
#include "Settings/OwnSettingsReviewView.h"
#include "Settings/SettingsImportSection.h"

#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class SettingsImportSectionTest : public ::testing::Test {
protected:
    SettingsImportSectionTest()
        : defaults(s("test.SettingsImportSection"), UserDefaults::Access::ReadWrite, {s("QuilVideoAppTests")})
    {
        // The domain name is the same for each test, so values stored by an earlier one are
        // cleared first.
        defaults.setPersistentDomain({});
    }

    QString imports() const { return folder.filePath(s("Imports")); }

    // Each call builds a new section over the same defaults and folder, which is how a test sees
    // stored state picked up afresh. The choosers read savePath and openPath when they are called,
    // so a test may set these after making the section, but the section mustn't outlive the
    // fixture. The device lookup reports no cameras or microphones.
    std::unique_ptr<SettingsImportSection> makeSection()
    {
        auto section = std::make_unique<SettingsImportSection>(
            defaults,
            SettingsImportStore(defaults, imports(), CredentialStore(folder.filePath(s("credentials"))),
                                &QDateTime::currentDateTime,
                                [] { return std::pair(QList<SettingsFileDevice>(), QList<SettingsFileDevice>()); }));
        section->chooseSavePath = [this] { return savePath; };
        section->chooseOpenPath = [this] { return openPath; };
        return section;
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    // Left empty, this and openPath act as a file panel the user cancelled.
    std::optional<QString> savePath;
    std::optional<QString> openPath;
};

TEST_F(SettingsImportSectionTest, LastImportBlockFollowsTheRecord)
{
    const QString recordFolder = folder.filePath(s("Imports/2026-03-01_142530"));
    QDir().mkpath(recordFolder);
    // Undo is offered only while this backup exists. An empty file will do, since the button's
    // state doesn't depend on the content, but its folder has to be made first because open
    // doesn't create one.
    QFile(recordFolder + s("/before-import.plist")).open(QIODevice::WriteOnly);
    const QDateTime imported(QDate(2026, 3, 1), QTime(14, 25));
    struct Case {
        const char *name;
        std::optional<QVariantMap> record;
        bool shown, folderEnabled, undoEnabled, dated;
    };
    const QVariantMap base{{s("kind"), s("Quil-Video 2.x")}, {s("imported"), imported}, {s("folder"), recordFolder}};
    // Each variant differs from the base record in one field, so a failing row points at the field
    // that caused it.
    QVariantMap undone = base;
    undone.insert(s("undoneAt"), imported.addSecs(60));
    QVariantMap noFolder = base;
    noFolder.remove(s("folder"));
    QVariantMap dated = base;
    dated.insert(s("sourceModifiedAt"), imported.addDays(-3));
    QVariantMap noDate = base;
    noDate.remove(s("imported"));
    const Case cases[] = {
        {"no record", std::nullopt, false, false, false, false},
        {"record without an import date", noDate, false, false, false, false},
        {"fresh import", base, true, true, true, false},
        {"undone", undone, true, true, false, false},
        {"folder unknown", noFolder, true, false, false, false},
        {"source dated", dated, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The key has to be removed for the row without a record, or a record from another row
        // would still be read.
        if (c.record)
            defaults.set(s("legacyV2LastImport"), *c.record);
        else
            defaults.remove(s("legacyV2LastImport"));
        const auto section = makeSection();
        // isHidden is used because the section is never put on screen: isVisible would be false
        // for each widget here, whether or not it was hidden on purpose.
        EXPECT_EQ(!section->lastImportBlock()->isHidden(), c.shown);
        EXPECT_EQ(section->messageLabel()->text(), SettingsImportSection::hintText());
        if (!c.shown)
            continue;
        EXPECT_EQ(section->lastImportLabel()->text(), SettingsImportStore::lastImportLine(c.record).value_or(s("?")));
        EXPECT_EQ(section->showImportFolderButton()->isEnabled(), c.folderEnabled);
        EXPECT_EQ(section->undoButton()->isEnabled(), c.undoEnabled);
        EXPECT_EQ(!section->sourceDatedLabel()->isHidden(), c.dated);
        if (c.dated)
            EXPECT_TRUE(section->sourceDatedLabel()->text().startsWith(s("Source dated ")));
    }
}

TEST_F(SettingsImportSectionTest, ImportMenuOffersTwoXOnlyWhenItsSettingsAreHere)
{
    const auto section = makeSection();
    EXPECT_EQ(section->importMenuEntries(), QStringList{s("From a File…")});

    const QString legacy = legacyPrefsFilePath();
    QDir().mkpath(QFileInfo(legacy).path());
    PropertyList::writeFile(legacy, QVariantMap{{s("prefAppVersion"), s("v2.9")}}, PropertyList::Format::Xml);
    // The same section object now gives a second entry, so the menu looks for the 2.x file each
    // time it is asked.
    EXPECT_EQ(section->importMenuEntries(), (QStringList{s("From Quil-Video 2.x on This Computer…"), s("From a File…")}));
    section->importFromThisMac();
    ASSERT_NE(section->legacyReview(), nullptr);
    section->legacyReview()->reject();
    EXPECT_EQ(section->legacyReview(), nullptr);
    // Closing the review raises the revision even though it was rejected and no record was
    // written.
    EXPECT_EQ(section->recordRevision(), 1);
    EXPECT_FALSE(section->message()); // a cancelled review leaves the line as it was
    QFile::remove(legacy);
}

TEST_F(SettingsImportSectionTest, ExportThenImportTheWrittenFileAndUndoIt)
{
    defaults.set(s("prefStartupMode"), qlonglong(1));
    defaults.set(s("prefDoShowMenuBar"), true);
    const auto section = makeSection();

    savePath = folder.filePath(s("QuilVideoSettings.plist"));
    section->saveToFile();
    ASSERT_TRUE(QFileInfo::exists(*savePath));
    const QString saved = section->message().value_or(QString());
    EXPECT_TRUE(saved.startsWith(s("Saved ")) && saved.endsWith(s(" settings to QuilVideoSettings.plist.")))
        << saved.toStdString();

    // Moves the stored value away from the exported 1, so that the import has something to bring
    // back.
    defaults.set(s("prefStartupMode"), qlonglong(2));
    openPath = savePath;
    section->importFromFile();
    ASSERT_NE(section->ownReview(), nullptr);
    // Taken before the import, because performing it closes the review and ownReview() is null
    // afterwards.
    const int count = int(section->ownReview()->request().plan.apply.size());
    section->ownReview()->performImport();
    EXPECT_EQ(section->ownReview(), nullptr);
    EXPECT_EQ(section->message(), s("Imported %1 settings from QuilVideoSettings.plist.").arg(count));
    EXPECT_EQ(defaults.value(s("prefStartupMode")).toLongLong(), 1);
    EXPECT_FALSE(section->lastImportBlock()->isHidden());
    EXPECT_TRUE(section->undoButton()->isEnabled());

    // Undo returns to the 2 that was stored just before the import, not to the exported 1. It
    // can't be repeated, but the import's folder is kept and can still be shown. After a save, an
    // import and an undo the revision is 2, not 3.
    section->undoNow();
    EXPECT_EQ(section->message(), s("Import undone — settings are back to just before it."));
    EXPECT_EQ(defaults.value(s("prefStartupMode")).toLongLong(), 2);
    EXPECT_FALSE(section->undoButton()->isEnabled());
    EXPECT_TRUE(section->showImportFolderButton()->isEnabled());
    EXPECT_EQ(section->recordRevision(), 2);
}

TEST_F(SettingsImportSectionTest, FailuresBecomeTheMessageAndChangeNothing)
{
    const auto section = makeSection();

    // Both paths are still unset, so each call ends quietly: a cancelled panel isn't a failure and
    // sets no message.
    section->saveToFile(); // cancelled panel
    section->importFromFile();
    EXPECT_FALSE(section->message());

    savePath = folder.filePath(s("missing/QuilVideoSettings.plist"));
    section->saveToFile();
    EXPECT_TRUE(section->message().value_or(QString()).startsWith(s("Couldn't save: ")));

    openPath = folder.filePath(s("notes.plist"));
    QFile notes(*openPath);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just words");
    notes.close();
    section->importFromFile();
    EXPECT_EQ(section->message(), s("notes.plist isn't a settings file."));
    EXPECT_EQ(section->ownReview(), nullptr);
    EXPECT_EQ(section->legacyReview(), nullptr);

    section->undoNow();
    EXPECT_TRUE(section->message().value_or(QString()).startsWith(s("Couldn't undo: ")));

    // This replacement reports failure through the callback straight away. The section must turn
    // the bare reason into a sentence that tells the user nothing was reset.
    section->resetAction = [](const std::function<void(const QString &)> &failed) { failed(s("disk full")); };
    section->resetNow();
    EXPECT_EQ(section->message(), s("Nothing was reset — couldn't write the backup: disk full"));
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
}

TEST_F(SettingsImportSectionTest, RestoreOffersTheNewestResetBackupAsAnOwnImport)
{
    EXPECT_TRUE(makeSection()->resetBackupRow()->isHidden());

    defaults.set(s("prefStartupMode"), qlonglong(1));
    // An ordinary settings file doesn't carry this key, so finding it in the plan below proves
    // that the restore reads more than the settings backup.
    defaults.set(s("prefRQ7UploadAccount"), s("station-7"));
    // Two backups a day apart show that the later one is offered. The section is made after both
    // are written, as the row takes its state from what is in the folder.
    FactoryReset::writeBackups(defaults, imports(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)), {}, {});
    FactoryReset::writeBackups(defaults, imports(), QDateTime(QDate(2026, 3, 2), QTime(9, 0)), {}, {});
    const auto section = makeSection();
    EXPECT_FALSE(section->resetBackupRow()->isHidden());
    EXPECT_EQ(section->resetBackupLabel()->text(), s("Last reset backup: before-reset-2026-03-02_09.00.00.plist"));

    section->restoreFromResetBackup();
    ASSERT_NE(section->ownReview(), nullptr);
    EXPECT_EQ(QFileInfo(section->ownReview()->request().path).fileName(), s("before-reset-2026-03-02_09.00.00.plist"));
    // The upload setup comes back with it, from the all-keys backup beside it.
    EXPECT_EQ(section->ownReview()->request().plan.apply,
              (QVariantMap{{s("prefStartupMode"), qlonglong(1)}, {s("prefRQ7UploadAccount"), s("station-7")}}));
    EXPECT_FALSE(SettingsImportStore::lastImportRecord(defaults)); // nothing written before the review's Import
}

} // namespace
