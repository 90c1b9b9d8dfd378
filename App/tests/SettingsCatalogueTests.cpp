/*
 * Checks that the catalogue entries, the code that reads the settings and the controls of the
 * settings pages agree on what a stored value means. The first tests hold keys, defaults and
 * readings as literals and compare the catalogue with them. The tests with a page build it over a
 * store first and then write values straight into that store, so the controls have to follow
 * changes made behind their back. Each test opens a store under a domain of its own, and an
 * invalid QVariant stands throughout for a key that is not stored.
 */
#include "CameraStation/CameraStationModel.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"
#include "Common/DayFolderSettings.h"
#include "Common/GeneralSettings.h"
#include "Common/SalesStationSettings.h"
#include "Common/UploadSettings.h"
#include "Settings/CameraSettingsSections.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/UploadsSettingsSections.h"
#include "SalesStation/RunSalesWindowInKioskMode.h"
#include "Uploads/UploadsController.h"

#include <QuilPlatform/UserDefaults.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace quil;

namespace {

// A new UUID for each call keeps the tests apart: no value left by another test or an earlier run
// can pass for a default.
QString freshDomain()
{
    return QStringLiteral("test.catalogue.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What may be stored under a key by hand, by an older version or by an import.
const QList<QVariant> kStoredValues{QVariant(),
                                    QVariant(true),
                                    QVariant(false),
                                    QVariant(QStringLiteral("NO")),
                                    QVariant(QStringLiteral("YES")),
                                    QVariant(qlonglong(0)),
                                    QVariant(qlonglong(1)),
                                    QVariant(qlonglong(-3)),
                                    QVariant(qlonglong(45)),
                                    QVariant(7.0),
                                    QVariant(QStringLiteral("30"))};

// Names a stored value in a failure message. The type comes first because the text alone is
// ambiguous: the number 1 gives "qlonglong 1" and the text "30" gives "QString 30", and it is
// often the type that decides how a key reads.
QString shown(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) + QLatin1Char(' ') + value.toString()
                           : QStringLiteral("missing");
}

// An invalid value removes the key instead of being set, so that the tables can list "missing" as
// one more case. The removal also matters in a loop: it clears what the case before it stored.
void store(UserDefaults &defaults, const QString &key, const QVariant &value)
{
    if (value.isValid())
        defaults.set(key, value);
    else
        defaults.remove(key);
}

// How a switch reads a value that is not a stored Boolean. With a default of true, the text "NO"
// gives true under truthValue and false under boolean. With a default of false, the number 1 gives
// false under truthValue and true under boolean.
enum class Rule { truthValue, boolean };

} // namespace

// Each switch of the catalogues: its key, its default and its rule. A stored
// Boolean only (truth value) reads "NO" and 1 as the default; the store's own
// Boolean reading takes "NO" as off and 1 as on.
TEST(SettingsCatalogue, EachSwitchHasItsKeyDefaultAndRule)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    using C = CameraStationSettings;
    const struct {
        // A reference to the catalogue's own entry, so the row tests the object that the
        // application reads through. The rows live only as long as the test, the entries longer.
        const SettingKey<bool> &setting;
        // Written out again and not taken from the entry, so that a changed spelling in the
        // catalogue fails here. A key is what finds the values users have already stored: even an
        // odd spelling such as "preDoAllowBarcodeScan" has to stay as it is, or the stored choice
        // would silently fall back to the default.
        const char *key;
        bool defaultValue;
        Rule rule;
    } rows[] = {
        {C::interfaceWithQuil, "prefInterfaceWithQuil", true, Rule::truthValue},
        {C::promptForIDBeforeRecording, "prefPromptForIDBeforeRecording", false, Rule::boolean},
        {C::allowBarcodeScan, "preDoAllowBarcodeScan", false, Rule::truthValue},
        {C::promptToConfirmScan, "preDoPromptToConfirmScan", false, Rule::truthValue},
        {C::autoStartRecording, "prefAutoStartRecording", true, Rule::truthValue},
        {C::alwaysOverwriteIfExists, "prefAlwaysOverwriteIfExists", false, Rule::boolean},
        {C::allowMovieToBeEdited, "prefDoAllowMovieToBeEdited", false, Rule::boolean},
        {C::removeWorkingMovieWhenProcessed, "prefRemoveWorkingDirectoryMovieWhenProcessed", true, Rule::truthValue},
        {C::virtualCapture, "debugVirtualCapture", false, Rule::boolean},
        {C::showVideoStatusWindow, "prefShowVideoStatusWindow", true, Rule::boolean},
        {C::statusViewfinderShown, "prefStatusViewfinderShown", false, Rule::boolean},
        {C::enablePrepareForUpload, "prefEnablePrepareForUpload", false, Rule::boolean},
        {GeneralSettings::showMenuBar, "prefDoShowMenuBar", false, Rule::boolean},
        {UploadSettings::uploadIsRunning, "prefRQ7UploadIsRunning", false, Rule::boolean},
        {SalesStationSettings::findNextCustomerById, "prefFindNextCustomerById", true, Rule::boolean},
        {SalesStationSettings::loopMovieInPlayback, "prefSalesLoopMoveInPlayBack", true, Rule::boolean},
        {SalesStationSettings::runInKioskMode, "prefRunSalesWindowInKioskMode", true, Rule::truthValue},
        {SalesStationSettings::kioskOnExternalScreen, "prefKioskUseExternalScreen", true, Rule::boolean},
        {SalesStationSettings::showFindMovieButton, "prefShowFindMovieButton", false, Rule::boolean},
        {SalesStationSettings::showMakeMovieButton, "prefShowMakeMovieButton", false, Rule::boolean},
        {SalesStationSettings::customerWindowOnExternalScreen, "prefSalesShowCustomerWindowOnExternalScreen", false,
         Rule::boolean},
        {SalesStationSettings::promptForEmail, "prefPromptForEmail", false, Rule::boolean},
        {SalesStationSettings::mustConfirmEmail, "prefMustConfirmEmail", false, Rule::boolean},
        {SalesStationSettings::burnUSBFlash, "prefDoBurnUSBFlash", false, Rule::boolean},
    };
    // Expectations and not assertions throughout the loop: a row that fails is reported with its
    // key, and the rows after it are still checked.
    for (const auto &row : rows) {
        const std::string name = row.key;
        EXPECT_EQ(row.setting.key(), QString::fromLatin1(row.key));
        EXPECT_EQ(row.setting.defaultValue(), row.defaultValue) << name;
        defaults.remove(row.setting.key());
        EXPECT_EQ(row.setting.read(defaults), row.defaultValue) << name << " missing";
        // The opposite of the default is stored, since a reader that ignored the store and gave
        // its default would pass with the default itself.
        defaults.set(row.setting.key(), !row.defaultValue);
        EXPECT_EQ(row.setting.read(defaults), !row.defaultValue) << name << " stored as a Boolean";
        const bool truth = row.rule == Rule::truthValue;
        defaults.set(row.setting.key(), QStringLiteral("NO"));
        // Only rows with a default of true can tell the two rules apart here: autoStartRecording
        // stays true, findNextCustomerById turns false. Where the default is false, both rules
        // give false.
        EXPECT_EQ(row.setting.read(defaults), truth ? row.defaultValue : false) << name << " stored as NO";
        defaults.set(row.setting.key(), qlonglong(1));
        // The counterpart for rows with a default of false: allowBarcodeScan stays false under
        // truthValue, promptForEmail turns true under boolean. Where the default is true, both
        // give true, so a new row is told apart by just one of these two checks.
        EXPECT_EQ(row.setting.read(defaults), truth ? row.defaultValue : true) << name << " stored as 1";
    }
}

// The numbers and texts of the catalogues: key, default, and what one telling
// stored value reads as.
TEST(SettingsCatalogue, EachValueHasItsKeyDefaultAndRule)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    using C = CameraStationSettings;
    // Each row stores the one value that shows its rule. A negative day count reads as 0, not as
    // the default; the text "30" is no count, so the default of 7 stands; a stored 0 is a real
    // choice and is not replaced by the default of 1; a startup mode of 3 is no station and reads
    // as 5.
    const struct {
        const SettingKey<int> &setting;
        const char *key;
        int defaultValue;
        QVariant stored;
        int read;
    } counts[] = {
        {C::keepWorkingFilesDays, "prefKeepWorkingFilesDays", 0, QVariant(qlonglong(-3)), 0},
        {C::keepCustomerMovieDays, "prefKeepCustomerMovieDays", 7, QVariant(QStringLiteral("30")), 7},
        {UploadSettings::deleteDoneAfterDays, "prefRQ7UploadDeleteDoneAfterDays", 1, QVariant(qlonglong(0)), 0},
        {GeneralSettings::startupMode, "prefStartupMode", 5, QVariant(qlonglong(3)), 5},
    };
    for (const auto &row : counts) {
        EXPECT_EQ(row.setting.key(), QString::fromLatin1(row.key));
        EXPECT_EQ(row.setting.defaultValue(), row.defaultValue) << row.key;
        defaults.remove(row.setting.key());
        EXPECT_EQ(row.setting.read(defaults), row.defaultValue) << row.key << " missing";
        // The value replaces the missing entry checked just above, so a reading equal to the
        // default, as for the text "30", comes from the rule and not from an empty store.
        defaults.set(row.setting.key(), row.stored);
        EXPECT_EQ(row.setting.read(defaults), row.read) << row.key << " stored as " << shown(row.stored).toStdString();
    }
    // Unlike the day counts, these entries do parse text: "2.5" reads as 2.5, and a whole number
    // such as 45 is taken as well. Text that is no number gives 0. The "soon" row cannot show
    // whether that 0 is the default, which is 0 too; the frame rate row can, because its default
    // is 29.97.
    const struct {
        const SettingKey<double> &setting;
        const char *key;
        double defaultValue;
        QVariant stored;
        double read;
    } numbers[] = {
        {C::delayRecordingSeconds, "prefDelayRecordingInSeconds", 0, QVariant(QStringLiteral("2.5")), 2.5},
        {C::additionalRecordingSeconds, "prefAdditionalRecordingInSeconds", 0, QVariant(QStringLiteral("soon")), 0},
        {C::recordingTimeLimit, "prefKioskRecordingTimeLimit", 0, QVariant(qlonglong(45)), 45},
        // A frame rate that is no number asks for none, not for the default.
        {C::captureFrameRate, "prefCaptureFrameRate", 29.97, QVariant(QStringLiteral("fast")), 0},
        {C::statusPanelScale, "prefStatusPanelScale", 1.0, QVariant(1.5), 1.5},
    };
    for (const auto &row : numbers) {
        EXPECT_EQ(row.setting.key(), QString::fromLatin1(row.key));
        EXPECT_EQ(row.setting.defaultValue(), row.defaultValue) << row.key;
        defaults.remove(row.setting.key());
        EXPECT_EQ(row.setting.read(defaults), row.defaultValue) << row.key << " missing";
        defaults.set(row.setting.key(), row.stored);
        // Compared exactly, without a tolerance. That holds because the readings in the table
        // (2.5, 0, 45 and 1.5) have exact binary forms; a new row with a computed or rounded
        // reading would need EXPECT_NEAR.
        EXPECT_EQ(row.setting.read(defaults), row.read) << row.key << " stored as " << shown(row.stored).toStdString();
    }
    // Free texts read back as stored, and a number is turned into text, so 7 reads as "7". The
    // choices are stricter: "above" and "Fade" match none of their raw values because of the
    // letter case, and the default comes back instead.
    const struct {
        const SettingKey<QString> &setting;
        const char *key;
        const char *defaultValue;
        QVariant stored;
        const char *read;
    } texts[] = {
        {C::pipelineMode, "prefPipelineMode", "auto", QVariant(QStringLiteral("script")), "script"},
        {C::desiredCamera, "prefDesiredCamera", "", QVariant(QStringLiteral("cam-1")), "cam-1"},
        {C::desiredMicrophone, "prefDesiredMicrophone", "", QVariant(QStringLiteral("mic-1")), "mic-1"},
        {C::capturePreset, "prefLastCaptureDevice2", "AVCaptureSessionPresetHigh",
         QVariant(QStringLiteral("AVCaptureSessionPreset1280x720")), "AVCaptureSessionPreset1280x720"},
        {C::captureVideoSize, "prefCaptureVideoSize", "1920x1080", QVariant(QStringLiteral("1280x720")), "1280x720"},
        // A choice reads only its own raw values, letter case included.
        {C::statusViewfinderPosition, "prefStatusViewfinderPosition", "Below", QVariant(QStringLiteral("above")),
         "Below"},
        {C::statusViewfinderShowStyle, "prefStatusViewfinderShowStyle", "slide", QVariant(QStringLiteral("Fade")),
         "slide"},
        {C::copyToUploadFolderSource, "prefCopyToUploadFolderSource", "directUpload",
         QVariant(QStringLiteral("webUploadFolder")), "webUploadFolder"},
        {C::systemReadyMessage, "prefSystemReadyMessage", "System Ready…", QVariant(qlonglong(7)), "7"},
    };
    for (const auto &row : texts) {
        EXPECT_EQ(row.setting.key(), QString::fromLatin1(row.key));
        // The default of systemReadyMessage ends in a non-ASCII ellipsis, so the literals are
        // decoded as UTF-8. The keys are plain ASCII, for which Latin-1 does.
        EXPECT_EQ(row.setting.defaultValue(), QString::fromUtf8(row.defaultValue)) << row.key;
        defaults.remove(row.setting.key());
        EXPECT_EQ(row.setting.read(defaults), QString::fromUtf8(row.defaultValue)) << row.key << " missing";
        defaults.set(row.setting.key(), row.stored);
        EXPECT_EQ(row.setting.read(defaults), QString::fromUtf8(row.read))
            << row.key << " stored as " << shown(row.stored).toStdString();
    }
}

// The App's own readers of the catalogue keys (those that wrap a catalogue
// entry with a rule of their own: clamping, a folder-safe pattern, a reading
// shared by both stations) give the catalogue's default on a fresh store, so
// that what the settings window shows on a fresh install is what the App does.
// The stations read the other keys through their catalogue entries directly;
// SalesStationModel's own test checks what it does on a fresh store.
TEST(SettingsCatalogue, TheAppsReadersGiveTheCatalogueDefaultOnAFreshStore)
{
    // Const, and nothing is ever stored in it: each reader below meets a missing key and has to
    // come up with the default by itself.
    const UserDefaults fresh(freshDomain(), UserDefaults::Access::ReadWrite, {});
    using C = CameraStationSettings;
    const struct {
        QString key;
        // QVariant lets Booleans, numbers and texts share one table. The catalogue's side is asked
        // for at run time and not written as a literal, because the point is that the two sides
        // agree; changing a default in the catalogue alone makes this test fail for a reader that
        // keeps its own copy.
        QVariant catalogue;
        QVariant read;
    } readers[] = {
        {SalesStationSettings::runInKioskMode.key(), SalesStationSettings::runInKioskMode.defaultValue(),
         runSalesWindowInKioskMode(fresh)},
        {C::interfaceWithQuil.key(), C::interfaceWithQuil.defaultValue(), AppPrefs::interfaceWithQuil(fresh)},
        {C::autoStartRecording.key(), C::autoStartRecording.defaultValue(), CameraStationModel::autoStartRecording(fresh)},
        {C::removeWorkingMovieWhenProcessed.key(), C::removeWorkingMovieWhenProcessed.defaultValue(),
         CameraStationModel::removeWorkingMovieWhenProcessed(fresh)},
        {C::showVideoStatusWindow.key(), C::showVideoStatusWindow.defaultValue(),
         CameraStationModel::showVideoStatusWindow(fresh)},
        {C::keepWorkingFilesDays.key(), C::keepWorkingFilesDays.defaultValue(), AppPrefs::keepWorkingFilesDays(fresh)},
        {C::keepCustomerMovieDays.key(), C::keepCustomerMovieDays.defaultValue(), AppPrefs::keepCustomerMovieDays(fresh)},
        {DayFolderSettings::dailyDateFormat.key(), DayFolderSettings::dailyDateFormat.defaultValue(),
         AppPrefs::dailyDateFormat(fresh)},
        {DayFolderSettings::workingDayCutoffMinutes.key(), DayFolderSettings::workingDayCutoffMinutes.defaultValue(),
         AppPrefs::workingDayCutoffMinutes(fresh)},
        {UploadSettings::deleteDoneAfterDays.key(), UploadSettings::deleteDoneAfterDays.defaultValue(),
         UploadsController::deleteDoneAfterDays(fresh)},
    };
    for (const auto &reader : readers)
        EXPECT_EQ(reader.read, reader.catalogue) << reader.key.toStdString();
}

// "NO" stored as text is no truth value: the model starts a companion's
// customer by itself, and the Auto-start box shows it checked. Unchecking the
// box stores a real false, which both then read as off.
TEST(SettingsCatalogue, AutoStartStoredAsNOReadsAlikeInTheFormAndTheModel)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections form(defaults);
    // The check box is found by its object name, which is the settings key itself. Renaming either
    // one leaves a null pointer, which the assertion below catches before it is used.
    auto *box = form.findChild<QCheckBox *>(QStringLiteral("prefAutoStartRecording"));
    ASSERT_TRUE(box);
    defaults.set(QStringLiteral("prefAutoStartRecording"), QStringLiteral("NO"));
    EXPECT_TRUE(CameraStationModel::autoStartRecording(defaults));
    EXPECT_TRUE(box->isChecked());

    // click() goes through the signals a user's click would set off, so this also tests the way
    // from the box to the store. The box was checked, hence the click unchecks it.
    box->click();
    EXPECT_EQ(defaults.value(QStringLiteral("prefAutoStartRecording")), QVariant(false));
    EXPECT_FALSE(CameraStationModel::autoStartRecording(defaults));
    EXPECT_FALSE(box->isChecked());
}

// A switch of the settings form shows what the code that reads its key acts
// on, whatever is stored: "NO" as text leaves takes starting by themselves,
// so the box shows them doing so.
TEST(SettingsCatalogue, SwitchesShowWhatTheReadersDo)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections form(defaults);
    struct Switch {
        const SettingKey<bool> &setting;
        // A std::function, because the readers belong to different classes; each lambda brings one
        // of them to the same signature.
        std::function<bool(const UserDefaults &)> read;
    };
    const Switch switches[] = {
        {CameraStationSettings::autoStartRecording, [](const UserDefaults &d) { return CameraStationModel::autoStartRecording(d); }},
        {CameraStationSettings::removeWorkingMovieWhenProcessed,
         [](const UserDefaults &d) { return CameraStationModel::removeWorkingMovieWhenProcessed(d); }},
        {CameraStationSettings::interfaceWithQuil, [](const UserDefaults &d) { return AppPrefs::interfaceWithQuil(d); }},
        {CameraStationSettings::showVideoStatusWindow,
         [](const UserDefaults &d) { return CameraStationModel::showVideoStatusWindow(d); }},
    };
    for (const Switch &entry : switches) {
        auto *box = form.findChild<QCheckBox *>(entry.setting.key());
        ASSERT_TRUE(box) << entry.setting.key().toStdString();
        // The values are stored one after another under the same key while the page stays open.
        // For autoStartRecording the box goes from checked (missing) through true to false, and is
        // checked again at "NO", which falls back to the default of true.
        for (const QVariant &value : kStoredValues) {
            store(defaults, entry.setting.key(), value);
            // Read straight after the store was changed, with no turn of the event loop between:
            // the page has to update its box within the call that sets the value. An update queued
            // for later would fail here.
            EXPECT_EQ(box->isChecked(), entry.read(defaults))
                << entry.setting.key().toStdString() << " stored as " << shown(value).toStdString();
        }
    }
}

// Compares the day count in each stepper with the number its reader returns for the same stored
// value, so that the page never promises to keep files for longer or shorter than the reader says,
// apart from the stepper's upper limit.
TEST(SettingsCatalogue, DayCountsShowWhatTheSweepsKeep)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections camera(defaults);
    UploadsSettingsSections uploads(defaults);
    struct Count {
        // The steppers are spread over two pages, so each row names the page to search. Both pages
        // are open on the same store at once.
        QWidget *form;
        const SettingKey<int> &setting;
        std::function<int(const UserDefaults &)> read;
    };
    const Count counts[] = {
        {&camera, CameraStationSettings::keepWorkingFilesDays, [](const UserDefaults &d) { return AppPrefs::keepWorkingFilesDays(d); }},
        {&camera, CameraStationSettings::keepCustomerMovieDays, [](const UserDefaults &d) { return AppPrefs::keepCustomerMovieDays(d); }},
        {&uploads, UploadSettings::deleteDoneAfterDays, [](const UserDefaults &d) { return UploadsController::deleteDoneAfterDays(d); }},
    };
    for (const Count &entry : counts) {
        auto *stepper = entry.form->findChild<QSpinBox *>(entry.setting.key());
        ASSERT_TRUE(stepper) << entry.setting.key().toStdString();
        // With a maximum of 30, say, a stored 45 that the reader returns as 45 would be expected
        // to show as 30. Only the upper end is cut: a reader that returned a negative count would
        // fail the test unless the stepper showed that count too.
        for (const QVariant &value : kStoredValues) {
            store(defaults, entry.setting.key(), value);
            // The stepper can show no more than its maximum.
            EXPECT_EQ(stepper->value(), std::min(entry.read(defaults), stepper->maximum()))
                << entry.setting.key().toStdString() << " stored as " << shown(value).toStdString();
        }
    }
}

// One default for the startup mode: any number that is no station opens the
// mode picker; the General page lists the two stations and marks neither then.
TEST(SettingsCatalogue, StartupModeOtherThanAStationReadsAsThePicker)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    GeneralSettingsSections general(defaults);
    auto *mode = general.findChild<QComboBox *>(QStringLiteral("startupModePicker"));
    ASSERT_TRUE(mode);
    // Two entries only: the picker is no choice of its own in the list, which is why an index of
    // -1 has to stand for it below.
    ASSERT_EQ(mode->count(), 2);
    const struct {
        QVariant stored;
        int expected;
    } cases[] = {{QVariant(), GeneralSettings::kNoStation},
                 {QVariant(qlonglong(0)), GeneralSettings::kNoStation},
                 {QVariant(qlonglong(1)), int(AppMode::cameraStation)},
                 {QVariant(qlonglong(2)), int(AppMode::salesStation)},
                 {QVariant(qlonglong(7)), GeneralSettings::kNoStation}};
    // The order of the cases matters a little: 7 comes after 2, so the mark set for a station has
    // to be taken away again, not merely never set.
    for (const auto &entry : cases) {
        store(defaults, GeneralSettings::startupMode.key(), entry.stored);
        EXPECT_EQ(GeneralSettings::startupMode.read(defaults), entry.expected) << shown(entry.stored).toStdString();
        // -1 is the index of a QComboBox with no current entry. For a station the entry is looked
        // up by its data, the number of the mode, so the test does not depend on the order of the
        // list.
        const int marked = entry.expected == GeneralSettings::kNoStation ? -1 : mode->findData(entry.expected);
        EXPECT_EQ(mode->currentIndex(), marked) << shown(entry.stored).toStdString();
    }
}
