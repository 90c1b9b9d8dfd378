/*
 * Reads settings from the stored defaults and turns whatever is found there into a value callers
 * can use. Text settings go through storedText(), which drops values of another type; each reader
 * then checks or clamps the result and falls back to its default, or to nothing where no default
 * exists. Nothing is cached, so a changed setting takes effect at the next call. A refused date
 * format or folder path is also logged, with the value used instead.
 */
#include "Common/AppPrefs.h"

#include "Common/DayFolderSettings.h"

#include "Common/StoredValue.h"
#include "Common/CameraStationSettings.h"
#include "Common/UploadSettings.h"

#include <QuilPlatform/RawValueChoice.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/NamingError.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quil {

namespace {

constexpr auto kLogCategory = "prefs";

// Covers line breaks, tabs and NUL, which have no place in a folder path.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The stored text, or nothing when the key holds no text.
std::optional<QString> storedText(const UserDefaults &defaults, const QString &key)
{
    // The type is checked because toString() would also turn a stored number into text.
    const auto value = defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

// appearanceFromRaw() searches this list, so an appearance left out of it cannot be read back.
QList<AppPrefs::Appearance> AppPrefs::allAppearances()
{
    return {Appearance::system, Appearance::light, Appearance::dark};
}

QString AppPrefs::rawValue(Appearance appearance)
{
    switch (appearance) {
    case Appearance::light:
        return QStringLiteral("light");
    case Appearance::dark:
        return QStringLiteral("dark");
    case Appearance::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<AppPrefs::Appearance> AppPrefs::appearanceFromRaw(const QString &raw)
{
    // Compares against rawValue(), which keeps the spelling of each choice in one place for
    // reading and writing.
    return choiceFromRawValue(allAppearances(), raw, [](Appearance appearance) { return rawValue(appearance); });
}

bool AppPrefs::interfaceWithQuil(const UserDefaults &defaults)
{
    return CameraStationSettings::interfaceWithQuil.read(defaults);
}

QString AppPrefs::dailyDateFormat(const UserDefaults &defaults)
{
    const auto fallback = DayFolderSettings::dailyDateFormat.defaultValue();
    // A missing key, a value that is not text and a blank text all end up empty here and share the
    // silent fallback; only a pattern that was really entered is logged.
    const auto format = storedText(defaults, DayFolderSettings::dailyDateFormat.key()).value_or(QString()).trimmed();
    if (format.isEmpty())
        return fallback;
    // The formatted date names a day folder that retention sweeps empty: a
    // pattern whose result could nest or escape it ("yyyy/MM", "'..'") is
    // refused, as is one the formatter cannot read.
    bool usable = false;
    try {
        // Judges the name the pattern yields for the present moment rather than the pattern
        // itself, so quoted text and separators count as they come out. An exception leaves
        // `usable` false.
        usable = FileSystem::isSafeChildName(QuilVideoNaming::dayFolderName(QDateTime::currentDateTime(), format, 0));
    } catch (const NamingError &) {
        // The formatter cannot read the pattern: not usable.
    }
    if (!usable) {
        Log::shared().info(kLogCategory, [&] {
            return QStringLiteral("Setting [%1] holds [%2], which cannot name a folder — using [%3]")
                .arg(DayFolderSettings::dailyDateFormat.key(), format, fallback);
        });
        return fallback;
    }
    return format;
}

int AppPrefs::workingDayCutoffMinutes(const UserDefaults &defaults)
{
    constexpr qlonglong kLast = 24 * 60 - 1;
    const auto minutes = StoredValue::wholeNumber(defaults.value(DayFolderSettings::workingDayCutoffMinutes.key()));
    if (!minutes)
        return DayFolderSettings::workingDayCutoffMinutes.defaultValue();
    // A number out of range is pulled to the nearest end instead of being replaced by the default:
    // 1500 gives 1439 and -5 gives 0.
    return int(std::clamp<qlonglong>(*minutes, 0, kLast));
}

QString AppPrefs::workingDayStartText(int minutes)
{
    // Keeps the QTime below valid, since 1440 would ask for hour 24. In range, 125 becomes 2 hours
    // and 5 minutes.
    const int clamped = std::clamp(minutes, 0, 24 * 60 - 1);
    // The start is set to the minute; some locales' short format (C, POSIX) has seconds.
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // Takes the seconds out together with the separator before them: "HH:mm:ss" becomes "HH:mm",
    // and an AM/PM marker after a space stays.
    format.remove(QRegularExpression(QStringLiteral("[:.]ss?(?![a-zA-Z])")));
    return QLocale::system().toString(QTime(clamped / 60, clamped % 60), format);
}

AppPrefs::Appearance AppPrefs::appearance(const UserDefaults &defaults)
{
    return appearanceFromRaw(storedText(defaults, QStringLiteral("prefAppearance")).value_or(QString()))
        .value_or(Appearance::system);
}

std::optional<QSizeF> AppPrefs::outputMovieSize(const UserDefaults &defaults)
{
    // Lower case first, so that "1920X1080" splits at the same letter as "1920x1080".
    const auto text = storedText(defaults, QStringLiteral("prefOutputMovieSize")).value_or(QString()).toLower();
    QList<double> numbers;
    for (const auto &piece : text.split(u'x', Qt::SkipEmptyParts)) {
        // QString::toDouble forgives surrounding blanks; the setting does not.
        if (piece.trimmed() != piece)
            continue;
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (ok)
            numbers.append(number);
    }
    // Pieces that were skipped above are missing from the count: "1920 x 1080" leaves no numbers
    // because of its blanks, and a lone "1920" leaves one, so both give nothing.
    if (numbers.size() != 2)
        return std::nullopt;
    const auto usable = [](double n) { return std::isfinite(n) && n > 0 && n <= kMaxOutputDimension; };
    if (!usable(numbers[0]) || !usable(numbers[1]))
        return std::nullopt;
    return QSizeF(numbers[0], numbers[1]);
}

int AppPrefs::keepWorkingFilesDays(const UserDefaults &defaults)
{
    return CameraStationSettings::keepWorkingFilesDays.read(defaults);
}

int AppPrefs::keepCustomerMovieDays(const UserDefaults &defaults)
{
    return CameraStationSettings::keepCustomerMovieDays.read(defaults);
}

QString AppPrefs::defaultFolderPath(const QString &key)
{
    const auto shared = StandardPaths::sharedFolder();
    if (key == QLatin1String(UploadSettings::kDoneFolderKey))
        return shared + QStringLiteral("/QuilVideo/Uploads/doneUpload");
    if (key == QLatin1String(UploadSettings::kForUploadFolderKey))
        return shared + QStringLiteral("/QuilVideo/Uploads/forUpload");
    if (key == QLatin1String(kOriginalVideosFolderKey))
        return shared + QStringLiteral("/QuilOriginalVideos");
    if (key == QLatin1String(kToBeBurnedFolderKey))
        return shared + QStringLiteral("/QuilVideosToBeProcessed");
    if (key == QLatin1String(kForWebUploadFolderKey))
        return shared + QStringLiteral("/ForUpload");
    if (key == QLatin1String(kMasterDvdFolderKey))
        return shared + QStringLiteral("/MasterDvdContentFolder");
    // Every key without a default of its own gets the application's shared folder.
    return shared + QStringLiteral("/QuilVideo");
}

QString AppPrefs::folderURL(const QString &key, const UserDefaults &defaults)
{
    // Only a key without stored text takes the default silently; an empty text goes on to the
    // checks and is logged as refused.
    const auto stored = storedText(defaults, key);
    if (!stored)
        return defaultFolderPath(key);
    QString path = *stored;
    const auto home = StandardPaths::home();
    // Only the user's own home is expanded: "~/Movies" becomes the home path plus "/Movies", while
    // "~name/Movies" stays as it is and is refused below as relative.
    if (path == u"~" || path.startsWith(u"~/"))
        path = home + path.mid(1);
    // Cleaned before the comparison, so that roundabout spellings such as "/tmp/.." are recognised
    // as "/".
    const auto cleaned = QDir::cleanPath(path);
    // Folders named here are filled, swept and cleaned by other parts of the
    // application: never let a typo or a hostile import point them at the
    // whole disk, the home folder or the current directory.
    const bool usable = !path.isEmpty() && QDir::isAbsolutePath(path) && !hasControlCharacter(path)
                        && cleaned != u"/" && cleaned != home;
    if (!usable) {
        const auto fallback = defaultFolderPath(key);
        Log::shared().info(kLogCategory, [&] {
            return QStringLiteral("Folder setting [%1] holds [%2], which cannot be a working folder — using [%3]").arg(key, *stored, fallback);
        });
        return fallback;
    }
    return cleaned;
}

} // namespace quil
