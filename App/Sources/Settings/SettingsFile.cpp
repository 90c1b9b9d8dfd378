/*
 * Turns a chosen file into a verdict and, in a separate step, writes a plan into the defaults.
 * classify() reads the file, lets the format code tell own, legacy and too new files apart, and
 * for an own file builds a plan with bad values already moved out. Nothing is stored until a
 * caller hands a plan to applyOwnPlan(), so the plan can be shown first. The reset variant starts
 * from the same verdict and widens its plan with a second file.
 */
#include "Settings/SettingsFile.h"

#include "Settings/FactoryReset.h"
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
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace quil {

namespace {

// Whether virtual devices are listed follows the setting in the shared defaults, even when the
// caller works on another store.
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

// Whole mebibytes, rounded down by the integer division: the limit of 8 * 1024 * 1024 bytes reads
// "8 MB".
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
}

} // namespace

std::optional<QVariantMap> SettingsFile::readDictionary(const QString &path, QString &problem)
{
    const QString name = QFileInfo(path).fileName();
    // Sets the sentence and yields the empty result in one step, so no refusal leaves `problem`
    // unset. The sentences end in a full stop because classifyResetBackup() appends another
    // sentence to them in the log.
    const auto refuse = [&problem](QString sentence) {
        problem = std::move(sentence);
        return std::nullopt;
    };
    const QString notSettings = name + QStringLiteral(" isn't a settings file.");
    const QString tooLarge = name + QStringLiteral(" is larger than ") + megabytes(kLargestFile) +
                             QStringLiteral(", the most a settings file may be.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(notSettings);
    if (file.size() > kLargestFile)
        return refuse(tooLarge);
    // The size reported above may be stale, or 0 for something that isn't a regular file. Reading
    // at most one byte over the limit keeps memory bounded and still tells the cases apart:
    // 8388608 bytes pass, 8388609 are too many.
    const QByteArray bytes = file.read(kLargestFile + 1);
    if (bytes.size() > kLargestFile)
        return refuse(tooLarge);
    try {
        const QVariant value = PropertyList::fromData(bytes);
        // A property list may also hold an array or a single value at its top; only a dictionary
        // can be settings.
        if (value.typeId() != QMetaType::QVariantMap)
            return refuse(notSettings);
        return value.toMap();
    } catch (const PlatformError &error) {
        if (error.code() == int(PropertyList::ErrorCode::TooDeep))
            return refuse(name + QStringLiteral(" is nested deeper than a settings file may be (more than %1 levels).")
                                     .arg(PropertyList::kMaxDepth));
        return refuse(notSettings);
    }
}

namespace {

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

// The device lists are used only for an own file, to match its saved camera and microphone with
// what is connected. Too new and unreadable files end as a problem sentence, while a dictionary
// without a usable format number is taken as legacy.
SettingsFile::FileImport SettingsFile::classify(const QString &path, const QList<SettingsFileDevice> &cameras,
                                                const QList<SettingsFileDevice> &microphones)
{
    const QFileInfo info(path);
    QString unreadable;
    const auto dictionary = readDictionary(path, unreadable);
    if (!dictionary)
        return problem(unreadable);
    const auto detection = SettingsFileFormat::detect(*dictionary);

    switch (detection.kind) {
    case SettingsFileFormat::Detection::Kind::tooNew:
        return problem(QStringLiteral("Saved by a newer QuilVideo (settings format %1) — update this app to import it.")
                           .arg(detection.version));
    case SettingsFileFormat::Detection::Kind::legacy: {
        FileImport verdict;
        verdict.kind = FileImport::Kind::legacy;
        // The secrets are taken out before the request is made, so what it carries on no longer
        // holds the key password.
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
    // Anything but a real date leaves the field unset, so a damaged stamp doesn't stop the import.
    if (PlistValue::isDate(savedAt))
        request.savedAt = savedAt.toDateTime();
    request.sourceModifiedAt = fileModificationDate(path);

    // Planned from the whole document, so a key password the file carries is
    // named among the upload keys it does not bring; the value itself is
    // dropped here and never stored, shown or logged.
    request.plan = ownPlan(detection.document, false, cameras, microphones);
    // Runs after planning because the plan is what gets applied: a refused key leaves `apply` and
    // joins `refused`, and the other keys stay. The plan was made without removals, so settings
    // the file doesn't mention keep their values.
    SettingsFileFormat::refuseBadValues(request.plan);
    request.document = SettingsFileFormat::withoutSecrets(detection.document);

    FileImport verdict;
    verdict.kind = FileImport::Kind::own;
    verdict.own = std::move(request);
    return verdict;
}

SettingsFile::FileImport SettingsFile::classifyResetBackup(const QString &path, const QList<SettingsFileDevice> &cameras,
                                                          const QList<SettingsFileDevice> &microphones)
{
    FileImport verdict = classify(path, cameras, microphones);
    // Only an own file has a plan to widen; a legacy or problem verdict goes back as it is.
    if (verdict.kind != FileImport::Kind::own)
        return verdict;
    const QString allKeysPath = FactoryReset::allKeysBackupFor(path);
    QString unreadable;
    const auto allKeys = readDictionary(allKeysPath, unreadable);
    // A missing or unreadable all-keys backup is no failure: the settings file's plan is still
    // good and goes back without the extra keys.
    if (!allKeys) {
        Log::shared().info("prefs", QStringLiteral("Restore from before reset: ") + unreadable +
                                        QStringLiteral(" Only the settings file's own keys come back."));
        return verdict;
    }
    auto &plan = verdict.own->plan;
    const QSet<QString> ownKeys = SettingsFileFormat::planKeys();
    const QString record = QString::fromLatin1(SettingsImportStore::kRecordKey);
    SettingsFileFormat::OwnPlan rest;
    for (auto it = allKeys->cbegin(); it != allKeys->cend(); ++it) {
        // Keys the settings plan covers are left to it, because there the device IDs were matched
        // with the connected devices and bad values refused. Taking them from this file would put
        // the raw saved values back, such as the ID of a camera that is now gone.
        if (!ownKeys.contains(it.key()) && it.key() != record)
            rest.apply.insert(it.key(), it.value());
    }
    // The extra keys get the same treatment as a settings file, secrets first and then the value
    // check, before they are merged.
    rest.apply = SettingsFileFormat::withoutSecrets(rest.apply);
    SettingsFileFormat::refuseBadValues(rest);
    plan.apply.insert(rest.apply);
    plan.refused += rest.refused;
    // Both lists arrive sorted, but joined they aren't: a, d followed by b, c has to become a, b,
    // c, d.
    std::sort(plan.refused.begin(), plan.refused.end(),
              [](const LegacyPrefsPlan::Skip &a, const LegacyPrefsPlan::Skip &b) { return a.key < b.key; });
    // Names just the extra keys that passed the check, not those that came with the settings file.
    verdict.own->restoredKeys = rest.apply.keys();
    return verdict;
}

// Fixes the key set and device keys for every plan made here. Values aren't checked, so a caller
// planning for itself must run refuseBadValues() before applying. With `withRemovals`, planned
// keys absent from the document are listed for clearing.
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

    // Counts what was applied, so refused keys aren't in it: 12 applied and 3 removed give "Loaded
    // 12 settings from …, cleared 3".
    QString line = QStringLiteral("Loaded ") + QString::number(plan.apply.size()) + QStringLiteral(" settings from ") +
                   source;
    if (!plan.remove.isEmpty())
        line += QStringLiteral(", cleared ") + QString::number(plan.remove.size());
    const auto [unknown, uploads] = SettingsFileFormat::splitUnknown(plan.unknown);
    if (!unknown.isEmpty())
        line += QStringLiteral("; not in this version: ") + unknown.join(QStringLiteral(", "));
    if (!uploads.isEmpty())
        line += QStringLiteral("; ") + QString::fromUtf8(SettingsFileFormat::kNotCarriedText) + QStringLiteral(": ") +
                uploads.join(QStringLiteral(", "));
    Log::shared().info("prefs", line);
    for (const auto &refusal : plan.refused)
        Log::shared().info("prefs", QStringLiteral("  refused ") + refusal.key + QStringLiteral(": ") + refusal.reason);
    for (const QString &note : plan.notes)
        Log::shared().info("prefs", QStringLiteral("  ") + note);
}

// Passes on the record of the last import too, so a saved document keeps telling where its
// settings came from.
QVariantMap SettingsFile::currentSettingsDocument(const UserDefaults &defaults, const QList<SettingsFileDevice> &cameras,
                                                  const QList<SettingsFileDevice> &microphones, const QDateTime &savedAt)
{
    return SettingsFileFormat::makeDocument(
        defaults.persistentDomain(), SettingsFileFormat::planKeys(), QString::fromLatin1(SettingsFileFormat::kCameraKey),
        QString::fromLatin1(SettingsFileFormat::kMicrophoneKey), AppVersionInfo::current().shortDescription(),
        savedAt, SettingsImportStore::lastImportRecord(defaults), cameras, microphones);
}

} // namespace quil
