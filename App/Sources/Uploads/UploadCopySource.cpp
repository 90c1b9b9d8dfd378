/*
 * Maps each upload-copy choice to the text stored in the settings and to the title shown to the
 * operator, and maps stored text back to a choice. Reading goes through the list of all cases and
 * their raw values, so writing and reading share one set of strings. Text that matches none ends
 * as direct upload.
 */
#include "Uploads/UploadCopySource.h"

#include <QuilPlatform/RawValueChoice.h>

namespace quil {

// uploadCopySourceFromRaw() searches this list, so a case left out here could be stored but would
// read back as direct upload.
QList<UploadCopySource> allUploadCopySources()
{
    return {UploadCopySource::quilPrintToFileSet, UploadCopySource::webUploadFolder,
            UploadCopySource::httpUploaderFolder, UploadCopySource::quilMorvanexDuplicateFolder,
            UploadCopySource::directUpload};
}

QList<UploadCopySource> uploadCopySourcePickerOrder()
{
    return {UploadCopySource::quilPrintToFileSet, UploadCopySource::httpUploaderFolder,
            UploadCopySource::quilMorvanexDuplicateFolder, UploadCopySource::webUploadFolder,
            UploadCopySource::directUpload};
}

// These strings live in saved settings: changing one makes existing stations fall back to direct
// upload. displayTitle() is separate, so a title can be reworded without touching what is stored.
QString rawValue(UploadCopySource source)
{
    switch (source) {
    case UploadCopySource::quilPrintToFileSet:
        return QStringLiteral("quilPrintToFileSet");
    case UploadCopySource::webUploadFolder:
        return QStringLiteral("webUploadFolder");
    case UploadCopySource::httpUploaderFolder:
        return QStringLiteral("httpUploaderFolder");
    case UploadCopySource::quilMorvanexDuplicateFolder:
        return QStringLiteral("quilMorvanexDuplicateFolder");
    case UploadCopySource::directUpload:
        break;
    }
    return QStringLiteral("directUpload");
}

QString displayTitle(UploadCopySource source)
{
    switch (source) {
    case UploadCopySource::quilPrintToFileSet:
        return QStringLiteral("QUIL print-to-file set");
    case UploadCopySource::webUploadFolder:
        return QStringLiteral("Choose folder…");
    case UploadCopySource::httpUploaderFolder:
        return QStringLiteral("Quil-HttpUploader folder");
    case UploadCopySource::quilMorvanexDuplicateFolder:
        return QStringLiteral("QUIL-Morvanex duplicate folder");
    case UploadCopySource::directUpload:
        break;
    }
    return QStringLiteral("Upload directly (Settings ▸ Uploads)");
}

std::optional<UploadCopySource> uploadCopySourceFromRaw(const QString &raw)
{
    return choiceFromRawValue(allUploadCopySources(), raw);
}

UploadCopySource storedUploadCopySource(const QString &raw)
{
    return uploadCopySourceFromRaw(raw).value_or(UploadCopySource::directUpload);
}

} // namespace quil
