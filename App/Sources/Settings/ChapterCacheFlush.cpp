#include "Settings/ChapterCacheFlush.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

ChapterCacheFlush ChapterCacheFlush::run(const QString &masterFolder, const QString &cacheFolder)
{
    ChapterCacheFlush flush;
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo &entry : QDir(masterFolder).entryInfoList(filters)) {
        const QString name = entry.fileName();
        const bool scriptCopy = name.startsWith(u".intro.") || name.startsWith(u".outro.")
            || name.startsWith(u".intermediate");
        if (scriptCopy && removable(entry))
            remove(entry, flush);
    }
    if (!cacheFolder.isEmpty()) {
        for (const QFileInfo &entry : QDir(cacheFolder).entryInfoList(filters)) {
            if (removable(entry))
                remove(entry, flush);
        }
        QDir().rmdir(cacheFolder); // only once empty: something left inside stays where it is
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
