/*
 * Checks how stored settings become typed values when they are missing, of another type or out of
 * range, and how the station's enum choices convert to and from raw strings. The reader tests run
 * from one table: a loop empties the test's settings domain, stores the row's value if it has one,
 * then calls the row's reader on that domain. The remaining tests call conversion functions
 * directly and share no state.
 */
#include "CameraStation/CameraStationModel.h"
#include "Uploads/UploadCopySource.h"
#include "Common/ViewfinderPosition.h"
#include "Common/ViewfinderShowStyle.h"
#include "Common/StoredValue.h"

#include <QuilPlatform/UserDefaults.h>

#include <QHash>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>

using namespace quil;

namespace {

class CameraStationSettings : public ::testing::Test {
protected:
    CameraStationSettings()
        : defaults(QStringLiteral("test.CameraStationSettings"), UserDefaults::Access::ReadWrite,
                   QStringList{QStringLiteral("QuilVideoAppTests")})
    {
        // The domain name is fixed, so values stored by an earlier run could still be there;
        // emptying it first makes a missing key really missing.
        defaults.setPersistentDomain({});
    }

    UserDefaults defaults;
};

// One row of the reader table. The reader returns a QVariant so that Boolean, number and text
// readers fit the same table.
struct ReaderCase {
    const char *what;
    const char *key;
    QVariant stored; // invalid: missing
    std::function<QVariant(const UserDefaults &)> read;
    QVariant expected;
};

// These wrappers turn the model's typed results into QVariant, which gives them all the signature
// that ReaderCase::read needs.
QVariant autoStart(const UserDefaults &d) { return CameraStationModel::autoStartRecording(d); }
QVariant removeWorking(const UserDefaults &d) { return CameraStationModel::removeWorkingMovieWhenProcessed(d); }
QVariant keepWorking(const UserDefaults &d) { return CameraStationModel::keepWorkingFilesDays(d); }
QVariant keepCustomer(const UserDefaults &d) { return CameraStationModel::keepCustomerMovieDays(d); }
QVariant readyMessage(const UserDefaults &d) { return CameraStationModel::systemReadyMessage(d); }
QVariant showStatus(const UserDefaults &d) { return CameraStationModel::showVideoStatusWindow(d); }

} // namespace

TEST_F(CameraStationSettings, ReadersGiveTheirDefaultForMissingOrWronglyTypedValues)
{
    // The last character is a single ellipsis, not three dots, and the comparison is exact.
    const QString ready = QStringLiteral("System Ready…");
    // The readers differ in strictness. Auto start accepts just a real Boolean, so 0 and "no" both
    // give its default, true; the status window setting also takes 0 and "NO" as false and 2 as
    // true. For day counts a wrong type gives the default, but a negative whole number becomes 0:
    // for the customer movies "30" gives 7 while -3 gives 0. A number too large for an int is held
    // at INT_MAX.
    const ReaderCase cases[] = {
        {"auto start missing", "prefAutoStartRecording", {}, autoStart, true},
        {"auto start as the text no", "prefAutoStartRecording", QStringLiteral("no"), autoStart, true},
        {"auto start as 0", "prefAutoStartRecording", 0, autoStart, true},
        {"auto start false", "prefAutoStartRecording", false, autoStart, false},
        {"remove working false", "prefRemoveWorkingDirectoryMovieWhenProcessed", false, removeWorking, false},
        {"remove working as text", "prefRemoveWorkingDirectoryMovieWhenProcessed", QStringLiteral("NO"), removeWorking, true},
        {"keep working missing", "prefKeepWorkingFilesDays", {}, keepWorking, 0},
        {"keep working 3", "prefKeepWorkingFilesDays", 3, keepWorking, 3},
        {"keep working -2", "prefKeepWorkingFilesDays", -2, keepWorking, 0},
        {"keep working as text", "prefKeepWorkingFilesDays", QStringLiteral("5"), keepWorking, 0},
        {"keep customer missing", "prefKeepCustomerMovieDays", {}, keepCustomer, 7},
        {"keep customer 0", "prefKeepCustomerMovieDays", 0, keepCustomer, 0},
        {"keep customer -3", "prefKeepCustomerMovieDays", -3, keepCustomer, 0},
        {"keep customer 30", "prefKeepCustomerMovieDays", 30, keepCustomer, 30},
        {"keep customer as a real", "prefKeepCustomerMovieDays", 30.0, keepCustomer, 7},
        {"keep customer as a Boolean", "prefKeepCustomerMovieDays", true, keepCustomer, 7},
        {"keep customer as text", "prefKeepCustomerMovieDays", QStringLiteral("30"), keepCustomer, 7},
        {"keep customer beyond an int", "prefKeepCustomerMovieDays", qlonglong(1) << 40, keepCustomer, INT_MAX},
        {"ready missing", "prefSystemReadyMessage", {}, readyMessage, ready},
        {"ready blanks", "prefSystemReadyMessage", QStringLiteral("   "), readyMessage, ready},
        {"ready padded", "prefSystemReadyMessage", QStringLiteral(" Go \n"), readyMessage, QStringLiteral("Go")},
        {"ready as a list", "prefSystemReadyMessage", QVariantList{1}, readyMessage, ready},
        {"status missing", "prefShowVideoStatusWindow", {}, showStatus, true},
        {"status false", "prefShowVideoStatusWindow", false, showStatus, false},
        {"status 0", "prefShowVideoStatusWindow", 0, showStatus, false},
        {"status 2", "prefShowVideoStatusWindow", 2, showStatus, true},
        {"status NO", "prefShowVideoStatusWindow", QStringLiteral("NO"), showStatus, false},
    };
    for (const auto &c : cases) {
        // The expectation below is shared by all rows, so this names the failing one.
        SCOPED_TRACE(c.what);
        // Removes what the previous row stored, since the domain lives for the whole test.
        defaults.setPersistentDomain({});
        if (c.stored.isValid())
            defaults.set(QString::fromLatin1(c.key), c.stored);
        EXPECT_EQ(c.read(defaults), c.expected);
    }
}

// The kind of the stored value decides, not whether it could be converted. A mismatch gives
// nullopt, which a caller can tell apart from a stored false or 0.
TEST(StoredValue, TruthValuesAndWholeNumbersAreOnlyTheirOwnKind)
{
    EXPECT_EQ(StoredValue::truthValue(true), true);
    EXPECT_EQ(StoredValue::truthValue(1), std::nullopt);
    EXPECT_EQ(StoredValue::truthValue(QStringLiteral("YES")), std::nullopt);
    EXPECT_EQ(StoredValue::wholeNumber(qlonglong(-4)), -4);
    // The largest unsigned value does not fit a signed 64-bit number; it is held at the signed
    // maximum instead of wrapping to -1.
    EXPECT_EQ(StoredValue::wholeNumber(std::numeric_limits<qulonglong>::max()), std::numeric_limits<qlonglong>::max());
    EXPECT_EQ(StoredValue::wholeNumber(true), std::nullopt);
    // Rejected although it has no fraction, because it is stored as a real.
    EXPECT_EQ(StoredValue::wholeNumber(4.0), std::nullopt);
    EXPECT_EQ(StoredValue::wholeNumber(QVariant()), std::nullopt);
}

// Matching is case-sensitive, and the spelling is not uniform: "Above" starts with a capital,
// "directUpload" and "fade" do not.
TEST(StationChoices, RawValuesMatchExactly)
{
    EXPECT_EQ(uploadCopySourceFromRaw(QStringLiteral("directUpload")), UploadCopySource::directUpload);
    EXPECT_EQ(rawValue(UploadCopySource::directUpload), QStringLiteral("directUpload"));
    EXPECT_EQ(uploadCopySourceFromRaw(QStringLiteral("DirectUpload")), std::nullopt);
    EXPECT_EQ(viewfinderPositionFromRaw(QStringLiteral("above")), std::nullopt);
    EXPECT_EQ(viewfinderPositionFromRaw(QStringLiteral("Above")), ViewfinderPosition::above);
    EXPECT_EQ(viewfinderShowStyleFromRaw(QStringLiteral("FADE")), std::nullopt);
    EXPECT_EQ(viewfinderShowStyleFromRaw(QStringLiteral("fade")), ViewfinderShowStyle::fade);

    // Every case reads back from its raw value, and the raw values are distinct.
    QHash<QString, int> seen;
    for (const auto source : allUploadCopySources()) {
        EXPECT_EQ(uploadCopySourceFromRaw(rawValue(source)), source);
        // Two sources with the same raw value would share one entry here and leave the final size
        // below 5.
        ++seen[rawValue(source)];
    }
    for (const auto position : allViewfinderPositions())
        EXPECT_EQ(viewfinderPositionFromRaw(rawValue(position)), position);
    for (const auto style : allViewfinderShowStyles())
        EXPECT_EQ(viewfinderShowStyleFromRaw(rawValue(style)), style);
    EXPECT_EQ(seen.size(), 5);
    // The list comparison checks the order as well as the members, so reordering the picker fails
    // here.
    EXPECT_EQ(uploadCopySourcePickerOrder(),
              (QList<UploadCopySource>{UploadCopySource::quilPrintToFileSet, UploadCopySource::httpUploaderFolder,
                                       UploadCopySource::quilMorvanexDuplicateFolder, UploadCopySource::webUploadFolder,
                                       UploadCopySource::directUpload}));
    EXPECT_EQ(displayTitle(UploadCopySource::webUploadFolder), QStringLiteral("Choose folder…"));
}
