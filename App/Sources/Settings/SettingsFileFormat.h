#pragma once

#include "Settings/LegacyPrefsPlan.h"
#include "Settings/SettingsFileDevice.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quil {

class UserDefaults;

// The application's own portable settings file: an XML property list holding
// the stored values of the known settings keys, who saved it and when, and
// where the settings last came from. The same document is the export, the
// backup an import writes before it changes anything, and the backup of a
// reset. Pure functions over values, apart from write() and applyToDefaults().
class SettingsFileFormat {
public:
    static constexpr int kFormatVersion = 3;
    static constexpr auto kFormatKey = "QuilVideoSettingsFormat";
    static constexpr auto kSavedByKey = "savedBy";
    static constexpr auto kSavedAtKey = "savedAt";
    static constexpr auto kSettingsKey = "settings";
    static constexpr auto kProvenanceKey = "provenance";
    static constexpr auto kCameraKey = "prefDesiredCamera";
    static constexpr auto kMicrophoneKey = "prefDesiredMicrophone";
    static constexpr auto kCameraNameKey = "desiredCameraName";
    static constexpr auto kMicrophoneNameKey = "desiredMicrophoneName";
    static constexpr auto kDefaultFileName = "QuilVideoSettings.plist";
    // A secret some files carry; it belongs in the credential store, never in
    // the settings, a record or a log.
    static constexpr auto kUploadKeyPasswordKey = "prefRQ7UploadKeyPassword";

    // What a property list read as a dictionary is.
    struct Detection {
        enum class Kind { own, tooNew, legacy };
        Kind kind = Kind::legacy;
        qlonglong version = 0; // own and tooNew
        QVariantMap document;  // own and legacy: the whole dictionary
    };

    // What an import of a settings file (or an undo) does to the settings.
    // `refused`: keys whose value is out of bounds, with the reason, in
    // ascending key order; they are neither applied nor removed.
    struct OwnPlan {
        QVariantMap apply;
        QStringList notes;
        QStringList unknown;
        QStringList remove;
        QList<LegacyPrefsPlan::Skip> refused;

        bool operator==(const OwnPlan &) const = default;
    };

    // The keys export, import and undo handle (the device keys are not among them).
    static const QSet<QString> &knownSettingsKeys();
    // knownSettingsKeys() and the two device keys.
    static QSet<QString> planKeys();

    static QVariantMap makeDocument(const QVariantMap &stored, const QSet<QString> &keys, const QString &cameraKey,
                                    const QString &microphoneKey, const QString &savedBy, const QDateTime &savedAt,
                                    const std::optional<QVariantMap> &provenance,
                                    const QList<SettingsFileDevice> &cameras,
                                    const QList<SettingsFileDevice> &microphones);

    enum class Access { Shared, OwnerOnly };
    // Writes `document` atomically as an XML property list and gives the number
    // of entries of its "settings" map (0 without one). OwnerOnly: a new file is
    // readable by this user only. Throws PlatformError; a file already there
    // then stays as it was.
    static int write(const QVariantMap &document, const QString &path, Access access = Access::Shared);
    // The same write for any property-list value (the 2.x settings that were read).
    static void writeValue(const QVariant &value, const QString &path, Access access);
    // Atomic UTF-8 text beside the records, readable by this user only.
    static void writePrivateText(const QString &text, const QString &path);

    static Detection detect(const QVariantMap &dictionary);
    // The version of the 2.x application that wrote `legacySettings`.
    static std::optional<QString> sourceAppVersion(const QVariantMap &legacySettings);
    // `date` in local time under `pattern`, in the fixed POSIX locale.
    static QString dateText(const QDateTime &date, const QString &pattern);

    static OwnPlan makeOwnPlan(const QVariantMap &document, const QSet<QString> &keys, const QString &cameraKey,
                               const QString &microphoneKey, const QList<SettingsFileDevice> &cameras,
                               const QList<SettingsFileDevice> &microphones, bool withRemovals);
    struct Resolved {
        QString id;
        std::optional<QString> note;
    };
    static Resolved resolveDevice(const std::optional<QString> &savedID, const std::optional<QString> &savedName,
                                  const QList<SettingsFileDevice> &devices, const QString &label);
    static void applyToDefaults(const QVariantMap &apply, const QStringList &remove, UserDefaults &defaults);

    // Moves every entry of `plan.apply` whose value the settings would refuse
    // if typed in (SettingsValueCheck) to `plan.refused`.
    static void refuseBadValues(OwnPlan &plan);
    // The upload settings: edited in Settings ▸ Uploads, never carried by a
    // settings file (only a reset's backup brings them back).
    static bool isUploadKey(const QString &key);
    // `keys` without, then with, the upload keys: what a review and a log call
    // "not in this version" and "not carried by settings files".
    static std::pair<QStringList, QStringList> splitUnknown(const QStringList &keys);
    static constexpr auto kNotCarriedText = "not carried by settings files; set in Settings ▸ Uploads";

    // The closing lines of an import summary, naming the record folder's files.
    static QStringList folderFileList(const QString &sourceDescription);

    // `map` without the secret a settings file may carry, at any depth of the
    // top level and its "settings" map.
    static QVariantMap withoutSecrets(QVariantMap map);
};

} // namespace quil
