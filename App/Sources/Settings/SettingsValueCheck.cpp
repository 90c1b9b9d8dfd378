/*
 * Decides whether a value may be stored under a settings key. The check looks the key up in one
 * group after another (switches, whole numbers, other numbers, folders, single special keys, plain
 * texts), and the first group that holds it gives the verdict. The answer is empty when the value
 * is acceptable, otherwise a phrase such as "must be on or off" that a caller can put after the
 * setting's name. Values are only judged, never converted or corrected.
 */
#include "Settings/SettingsValueCheck.h"

#include "Settings/PlistValue.h"

#include <QuilRQ7Upload/RQ7DoneCollision.h>
#include <QuilRQ7Upload/RQ7ImportCollision.h>
#include <QuilRQ7Upload/RQ7UploadPrefs.h>

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace quil {

namespace {

// Compared with QString::size, which counts UTF-16 units, so a character outside the basic plane
// uses up two. Exactly 4096 still passes.
constexpr qsizetype kLongestText = 4096;

QSet<QString> keySet(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// Built on the first call and kept, so later lookups only hash the key; the other tables work the
// same way.
const QSet<QString> &booleanKeys()
{
    static const QSet<QString> keys = keySet(
        {"prefInterfaceWithQuil", "prefDoShowMenuBar", "prefShowDockIcon", "prefPromptForIDBeforeRecording",
         "prefAutoStartRecording", "prefAlwaysOverwriteIfExists", "prefDoAllowMovieToBeEdited",
         "prefRemoveWorkingDirectoryMovieWhenProcessed", "preDoAllowBarcodeScan", "preDoPromptToConfirmScan",
         "prefShowVideoStatusWindow", "prefStatusViewfinderShown", "prefRunSalesWindowInKioskMode",
         "prefFindNextCustomerById", "prefSalesLoopMoveInPlayBack", "prefDoBurnUSBFlash", "prefEnablePrepareForUpload",
         "prefPromptForEmail", "prefMustConfirmEmail", "prefShowFindMovieButton", "prefShowMakeMovieButton",
         "prefKioskUseExternalScreen", "prefSalesShowCustomerWindowOnExternalScreen", "prefRQ7UploadIsRunning",
         "prefRQ7UploadKeyPasswordIsSet"});
    return keys;
}

const QSet<QString> &folderKeys()
{
    static const QSet<QString> keys =
        keySet({"prefOriginalVideosFolder", "prefToBeBurnedFolder", "prefForWebUploadFolder", "prefWistleVideosFolder",
                "prefMasterDvdFolderFolder", "prefCustomForKioskFolder", "prefRQ7UploadForUploadFolder",
                "prefRQ7UploadDoneFolder"});
    return keys;
}

// Both ends belong to the range.
struct Range {
    double low;
    double high;
};

// The two upload limits take their upper ends from RQ7UploadPrefs, so this check follows those
// constants. Their lower end is 1, so zero is refused there, while the other keys accept it.
const QHash<QString, Range> &wholeNumberRanges()
{
    static const QHash<QString, Range> ranges{
        {QStringLiteral("prefWorkingDayCutoffMinutes"), {0, 1439}},
        {QStringLiteral("prefKeepWorkingFilesDays"), {0, 36500}},
        {QStringLiteral("prefKeepCustomerMovieDays"), {0, 36500}},
        {QStringLiteral("prefStartupMode"), {0, 99}},
        {QStringLiteral("prefRQ7UploadMaxConcurrentPhotos"), {1, RQ7UploadPrefs::kMaxPhotos}},
        {QStringLiteral("prefRQ7UploadMaxConcurrentMovies"), {1, RQ7UploadPrefs::kMaxMovies}},
        {QStringLiteral("prefRQ7UploadDeleteDoneAfterDays"), {0, 36500}},
    };
    return ranges;
}

// Fractions are fine for these keys: 0.5 passes for prefDelayRecordingInSeconds, but would fail
// for a key in wholeNumberRanges.
const QHash<QString, Range> &realRanges()
{
    static const QHash<QString, Range> ranges{
        {QStringLiteral("prefDelayRecordingInSeconds"), {0, 3600}},
        {QStringLiteral("prefAdditionalRecordingInSeconds"), {0, 3600}},
        {QStringLiteral("prefKioskRecordingTimeLimit"), {0, 86400}},
        {QStringLiteral("prefCaptureFrameRate"), {0, 1000}},
    };
    return ranges;
}

// The category includes tab and line breaks, so a text of several lines counts as holding one.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The number a stored value stands for: a number (not a Boolean) or its decimal text.
std::optional<double> numberIn(const QVariant &value)
{
    // A Boolean is kept out of this branch so that true isn't taken for a number here.
    if (PlistValue::isNumber(value) && !PlistValue::isBoolean(value))
        return PlistValue::realNumber(value);
    if (const auto text = PlistValue::text(value)) {
        bool ok = false;
        const double number = text->toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// Checks type, then length, then content, and reports the first failure only. An empty text
// passes.
std::optional<QString> textProblem(const QVariant &value)
{
    const auto text = PlistValue::text(value);
    if (!text)
        return QStringLiteral("must be a text");
    if (text->size() > kLongestText)
        return QStringLiteral("is longer than %1 characters").arg(kLongestText);
    if (hasControlCharacter(*text))
        return QStringLiteral("holds a control character");
    return std::nullopt;
}

} // namespace

std::optional<QString> SettingsValueCheck::problem(const QString &key, const QVariant &value)
{
    if (booleanKeys().contains(key)) {
        // Any number will do as a switch, 7 as well as 0 or 1.
        if (PlistValue::isNumber(value))
            return std::nullopt;
        // Letter case doesn't matter, and whole numbers may have a sign: "YES" and "-1" match,
        // "on" and "1.5" don't.
        static const QRegularExpression word(QStringLiteral("^(?i:yes|no|true|false|[+-]?[0-9]+)$"));
        if (const auto text = PlistValue::text(value); text && word.match(*text).hasMatch())
            return std::nullopt;
        return QStringLiteral("must be on or off");
    }
    if (const auto range = wholeNumberRanges().constFind(key); range != wholeNumberRanges().cend()) {
        const auto number = numberIn(value);
        // Whole is judged by value, not by stored type: for prefKeepWorkingFilesDays, 30.0 and the
        // text "30" pass, while 30.5 differs from its truncated 30 and fails.
        if (number && std::isfinite(*number) && *number == std::trunc(*number) && *number >= range->low &&
            *number <= range->high)
            return std::nullopt;
        return QStringLiteral("must be a whole number from %1 to %2").arg(range->low).arg(range->high);
    }
    if (const auto range = realRanges().constFind(key); range != realRanges().cend()) {
        const auto number = numberIn(value);
        if (number && std::isfinite(*number) && *number >= range->low && *number <= range->high)
            return std::nullopt;
        return QStringLiteral("must be a number from %1 to %2").arg(range->low).arg(range->high);
    }
    if (folderKeys().contains(key)) {
        // Must come first: past this point the value is known to be a text, so toString gives the
        // real path.
        if (const auto problem = textProblem(value))
            return problem;
        const QString path = value.toString();
        // An empty path is accepted before the rules below, which would refuse it as not absolute.
        if (path.isEmpty())
            return std::nullopt;
        const bool absolute = path.startsWith(QLatin1Char('/')) || path.startsWith(QStringLiteral("~/"));
        // Dropping empty parts makes "/" and "//" come out with no parts and "~/" with the single
        // part "~", all refused below; "~/Movies" has two parts and passes. Only a whole part ".."
        // counts as climbing, so a folder named "a..b" is allowed.
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const bool climbs = parts.contains(QStringLiteral(".."));
        if (!absolute || climbs || parts.isEmpty() || (parts.size() == 1 && parts.first() == QStringLiteral("~")))
            return QStringLiteral("must be the full path of a folder other than / or the home folder");
        return std::nullopt;
    }
    if (key == QStringLiteral("prefAppearance")) {
        static const QStringList choices{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};
        // A value that isn't a text becomes an empty one, which is not among the choices. The
        // comparison is exact, so "Dark" is refused.
        if (choices.contains(PlistValue::text(value).value_or(QString())))
            return std::nullopt;
        return QStringLiteral("must be system, light or dark");
    }
    if (key == QStringLiteral("prefDesiredCamera") || key == QStringLiteral("prefDesiredMicrophone")) {
        // Anything but a text stands for the system's default device.
        return PlistValue::isText(value) ? textProblem(value) : std::nullopt;
    }
    if (key == QStringLiteral("prefRQ7UploadBaseURL")) {
        if (const auto problem = textProblem(value))
            return problem;
        const QUrl url(value.toString().trimmed(), QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == QStringLiteral("https") || url.scheme() == QStringLiteral("http")) &&
            !url.host().isEmpty())
            return std::nullopt;
        return QStringLiteral("must be a web address beginning with https:// or http://");
    }
    if (key == QStringLiteral("prefRQ7UploadImportCollision")) {
        // The parser of the setting's own type decides, so there is no second list of choices here
        // to keep in step.
        if (importCollisionFromRaw(PlistValue::text(value).value_or(QString())))
            return std::nullopt;
        return QStringLiteral("must be one of the choices of Settings ▸ Uploads");
    }
    if (key == QStringLiteral("prefRQ7UploadDoneCollision")) {
        if (doneCollisionFromRaw(PlistValue::text(value).value_or(QString())))
            return std::nullopt;
        return QStringLiteral("must be one of the choices of Settings ▸ Uploads");
    }
    // Texts with no rule beyond those of textProblem; their format is not examined.
    static const QSet<QString> textKeys = keySet(
        {"prefDailyDateFormat", "prefSystemReadyMessage", "prefFinalMovieFileNameFormatString", "prefPipelineMode",
         "prefOutputMovieSize", "prefLastCaptureDevice2", "prefCaptureVideoSize", "prefStatusViewfinderPosition",
         "prefCopyToUploadFolderSource", "prefCopyToUploadFolderQuilSetName", "prefRQ7UploadAccount",
         "prefRQ7UploadLocationID"});
    if (textKeys.contains(key))
        return textProblem(value);
    // A key in no group passes with any value, so an empty answer can also mean that no rule
    // exists. A new setting has to be entered in a group above to be checked at all.
    return std::nullopt;
}

} // namespace quil
