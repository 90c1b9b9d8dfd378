#include "Settings/SettingsFile.h"

#include "Settings/KeyPasswordRow.h"
#include "Settings/PlistValue.h"
#include "Settings/SettingsImportStore.h"
#include "Settings/SettingsValueCheck.h"

#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"
#include "Common/StandardDefaults.h"
#include "Uploads/UploadsController.h"

#include <QuilCore/AppVersionInfo.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace quil {

namespace {

QList<SettingsFileDevice> listed(CaptureDevice::MediaType type)
{
    const auto virtualDevices = CameraStationSettings::virtualCapture.read(StandardDefaults::shared())
                                    ? CaptureDeviceDiscovery::VirtualDevices::Listed
                                    : CaptureDeviceDiscovery::VirtualDevices::Hidden;
    QList<SettingsFileDevice> devices;
    for (const auto &device : CaptureDeviceDiscovery::devices(type, virtualDevices))
        devices.append({device->uniqueID(), device->localizedName()});
    return devices;
}

// The file as a dictionary with text keys, or nothing.
std::optional<QVariantMap> readDictionary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SettingsFile::kLargestFile)
        return std::nullopt;
    const QByteArray bytes = file.read(SettingsFile::kLargestFile + 1);
    if (bytes.size() > SettingsFile::kLargestFile)
        return std::nullopt;
    try {
        const QVariant value = PropertyList::fromData(bytes);
        if (value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return value.toMap();
    } catch (const PlatformError &) {
        return std::nullopt;
    }
}

SettingsFile::FileImport problem(QString sentence)
{
    SettingsFile::FileImport verdict;
    verdict.problem = std::move(sentence);
    return verdict;
}

} // namespace

QList<SettingsFileDevice> SettingsFile::connectedCameras()
{
    return listed(CaptureDevice::MediaType::Video);
}

QList<SettingsFileDevice> SettingsFile::connectedMicrophones()
{
    return listed(CaptureDevice::MediaType::Audio);
}

SettingsFile::FileImport SettingsFile::classify(const QString &path, const QList<SettingsFileDevice> &cameras,
                                                const QList<SettingsFileDevice> &microphones)
{
    const QFileInfo info(path);
    const auto dictionary = readDictionary(path);
    if (!dictionary)
        return problem(info.fileName() + QStringLiteral(" isn't a settings file."));
    const auto detection = SettingsFileFormat::detect(*dictionary);
    const auto refused = [&](const QString &key, const QString &why) {
        return problem(info.fileName() + QStringLiteral(" can't be imported: ") + key + QLatin1Char(' ') + why +
                       QLatin1Char('.'));
    };

    switch (detection.kind) {
    case SettingsFileFormat::Detection::Kind::tooNew:
        return problem(QStringLiteral("Saved by a newer QuilVideo (settings format %1) — update this app to import it.")
                           .arg(detection.version));
    case SettingsFileFormat::Detection::Kind::legacy: {
        FileImport verdict;
        verdict.kind = FileImport::Kind::legacy;
        verdict.legacy = LegacyImportRequest::make(info.absoluteFilePath(),
                                                   SettingsFileFormat::withoutSecrets(detection.document),
                                                   fileModificationDate(path));
        return verdict;
    }
    case SettingsFileFormat::Detection::Kind::own:
        break;
    }

    OwnSettingsRequest request;
    request.id = QUuid::createUuid();
    request.path = info.absoluteFilePath();
    request.savedBy = PlistValue::text(detection.document.value(QString::fromLatin1(SettingsFileFormat::kSavedByKey)));
    const QVariant savedAt = detection.document.value(QString::fromLatin1(SettingsFileFormat::kSavedAtKey));
    if (PlistValue::isDate(savedAt))
        request.savedAt = savedAt.toDateTime();
    request.sourceModifiedAt = fileModificationDate(path);

    const QString secretKey = QString::fromLatin1(SettingsFileFormat::kUploadKeyPasswordKey);
    const QVariant settings = detection.document.value(QString::fromLatin1(SettingsFileFormat::kSettingsKey));
    if (PlistValue::isMap(settings)) {
        const QVariantMap values = settings.toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it.key() == secretKey) {
                if (!SettingsValueCheck::isKeyPassword(it.value()))
                    return refused(it.key(), QStringLiteral("must be eight lower-case hexadecimal characters"));
                request.keyPassword = it.value().toString();
            } else if (SettingsFileFormat::planKeys().contains(it.key())) {
                if (const auto why = SettingsValueCheck::problem(it.key(), it.value()))
                    return refused(it.key(), *why);
            }
        }
    }
    request.document = SettingsFileFormat::withoutSecrets(detection.document);
    request.plan = ownPlan(request.document, false, cameras, microphones);

    FileImport verdict;
    verdict.kind = FileImport::Kind::own;
    verdict.own = std::move(request);
    return verdict;
}

SettingsFileFormat::OwnPlan SettingsFile::ownPlan(const QVariantMap &document, bool withRemovals,
                                                  const QList<SettingsFileDevice> &cameras,
                                                  const QList<SettingsFileDevice> &microphones)
{
    return SettingsFileFormat::makeOwnPlan(document, SettingsFileFormat::planKeys(),
                                           QString::fromLatin1(SettingsFileFormat::kCameraKey),
                                           QString::fromLatin1(SettingsFileFormat::kMicrophoneKey), cameras,
                                           microphones, withRemovals);
}

void SettingsFile::applyOwnPlan(UserDefaults &defaults, const SettingsFileFormat::OwnPlan &plan, const QString &source)
{
    SettingsFileFormat::applyToDefaults(plan.apply, plan.remove, defaults);
    // The menu bar and tray follow the store's change signal; the palette is set here.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppPrefs::applyAppearance(defaults);

    QString line = QStringLiteral("Loaded ") + QString::number(plan.apply.size()) + QStringLiteral(" settings from ") +
                   source;
    if (!plan.remove.isEmpty())
        line += QStringLiteral(", cleared ") + QString::number(plan.remove.size());
    if (!plan.unknown.isEmpty())
        line += QStringLiteral("; not in this version: ") + plan.unknown.join(QStringLiteral(", "));
    Log::shared().info("prefs", line);
    for (const QString &note : plan.notes)
        Log::shared().info("prefs", QStringLiteral("  ") + note);
}

void SettingsFile::applyKeyPassword(UserDefaults &defaults, const CredentialStore &credentials, const QString &password)
{
    credentials.setSecret(QString::fromLatin1(UploadsController::kKeyPasswordSecret), password);
    defaults.set(KeyPasswordRow::keyPasswordIsSet.key(), true);
    Log::shared().info("prefs", QStringLiteral("Key password from the settings file kept in the credential store"));
}

QVariantMap SettingsFile::currentSettingsDocument(const UserDefaults &defaults, const QList<SettingsFileDevice> &cameras,
                                                  const QList<SettingsFileDevice> &microphones, const QDateTime &savedAt)
{
    return SettingsFileFormat::makeDocument(
        defaults.persistentDomain(), SettingsFileFormat::planKeys(), QString::fromLatin1(SettingsFileFormat::kCameraKey),
        QString::fromLatin1(SettingsFileFormat::kMicrophoneKey), AppVersionInfo::current().shortDescription(),
        savedAt, SettingsImportStore::lastImportRecord(defaults), cameras, microphones);
}

} // namespace quil
