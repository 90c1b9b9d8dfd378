/*
 * Compares stored preferences with a catalogue of factory values and writes the result as a plain
 * text report. factoryCatalogue supplies key, label, group and value; compare looks each stored
 * key up in it and makes one row, with valueText for display and matchesFactory for the status.
 * reportText then arranges finished rows by status and group. Display and comparison are separate
 * paths, so a stored value can look different from the factory value and still count as the same.
 * Nothing here writes to the preferences.
 */
#include "Settings/PrefsDiff.h"

#include "Settings/PlistValue.h"

#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Uploads/UploadsController.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadPrefs.h>

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace quil {

namespace {

// Allowed distance between two reals that count as equal: 29.97 and 29.9700000001 match, 29.97 and
// 29.971 do not.
constexpr double kRealTolerance = 1e-9;

// The Boolean a text stands for: skip white space and any "+", "-" or "0";
// "Y", "y", "T", "t" or a digit 1 to 9 reads on, anything else off.
bool textReadsOn(const QString &text)
{
    // For " +01" this passes the blank, the plus and the zero, and stops at "1", which reads on.
    // "000" runs to the end and reads off, and so does "on", as its first letter is not in the
    // list.
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    while (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-') ||
                                text[at] == QLatin1Char('0')))
        ++at;
    if (at >= text.size())
        return false;
    const QChar first = text[at];
    return first == QLatin1Char('Y') || first == QLatin1Char('y') || first == QLatin1Char('T') ||
           first == QLatin1Char('t') || (first >= QLatin1Char('1') && first <= QLatin1Char('9'));
}

// \A and \z: "$" would also match before a final line feed, and "5\n" is not 5.
std::optional<qlonglong> wholeText(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral(R"(\A[+-]?[0-9]+\z)"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    // The pattern has no length limit, so the conversion can still overflow: "9223372036854775808"
    // passes the pattern, but `ok` is false and the result is nothing.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The whole text, in the C locale's form: the locale reader alone would pass
// blanks around the number and group separators within it.
std::optional<double> realText(const QString &text)
{
    // Digits are needed on at least one side of the point: "5.", ".5" and "1e3" pass, while ".",
    // "1,000", "nan" and "inf" are refused.
    static const QRegularExpression decimal(
        QStringLiteral(R"(\A[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][+-]?[0-9]+)?\z)"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

// The order here is the order of the groups in the report. A group left out would lose its changed
// rows there and could not be found by groupFromTitle.
QList<PrefsDiff::Group> PrefsDiff::allGroups()
{
    return {Group::camera, Group::sales, Group::general, Group::other};
}

// Also serves groupFromTitle as the text to search by, so titles must stay distinct, and a new
// wording no longer matches titles saved under the old one.
QString PrefsDiff::title(Group group)
{
    switch (group) {
    case Group::camera:
        return QStringLiteral("Camera");
    case Group::sales:
        return QStringLiteral("Sales");
    case Group::general:
        return QStringLiteral("General");
    case Group::other:
        return QStringLiteral("Other keys");
    }
    return {};
}

// Compares exactly, capitals included: "Camera" finds the group, "camera" gives nothing.
std::optional<PrefsDiff::Group> PrefsDiff::groupFromTitle(const QString &text)
{
    for (const Group group : allGroups()) {
        if (title(group) == text)
            return group;
    }
    return std::nullopt;
}

// The variant type of each value matters as much as the value, because matchesFactory picks its
// rule by it: `whole` gives a 64-bit integer compared exactly, `real` a double compared with a
// tolerance. The list is built anew on each call, since folder paths and upload defaults are
// looked up at that moment.
QList<PrefsDiff::Factory> PrefsDiff::factoryCatalogue()
{
    const auto G = Group::general;
    const auto C = Group::camera;
    const auto S = Group::sales;
    const auto on = QVariant(true);
    const auto off = QVariant(false);
    const auto whole = [](qlonglong value) { return QVariant(value); };
    const auto real = [](double value) { return QVariant(value); };
    // Read as UTF-8 because a value may hold characters beyond ASCII, such as the ellipsis in
    // "System Ready…". The keys are plain ASCII, so Latin-1 is enough for them.
    const auto text = [](const char *value) { return QVariant(QString::fromUtf8(value)); };
    const auto folder = [](const char *key) { return QVariant(AppPrefs::defaultFolderPath(QString::fromLatin1(key))); };
    const auto uploadFolder = [](const char *key) {
        return QVariant(UploadsController::defaultFolderPath(QString::fromLatin1(key)));
    };
    // Gives the account, location and server defaults used below, so these are not repeated as
    // literals here.
    const RQ7UploadPrefs upload = UploadsController::makePrefs(StandardDefaults::shared());
    const auto entry = [](const char *key, const char *label, Group group, QVariant value) {
        return Factory{QString::fromLatin1(key), QString::fromUtf8(label), group, std::move(value)};
    };
    // Keys must be spelled exactly as they are stored, odd forms such as preDoAllowBarcodeScan
    // included. A key that differs by one letter would no longer be found, and compare would list
    // the stored value as unknown. Each key should appear once, because a later duplicate replaces
    // the earlier one in the lookup.
    return {
        entry("prefStartupMode", "Station mode (5 = ask)", G, whole(5)),
        entry("prefInterfaceWithQuil", "Interface with QUIL system", G, on),
        entry("prefEnablePrepareForUpload", "Prepare for upload (Camera + Sales)", G, off),
        entry("prefOriginalVideosFolder", "Main Images Folder", G, folder("prefOriginalVideosFolder")),
        entry("prefMasterDvdFolderFolder", "Master Content folder", G, folder("prefMasterDvdFolderFolder")),
        entry("prefForWebUploadFolder", "Web Upload folder", G, folder("prefForWebUploadFolder")),
        entry("prefToBeBurnedFolder", "Burn folder (USB station)", G, folder("prefToBeBurnedFolder")),
        entry("prefDailyDateFormat", "Daily folder date format", G, text("yyyyMMdd")),
        entry("prefWorkingDayCutoffMinutes", "Working day starts at (minutes after midnight)", G, whole(120)),
        entry("prefSystemReadyMessage", "System ready message", G, text("System Ready…")),
        entry("prefFinalMovieFileNameFormatString", "Final movie file name", G, text("Our-Big-Day_[id].mov")),
        entry("prefDoShowMenuBar", "Show menu bar", G, off),
        entry("prefShowDockIcon", "Show in Dock", G, on),
        entry("prefAppearance", "Appearance", G, text("system")),
        entry("prefPipelineMode", "Merge method", G, text("auto")),
        entry("prefOutputMovieSize", "Output resolution", G, text("")),
        entry("prefLegacyImportOffered", "Quil-Video 2.x import offered", G, off),
        entry("prefPromptForIDBeforeRecording", "Prompt for ID before recording", C, off),
        entry("preDoAllowBarcodeScan", "Allow barcode scan", C, off),
        entry("preDoPromptToConfirmScan", "Confirm scanned barcode", C, off),
        entry("prefAutoStartRecording", "Auto-start recording on QUIL customer ID", C, on),
        entry("prefDelayRecordingInSeconds", "Delay before recording (s)", C, real(0.0)),
        entry("prefAdditionalRecordingInSeconds", "Extra recording after stop (s)", C, real(0.0)),
        entry("prefKioskRecordingTimeLimit", "Recording time limit (s)", C, real(0.0)),
        entry("prefAlwaysOverwriteIfExists", "Always overwrite existing movie", C, off),
        entry("prefDoAllowMovieToBeEdited", "Allow trim after recording", C, off),
        entry("prefRemoveWorkingDirectoryMovieWhenProcessed", "Delete working movie when processed", C, on),
        entry("prefKeepWorkingFilesDays", "Keep working files (days)", C, whole(0)),
        entry("prefKeepCustomerMovieDays", "Keep customer movies (days, 0 = forever)", C, whole(7)),
        entry("prefDesiredCamera", "Camera", C, text("")),
        entry("prefDesiredMicrophone", "Microphone", C, text("")),
        entry("prefLastCaptureDevice2", "Capture preset", C, text("AVCaptureSessionPresetHigh")),
        entry("prefCaptureVideoSize", "Video format", C, text("1920x1080")),
        entry("prefCaptureFrameRate", "Frame rate", C, real(29.97)),
        entry("prefShowVideoStatusWindow", "Show floating Video Status window", C, on),
        entry("prefStatusViewfinderShown", "Live viewfinder in status window", C, off),
        entry("prefStatusViewfinderPosition", "Viewfinder position", C, text("Below")),
        entry("prefCopyToUploadFolderSource", "Upload copy destination", C, text("directUpload")),
        entry("prefCopyToUploadFolderQuilSetName", "Upload copy QUIL set", C, text("")),
        entry("uiCameraLastSettingsTab", "Last Settings tab", C, text("pref")),
        entry("prefRQ7UploadIsRunning", "Uploading (start / pause)", G, off),
        entry("prefRQ7UploadAccount", "Upload account", G, upload.defaultAccount),
        entry("prefRQ7UploadLocationID", "Upload location", G, upload.defaultLocationID),
        entry("prefRQ7UploadForUploadFolder", "Upload forUpload folder", G, uploadFolder("prefRQ7UploadForUploadFolder")),
        entry("prefRQ7UploadDoneFolder", "Upload doneUpload folder", G, uploadFolder("prefRQ7UploadDoneFolder")),
        entry("prefRQ7UploadBaseURL", "Upload server", G, upload.defaultBaseURL),
        entry("prefRQ7UploadMaxConcurrentPhotos", "Upload photos at once", G, whole(4)),
        entry("prefRQ7UploadMaxConcurrentMovies", "Upload movies at once", G, whole(2)),
        entry("prefRQ7UploadImportCollision", "Upload name already waiting", G, text("duplicate")),
        entry("prefRQ7UploadDoneCollision", "Upload name already in doneUpload", G, text("keepBoth")),
        entry("prefRQ7UploadDeleteDoneAfterDays", "Delete uploaded items after (days, 0 = never)", G, whole(1)),
        entry("prefRunSalesWindowInKioskMode", "Run sales window in kiosk mode (fullscreen)", S, on),
        entry("prefKioskUseExternalScreen", "Kiosk on the external display (last screen)", S, on),
        entry("prefShowFindMovieButton", "Show Find Movie button", S, off),
        entry("prefShowMakeMovieButton", "Show Make Movie button", S, off),
        entry("prefSalesShowCustomerWindowOnExternalScreen", "Customer video on external display", S, off),
        entry("prefCustomForKioskFolder", "Kiosk artwork folder", S, text("")),
        entry("prefFindNextCustomerById", "Find next customer by ID", S, on),
        entry("prefSalesLoopMoveInPlayBack", "Loop movie during preview", S, on),
        entry("prefPromptForEmail", "Prompt for customer email", S, off),
        entry("prefMustConfirmEmail", "Require email confirmation", S, off),
        entry("prefDoBurnUSBFlash", "Copy to burn folder (USB station)", S, off),
    };
}

// Text is put in quotes and numbers are not, so a stored text "5" can be told from the number 5.
// Lists, maps and data show only their size, which keeps each value short.
QString PrefsDiff::valueText(const QVariant &value)
{
    // Has to come before the number test, which accepts Booleans too and would print 1 or 0
    // instead of ON or OFF.
    if (PlistValue::isBoolean(value))
        return value.toBool() ? QStringLiteral("ON") : QStringLiteral("OFF");
    if (PlistValue::isNumber(value))
        return PlistValue::numberText(value);
    if (const auto text = PlistValue::text(value))
        return text->isEmpty() ? QStringLiteral("(empty)") : QLatin1Char('"') + *text + QLatin1Char('"');
    if (PlistValue::isData(value))
        return QStringLiteral("(data, %1 bytes)").arg(value.toByteArray().size());
    // Shown in local time and the user's locale, so the same stored date can read differently on
    // another machine.
    if (PlistValue::isDate(value))
        return QLocale().toString(value.toDateTime().toLocalTime(), QLocale::ShortFormat);
    if (PlistValue::isList(value))
        return QStringLiteral("(%1 items)").arg(value.toList().size());
    if (PlistValue::isMap(value))
        return QStringLiteral("(%1 entries)").arg(value.toMap().size());
    return value.toString();
}

// The factory value's type decides the rule, and the stored value is read in that sense, so a
// preference saved in another form can still match. A kind that the rule cannot read is a
// mismatch, never an error.
bool PrefsDiff::matchesFactory(const QVariant &stored, const QVariant &factory)
{
    if (PlistValue::isBoolean(factory)) {
        bool on = false;
        // Takes in stored Booleans as well, since they count as numbers. A stored 1, 2 or "YES"
        // therefore matches a factory ON.
        if (PlistValue::isNumber(stored))
            on = PlistValue::realNumber(stored).value_or(0) != 0;
        else if (const auto text = PlistValue::text(stored))
            on = textReadsOn(*text);
        else
            return false;
        return on == factory.toBool();
    }
    if (factory.typeId() == QMetaType::LongLong || factory.typeId() == QMetaType::Int) {
        const qlonglong expected = factory.toLongLong();
        // Compares as reals without cutting the fraction, so 7.0 matches a factory 7 but 7.5 does
        // not. A stored true counts as 1 and matches a factory 1.
        if (PlistValue::isNumber(stored))
            return PlistValue::realNumber(stored).value_or(std::nan("")) == double(expected);
        // An empty result from wholeText is never equal to a number, so unreadable text is a
        // mismatch. The text "7.0" fails here as well, although the number 7.0 passes.
        if (const auto text = PlistValue::text(stored))
            return wholeText(*text) == expected;
        return false;
    }
    if (factory.typeId() == QMetaType::Double) {
        const double expected = factory.toDouble();
        std::optional<double> number;
        if (PlistValue::isNumber(stored))
            number = PlistValue::realNumber(stored);
        else if (const auto text = PlistValue::text(stored))
            number = realText(*text);
        // No number means no match, and NaN fails too because every comparison with it is false.
        // The text "29.970" matches a factory 29.97.
        return number && std::fabs(*number - expected) < kRealTolerance;
    }
    if (const auto expected = PlistValue::text(factory)) {
        // Both sides are decomposed first, so "é" as one character equals "e" followed by a
        // combining accent. Such pairs occur in folder paths, which may come in either form.
        // Capitals still count.
        if (const auto text = PlistValue::text(stored))
            return text->normalized(QString::NormalizationForm_D) == expected->normalized(QString::NormalizationForm_D);
        // A number is compared by its display text: a stored 5 matches a factory text "5". A
        // stored Boolean becomes ON or OFF here, so true does not match "1".
        if (PlistValue::isNumber(stored))
            return valueText(stored) == *expected;
        return false;
    }
    // Factory values of other types have no rule and are reported as changed, whatever is stored.
    return false;
}

// Goes through the stored values, not the catalogue: a factory key that was never stored gets no
// row. Rows come out in key order, which reportText keeps within each group.
QList<PrefsDiff::Row> PrefsDiff::compare(const QVariantMap &stored, const QList<Factory> &catalogue)
{
    // The pointers lead into `catalogue` and are used only during this call; the rows take copies
    // of the texts, so they can outlive the catalogue.
    QHash<QString, const Factory *> byKey;
    for (const auto &entry : catalogue)
        byKey.insert(entry.key, &entry);
    QList<Row> rows;
    // QVariantMap keeps its keys in ascending code-unit order.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // A key that is not in the hash gives a null pointer.
        const Factory *entry = byKey.value(it.key());
        if (!entry) {
            // With no catalogue entry the key doubles as the label, and the missing factory text
            // marks that there is nothing to compare with.
            rows.append({it.key(), it.key(), Group::other, valueText(it.value()), std::nullopt, Status::unknown});
            continue;
        }
        // The status comes from the values, not from the two texts: a stored 1 beside a factory ON
        // shows "1" and "ON" but is the same as factory.
        rows.append({it.key(), entry->label, entry->group, valueText(it.value()), valueText(entry->value),
                     matchesFactory(it.value(), entry->value) ? Status::sameAsFactory : Status::changed});
    }
    return rows;
}

// Expects rows in the order they should appear and does not sort them. Lines are joined by line
// feeds, with none after the last one.
QString PrefsDiff::reportText(const QList<Row> &rows, const QString &header)
{
    const auto count = [&rows](Status status) {
        return std::count_if(rows.cbegin(), rows.cend(), [status](const Row &row) { return row.status == status; });
    };
    // The heading for changed values is written even at zero, so the report says outright that
    // nothing differs. The two later parts are left out when they have no rows.
    QStringList lines{header, QString(),
                      QStringLiteral("Changed from factory (%1):").arg(count(Status::changed))};
    // Running through the groups outside and the rows inside gathers the lines by group while
    // keeping the row order within each.
    for (const Group group : allGroups()) {
        for (const auto &row : rows) {
            // The "?" stands in for a row without factory text; rows marked changed by compare do
            // have one.
            if (row.status == Status::changed && row.group == group)
                lines.append(QStringLiteral("  [") + title(group) + QStringLiteral("] ") + row.label +
                             QStringLiteral(" (") + row.key + QStringLiteral("): ") + row.current +
                             QStringLiteral(" — factory ") + row.factory.value_or(QStringLiteral("?")));
        }
    }
    if (const auto same = count(Status::sameAsFactory); same > 0) {
        QStringList keys;
        for (const auto &row : rows) {
            if (row.status == Status::sameAsFactory)
                keys.append(row.key);
        }
        // The count is filled in before the keys are added, so a "%1" inside a key would stay
        // untouched. The plus binds tighter than the stream operator, which makes heading and keys
        // a single line.
        lines << QString() << QStringLiteral("Stored, same as factory (%1): ").arg(same) + keys.join(QStringLiteral(", "));
    }
    if (const auto unknown = count(Status::unknown); unknown > 0) {
        // Unknown rows are listed by key and value without a group, since compare puts them all in
        // Group::other.
        lines << QString() << QStringLiteral("Other keys (%1):").arg(unknown);
        for (const auto &row : rows) {
            if (row.status == Status::unknown)
                lines << QStringLiteral("  ") + row.key + QStringLiteral(" = ") + row.current;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Supplies a map that fits the `stored` argument of compare.
QVariantMap readOwnPrefsDomain(const UserDefaults &defaults)
{
    return defaults.persistentDomain();
}

} // namespace quil
