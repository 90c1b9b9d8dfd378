/*
 * Runs whole imports, undos and resets against isolated defaults and a temporary folder. A
 * settings file is classified into a request with a plan, and SettingsImportStore writes a record
 * folder from it before it applies the plan. That folder's before-import.plist is what undo later
 * restores, so an import that can't write its record must leave the settings alone. The tests also
 * fix the exact wording of summaries and log lines, the refusal of bad values one by one, and the
 * handling of the key password, which stays in the credential store. The clock and the camera list
 * are fixture members that tests may change midway.
 */
#include "Settings/FactoryReset.h"
#include "Settings/PrefsDiff.h"
#include "Settings/SettingsFile.h"
#include "Settings/SettingsImportStore.h"

#include <QuilTestSupport/Fuzz.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/TestFiles.h>

#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;

namespace {

const QStringList kNoArguments{QStringLiteral("QuilVideoAppTests")};
// The last import's record lives in the same defaults domain as the settings, so comparisons of
// settings have to leave this key out.
const QString kRecordKey = QStringLiteral("legacyV2LastImport");
// Compared after masking with 0x7077, which drops the bits that repeat the current user's rights
// and keeps owner, group and other.
constexpr auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Local time, so that the expected texts, such as 14:25:30, hold in whatever time zone the tests
// run.
QDateTime local(int day, int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

// A complete document of format 3. savedBy is what an import later records as the source's app
// version.
QVariantMap settingsDocument(const QVariantMap &settings)
{
    return {{s("QuilVideoSettingsFormat"), qlonglong(3)},
            {s("savedBy"), s("QuilVideo 3.1 (42)")},
            {s("savedAt"), local(1, 9, 0, 0)},
            {s("settings"), settings}};
}

// store has to be declared after folder and defaults, because members are built in declaration
// order and its initialiser uses both. The two lambdas capture this and read now and cameras at
// each call, so a test can move the clock or swap the connected cameras between two operations
// without making a new store.
class SettingsImports : public ::testing::Test {
protected:
    SettingsImports()
        : defaults(s("test.SettingsImports"), UserDefaults::Access::ReadWrite, kNoArguments)
        , store(defaults, folder.filePath(s("Imports")), CredentialStore(folder.filePath(s("credentials"))),
                [this] { return now; }, [this] { return std::pair(cameras, QList<SettingsFileDevice>()); })
    {
        defaults.setPersistentDomain({});
    }

    QString writeSettingsFile(const QVariantMap &document, const char *name = "QuilVideoSettings.plist")
    {
        const QString path = folder.filePath(s(name));
        SettingsFileFormat::write(document, path);
        return path;
    }

    // A wrong verdict is reported along with the file's problem text, but doesn't stop the test.
    // The empty request returned then avoids reading an optional that holds nothing. Connected
    // cameras are passed on; the microphone list is empty.
    OwnSettingsRequest classifyOwn(const QString &path)
    {
        auto verdict = SettingsFile::classify(path, cameras, {});
        EXPECT_EQ(verdict.kind, SettingsFile::FileImport::Kind::own) << verdict.problem.toStdString();
        return verdict.own.value_or(OwnSettingsRequest());
    }

    // Imports and undos change the record themselves, so it is taken out before stored settings
    // are compared with an earlier state.
    QVariantMap storedSettings() const
    {
        QVariantMap domain = defaults.persistentDomain();
        domain.remove(kRecordKey);
        return domain;
    }

    QTemporaryDir folder;
    // Fixed so that folder names and texts can be predicted: an import at this time goes into
    // 2026-03-01_142530.
    QDateTime now = local(1, 14, 25, 30);
    QList<SettingsFileDevice> cameras;
    UserDefaults defaults;
    SettingsImportStore store;
};

TEST_F(SettingsImports, OwnSummaryReadsAsTheRecordOfTheImport)
{
    // The request is filled in by hand, as the summary is made from its fields alone.
    // sourceModifiedAt is left unset, which has to print as unknown instead of an empty date.
    OwnSettingsRequest request;
    request.path = s("/media/usb/QuilVideoSettings.plist");
    request.savedBy = s("QuilVideo 3.1 (42)");
    request.savedAt = local(1, 9, 0, 0);
    request.plan.apply = {{s("prefStartupMode"), qlonglong(1)}, {s("prefDoShowMenuBar"), true},
                          {s("prefDesiredCamera"), s("")}};
    request.plan.notes = {s("Camera “Studio Cam” isn't connected — using System Default")};
    // Both keys come from the one unknown list but are printed under separate headings: the upload
    // key is something the user can set in Settings, while the other doesn't exist in this
    // version.
    request.plan.unknown = {s("prefRQ7UploadAccount"), s("uiCameraLastSettingsTab")};
    EXPECT_EQ(SettingsImportStore::ownSummary(request, now),
              s("QuilVideo settings file import\n"
                "\n"
                "Imported at:        2026-03-01 14:25:30 (this computer's clock — authoritative)\n"
                "Source:             /media/usb/QuilVideoSettings.plist\n"
                "Saved by:           QuilVideo 3.1 (42)\n"
                "Saved at:           2026-03-01 09:00:00 (written into the file by the app that saved it)\n"
                "Source file date:   unknown (hint only — copying, AirDrop or email change file dates)\n"
                "\n"
                "Imported (3):\n"
                "  prefDesiredCamera = \"\"\n"
                "  prefDoShowMenuBar = 1\n"
                "  prefStartupMode = 1\n"
                "\n"
                "Camera & microphone:\n"
                "  Camera “Studio Cam” isn't connected — using System Default\n"
                "\n"
                "Not in this version (1):\n"
                "  uiCameraLastSettingsTab\n"
                "\n"
                "Not carried by settings files; set in Settings ▸ Uploads (1):\n"
                "  prefRQ7UploadAccount\n"
                "\n"
                "Files in this folder:\n"
                "  source.plist — the file that was imported\n"
                "  before-import.plist — this app's settings just before the import (Settings ▸ General ▸ Undo Last "
                "Import restores it)\n"
                "  summary.txt — this summary\n"));
}

TEST_F(SettingsImports, LegacySummaryListsTheThreeBuckets)
{
    // Three raw keys give one line in each bucket. The version is cut from "v2.9.4 (77)" to v2.9.4
    // in the heading, yet the key itself is still listed as skipped, so no raw key goes
    // unmentioned.
    const auto request = LegacyImportRequest::make(
        s("Quil-Video settings on this computer"),
        {{s("prefAppVersion"), s("v2.9.4 (77)")}, {s("prefKeepCustomerMovieDays"), qlonglong(14)}, {s("Other"), true}},
        local(1, 8, 0, 5));
    EXPECT_EQ(SettingsImportStore::legacySummary(request, now),
              s("Quil-Video 2.x settings import\n"
                "\n"
                "Imported at:        2026-03-01 14:25:30 (this computer's clock — authoritative)\n"
                "Source:             Quil-Video settings on this computer\n"
                "Source app version: v2.9.4\n"
                "Source file date:   2026-03-01 08:00:05 (hint only — copying, AirDrop or email change file dates)\n"
                "\n"
                "Imported (1):\n"
                "  prefKeepCustomerMovieDays = 14\n"
                "\n"
                "Skipped on purpose (1):\n"
                "  prefAppVersion — old app's version string\n"
                "\n"
                "Not used by this app (1):\n"
                "  Other\n"
                "\n"
                "Files in this folder:\n"
                "  source.plist — what was read from the Quil-Video 2.x settings\n"
                "  before-import.plist — this app's settings just before the import (Settings ▸ General ▸ Undo Last "
                "Import restores it)\n"
                "  summary.txt — this summary\n"));
}

TEST_F(SettingsImports, ImportsInOneSecondGetNumberedFolders)
{
    QStringList names;
    // The clock stands still, so all three calls want the same name. Each call creates its folder,
    // which is what pushes the next one on to -2 and then -3.
    for (int i = 0; i < 3; ++i)
        names << QFileInfo(store.makeImportFolder(now)).fileName();
    EXPECT_EQ(names, (QStringList{s("2026-03-01_142530"), s("2026-03-01_142530-2"), s("2026-03-01_142530-3")}));
}

TEST_F(SettingsImports, OwnImportWritesAPrivateRecordAndAppliesThePlan)
{
    // An earlier value of 3 makes both sides visible: the import must store 9, and the backup must
    // still hold 3.
    defaults.set(s("prefKeepCustomerMovieDays"), qlonglong(3));
    const QString path = writeSettingsFile(settingsDocument({{s("prefKeepCustomerMovieDays"), qlonglong(9)}}));
    const auto request = classifyOwn(path);
    test::LogCapture log;
    const QString record = store.performOwnImport(request);

    EXPECT_EQ(defaults.value(s("prefKeepCustomerMovieDays")), QVariant(qlonglong(9)));
    // The folder also needs the execute bit, without which its owner couldn't open the files in
    // it. The files themselves get read and write only, and neither has any rights for group or
    // others.
    EXPECT_EQ(QFileInfo(record).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *name : {"source.plist", "before-import.plist", "summary.txt"})
        EXPECT_EQ(QFile::permissions(record + u'/' + s(name)) & 0x7077, kOwnerOnly) << name;
    // The summary is made with the same clock value as the import, so the file on disk must match
    // the function's result exactly.
    EXPECT_EQ(QString::fromUtf8(test::readFile(record + s("/summary.txt"))), SettingsImportStore::ownSummary(request, now));
    const QVariantMap before = PropertyList::readFile(record + s("/before-import.plist")).toMap();
    // Only the one key that was set is in the backup. Keys without a stored value are left out,
    // and undo relies on this to tell what to clear.
    EXPECT_EQ(before.value(s("settings")).toMap(), (QVariantMap{{s("prefKeepCustomerMovieDays"), qlonglong(3)}}));

    const QVariantMap expected{{s("imported"), now},
                               {s("kind"), s("QuilVideo 3 settings file")},
                               {s("source"), path},
                               {s("importedCount"), qlonglong(1)},
                               {s("skippedOnPurposeCount"), qlonglong(0)},
                               {s("notUsedCount"), qlonglong(0)},
                               {s("folder"), record},
                               {s("sourceAppVersion"), s("QuilVideo 3.1 (42)")},
                               // The store keeps dates in whole seconds.
                               {s("sourceModifiedAt"),
                                QDateTime::fromSecsSinceEpoch(request.sourceModifiedAt->toSecsSinceEpoch())}};
    EXPECT_EQ(store.lastImportRecord(), expected);
    EXPECT_TRUE(store.canUndoLastImport());
    EXPECT_EQ(log.messages(s("prefs")),
              (QStringList{s("Loaded 1 settings from ") + path, s("Import record: ") + record}));
}

TEST_F(SettingsImports, UndoPutsBackTheExactEarlierState)
{
    // The mix of types matters, since undo must return a bool as a bool and a real as a real. The
    // last-tab key isn't carried by settings files, so it is here to show that neither the import
    // nor the undo disturbs it.
    const QVariantMap earlier{{s("prefDoShowMenuBar"), true},
                              {s("prefKeepCustomerMovieDays"), qlonglong(4)},
                              {s("prefCaptureFrameRate"), 25.0},
                              {s("prefAppearance"), s("dark")},
                              {s("uiCameraLastSettingsTab"), s("more")}};
    defaults.setPersistentDomain(earlier);
    // Three values change, and prefStartupMode and prefDesiredCamera are new, so undo has to
    // remove keys as well as put values back. The frame rate arrives as an integer where a real
    // was stored, which would show if undo restored only the number and not its type.
    const QString path = writeSettingsFile(settingsDocument({{s("prefDoShowMenuBar"), false},
                                                             {s("prefKeepCustomerMovieDays"), qlonglong(9)},
                                                             {s("prefCaptureFrameRate"), qlonglong(30)},
                                                             {s("prefStartupMode"), qlonglong(2)},
                                                             {s("prefDesiredCamera"), s("gone")}}));
    store.performOwnImport(classifyOwn(path));
    // Without a real change here the comparison after the undo would prove nothing.
    ASSERT_NE(storedSettings(), earlier);

    // Moved on so that the undo time, 15:02, can be told from the import time, 14:25, in the line
    // below.
    now = local(1, 15, 2, 0);
    test::LogCapture log;
    store.undoLastImport();
    EXPECT_EQ(storedSettings(), earlier);
    // Equal maps don't settle this, because QVariant takes the integer 25 and the real 25.0 as
    // equal.
    EXPECT_EQ(defaults.value(s("prefCaptureFrameRate")).typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.value(s("prefDoShowMenuBar")).typeId(), QMetaType::Bool);
    EXPECT_FALSE(store.canUndoLastImport());
    EXPECT_EQ(SettingsImportStore::lastImportLine(store.lastImportRecord()),
              s("Imported from QuilVideoSettings.plist (QuilVideo 3.1 (42)) on 2026-03-01 14:25 — undone 2026-03-01 15:02"));
    EXPECT_EQ(log.messages(s("prefs")).last(), s("Undid the import of 2026-03-01_142530"));
    // Four of the five earlier values belong to settings files and are loaded again; the last-tab
    // key isn't one of them. The other 46 of the 50 plan keys are cleared, which is how the values
    // that came only from the import disappear.
    EXPECT_TRUE(log.messages(s("prefs")).first().startsWith(s("Loaded 4 settings from Undo Last Import (2026-03-01_142530), cleared 46")));
}

TEST_F(SettingsImports, UndoWithoutItsBackupChangesNothing)
{
    defaults.set(s("prefStartupMode"), qlonglong(1));
    EXPECT_FALSE(store.canUndoLastImport());
    // Caught by hand because the error code matters too: with no record the error is ENOENT, as
    // for a missing file. ADD_FAILURE runs only if nothing was thrown.
    try {
        store.undoLastImport();
        ADD_FAILURE() << "undo without a record";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    store.performOwnImport(classifyOwn(writeSettingsFile(settingsDocument({{s("prefStartupMode"), qlonglong(2)}}))));
    // The record stays in the defaults while its folder goes, so undo has to look for the backup
    // on disk and not trust the record alone.
    QDir(*store.lastImportFolder()).removeRecursively();
    EXPECT_FALSE(store.canUndoLastImport());
    EXPECT_THROW(store.undoLastImport(), PlatformError);
    // The imported 2 stays, and the record isn't marked as undone, since a failed undo must not
    // look like a finished one.
    EXPECT_EQ(defaults.value(s("prefStartupMode")), QVariant(qlonglong(2)));
    EXPECT_FALSE(store.lastImportRecord()->contains(s("undoneAt")));
}

TEST_F(SettingsImports, AnImportThatCantWriteItsRecordChangesNothing)
{
    // A plain file at this path keeps the folder from being created, so the import fails before it
    // has anywhere to write. The empty domain at the end covers the settings and the import record
    // alike, which shows that the record folder comes first.
    test::writeFile(folder.filePath(s("Imports")), "a file where the folder belongs");
    const auto request = classifyOwn(writeSettingsFile(settingsDocument({{s("prefStartupMode"), qlonglong(2)}})));
    EXPECT_THROW(store.performOwnImport(request), PlatformError);
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
}

TEST_F(SettingsImports, LegacyImportRecordsItsKindAndVersion)
{
    // No file date is known here, which mustn't keep the import from being recorded. The version
    // key is skipped on purpose, which gives the count of 1 checked at the end.
    const auto request = LegacyImportRequest::make(s("/home/op/old.plist"),
                                                   {{s("prefAppVersion"), s("v2.9.4 (77)")},
                                                    {s("prefStartupMode"), qlonglong(2)}},
                                                   std::nullopt);
    const QString record = store.performLegacyImport(request);
    EXPECT_EQ(defaults.value(s("prefStartupMode")), QVariant(qlonglong(2)));
    // source.plist keeps the raw map in full, including the version key that wasn't imported.
    EXPECT_EQ(PropertyList::readFile(record + s("/source.plist")).toMap(), request.raw);
    EXPECT_EQ(SettingsImportStore::lastImportLine(store.lastImportRecord()),
              s("Imported from Quil-Video v2.9.4 on 2026-03-01 14:25"));
    EXPECT_EQ(store.lastImportRecord()->value(s("skippedOnPurposeCount")), QVariant(qlonglong(1)));
}

TEST_F(SettingsImports, LastImportLineNamesTheSource)
{
    const QDateTime at = local(2, 8, 5, 0);
    // An import date is the one field the line can't do without. Otherwise it takes the best name
    // it has: a settings file is named by the last part of its path or called "a settings file"
    // when there is no path, and a 2.x import adds the version if it is known.
    const std::pair<QVariantMap, std::optional<QString>> cases[] = {
        {{}, std::nullopt},
        {{{s("kind"), s("Quil-Video 2.x")}}, std::nullopt},
        {{{s("imported"), at}}, s("Imported from Quil-Video on 2026-03-02 08:05")},
        {{{s("imported"), at}, {s("kind"), s("QuilVideo 3 settings file")}},
         s("Imported from a settings file on 2026-03-02 08:05")},
        {{{s("imported"), at}, {s("kind"), s("QuilVideo 3 settings file")}, {s("source"), s("/a/b.plist")}},
         s("Imported from b.plist on 2026-03-02 08:05")},
        {{{s("imported"), at}, {s("kind"), s("Quil-Video 2.x")}, {s("sourceAppVersion"), s("v2.8")}},
         s("Imported from Quil-Video v2.8 on 2026-03-02 08:05")},
    };
    for (const auto &[record, line] : cases)
        EXPECT_EQ(SettingsImportStore::lastImportLine(record), line);
    EXPECT_EQ(SettingsImportStore::lastImportLine(std::nullopt), std::nullopt);
}

TEST_F(SettingsImports, UnreadableFilesAreRefusedWithTheirRealProblem)
{
    // Opening and closing tags are balanced, so depth is the one thing wrong with this input. It
    // goes 10 levels past the limit, which the expected sentence gives as 512.
    const QByteArray tooDeep = "<plist>" + QByteArray("<array>").repeated(PropertyList::kMaxDepth + 10) +
                               QByteArray("</array>").repeated(PropertyList::kMaxDepth + 10) + "</plist>";
    // A property list that holds a list at the top gets the same sentence as plain text, because
    // only a dictionary can be a settings file. The newer, oversized and nested files each get
    // their own reason, so the user knows whether updating the app would help. The oversized one
    // is a single byte past the limit.
    const struct {
        const char *what;
        QByteArray bytes;
        QString sentence;
    } cases[] = {
        {"text", "just words", s("odd.plist isn't a settings file.")},
        {"list", PropertyList::toData(QVariantList{1}, PropertyList::Format::Xml), s("odd.plist isn't a settings file.")},
        {"newer", PropertyList::toData(QVariantMap{{s("QuilVideoSettingsFormat"), qlonglong(4)}}, PropertyList::Format::Xml),
         s("Saved by a newer QuilVideo (settings format 4) — update this app to import it.")},
        {"oversized", QByteArray(SettingsFile::kLargestFile + 1, ' '),
         s("odd.plist is larger than 8 MB, the most a settings file may be.")},
        {"nested too deep", tooDeep, s("odd.plist is nested deeper than a settings file may be (more than 512 levels).")},
    };
    for (const auto &c : cases) {
        const QString path = test::writeFile(folder.filePath(s("odd.plist")), c.bytes);
        const auto verdict = SettingsFile::classify(path, {}, {});
        EXPECT_EQ(verdict.kind, SettingsFile::FileImport::Kind::problem) << c.what;
        EXPECT_EQ(verdict.problem, c.sentence) << c.what;
    }
    // Classifying only reads. Nothing may be stored, and the Imports folder must not come into
    // being until an import is performed.
    EXPECT_TRUE(defaults.persistentDomain().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(store.importsFolder()));
}

// A value out of bounds is refused on its own, with its reason; the rest of the
// file is imported, and the review, the log and the summary say which and why.
TEST_F(SettingsImports, AValueOutOfBoundsIsRefusedAloneAndTheRestImported)
{
    // The rows sit on the edges of the rules where there is one: -1 is just below 0, and 1440 is
    // one minute past the last minute of a day, 23 * 60 + 59 = 1439. "/" is a full path and still
    // refused, while "../../etc" is relative. A tab is enough to make a message text invalid.
    const struct {
        const char *key;
        QVariant value;
        const char *reason;
    } cases[] = {
        {"prefOriginalVideosFolder", s("../../etc"),
         "value must be the full path of a folder other than / or the home folder"},
        {"prefToBeBurnedFolder", s("/"), "value must be the full path of a folder other than / or the home folder"},
        {"prefKeepCustomerMovieDays", qlonglong(-1), "value must be a whole number from 0 to 36500"},
        {"prefKeepWorkingFilesDays", s("many"), "value must be a whole number from 0 to 36500"},
        {"prefSystemReadyMessage", s("Ready\tnow"), "value holds a control character"},
        {"prefWorkingDayCutoffMinutes", qlonglong(1440), "value must be a whole number from 0 to 1439"},
    };
    // Two good values go into the same file, to show that the bad ones around them don't hold them
    // back.
    QVariantMap settings{{s("prefStartupMode"), qlonglong(2)}, {s("prefDailyDateFormat"), s("yyyy-MM-dd")}};
    for (const auto &c : cases)
        settings.insert(s(c.key), c.value);
    const auto request = classifyOwn(writeSettingsFile(settingsDocument(settings)));

    ASSERT_EQ(request.plan.refused.size(), std::size(cases));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Looked up by key, because the plan doesn't have to list refusals in the order of the
        // table. The result is checked against the end before it is used.
        const auto found = std::find_if(request.plan.refused.cbegin(), request.plan.refused.cend(),
                                        [&](const LegacyPrefsPlan::Skip &skip) { return skip.key == s(c.key); });
        ASSERT_NE(found, request.plan.refused.cend());
        EXPECT_EQ(found->reason, s(c.reason));
        EXPECT_FALSE(request.plan.apply.contains(s(c.key)));
    }
    EXPECT_EQ(request.plan.apply, (QVariantMap{{s("prefStartupMode"), qlonglong(2)},
                                               {s("prefDailyDateFormat"), s("yyyy-MM-dd")}}));

    // Gives a refused key an earlier value. It must still be 30 after the import, neither replaced
    // by the file's -1 nor cleared.
    defaults.set(s("prefKeepCustomerMovieDays"), qlonglong(30));
    test::LogCapture log;
    const QString record = store.performOwnImport(request);
    EXPECT_EQ(defaults.value(s("prefStartupMode")), QVariant(qlonglong(2)));
    EXPECT_EQ(defaults.value(s("prefDailyDateFormat")), QVariant(s("yyyy-MM-dd")));
    EXPECT_EQ(defaults.value(s("prefKeepCustomerMovieDays")), QVariant(qlonglong(30))) << "a refused key keeps its value";
    EXPECT_FALSE(defaults.persistentDomain().contains(s("prefOriginalVideosFolder")));
    EXPECT_TRUE(log.messages().contains(s("  refused prefWorkingDayCutoffMinutes: value must be a whole number from 0 to 1439")));
    const QString summary = QString::fromUtf8(test::readFile(record + s("/summary.txt")));
    EXPECT_TRUE(summary.contains(s("\nRefused (6):\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(s("  prefKeepCustomerMovieDays — value must be a whole number from 0 to 36500\n")));
    // The record has no field of its own for refusals in a settings file; the six are counted as
    // skipped on purpose.
    EXPECT_EQ(store.lastImportRecord()->value(s("skippedOnPurposeCount")), QVariant(qlonglong(6)));
}

// The key password never comes from a settings file: it stays in the credential
// store, set in Settings ▸ Uploads, so an import can't replace it unseen and
// Undo has nothing of it to put back. The file's key is named, its value never.
TEST_F(SettingsImports, AKeyPasswordInAFileIsNeverImportedAndNamedAsNotCarried)
{
    // Opens the same folder as the store's own credential object, so a change made through the
    // store would be seen here.
    const CredentialStore credentials(folder.filePath(s("credentials")));
    credentials.setSecret(s("rq7-keypw"), s("kp-kept-1"));
    // An unusual text, so that searching files and log lines for it can't hit something else by
    // chance.
    const QString password = s("0badc0de");
    const QString path = writeSettingsFile(settingsDocument({{s("prefRQ7UploadKeyPassword"), password},
                                                             {s("prefRQ7UploadAccount"), s("other-account")},
                                                             {s("uiCameraLastSettingsTab"), s("pref")},
                                                             {s("prefStartupMode"), qlonglong(1)}}));
    const auto request = classifyOwn(path);
    EXPECT_EQ(request.plan.unknown,
              (QStringList{s("prefRQ7UploadAccount"), s("prefRQ7UploadKeyPassword"), s("uiCameraLastSettingsTab")}));
    // The value is already gone from the request's document once the file is classified. The
    // record is written later from the request, so it has nothing to leak, while the unknown list
    // still names the key.
    EXPECT_FALSE(request.document.value(s("settings")).toMap().contains(s("prefRQ7UploadKeyPassword")));
    test::LogCapture log;
    const QString record = store.performOwnImport(request);

    EXPECT_EQ(credentials.secret(s("rq7-keypw")), s("kp-kept-1"));
    // The flag that says a password is set must not appear either, or the settings would claim
    // something the file was not allowed to bring.
    EXPECT_FALSE(defaults.persistentDomain().contains(s("prefRQ7UploadKeyPasswordIsSet")));
    EXPECT_FALSE(defaults.persistentDomain().contains(s("prefRQ7UploadKeyPassword")));
    EXPECT_FALSE(defaults.persistentDomain().contains(s("prefRQ7UploadAccount")));
    EXPECT_TRUE(log.messages().join(u'\n').contains(
        s("; not in this version: uiCameraLastSettingsTab; not carried by settings files; set in Settings ▸ Uploads: "
          "prefRQ7UploadAccount, prefRQ7UploadKeyPassword")))
        << log.messages().join(u'\n').toStdString();
    const QString summary = QString::fromUtf8(test::readFile(record + s("/summary.txt")));
    EXPECT_TRUE(summary.contains(s("Not in this version (1):\n  uiCameraLastSettingsTab\n"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(s("Not carried by settings files; set in Settings ▸ Uploads (2):\n  "
                                   "prefRQ7UploadAccount\n  prefRQ7UploadKeyPassword\n")));
    // Searched as raw bytes, so the password would be found wherever in the file it was put, under
    // its own key or inside another text.
    for (const char *name : {"source.plist", "before-import.plist", "summary.txt"})
        EXPECT_FALSE(test::readFile(record + u'/' + s(name)).contains(password.toUtf8())) << name;
    for (const QString &line : log.messages())
        EXPECT_FALSE(line.contains(password)) << line.toStdString();

    store.undoLastImport();
    EXPECT_EQ(credentials.secret(s("rq7-keypw")), s("kp-kept-1"));
}

TEST_F(SettingsImports, ExportResetAndImportBringsEveryKeyBackWithItsType)
{
    const auto camera = CaptureDeviceDiscovery::deviceWithUniqueID(CaptureDeviceDiscovery::virtualCameraID(),
                                                                   CaptureDeviceDiscovery::VirtualDevices::Listed);
    ASSERT_TRUE(camera);
    // The camera's name has to be known at export time, since the name is what finds the device
    // again after its ID changes.
    cameras = {{camera->uniqueID(), camera->localizedName()}};
    // Every known key, with the type the app stores under it, then a few changed.
    QVariantMap configured{{s("prefDesiredCamera"), camera->uniqueID()},
                           {s("prefDesiredMicrophone"), s("")},
                           {s("prefWistleVideosFolder"), s("/srv/Wistle")}};
    // Starting from the factory values gives each key the right type, so a key added to the
    // catalogue later is covered here without changing the test.
    for (const auto &factory : PrefsDiff::factoryCatalogue()) {
        if (SettingsFileFormat::knownSettingsKeys().contains(factory.key))
            configured.insert(factory.key, factory.value);
    }
    // The two device keys aren't among the known settings keys, which explains the 2. The check
    // also fails if a known key got no value above, as the round trip would then skip it silently.
    ASSERT_EQ(configured.size(), SettingsFileFormat::knownSettingsKeys().size() + 2);
    configured.insert({{s("prefInterfaceWithQuil"), false}, {s("prefDoShowMenuBar"), true},
                       {s("prefStartupMode"), qlonglong(2)}, {s("prefWorkingDayCutoffMinutes"), qlonglong(300)},
                       {s("prefCaptureFrameRate"), 25.0}, {s("prefDelayRecordingInSeconds"), 1.5},
                       {s("prefOriginalVideosFolder"), s("/srv/Originals")}, {s("prefAppearance"), s("dark")},
                       {s("prefCustomForKioskFolder"), s("")}, {s("prefShowMakeMovieButton"), true},
                       {s("prefKeepCustomerMovieDays"), qlonglong(30)}, {s("prefCaptureVideoSize"), s("1280x720")}});
    defaults.setPersistentDomain(configured);
    const QString exported = folder.filePath(s("QuilVideoSettings.plist"));
    // The file holds one entry more than the defaults. The microphone ID is empty and so adds no
    // name.
    EXPECT_EQ(SettingsFileFormat::write(SettingsFile::currentSettingsDocument(defaults, cameras, {}), exported),
              configured.size() + 1); // and the camera's name

    FactoryReset::writeBackups(defaults, store.importsFolder(), now, cameras, {});
    FactoryReset::emptySettings(defaults);
    ASSERT_TRUE(defaults.persistentDomain().isEmpty());

    // The same camera returns under another ID, placed after an unrelated one. The import must
    // find it by name, store virtual-moved and say so in a note; this is the one value expected to
    // differ from what was exported.
    cameras = {{s("usb-other"), s("Other Cam")}, {s("virtual-moved"), camera->localizedName()}};
    const auto request = classifyOwn(exported);
    store.performOwnImport(request);
    QVariantMap expected = configured;
    expected.insert(s("prefDesiredCamera"), s("virtual-moved"));
    EXPECT_EQ(storedSettings(), expected);
    // Types are compared key by key because equal maps would hide a bool that came back as an
    // integer.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(defaults.value(it.key()).typeId(), it.value().typeId()) << it.key().toStdString();
    EXPECT_EQ(request.plan.notes, (QStringList{s("Camera “") + camera->localizedName() +
                                               s("” found under a new ID (other USB port) — using it")}));
}

// The reset removes every stored key; the restore brings every one back from
// the all-keys backup (the upload setup, window places and section states
// too), each checked like any imported value, and Undo clears them again.
// The key password stays in the credential store through both.
TEST_F(SettingsImports, RestoreFromBeforeResetBringsBackEveryStoredValue)
{
    const CredentialStore credentials(folder.filePath(s("credentials")));
    credentials.setSecret(s("rq7-keypw"), s("kp-5e1f9a73"));
    const QVariantMap before{
        {s("prefStartupMode"), qlonglong(1)},
        {s("prefKeepCustomerMovieDays"), qlonglong(30)},
        {s("prefRQ7UploadAccount"), s("station-7")},
        {s("prefRQ7UploadLocationID"), s("LOC42")},
        {s("prefRQ7UploadBaseURL"), s("http://127.0.0.1:8080/upload")},
        {s("prefRQ7UploadForUploadFolder"), s("/srv/uploads/forUpload")},
        {s("prefRQ7UploadDoneFolder"), s("/srv/uploads/doneUpload")},
        {s("prefRQ7UploadIsRunning"), true},
        {s("prefRQ7UploadMaxConcurrentPhotos"), qlonglong(6)},
        {s("prefRQ7UploadDoneCollision"), s("replace")},
        {s("prefRQ7UploadKeyPasswordIsSet"), true},
        {s("settingsSectionExpanded.Settings File"), false},
        {s("uiSalesLastSettingsTab"), s("uploads")},
    };
    defaults.setPersistentDomain(before);
    // Set after the expected map was made, so the final comparison expects it to be missing. The
    // value passes through the backup unchecked, since the backup copies what is stored; the range
    // from 1 to 3 is applied when it is read back.
    defaults.set(s("prefRQ7UploadMaxConcurrentMovies"), qlonglong(99)); // out of bounds: refused alone
    // An older record is part of what the reset empties. The check of kind after the restore shows
    // that the new import's record is stored and not this one.
    defaults.set(kRecordKey, QVariantMap{{s("kind"), s("old record")}});
    const auto backups = FactoryReset::writeBackups(defaults, store.importsFolder(), now, {}, {});
    FactoryReset::emptySettings(defaults);
    ASSERT_TRUE(defaults.persistentDomain().isEmpty());
    EXPECT_EQ(credentials.secret(s("rq7-keypw")), s("kp-5e1f9a73")) << "the reset leaves the credential store alone";

    const auto backup = FactoryReset::latestResetBackup(store.importsFolder());
    // The lookup returns the settings backup, not the all-keys file written with it.
    // classifyResetBackup is what brings in the other keys, such as the upload ones.
    ASSERT_EQ(backup, backups.settingsFile);
    auto verdict = SettingsFile::classifyResetBackup(*backup, cameras, {});
    ASSERT_EQ(verdict.kind, SettingsFile::FileImport::Kind::own) << verdict.problem.toStdString();
    // A reference into verdict, which therefore has to stay alive and unchanged until the import
    // is done.
    const auto &request = *verdict.own;
    EXPECT_EQ(request.plan.refused,
              (QList<LegacyPrefsPlan::Skip>{{s("prefRQ7UploadMaxConcurrentMovies"),
                                             s("value must be a whole number from 1 to 3")}}));
    store.performOwnImport(request);
    EXPECT_EQ(storedSettings(), before);
    EXPECT_EQ(credentials.secret(s("rq7-keypw")), s("kp-5e1f9a73"));
    EXPECT_EQ(store.lastImportRecord()->value(s("kind")), QVariant(s("QuilVideo 3 settings file")));

    // The import started from an emptied domain, so undoing it leads back to no settings at all
    // and not to those from before the reset.
    store.undoLastImport();
    EXPECT_TRUE(storedSettings().isEmpty()) << "Undo puts back the emptied settings: "
                                            << storedSettings().keys().join(u',').toStdString();
}

TEST_F(SettingsImports, ResetBackupsAreFoundNewestFirstWithoutMakingTheFolder)
{
    const QString imports = store.importsFolder();
    // A lookup in a folder that doesn't exist finds nothing, and must not create the folder as a
    // side effect.
    EXPECT_EQ(FactoryReset::latestResetBackup(imports), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(imports));
    defaults.set(s("prefStartupMode"), qlonglong(1));
    // Two keys are stored, but this one isn't part of a settings file. So the settings backup
    // counts 1, while the log line speaks of 2 stored keys and the all-keys backup holds both.
    defaults.set(s("uiSalesLastSettingsTab"), s("uploads"));
    test::LogCapture log;
    const auto backups = FactoryReset::writeBackups(defaults, imports, local(2, 8, 0, 0), {}, {});
    EXPECT_EQ(QFileInfo(backups.settingsFile).fileName(), s("before-reset-2026-03-02_08.00.00.plist"));
    EXPECT_EQ(backups.settingsCount, 1);
    EXPECT_EQ(PropertyList::readFile(backups.allKeysFile).toMap(), defaults.persistentDomain());
    EXPECT_EQ(QFile::permissions(backups.settingsFile) & 0x7077, kOwnerOnly);
    EXPECT_EQ(log.messages(s("prefs")),
              (QStringList{s("Reset to Factory Settings: 2 stored keys → backup ") + backups.settingsFile +
                           s(" (1 settings), all keys ") + backups.allKeysFile +
                           s(". Files and folders untouched. Relaunching.")}));
    // Written second but dated a day earlier. The lookup must still return the one from 2 March,
    // so it goes by the date in the name and not by which file was written last.
    FactoryReset::writeBackups(defaults, imports, local(1, 14, 5, 9), {}, {});
    // These must not be picked: an all-keys backup with a later date, a file with an unrelated
    // name, and an import folder with a later date. Taking the newest entry without looking at its
    // kind would return the wrong one.
    test::writeFile(imports + s("/before-reset-2026-09-09_00.00.00-all-keys.plist"), "x");
    test::writeFile(imports + s("/notes.plist"), "x");
    store.makeImportFolder(local(9, 9, 9, 9));
    EXPECT_EQ(FactoryReset::latestResetBackup(imports), backups.settingsFile);
    EXPECT_EQ(classifyOwn(backups.settingsFile).plan.apply, (QVariantMap{{s("prefStartupMode"), qlonglong(1)}}));
}

TEST_F(SettingsImports, FuzzedFilesGiveAVerdictNeverACrash)
{
    const QString path = folder.filePath(s("fuzzed.plist"));
    // One seed of each kind, the first an own document as XML and the second a 2.x map in binary
    // form, so that changed bytes reach both parsers and both ways of planning.
    const QList<QByteArray> seeds{
        PropertyList::toData(settingsDocument({{s("prefStartupMode"), qlonglong(1)},
                                               {s("prefDesiredCamera"), s("cam")},
                                               {s("desiredCameraName"), s("Cam")},
                                               {s("prefOriginalVideosFolder"), s("/srv/x")}}),
                             PropertyList::Format::Xml),
        PropertyList::toData(QVariantMap{{s("prefAppVersion"), s("v2.9")},
                                         {s("prefStartupMode"), qlonglong(2)},
                                         {s("prefKeepWorkingFilesDays"), qlonglong(3)},
                                         {s("fooAliasData"), QByteArray("x")}},
                             PropertyList::Format::Binary),
    };
    // Pieces of real syntax help changed input stay close to valid. The integer 4 and the format
    // key are there so that a number above the supported format can turn up.
    const QList<QByteArray> dictionary{"<dict>", "</dict>", "<key>settings</key>", "<integer>4</integer>", "<true/>",
                                       "<array>", "QuilVideoSettingsFormat"};
    test::fuzz(seeds, [&](const QByteArray &bytes) {
        // The bytes go through a file because classify takes a path, so size and read checks are
        // part of what is tried.
        test::writeFile(path, bytes);
        const auto verdict = SettingsFile::classify(path, cameras, {});
        switch (verdict.kind) {
        case SettingsFile::FileImport::Kind::problem:
            ASSERT_FALSE(verdict.problem.isEmpty());
            break;
        case SettingsFile::FileImport::Kind::own:
            // However the input was changed, a plan may only write keys the app knows as plan
            // keys; a key invented by the changes must not get through to the defaults.
            for (auto it = verdict.own->plan.apply.cbegin(); it != verdict.own->plan.apply.cend(); ++it)
                ASSERT_TRUE(SettingsFileFormat::planKeys().contains(it.key()));
            break;
        case SettingsFile::FileImport::Kind::legacy: {
            const auto &plan = verdict.legacy->plan;
            // The three buckets must add up to the raw entries, so a damaged preference file can't
            // make a key vanish without being reported. As the sizes are compared, a key listed
            // twice would fail as well.
            ASSERT_EQ(plan.imported.size() + plan.refused.size() + plan.notUsed.size(), verdict.legacy->raw.size());
            break;
        }
        }
    }, dictionary, std::chrono::milliseconds(2000));
}

} // namespace
