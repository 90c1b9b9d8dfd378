#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quil {

// Where the upload copy of a finished movie goes, stored as its raw value under
// "prefCopyToUploadFolderSource". Equality and hashing go by case; the raw
// value is its identity. Pure functions: any thread may call them.
enum class UploadCopySource {
    quilPrintToFileSet,
    webUploadFolder,
    httpUploaderFolder,
    quilMorvanexDuplicateFolder,
    directUpload,
};

// Every case in declaration order.
QList<UploadCopySource> allUploadCopySources();
// The order the settings' picker lists them in.
QList<UploadCopySource> uploadCopySourcePickerOrder();
QString rawValue(UploadCopySource source);
QString displayTitle(UploadCopySource source);
// The case whose raw value is exactly `raw`, letter case included.
std::optional<UploadCopySource> uploadCopySourceFromRaw(const QString &raw);
// The stored choice as the application follows it: an empty or unknown text
// sends the copy to direct upload, as the copy destination does.
UploadCopySource storedUploadCopySource(const QString &raw);

} // namespace quil
