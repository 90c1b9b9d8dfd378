#include "Settings/ChapterCacheFlush.h"

#include "Common/AppPrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quil {

namespace {

// A file or link, never a folder (a link to a folder counts as the link).
bool removable(const QFileInfo &entry)
{
    return entry.isSymLink() || (entry.isFile() && !entry.isDir());
}

void remove(const QFileInfo &entry, ChapterCacheFlush &flush)
{
    if (QFile::remove(entry.absoluteFilePath()))
        ++flush.removed;
    else
        ++flush.failed;
}

constexpr auto kEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Removes the entries of `folder` (not of its subfolders) whose names begin with one of `prefixes`.
void removeNamed(const QString &folder, std::initializer_list<QStringView> prefixes, ChapterCacheFlush &flush)
{
    if (folder.isEmpty())
        return;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(kEntries)) {
        const QString name = entry.fileName();
        const bool named = std::any_of(prefixes.begin(), prefixes.end(),
                                       [&name](QStringView prefix) { return name.startsWith(prefix); });
        if (named && removable(entry))
            remove(entry, flush);
    }
}

} // namespace

ChapterCacheFlush::Folders ChapterCacheFlush::folders(const UserDefaults &defaults)
{
    return Folders{AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kRecordingFolderName), AppPrefs::Create::No),
                   AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), defaults),
                   QDir(AppPrefs::appSupportFolder()).filePath(QString::fromLatin1(kCacheFolderName))};
}

ChapterCacheFlush ChapterCacheFlush::run(const Folders &folders)
{
    ChapterCacheFlush flush;
    // The script names a copy after its chapter and output form: ".intro-<key>.mov".
    removeNamed(folders.working, {u".intro-", u".outro-"}, flush);
    removeNamed(folders.master, {u".intro.", u".outro.", u".intermediate"}, flush);
    if (!folders.cache.isEmpty()) {
        for (const QFileInfo &entry : QDir(folders.cache).entryInfoList(kEntries)) {
            if (removable(entry))
                remove(entry, flush);
        }
        QDir().rmdir(folders.cache); // only once empty: something left inside stays where it is
    }
    return flush;
}

QString ChapterCacheFlush::message() const
{
    QString text = QStringLiteral("Removed %1 cached file%2").arg(removed).arg(removed == 1 ? "" : "s");
    if (failed > 0)
        text += QStringLiteral(" (%1 failed)").arg(failed);
    return text + QStringLiteral("; they regenerate on the next movie.");
}

} // namespace quil
