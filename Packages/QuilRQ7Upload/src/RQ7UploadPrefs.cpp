/*
 * Reads the stored preferences and turns them into a complete RQ7UploadConfig. The getters build
 * the storage key from a prefix and the key's raw name, look at the stored value and fall back to
 * a default when it is absent or of the wrong type, so odd stored data does not stop makeConfig.
 * Values are not cached here and nothing is written: a getter asks the store again at each call,
 * and makeConfig adds the settings that have no preference.
 */
#include "QuilRQ7Upload/RQ7UploadPrefs.h"

#include <QuilPlatform/RawValueChoice.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QMetaType>
#include <QVariant>

#include <algorithm>

namespace quil {

namespace {

// A stored number or Boolean is not converted to text but counts as absent. A stored empty text
// does count as a value, which matters to isUnset and to the folder getters.
std::optional<QString> storedText(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Text made only of spaces falls back too; " shop " reads as "shop".
QString trimmedOr(const UserDefaults &defaults, const QString &key, const QString &fallback)
{
    const QString text = storedText(defaults, key).value_or(QString()).trimmed();
    return text.isEmpty() ? fallback : text;
}

// The fallback is clamped as well as the stored value. With an upper limit of 8, a stored 0 gives
// 1, a stored 20 gives 8, and the text "4" gives the fallback. The upper limit must be at least 1
// for std::clamp.
qint64 limitedCount(const UserDefaults &defaults, const QString &key, qint64 fallback, qint64 upper)
{
    const QVariant value = defaults.value(key);
    // Only a stored whole number counts; text or a Boolean reads as the default.
    const bool isInteger = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt;
    return std::clamp<qint64>(isInteger ? value.toLongLong() : fallback, 1, upper);
}

// Expands "~" and "~/In" (home plus "/In"); a form like "~other/In" stays as it is.
QString expandedHome(const QString &path)
{
    if (path == u"~" || path.startsWith(u"~/"))
        return StandardPaths::home() + path.mid(1);
    return path;
}

// The trailing slash marks the URL as a folder, so that resolving a relative name against it stays
// inside. The queue strips it again when it needs a plain path.
QUrl directoryUrl(const QString &path)
{
    QString withSlash = path;
    if (!withSlash.endsWith(u'/'))
        withSlash += u'/';
    return QUrl::fromLocalFile(withSlash);
}

} // namespace

// These strings are part of the stored keys: changing one leaves the values already saved under
// the old key unread.
QString RQ7UploadPrefs::rawValue(Key key)
{
    switch (key) {
    case Key::Account: return QStringLiteral("Account");
    case Key::LocationID: return QStringLiteral("LocationID");
    case Key::ForUploadFolder: return QStringLiteral("ForUploadFolder");
    case Key::DoneFolder: return QStringLiteral("DoneFolder");
    case Key::IsRunning: return QStringLiteral("IsRunning");
    case Key::BaseURL: return QStringLiteral("BaseURL");
    case Key::MaxConcurrentPhotos: return QStringLiteral("MaxConcurrentPhotos");
    case Key::MaxConcurrentMovies: return QStringLiteral("MaxConcurrentMovies");
    case Key::ImportCollision: return QStringLiteral("ImportCollision");
    case Key::DoneCollision: return QStringLiteral("DoneCollision");
    case Key::ListTab: return QStringLiteral("ListTab");
    case Key::ShowThumbnails: return QStringLiteral("ShowThumbnails");
    case Key::ProgressStyle: return QStringLiteral("ProgressStyle");
    }
    return {};
}

// Reverse of rawValue, looked up among kAllKeys, so a new Key has to be added there as well as to
// the switch above.
std::optional<RQ7UploadPrefs::Key> RQ7UploadPrefs::keyFromRaw(const QString &raw)
{
    return choiceFromRawValue(kAllKeys, raw, &RQ7UploadPrefs::rawValue);
}

// With the prefix "prefX", the account is stored under "prefXAccount" but the list tab under
// "uiXListTab"; mid(4) cuts off "pref". A prefix that starts otherwise is used unchanged for the
// list tab too.
QString RQ7UploadPrefs::key(Key key) const
{
    // The list tab is interface state, not a preference: "pref…" becomes "ui…".
    if (key == Key::ListTab && keyPrefix.startsWith(u"pref"))
        return QStringLiteral("ui") + keyPrefix.mid(4) + rawValue(key);
    return keyPrefix + rawValue(key);
}

QString RQ7UploadPrefs::account() const
{
    return trimmedOr(*defaults, key(Key::Account), defaultAccount);
}

QString RQ7UploadPrefs::locationID() const
{
    return trimmedOr(*defaults, key(Key::LocationID), defaultLocationID);
}

// A stored address without a scheme or without a host is replaced by the default as a whole;
// nothing of it is kept.
QUrl RQ7UploadPrefs::baseURL() const
{
    const QUrl url(trimmedOr(*defaults, key(Key::BaseURL), defaultBaseURL), QUrl::StrictMode);
    // Only an absolute URL counts as one: "not a url" parses as a relative path.
    if (url.isValid() && !url.isRelative() && !url.host().isEmpty())
        return url;
    return QUrl(defaultBaseURL);
}

bool RQ7UploadPrefs::isRunning() const
{
    return defaults->boolValue(key(Key::IsRunning), false);
}

// Absent means shown: a value that is not a stored Boolean, even the number 0, reads as true.
bool RQ7UploadPrefs::showThumbnails() const
{
    const QVariant value = defaults->value(key(Key::ShowThumbnails));
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

qint64 RQ7UploadPrefs::maxConcurrentPhotos() const
{
    return limitedCount(*defaults, key(Key::MaxConcurrentPhotos), defaultMaxConcurrentPhotos, kMaxPhotos);
}

qint64 RQ7UploadPrefs::maxConcurrentMovies() const
{
    return limitedCount(*defaults, key(Key::MaxConcurrentMovies), defaultMaxConcurrentMovies, kMaxMovies);
}

// A stored text that names no policy gives the default here, whereas RQ7UploadConfig::decode
// throws for it.
RQ7ImportCollision RQ7UploadPrefs::importCollision() const
{
    return importCollisionFromRaw(storedText(*defaults, key(Key::ImportCollision)).value_or(QString()))
        .value_or(defaultImportCollision);
}

RQ7DoneCollision RQ7UploadPrefs::doneCollision() const
{
    return doneCollisionFromRaw(storedText(*defaults, key(Key::DoneCollision)).value_or(QString()))
        .value_or(defaultDoneCollision);
}

// Any key other than DoneFolder gets the forUpload path, so this is meaningful only for the two
// folder keys.
QString RQ7UploadPrefs::defaultFolderPath(Key key) const
{
    return QDir::cleanPath(defaultFolderRoot + u'/'
                           + (key == Key::DoneFolder ? QStringLiteral("doneUpload") : QStringLiteral("forUpload")));
}

// Looks for stored text, so a number or Boolean under the key counts as unset too. The parameter
// hides the method of the same name, hence this->key.
bool RQ7UploadPrefs::isUnset(Key key) const
{
    return !storedText(*defaults, this->key(key)).has_value();
}

QUrl RQ7UploadPrefs::forUploadFolder() const
{
    return directoryUrl(expandedHome(
        storedText(*defaults, key(Key::ForUploadFolder)).value_or(defaultFolderPath(Key::ForUploadFolder))));
}

QUrl RQ7UploadPrefs::doneFolder() const
{
    return directoryUrl(
        expandedHome(storedText(*defaults, key(Key::DoneFolder)).value_or(defaultFolderPath(Key::DoneFolder))));
}

// The result is a copy of the present settings: a later change of the store reaches it only
// through a new call.
RQ7UploadConfig RQ7UploadPrefs::makeConfig() const
{
    RQ7UploadConfig config;
    config.baseURL = baseURL();
    config.account = account();
    config.locationID = locationID();
    // The password comes from a callback that is asked anew for each config; without a callback it
    // stays empty.
    config.keypw = keyPassword ? keyPassword() : QString();
    config.photoPath = QStringLiteral("upload");
    config.moviePath = QStringLiteral("upload/video");
    config.photoPartName = QStringLiteral("imgfile");
    config.moviePartName = QStringLiteral("videofile");
    config.movieExtensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    config.maxConcurrentPhotos = maxConcurrentPhotos();
    config.maxConcurrentMovies = maxConcurrentMovies();
    config.forUploadFolder = forUploadFolder();
    config.doneFolder = doneFolder();
    config.retryDelaySeconds = 30.0;
    config.stableSeconds = 2.0;
    config.scanIntervalSeconds = 3.0;
    config.minRescanSeconds = 0.5;
    config.importCollision = importCollision();
    config.doneCollision = doneCollision();
    return config;
}

} // namespace quil
