/*
 * Carries out an import or its undo and keeps the record of the last import. An import first
 * writes a folder with the source and a copy of the current settings, then changes the settings,
 * then adds a summary and stores the record in the defaults under kRecordKey. That record is the
 * link to the folder: the undo and the last-import line start from it, and a new import replaces
 * it, so only the latest one can be undone. A folder that can't be written or a backup that can't
 * be read is reported by throwing PlatformError.
 */
#include "Settings/SettingsImportStore.h"

#include "Settings/PlistValue.h"
#include "Settings/SettingsFile.h"
#include "Settings/SettingsFileFormat.h"

#include "Common/StandardDefaults.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace quil {

namespace {

const QString kSummaryTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Fills up to 20 columns so the values line up; a longer label would stay whole. "Source:" has 7
// characters and gets 13 spaces, "Source app version:" has 19 and gets one.
QString padded(const QString &label)
{
    return label.leftJustified(20, QLatin1Char(' '));
}

// The head of both summaries, up to the imported keys.
QStringList summaryHead(const QString &title, const QDateTime &importedAt, const QString &source,
                        const QString &versionLine, const std::optional<QString> &savedAtLine,
                        const std::optional<QDateTime> &sourceModifiedAt, const QVariantMap &imported)
{
    QStringList lines{title,
                      QString(),
                      padded(QStringLiteral("Imported at:")) + SettingsFileFormat::dateText(importedAt, kSummaryTime) +
                          QStringLiteral(" (this computer's clock — authoritative)"),
                      padded(QStringLiteral("Source:")) + source,
                      versionLine};
    if (savedAtLine)
        lines.append(*savedAtLine);
    lines.append(padded(QStringLiteral("Source file date:")) +
                 (sourceModifiedAt ? SettingsFileFormat::dateText(*sourceModifiedAt, kSummaryTime)
                                   : QStringLiteral("unknown")) +
                 QStringLiteral(" (hint only — copying, AirDrop or email change file dates)"));
    lines.append(QString());
    lines.append(QStringLiteral("Imported (%1):").arg(imported.size()));
    for (auto it = imported.cbegin(); it != imported.cend(); ++it)
        lines.append(QStringLiteral("  ") + it.key() + QStringLiteral(" = ") + legacyValueText(it.value()));
    return lines;
}

PlatformError missingFile(const QString &name)
{
    return PlatformError(QStringLiteral("POSIX"), ENOENT,
                         QStringLiteral("The file “%1” couldn't be opened because there is no such file.").arg(name));
}

PlatformError corruptFile(const QString &name)
{
    return PlatformError(QStringLiteral("PropertyList"), int(PropertyList::ErrorCode::Malformed),
                         QStringLiteral("The file “%1” couldn't be opened because it isn't in the correct format.")
                             .arg(name));
}

} // namespace

// The clock and the device lists come in as functions, so each import or undo asks for them afresh
// and a caller can supply fixed ones.
SettingsImportStore::SettingsImportStore(UserDefaults &defaults, QString importsFolder, CredentialStore credentials,
                                         Clock now, Devices devices)
    : m_defaults(defaults)
    , m_importsFolder(std::move(importsFolder))
    , m_credentials(std::move(credentials))
    , m_now(std::move(now))
    , m_devices(std::move(devices))
{
}

SettingsImportStore SettingsImportStore::standard()
{
    return standard(StandardDefaults::shared());
}

SettingsImportStore SettingsImportStore::standard(UserDefaults &defaults)
{
    return SettingsImportStore(defaults, standardImportsFolder(), CredentialStore(),
                               &QDateTime::currentDateTime, [] {
                                   return std::pair(SettingsFile::connectedCameras(),
                                                    SettingsFile::connectedMicrophones());
                               });
}

QString SettingsImportStore::standardImportsFolder()
{
    return StandardPaths::applicationSupport() + QStringLiteral("/QuilVideo/Imports");
}

std::optional<QVariantMap> SettingsImportStore::lastImportRecord(const UserDefaults &defaults)
{
    const QVariant record = defaults.value(key(kRecordKey));
    if (!PlistValue::isMap(record))
        return std::nullopt;
    return record.toMap();
}

std::optional<QVariantMap> SettingsImportStore::lastImportRecord() const
{
    return lastImportRecord(m_defaults);
}

std::optional<QString> SettingsImportStore::lastImportFolder() const
{
    const auto record = lastImportRecord();
    if (!record)
        return std::nullopt;
    return PlistValue::text(record->value(QStringLiteral("folder")));
}

// Needs a record without undoneAt, so an undone import isn't offered again, and the backup file in
// its folder. Only the file's presence is looked at; beforeImportDocument() judges its contents.
bool SettingsImportStore::canUndoLastImport() const
{
    const auto record = lastImportRecord();
    if (!record || record->contains(QStringLiteral("undoneAt")))
        return false;
    const auto folder = lastImportFolder();
    return folder && QFileInfo(*folder + QLatin1Char('/') + key(kBeforeImportFile)).isFile();
}

QVariantMap SettingsImportStore::beforeImportDocument() const
{
    const QString name = key(kBeforeImportFile);
    const auto folder = lastImportFolder();
    if (!folder)
        throw missingFile(name);
    const QString path = *folder + QLatin1Char('/') + name;
    QVariant value;
    try {
        // The size is checked before reading, so a file above kLargestFile is never loaded. Then,
        // as after a read error, `value` stays empty and the test below throws.
        if (QFileInfo(path).size() <= SettingsFile::kLargestFile)
            value = PropertyList::readFile(path);
    } catch (const PlatformError &) {
    }
    if (!PlistValue::isMap(value) ||
        SettingsFileFormat::detect(value.toMap()).kind != SettingsFileFormat::Detection::Kind::own)
        throw corruptFile(name);
    return value.toMap();
}

// Adds undoneAt to the stored record, which turns canUndoLastImport() false and puts "undone" in
// lastImportLine(). The other entries, the folder included, stay.
void SettingsImportStore::markUndone(const QDateTime &date)
{
    auto record = lastImportRecord();
    if (!record)
        return;
    record->insert(QStringLiteral("undoneAt"), date);
    m_defaults.set(key(kRecordKey), *record);
}

// Names the folder after the time, down to the second. A name already in use gets a number,
// starting at 2: a second import at 14:30:00 goes to the same name ending in _143000-2, a third to
// _143000-3.
QString SettingsImportStore::makeImportFolder(const QDateTime &time) const
{
    // mkpath() only says whether it worked and needn't set errno, so EACCES stands in when errno
    // is 0.
    if (!QDir().mkpath(m_importsFolder))
        throw PlatformError::fromErrno(errno ? errno : EACCES, QStringLiteral("create ") + m_importsFolder);
    const QString base = m_importsFolder + QLatin1Char('/') + SettingsFileFormat::dateText(time, QStringLiteral("yyyy-MM-dd_HHmmss"));
    for (int counter = 1;; ++counter) {
        const QString path = counter == 1 ? base : base + QLatin1Char('-') + QString::number(counter);
        if (QFileInfo::exists(path))
            continue;
        // Private to this user: it keeps copies of the settings.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
            return path;
        // EEXIST here means the folder appeared after the check above, and the loop goes on to the
        // next number. With any other error the loop, which has no upper limit, has to stop.
        if (errno != EEXIST)
            throw PlatformError::fromErrno(errno, QStringLiteral("create ") + path);
    }
}

// Has to run before the first setting changes: the backup must show the old values, and if a write
// throws here the import hasn't begun.
QString SettingsImportStore::writeRecordFiles(const QDateTime &now, const QVariant &source,
                                              const QStringList &otherKeys)
{
    const QString folder = makeImportFolder(now);
    SettingsFileFormat::writeValue(source, folder + QLatin1Char('/') + key(kSourceFile),
                                   SettingsFileFormat::Access::OwnerOnly);
    const auto [cameras, microphones] = m_devices();
    QVariantMap before = SettingsFile::currentSettingsDocument(m_defaults, cameras, microphones, now);
    if (!otherKeys.isEmpty()) {
        // Keys beyond the settings file's own that this import sets: Undo puts
        // back what they held and clears those that held nothing.
        const QVariantMap stored = m_defaults.persistentDomain();
        QVariantMap held;
        // Only keys that are stored go into `held`; a listed key missing there is how the undo
        // knows it held nothing. With keys A and B and only A stored, the file lists both but has
        // a value for A alone, so the undo sets A and removes B.
        for (const QString &other : otherKeys) {
            if (stored.contains(other))
                held.insert(other, stored.value(other));
        }
        before.insert(key(kOtherKeysKey), otherKeys);
        before.insert(key(kOtherSettingsKey), SettingsFileFormat::withoutSecrets(held));
    }
    SettingsFileFormat::write(before, folder + QLatin1Char('/') + key(kBeforeImportFile),
                              SettingsFileFormat::Access::OwnerOnly);
    return folder;
}

void SettingsImportStore::finishRecord(const QString &folder, const QString &summary, QVariantMap record)
{
    try {
        SettingsFileFormat::writePrivateText(summary, folder + QLatin1Char('/') + key(kSummaryFile));
    } catch (const PlatformError &error) {
        // The settings are imported and the record stands; only the readable copy is missing.
        Log::shared().info("prefs", QStringLiteral("Couldn't write the import summary: ") + error.description());
    }
    // The undo and the folder button find the folder through this entry; storing the record below
    // makes this import the last one.
    record.insert(QStringLiteral("folder"), folder);
    m_defaults.set(key(kRecordKey), record);
    Log::shared().info("prefs", QStringLiteral("Import record: ") + folder);
}

// One `now` serves the folder name, the record and the summary, so they agree. If
// writeRecordFiles() throws, neither the settings nor the previous record has been changed by this
// import.
QString SettingsImportStore::performOwnImport(const OwnSettingsRequest &request)
{
    const QDateTime now = m_now();
    const QString folder =
        writeRecordFiles(now, SettingsFileFormat::withoutSecrets(request.document), request.restoredKeys);
    SettingsFile::applyOwnPlan(m_defaults, request.plan, request.path);

    // The casts fix the stored number type, since size() returns a type that differs between
    // platforms. skippedOnPurposeCount holds the number of refused keys, under the same name as
    // for a 2.x import.
    QVariantMap record{{QStringLiteral("imported"), now},
                       {QStringLiteral("kind"), key(kOwnKind)},
                       {QStringLiteral("source"), request.path},
                       {QStringLiteral("importedCount"), qlonglong(request.plan.apply.size())},
                       {QStringLiteral("skippedOnPurposeCount"), qlonglong(request.plan.refused.size())},
                       {QStringLiteral("notUsedCount"), qlonglong(request.plan.unknown.size())}};
    // Unknown details are left out instead of stored empty; lastImportLine() and the section's
    // date hint take a missing entry as unknown.
    if (request.savedBy)
        record.insert(QStringLiteral("sourceAppVersion"), *request.savedBy);
    if (request.sourceModifiedAt)
        record.insert(QStringLiteral("sourceModifiedAt"), *request.sourceModifiedAt);
    finishRecord(folder, ownSummary(request, now), record);
    return folder;
}

// Follows the same order as performOwnImport(): files, settings, record. No other keys are passed,
// so its backup has no such list and the undo rests on the settings document alone.
QString SettingsImportStore::performLegacyImport(const LegacyImportRequest &request)
{
    const QDateTime now = m_now();
    const QString folder = writeRecordFiles(now, SettingsFileFormat::withoutSecrets(request.raw), {});
    applyLegacyImport(m_defaults, request.plan.imported, request.plan.refused, request.plan.notUsed, request.source);

    QVariantMap record{{QStringLiteral("imported"), now},
                       {QStringLiteral("kind"), key(kLegacyKind)},
                       {QStringLiteral("source"), request.source},
                       {QStringLiteral("importedCount"), qlonglong(request.plan.imported.size())},
                       {QStringLiteral("skippedOnPurposeCount"), qlonglong(request.plan.refused.size())},
                       {QStringLiteral("notUsedCount"), qlonglong(request.plan.notUsed.size())}};
    if (const auto version = SettingsFileFormat::sourceAppVersion(request.raw))
        record.insert(QStringLiteral("sourceAppVersion"), *version);
    if (request.sourceModifiedAt)
        record.insert(QStringLiteral("sourceModifiedAt"), *request.sourceModifiedAt);
    finishRecord(folder, legacySummary(request, now), record);
    return folder;
}

// The backup is read and checked before anything is changed, so one that can't be used throws with
// the settings untouched. undoneAt isn't consulted here; the section does that by enabling its
// button through canUndoLastImport().
void SettingsImportStore::undoLastImport()
{
    const QVariantMap document = beforeImportDocument();
    const auto folder = lastImportFolder();
    const QString name = folder ? QFileInfo(*folder).fileName() : QStringLiteral("?");
    const auto [cameras, microphones] = m_devices();
    auto plan = SettingsFile::ownPlan(document, true, cameras, microphones);
    const QVariant otherKeys = document.value(key(kOtherKeysKey));
    // Present only when the import set keys beyond the settings file's own; otherwise the plan
    // stays as ownPlan() made it.
    if (PlistValue::isList(otherKeys)) {
        const QVariantMap held = document.value(key(kOtherSettingsKey)).toMap();
        for (const QVariant &other : otherKeys.toList()) {
            // This `name` is a settings key and hides the folder name for the length of the loop;
            // the log lines after it use the folder name again. An entry that can't be turned into
            // text gives an empty name, which is never added to the removals.
            const QString name = other.toString();
            if (held.contains(name))
                plan.apply.insert(name, held.value(name));
            else if (!name.isEmpty())
                plan.remove.append(name);
        }
        std::sort(plan.remove.begin(), plan.remove.end());
    }
    SettingsFile::applyOwnPlan(m_defaults, plan, QStringLiteral("Undo Last Import (") + name + QLatin1Char(')'));
    // Marked last, so an undo that throws while applying can be tried again.
    markUndone(m_now());
    Log::shared().info("prefs", QStringLiteral("Undid the import of ") + name);
}

// Gives nothing without a record or an import date. A settings file is named by its bare file
// name, so /a/Studio.plist saved by X reads "Imported from Studio.plist (X) on" and the time.
std::optional<QString> SettingsImportStore::lastImportLine(const std::optional<QVariantMap> &record)
{
    if (!record)
        return std::nullopt;
    const QVariant imported = record->value(QStringLiteral("imported"));
    if (!PlistValue::isDate(imported))
        return std::nullopt;
    const auto version = PlistValue::text(record->value(QStringLiteral("sourceAppVersion")));
    QString source;
    // Any kind other than kOwnKind, a missing one included, is worded as a 2.x import.
    if (PlistValue::text(record->value(QStringLiteral("kind"))) == key(kOwnKind)) {
        const auto path = PlistValue::text(record->value(QStringLiteral("source")));
        source = path ? QFileInfo(*path).fileName() : QStringLiteral("a settings file");
        if (version)
            source += QStringLiteral(" (") + *version + QLatin1Char(')');
    } else {
        source = QStringLiteral("Quil-Video");
        if (version)
            source += QLatin1Char(' ') + *version;
    }
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    QString line = QStringLiteral("Imported from ") + source + QStringLiteral(" on ") +
                   SettingsFileFormat::dateText(imported.toDateTime(), format);
    const QVariant undone = record->value(QStringLiteral("undoneAt"));
    if (PlistValue::isDate(undone))
        line += QStringLiteral(" — undone ") + SettingsFileFormat::dateText(undone.toDateTime(), format);
    return line;
}

// Works from the request alone, without reading the settings. Empty camera, refused and upload
// parts are left out, but the list of unknown keys is printed even with a count of 0.
QString SettingsImportStore::ownSummary(const OwnSettingsRequest &request, const QDateTime &importedAt)
{
    std::optional<QString> savedAtLine;
    if (request.savedAt)
        savedAtLine = padded(QStringLiteral("Saved at:")) + SettingsFileFormat::dateText(*request.savedAt, kSummaryTime) +
                      QStringLiteral(" (written into the file by the app that saved it)");
    QStringList lines = summaryHead(QStringLiteral("QuilVideo settings file import"), importedAt, request.path,
                                    padded(QStringLiteral("Saved by:")) +
                                        request.savedBy.value_or(QStringLiteral("not in the source")),
                                    savedAtLine, request.sourceModifiedAt, request.plan.apply);
    if (!request.plan.notes.isEmpty()) {
        lines << QString() << QStringLiteral("Camera & microphone:");
        for (const QString &note : request.plan.notes)
            lines << QStringLiteral("  ") + note;
    }
    if (!request.plan.refused.isEmpty()) {
        lines << QString() << QStringLiteral("Refused (%1):").arg(request.plan.refused.size());
        for (const auto &refusal : request.plan.refused)
            lines << QStringLiteral("  ") + refusal.key + QStringLiteral(" — ") + refusal.reason;
    }
    const auto [unknown, uploads] = SettingsFileFormat::splitUnknown(request.plan.unknown);
    lines << QString() << QStringLiteral("Not in this version (%1):").arg(unknown.size());
    for (const QString &name : unknown)
        lines << QStringLiteral("  ") + name;
    if (!uploads.isEmpty()) {
        QString heading = QString::fromUtf8(SettingsFileFormat::kNotCarriedText);
        // The shared text starts in lower case for use inside a line; as a heading it needs a
        // capital, "Not carried by settings files".
        heading[0] = heading[0].toUpper();
        lines << QString() << heading + QStringLiteral(" (%1):").arg(uploads.size());
        for (const QString &name : uploads)
            lines << QStringLiteral("  ") + name;
    }
    lines << SettingsFileFormat::folderFileList(QStringLiteral("the file that was imported"));
    return lines.join(QLatin1Char('\n'));
}

// Differs from ownSummary() in having no saved-at line, and in printing both the skipped and the
// unused list even when they are empty, with a count of 0.
QString SettingsImportStore::legacySummary(const LegacyImportRequest &request, const QDateTime &importedAt)
{
    QStringList lines = summaryHead(
        QStringLiteral("Quil-Video 2.x settings import"), importedAt, request.source,
        padded(QStringLiteral("Source app version:")) +
            SettingsFileFormat::sourceAppVersion(request.raw).value_or(QStringLiteral("not in the source")),
        std::nullopt, request.sourceModifiedAt, request.plan.imported);
    lines << QString() << QStringLiteral("Skipped on purpose (%1):").arg(request.plan.refused.size());
    for (const auto &skip : request.plan.refused)
        lines << QStringLiteral("  ") + skip.key + QStringLiteral(" — ") + skip.reason;
    lines << QString() << QStringLiteral("Not used by this app (%1):").arg(request.plan.notUsed.size());
    for (const QString &key : request.plan.notUsed)
        lines << QStringLiteral("  ") + key;
    lines << SettingsFileFormat::folderFileList(QStringLiteral("what was read from the Quil-Video 2.x settings"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace quil
