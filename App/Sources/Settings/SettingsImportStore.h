#pragma once

#include "Settings/LegacyImportRequest.h"
#include "Settings/OwnSettingsRequest.h"
#include "Settings/SettingsFileDevice.h"

#include <QuilPlatform/CredentialStore.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quil {

class UserDefaults;

// Every settings import leaves a record folder in the Imports folder (what was
// read, this computer's settings just before, a readable summary) and the
// record of the last import under "legacyV2LastImport", from which that import
// can be undone. Files in the Imports folder are readable by this user only.
// Main thread; the operations are synchronous and throw PlatformError when a
// record can't be written, in which case no setting was changed.
class SettingsImportStore {
public:
    static constexpr auto kRecordKey = "legacyV2LastImport";
    static constexpr auto kOwnKind = "QuilVideo 3 settings file";
    static constexpr auto kLegacyKind = "Quil-Video 2.x";
    static constexpr auto kSourceFile = "source.plist";
    static constexpr auto kBeforeImportFile = "before-import.plist";
    static constexpr auto kSummaryFile = "summary.txt";
    // In "before-import.plist" of a restore from before a reset: the keys it
    // set beyond the settings file's own, and what those held before.
    static constexpr auto kOtherKeysKey = "otherKeys";
    static constexpr auto kOtherSettingsKey = "otherSettings";

    using Clock = std::function<QDateTime()>;
    // The cameras and microphones connected now, in that order.
    using Devices = std::function<std::pair<QList<SettingsFileDevice>, QList<SettingsFileDevice>>()>;

    SettingsImportStore(UserDefaults &defaults, QString importsFolder, CredentialStore credentials, Clock now,
                        Devices devices);
    // The standard settings, the Imports folder, the credential store, the
    // wall clock and the devices connected now.
    static SettingsImportStore standard();
    // The same over another settings store.
    static SettingsImportStore standard(UserDefaults &defaults);
    // "QuilVideo/Imports" in the application support folder; not made here.
    static QString standardImportsFolder();

    const QString &importsFolder() const { return m_importsFolder; }

    static std::optional<QVariantMap> lastImportRecord(const UserDefaults &defaults);
    std::optional<QVariantMap> lastImportRecord() const;
    std::optional<QString> lastImportFolder() const;
    bool canUndoLastImport() const;
    QVariantMap beforeImportDocument() const;
    void markUndone(const QDateTime &date);
    QString makeImportFolder(const QDateTime &time) const;

    // Both give the record folder.
    QString performLegacyImport(const LegacyImportRequest &request);
    QString performOwnImport(const OwnSettingsRequest &request);
    void undoLastImport();

    static std::optional<QString> lastImportLine(const std::optional<QVariantMap> &record);

    // The "summary.txt" texts.
    static QString ownSummary(const OwnSettingsRequest &request, const QDateTime &importedAt);
    static QString legacySummary(const LegacyImportRequest &request, const QDateTime &importedAt);

private:
    QString writeRecordFiles(const QDateTime &now, const QVariant &source, const QStringList &otherKeys);
    void finishRecord(const QString &folder, const QString &summary, QVariantMap record);

    UserDefaults &m_defaults;
    QString m_importsFolder;
    CredentialStore m_credentials;
    Clock m_now;
    Devices m_devices;
};

} // namespace quil
