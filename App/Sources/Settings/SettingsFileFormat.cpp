/*
 * Defines the settings document: which keys belong in it, how it is built, written and recognised,
 * and how its content becomes a plan. Saving filters the stored values by the key set and adds
 * device names beside the device IDs. Loading goes the other way: detect() judges the version,
 * makeOwnPlan() sorts keys and matches devices, refuseBadValues() takes out what fails the check,
 * and applyToDefaults() writes the rest. That order matters, since the check works on the finished
 * plan.
 */
#include "Settings/SettingsFileFormat.h"

#include "Settings/PlistValue.h"
#include "Settings/SettingsValueCheck.h"

#include "Common/UploadSettings.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quil {

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A new file is made readable by its owner only before the atomic write fills
// it; the write keeps the permissions of the file it replaces.
void makeOwnerOnlyFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail on an existing file instead of opening it, since the 0600 mode
    // counts only when the file is created. The umask can only take bits away from it, so others
    // get no access.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // The file was there already: its permissions are narrowed now, because the atomic write will
    // carry them over to the new content.
    if (errno == EEXIST) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    throw PlatformError::fromErrno(errno, QStringLiteral("create ") + path);
}

void writeBytes(const QByteArray &bytes, const QString &path, SettingsFileFormat::Access access)
{
    // Must come before the write; narrowing the file afterwards would leave the content readable
    // by others for a moment.
    if (access == SettingsFileFormat::Access::OwnerOnly)
        makeOwnerOnlyFile(path);
    FileSystem::writeAtomically(path, bytes);
}

} // namespace

// The set is built once, on first use, and shared by reference. A key listed here is saved,
// accepted on import and, in a plan with removals, cleared when the document lacks it. Names are
// matched letter for letter, so odd spellings such as "preDoAllowBarcodeScan" must stay: a
// corrected one would no longer find the stored value.
const QSet<QString> &SettingsFileFormat::knownSettingsKeys()
{
    static const QSet<QString> keys = [] {
        const char *const names[] = {
            // General
            "prefInterfaceWithQuil", "prefOriginalVideosFolder", "prefToBeBurnedFolder", "prefForWebUploadFolder",
            "prefWistleVideosFolder", "prefMasterDvdFolderFolder", "prefDailyDateFormat", "prefWorkingDayCutoffMinutes",
            "prefSystemReadyMessage", "prefFinalMovieFileNameFormatString", "prefDoShowMenuBar", "prefAppearance",
            "prefShowDockIcon", "prefPipelineMode", "prefOutputMovieSize",
            // Camera Station
            "prefPromptForIDBeforeRecording", "prefAutoStartRecording", "prefDelayRecordingInSeconds",
            "prefAdditionalRecordingInSeconds", "prefKioskRecordingTimeLimit", "prefAlwaysOverwriteIfExists",
            "prefDoAllowMovieToBeEdited", "prefRemoveWorkingDirectoryMovieWhenProcessed", "prefKeepWorkingFilesDays",
            "prefKeepCustomerMovieDays", "preDoAllowBarcodeScan", "preDoPromptToConfirmScan", "prefLastCaptureDevice2",
            "prefCaptureVideoSize", "prefCaptureFrameRate", "prefShowVideoStatusWindow", "prefStatusViewfinderShown",
            "prefStatusViewfinderPosition", "prefCopyToUploadFolderSource", "prefCopyToUploadFolderQuilSetName",
            // Sales Station
            "prefRunSalesWindowInKioskMode", "prefFindNextCustomerById", "prefSalesLoopMoveInPlayBack",
            "prefDoBurnUSBFlash", "prefEnablePrepareForUpload", "prefPromptForEmail", "prefMustConfirmEmail",
            "prefShowFindMovieButton", "prefShowMakeMovieButton", "prefKioskUseExternalScreen",
            "prefSalesShowCustomerWindowOnExternalScreen", "prefCustomForKioskFolder",
            // Station mode
            "prefStartupMode"};
        QSet<QString> set;
        for (const char *name : names)
            set.insert(key(name));
        return set;
    }();
    return keys;
}

// Works on a copy, so the shared set stays as it is. Inserting a device key that is already listed
// changes nothing.
QSet<QString> SettingsFileFormat::planKeys()
{
    QSet<QString> keys = knownSettingsKeys();
    keys.insert(key(kCameraKey));
    keys.insert(key(kMicrophoneKey));
    return keys;
}

QVariantMap SettingsFileFormat::makeDocument(const QVariantMap &stored, const QSet<QString> &keys,
                                             const QString &cameraKey, const QString &microphoneKey,
                                             const QString &savedBy, const QDateTime &savedAt,
                                             const std::optional<QVariantMap> &provenance,
                                             const QList<SettingsFileDevice> &cameras,
                                             const QList<SettingsFileDevice> &microphones)
{
    QVariantMap settings;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // Stored keys outside the set are dropped silently, which keeps upload setup, window
        // places and the like out of the document unless they are listed.
        if (keys.contains(it.key()))
            settings.insert(it.key(), it.value());
    }
    // Saves the device's display name beside its ID, so that a later import can find the device
    // again if its ID has changed. No name is written when the ID is empty or the device isn't
    // connected now.
    const auto addName = [&settings](const QString &idKey, const QString &nameKey,
                                     const QList<SettingsFileDevice> &devices) {
        const auto id = PlistValue::text(settings.value(idKey));
        if (!id || id->isEmpty())
            return;
        const auto found = std::find_if(devices.cbegin(), devices.cend(),
                                        [&](const SettingsFileDevice &device) { return device.id == *id; });
        if (found != devices.cend())
            settings.insert(nameKey, found->name);
    };
    addName(cameraKey, key(kCameraNameKey), cameras);
    addName(microphoneKey, key(kMicrophoneNameKey), microphones);

    QVariantMap document{{key(kFormatKey), qlonglong(kFormatVersion)},
                         {key(kSavedByKey), savedBy},
                         {key(kSavedAtKey), savedAt},
                         {key(kSettingsKey), settings}};
    // The entry is left out altogether when there was no import, rather than written empty.
    if (provenance)
        document.insert(key(kProvenanceKey), *provenance);
    return document;
}

// Returns the number of entries under the settings key, added device names included: 10 settings
// and one camera name give 11. A document without a settings map is still written and counts as 0.
int SettingsFileFormat::write(const QVariantMap &document, const QString &path, Access access)
{
    writeValue(document, path, access);
    const QVariant settings = document.value(key(kSettingsKey));
    return PlistValue::isMap(settings) ? int(settings.toMap().size()) : 0;
}

void SettingsFileFormat::writeValue(const QVariant &value, const QString &path, Access access)
{
    writeBytes(PropertyList::toData(value, PropertyList::Format::Xml), path, access);
}

void SettingsFileFormat::writePrivateText(const QString &text, const QString &path)
{
    writeBytes(text.toUtf8(), path, Access::OwnerOnly);
}

SettingsFileFormat::Detection SettingsFileFormat::detect(const QVariantMap &dictionary)
{
    const QVariant format = dictionary.value(key(kFormatKey));
    const auto version = PlistValue::wholeNumber(format);
    // The format value must itself be a number and a whole one. Without it the entire dictionary
    // is handed on as legacy settings, so this test alone separates old files from own ones.
    if (!PlistValue::isNumber(format) || !version)
        return {Detection::Kind::legacy, 0, dictionary};
    // Only a higher version is turned away, and its document is left empty so that nobody plans
    // from it. An equal or lower one is read as own.
    if (*version > kFormatVersion)
        return {Detection::Kind::tooNew, *version, {}};
    return {Detection::Kind::own, *version, dictionary};
}

std::optional<QString> SettingsFileFormat::sourceAppVersion(const QVariantMap &legacySettings)
{
    const auto text = PlistValue::text(legacySettings.value(QStringLiteral("prefAppVersion")));
    if (!text || text->isEmpty())
        return std::nullopt;
    // Takes the first "v" followed by a digit and runs up to a space or "[": "App v2.1.3 [45]"
    // gives "v2.1.3". A text without such a part, like "2.1.3", comes back whole.
    static const QRegularExpression version(QStringLiteral("v[0-9][^ \\[]*"));
    const auto match = version.match(*text);
    return match.hasMatch() ? match.captured(0) : *text;
}

QString SettingsFileFormat::dateText(const QDateTime &date, const QString &pattern)
{
    // QDateTime::toString with a pattern uses the C locale's digits and names.
    return date.toLocalTime().toString(pattern);
}

// Sorts the settings into keys to apply and unknown keys, then replaces the saved device IDs with
// ones that fit this machine. A settings entry that isn't a map counts as empty.
SettingsFileFormat::OwnPlan SettingsFileFormat::makeOwnPlan(const QVariantMap &document, const QSet<QString> &keys,
                                                            const QString &cameraKey, const QString &microphoneKey,
                                                            const QList<SettingsFileDevice> &cameras,
                                                            const QList<SettingsFileDevice> &microphones,
                                                            bool withRemovals)
{
    const QVariant settingsValue = document.value(key(kSettingsKey));
    const QVariantMap settings = PlistValue::isMap(settingsValue) ? settingsValue.toMap() : QVariantMap();
    OwnPlan plan;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        // The names only help to find the devices; they are neither stored nor reported as
        // unknown.
        if (it.key() == key(kCameraNameKey) || it.key() == key(kMicrophoneNameKey))
            continue;
        if (keys.contains(it.key()))
            plan.apply.insert(it.key(), it.value());
        else
            plan.unknown.append(it.key());
    }
    std::sort(plan.unknown.begin(), plan.unknown.end());

    const auto resolve = [&](const QString &idKey, const QString &nameKey, const QList<SettingsFileDevice> &devices,
                             const QString &label) {
        // A document that doesn't mention the device leaves the current choice alone, unless
        // removals are asked for.
        if (!settings.contains(idKey))
            return;
        const auto resolved = resolveDevice(PlistValue::text(settings.value(idKey)),
                                            PlistValue::text(settings.value(nameKey)), devices, label);
        // Overwrites the raw ID copied by the loop above. An empty ID is applied too, as the
        // choice of System Default.
        plan.apply.insert(idKey, resolved.id);
        if (resolved.note)
            plan.notes.append(*resolved.note);
    };
    resolve(cameraKey, key(kCameraNameKey), cameras, QStringLiteral("Camera"));
    resolve(microphoneKey, key(kMicrophoneNameKey), microphones, QStringLiteral("Microphone"));

    // Has to follow the device step, so that `apply` is complete. With keys a, b, c and only b
    // applied, a and c are removed; unknown keys are never listed here.
    if (withRemovals) {
        for (const QString &known : keys) {
            if (!plan.apply.contains(known))
                plan.remove.append(known);
        }
        std::sort(plan.remove.begin(), plan.remove.end());
    }
    return plan;
}

// Tries the exact ID first, then the name, then falls back to an empty ID. Saved as "usb-1" named
// "Desk", with only "usb-7" named "Desk" connected, it gives "usb-7" and a note. An exact match or
// an empty saved ID needs no note.
SettingsFileFormat::Resolved SettingsFileFormat::resolveDevice(const std::optional<QString> &savedID,
                                                               const std::optional<QString> &savedName,
                                                               const QList<SettingsFileDevice> &devices,
                                                               const QString &label)
{
    if (!savedID || savedID->isEmpty())
        return {};
    for (const auto &device : devices) {
        if (device.id == *savedID)
            return {*savedID, std::nullopt};
    }
    if (savedName && !savedName->isEmpty()) {
        // Names needn't be unique; with two devices of the same name the first in the list wins.
        for (const auto &device : devices) {
            if (device.name == *savedName)
                return {device.id, label + QStringLiteral(" “") + *savedName +
                                       QStringLiteral("” found under a new ID (other USB port) — using it")};
        }
    }
    // A file without a name for the device can only show the saved ID in the note.
    const QString shown = savedName ? QStringLiteral("“") + *savedName + QStringLiteral("”") : *savedID;
    return {QString(), label + QLatin1Char(' ') + shown + QStringLiteral(" isn't connected — using System Default")};
}

// Removals come last, so a key in both lists would end up removed. makeOwnPlan() keeps the lists
// apart by listing only keys that aren't applied.
void SettingsFileFormat::applyToDefaults(const QVariantMap &apply, const QStringList &remove, UserDefaults &defaults)
{
    for (auto it = apply.cbegin(); it != apply.cend(); ++it)
        defaults.set(it.key(), it.value());
    for (const QString &gone : remove)
        defaults.remove(gone);
}

// Moves each failing value out of `apply`, with the reason. It doesn't touch `remove`, so a
// refused key keeps the value stored now instead of being cleared.
void SettingsFileFormat::refuseBadValues(OwnPlan &plan)
{
    for (auto it = plan.apply.begin(); it != plan.apply.end();) {
        if (const auto problem = SettingsValueCheck::problem(it.key(), it.value())) {
            plan.refused.append({it.key(), QStringLiteral("value ") + *problem});
            // erase() returns the next entry, so the iterator advances only in the other branch;
            // advancing here as well would skip a value unchecked.
            it = plan.apply.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(plan.refused.begin(), plan.refused.end(),
              [](const LegacyPrefsPlan::Skip &a, const LegacyPrefsPlan::Skip &b) { return a.key < b.key; });
}

bool SettingsFileFormat::isUploadKey(const QString &key)
{
    return key.startsWith(QLatin1String(UploadSettings::kKeyPrefix));
}

// First come the keys that are unknown here, second the upload keys. The order within each is
// kept, so a sorted input gives two sorted lists.
std::pair<QStringList, QStringList> SettingsFileFormat::splitUnknown(const QStringList &keys)
{
    std::pair<QStringList, QStringList> split;
    for (const QString &key : keys)
        (isUploadKey(key) ? split.second : split.first).append(key);
    return split;
}

// The empty entries at both ends become blank lines that set the list off when the lines are
// joined.
QStringList SettingsFileFormat::folderFileList(const QString &sourceDescription)
{
    return {QString(),
            QStringLiteral("Files in this folder:"),
            QStringLiteral("  source.plist — ") + sourceDescription,
            QStringLiteral("  before-import.plist — this app's settings just before the import (Settings ▸ General ▸ "
                           "Undo Last Import restores it)"),
            QStringLiteral("  summary.txt — this summary"),
            QString()};
}

// Takes the map by value, so the caller's own map keeps its content. The password is looked for in
// two places: at the top, where a flat dictionary has its keys, and inside the settings entry of
// an own document.
QVariantMap SettingsFileFormat::withoutSecrets(QVariantMap map)
{
    const QString secret = key(kUploadKeyPasswordKey);
    map.remove(secret);
    const QString settingsKey = key(kSettingsKey);
    if (PlistValue::isMap(map.value(settingsKey))) {
        QVariantMap settings = map.value(settingsKey).toMap();
        // toMap() gave a copy, so the shortened settings must be put back or the password would
        // stay in the result.
        if (settings.remove(secret) > 0)
            map.insert(settingsKey, settings);
    }
    return map;
}

} // namespace quil
