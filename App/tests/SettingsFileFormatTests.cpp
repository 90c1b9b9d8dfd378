/*
 * Checks how settings documents are recognised, built, written and turned into import plans, and
 * how raw 2.x preferences are sorted and applied. The SettingsFileFormat tests mostly work on maps
 * built in memory; one goes through a real file, to see that value types and permissions survive.
 * The LegacyImport tests follow a raw map into the imported, refused and notUsed buckets, then
 * check separately what applying such buckets stores and logs. The last test works on the file at
 * legacyPrefsFilePath() and removes it before and after.
 */
#include "Settings/LegacyImportRequest.h"
#include "Settings/LegacyPrefsPlan.h"
#include "Settings/SettingsFileFormat.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/TestFiles.h>

#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quil;

namespace {

using Kind = SettingsFileFormat::Detection::Kind;
const QStringList kNoArguments{QStringLiteral("QuilVideoAppTests")};

// Literals in these tests hold curly quotes and dashes, so they have to be decoded as UTF-8 to
// match the message texts.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(SettingsFileFormat, DetectLooksAtTheFormatNumberOnly)
{
    // Numbers up to 3 are own, even negative ones, and 4 is tooNew. Reals are cut, not rounded, so
    // 3.9 is read as 3 and stays own. 1e300 doesn't fit a 64-bit integer and text isn't converted,
    // so both fall back to legacy, where the version column isn't compared.
    const struct {
        const char *what;
        QVariantMap dictionary;
        Kind kind;
        qlonglong version;
    } cases[] = {
        {"format 3", {{s("QuilVideoSettingsFormat"), qlonglong(3)}}, Kind::own, 3},
        {"format 1", {{s("QuilVideoSettingsFormat"), qlonglong(1)}}, Kind::own, 1},
        {"negative", {{s("QuilVideoSettingsFormat"), qlonglong(-2)}}, Kind::own, -2},
        {"real 3.9 truncates", {{s("QuilVideoSettingsFormat"), 3.9}}, Kind::own, 3},
        {"Boolean counts as 1", {{s("QuilVideoSettingsFormat"), true}}, Kind::own, 1},
        {"format 4", {{s("QuilVideoSettingsFormat"), qlonglong(4)}}, Kind::tooNew, 4},
        {"text 3", {{s("QuilVideoSettingsFormat"), s("3")}}, Kind::legacy, 0},
        {"settings without format", {{s("settings"), QVariantMap()}}, Kind::legacy, 0},
        {"real out of range", {{s("QuilVideoSettingsFormat"), 1e300}}, Kind::legacy, 0},
    };
    for (const auto &c : cases) {
        const auto detection = SettingsFileFormat::detect(c.dictionary);
        EXPECT_EQ(detection.kind, c.kind) << c.what;
        if (c.kind != Kind::legacy) {
            EXPECT_EQ(detection.version, c.version) << c.what;
        }
    }
}

// The version word is a v followed by a digit: "v2.9.4[7]" ends at the bracket, and the V of
// "Quil-Video" isn't mistaken for it. With no such word, as in "version v", the whole text is
// returned.
TEST(SettingsFileFormat, SourceAppVersionTakesTheVersionWordOrTheWholeText)
{
    const std::pair<QVariant, std::optional<QString>> cases[] = {
        {s("v2.9.4 build 7 (arm64)"), s("v2.9.4")},
        {s("v2.9.4[7]"), s("v2.9.4")},
        {s("Quil-Video v2.8 beta"), s("v2.8")},
        {s("2.9.4"), s("2.9.4")},
        {s("version v"), s("version v")},
        {s(""), std::nullopt},
        {qlonglong(294), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &[stored, version] : cases) {
        QVariantMap legacy;
        // An invalid QVariant means the key is left out of the map, which tests a missing entry
        // and not a null one.
        if (stored.isValid())
            legacy.insert(s("prefAppVersion"), stored);
        EXPECT_EQ(SettingsFileFormat::sourceAppVersion(legacy), version) << stored.toString().toStdString();
    }
}

TEST(SettingsFileFormat, DocumentHoldsOnlyKnownStoredKeysAndNamesConnectedDevices)
{
    const QList<SettingsFileDevice> cameras{{s("cam-1"), s("Studio Cam")}};
    const QList<SettingsFileDevice> microphones{{s("mic-1"), s("Desk Mic")}};
    // The upload, last-tab and section keys aren't in planKeys(), so none of them may reach the
    // document. The empty microphone ID is a stored value in its own right and has to be kept.
    const QVariantMap stored{{s("prefStartupMode"), qlonglong(1)},
                             {s("prefDoShowMenuBar"), true},
                             {s("prefDesiredCamera"), s("cam-1")},
                             {s("prefDesiredMicrophone"), s("")},
                             {s("prefRQ7UploadAccount"), s("shop")},
                             {s("prefRQ7UploadKeyPassword"), s("0123abcd")},
                             {s("uiCameraLastSettingsTab"), s("more")},
                             {s("settingsSectionExpanded.General"), true}};
    const QDateTime savedAt = QDateTime::currentDateTime();
    const auto document = SettingsFileFormat::makeDocument(
        stored, SettingsFileFormat::planKeys(), s("prefDesiredCamera"), s("prefDesiredMicrophone"), s("QuilVideo 3.0 (1)"),
        savedAt, std::nullopt, cameras, microphones);

    // desiredCameraName is looked up in the camera list by the ID cam-1. The empty microphone ID
    // matches no device, so it gets no name although a microphone is connected.
    const QVariantMap expectedSettings{{s("prefStartupMode"), qlonglong(1)},
                                       {s("prefDoShowMenuBar"), true},
                                       {s("prefDesiredCamera"), s("cam-1")},
                                       {s("desiredCameraName"), s("Studio Cam")},
                                       {s("prefDesiredMicrophone"), s("")}};
    EXPECT_EQ(document.value(s("settings")).toMap(), expectedSettings);
    EXPECT_EQ(document.value(s("QuilVideoSettingsFormat")), QVariant(qlonglong(3)));
    EXPECT_EQ(document.value(s("savedBy")).toString(), s("QuilVideo 3.0 (1)"));
    EXPECT_FALSE(document.contains(s("provenance")));

    // With no devices connected cam-1 can't be named, so the name key is omitted, not written
    // empty. Provenance differs in the same way: nullopt above leaves the key out, an empty map
    // here still writes it.
    const auto unplugged = SettingsFileFormat::makeDocument(stored, SettingsFileFormat::planKeys(), s("prefDesiredCamera"),
                                                            s("prefDesiredMicrophone"), {}, savedAt, QVariantMap(), {}, {});
    EXPECT_FALSE(unplugged.value(s("settings")).toMap().contains(s("desiredCameraName")));
    EXPECT_TRUE(unplugged.contains(s("provenance")));
}

TEST(SettingsFileFormat, WrittenFileKeepsEveryTypeAndCountsItsSettings)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(s("QuilVideoSettings.plist"));
    const QVariantMap settings{{s("prefDoShowMenuBar"), false},
                               {s("prefKeepCustomerMovieDays"), qlonglong(1)},
                               {s("prefCaptureFrameRate"), 25.0},
                               {s("prefAppearance"), s("dark")}};
    const QVariantMap document{{s("QuilVideoSettingsFormat"), qlonglong(3)}, {s("settings"), settings}};
    // The result counts the entries under settings, 4 here, and not the document's two top-level
    // keys.
    EXPECT_EQ(SettingsFileFormat::write(document, path, SettingsFileFormat::Access::OwnerOnly), 4);
    const QVariantMap back = PropertyList::readFile(path).toMap();
    EXPECT_EQ(back, document);
    // Comparing the maps isn't enough, because QVariant compares numeric types by value and takes
    // false and 0 as equal. A switch that came back as an integer would pass the check above.
    EXPECT_EQ(back.value(s("settings")).toMap().value(s("prefDoShowMenuBar")).typeId(), QMetaType::Bool);
    EXPECT_EQ(back.value(s("settings")).toMap().value(s("prefKeepCustomerMovieDays")).typeId(), QMetaType::LongLong);
    // The mask 0x7077 keeps the owner, group and other bits and drops the 0x0700 bits, which
    // repeat the current user's own rights. Read and write for the owner, 0x6000, must be all that
    // remains.
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // A document without settings is accepted and counts as 0, while a missing parent folder isn't
    // created and ends in an exception.
    EXPECT_EQ(SettingsFileFormat::write({{s("QuilVideoSettingsFormat"), qlonglong(3)}}, path), 0);
    EXPECT_THROW(SettingsFileFormat::write(document, folder.filePath(s("missing/x.plist"))), PlatformError);
}

// The ID is tried first, then the name, and an empty ID, meaning System Default, is the last
// resort. A note appears only when a stored ID wasn't found, as the user then gets something other
// than what was saved.
TEST(SettingsFileFormat, DeviceResolutionPrefersTheIDThenTheName)
{
    // Both devices share one name, so when usb-1 is gone the name matches twice and the first in
    // the list, usb-2, has to win.
    const QList<SettingsFileDevice> devices{{s("usb-2"), s("Studio Cam")}, {s("usb-3"), s("Studio Cam")}};
    // A name without an ID is ignored, and a matching ID wins over a differing name. The last two
    // rows separate an empty name, still quoted in the note, from a missing one, where the ID is
    // shown instead.
    const struct {
        std::optional<QString> id;
        std::optional<QString> name;
        QString stored;
        std::optional<QString> note;
    } cases[] = {
        {std::nullopt, s("Studio Cam"), s(""), std::nullopt},
        {s(""), std::nullopt, s(""), std::nullopt},
        {s("usb-3"), s("Other"), s("usb-3"), std::nullopt},
        {s("usb-1"), s("Studio Cam"), s("usb-2"), s("Camera “Studio Cam” found under a new ID (other USB port) — using it")},
        {s("usb-1"), s("Gone Cam"), s(""), s("Camera “Gone Cam” isn't connected — using System Default")},
        {s("usb-1"), s(""), s(""), s("Camera “” isn't connected — using System Default")},
        {s("usb-1"), std::nullopt, s(""), s("Camera usb-1 isn't connected — using System Default")},
    };
    for (const auto &c : cases) {
        const auto resolved = SettingsFileFormat::resolveDevice(c.id, c.name, devices, s("Camera"));
        EXPECT_EQ(resolved.id, c.stored) << c.id.value_or(s("none")).toStdString();
        EXPECT_EQ(resolved.note, c.note) << c.id.value_or(s("none")).toStdString();
    }
}

TEST(SettingsFileFormat, OwnPlanWithRemovalsClearsEveryOtherKey)
{
    // The four entries take three routes: prefStartupMode is applied, the upload and last-tab keys
    // are reported as unknown, and desiredCameraName shows up in neither list because it only
    // helps to find the camera.
    const QVariantMap document{
        {s("settings"), QVariantMap{{s("prefStartupMode"), qlonglong(2)},
                                    {s("uiCameraLastSettingsTab"), s("pref")},
                                    {s("prefRQ7UploadAccount"), s("shop")},
                                    {s("desiredCameraName"), s("Studio Cam")}}}};
    const auto keys = SettingsFileFormat::planKeys();
    const auto plan = SettingsFileFormat::makeOwnPlan(document, keys, s("prefDesiredCamera"), s("prefDesiredMicrophone"),
                                                      {}, {}, true);
    EXPECT_EQ(plan.apply, (QVariantMap{{s("prefStartupMode"), qlonglong(2)}}));
    EXPECT_EQ(plan.unknown, (QStringList{s("prefRQ7UploadAccount"), s("uiCameraLastSettingsTab")}));
    // One key is applied, so every other plan key is removed. prefDesiredCamera is among them
    // because the document holds a camera name but no ID.
    EXPECT_EQ(plan.remove.size(), keys.size() - 1);
    EXPECT_TRUE(std::is_sorted(plan.remove.cbegin(), plan.remove.cend()));
    EXPECT_TRUE(plan.remove.contains(s("prefDesiredCamera")));
    EXPECT_EQ(SettingsFileFormat::knownSettingsKeys().size(), 48);
}

TEST(LegacyImport, PlanPutsEveryKeyInOneBucketWithItsReason)
{
    // These 12 entries must split into 2 imported, 8 refused and 2 not used, with none lost or
    // listed twice. Refused keys are recognised and carry a reason; the notUsed ones are just
    // names this app has no setting for.
    const QVariantMap raw{
        {s("prefAppVersion"), s("v2.9.4")},
        {s("prefDesiredCamera"), s("0x1420000")},
        {s("prefLastCaptureDeviceAudio"), s("x")},
        {s("prefLegacyImportOffered"), true},
        {s("prefOriginalVideosFolderAliasData"), QByteArray("bookmark")},
        {s("prefOriginalVideosFolder"), s("/srv/Originals")},
        {s("prefOriginalVideosFolderIsValid"), true},
        {s("prefStartupMode"), qlonglong(3)},
        {s("prefKeepCustomerMovieDays"), qlonglong(14)},
        {s("prefKeepWorkingFilesDays"), qlonglong(-4)},
        {s("NSWindow Frame Main"), s("0 0 10 10")},
        {s("Zebra"), qlonglong(1)},
    };
    const auto plan = planLegacyImport(raw, SettingsFileFormat::knownSettingsKeys());
    EXPECT_EQ(plan.imported, (QVariantMap{{s("prefKeepCustomerMovieDays"), qlonglong(14)},
                                          {s("prefOriginalVideosFolder"), s("/srv/Originals")}}));
    const QString device = s("USB-port-based device ID — this app picks the external camera and its own audio");
    // The list is in key order, not grouped by reason. prefKeepWorkingFilesDays is a key this app
    // has, but -4 is below its range, so it is refused and not raised to 0.
    const QList<LegacyPrefsPlan::Skip> refused{
        {s("prefAppVersion"), s("old app's version string")},
        {s("prefDesiredCamera"), device},
        {s("prefKeepWorkingFilesDays"), s("value must be a whole number from 0 to 36500")},
        {s("prefLastCaptureDeviceAudio"), device},
        {s("prefLegacyImportOffered"), s("import bookkeeping")},
        {s("prefOriginalVideosFolderAliasData"), s("old app's folder bookmark — the folder path itself is imported")},
        {s("prefOriginalVideosFolderIsValid"), s("old app's folder-check flag")},
        {s("prefStartupMode"), s("station mode 3 isn't in this app (DVD station shelved)")},
    };
    EXPECT_EQ(plan.refused, refused);
    EXPECT_EQ(plan.notUsed, (QStringList{s("NSWindow Frame Main"), s("Zebra")}));
}

// Reals are cut to integers before the check, so 1.7 passes as station 1. Text isn't parsed: "2"
// is reported as mode -1 and refused, although the number 2 is accepted.
TEST(LegacyImport, StartupModeIsTakenOnlyAsStationOneOrTwo)
{
    const std::pair<QVariant, std::optional<QString>> cases[] = {
        {qlonglong(2), std::nullopt},
        {1.7, std::nullopt},
        {qlonglong(5), s("station mode 5 isn't in this app (DVD station shelved)")},
        {s("2"), s("station mode -1 isn't in this app (DVD station shelved)")},
    };
    for (const auto &[value, refusal] : cases)
        EXPECT_EQ(legacyValueRefusal(s("prefStartupMode"), value), refusal) << value.toString().toStdString();
}

// Binary data and collections are reduced to a kind or a count, so their contents don't show. A
// whole real loses its fraction, and dates are written in UTC with the offset.
TEST(LegacyImport, ValueTextShowsEachKindBriefly)
{
    const std::pair<QVariant, const char *> cases[] = {
        {QVariant(), "nil"},
        {s("abc"), "\"abc\""},
        {true, "1"},
        {false, "0"},
        {qlonglong(120), "120"},
        {29.97, "29.97"},
        {5.0, "5"},
        {QByteArray("xy"), "<data>"},
        {QVariantList{1, 2, 3}, "<3 items>"},
        {QVariantMap(), "<0 entries>"},
        {QDateTime(QDate(2026, 3, 1), QTime(14, 25, 30), Qt::UTC), "2026-03-01 14:25:30 +0000"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(legacyValueText(value), s(text));
}

TEST(LegacyImport, ApplyWritesLogsAndMarksTheOfferMade)
{
    UserDefaults defaults(s("test.LegacyApply"), UserDefaults::Access::ReadWrite, kNoArguments);
    defaults.setPersistentDomain({{s("prefAppearance"), s("light")}});
    test::LogCapture log;
    // The path contains %3, which QString::arg would take for a placeholder if the path were
    // filled in before later arguments. It has to reach the log unchanged.
    applyLegacyImport(defaults, {{s("prefStartupMode"), qlonglong(2)}, {s("prefDoShowMenuBar"), true}},
                      {{s("prefAppVersion"), s("old app's version string")}}, {s("A"), s("B")}, s("/tmp/%3 old.plist"));
    EXPECT_EQ(defaults.value(s("prefStartupMode")), QVariant(qlonglong(2)));
    EXPECT_EQ(defaults.value(s("prefDoShowMenuBar")).typeId(), QMetaType::Bool);
    EXPECT_EQ(defaults.value(s("prefLegacyImportOffered")), QVariant(true));
    EXPECT_EQ(defaults.value(s("prefAppearance")), QVariant(s("light")));
    EXPECT_EQ(log.messages(s("prefs")),
              (QStringList{s("Imported 2 settings from /tmp/%3 old.plist; skipped 1 on purpose, 2 not used here"),
                           s("  imported prefDoShowMenuBar = 1"), s("  imported prefStartupMode = 2"),
                           s("  skipped prefAppVersion: old app's version string"), s("  not used here: A, B")}));
}

TEST(LegacyImport, ThisComputersSettingsComeFromTheCopiedPreferenceFile)
{
    const QString path = legacyPrefsFilePath();
    EXPECT_TRUE(path.startsWith(StandardPaths::home() + s("/Library/Preferences/")));
    // This is the location the app itself reads, not one in a temporary folder, so a file left
    // there would upset the check for a missing one.
    QFile::remove(path);
    EXPECT_FALSE(LegacyImportRequest::fromThisMac());
    test::writeFile(path, "not a property list");
    EXPECT_FALSE(readLegacyPrefsDomain());
    test::writeFile(path, PropertyList::toData(QVariantMap{{s("prefStartupMode"), qlonglong(1)}},
                                               PropertyList::Format::Binary));
    const auto request = LegacyImportRequest::fromThisMac();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->source, s("Quil-Video settings on this computer"));
    EXPECT_EQ(request->plan.imported, (QVariantMap{{s("prefStartupMode"), qlonglong(1)}}));
    EXPECT_TRUE(request->sourceModifiedAt);
    // Two requests made from the same unchanged file still get different ids, so an id stands for
    // one reading, not for the content.
    EXPECT_NE(LegacyImportRequest::fromThisMac()->id, request->id);
    QFile::remove(path);
}

} // namespace
