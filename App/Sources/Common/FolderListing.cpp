/*
 * Lists one folder as a flat model. load() starts a background read(), and run() swaps the
 * finished result in on return, so the old rows stay visible until then. m_entries holds the
 * sorted rows and m_rowOf maps each path to its row; the two are replaced together. Nothing is
 * read until load() or setFolder() is called.
 */
#include "Common/FolderListing.h"

#include <QuilPlatform/Async.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quil {

FolderListing::FolderListing(QString folder, QObject *parent)
    : QAbstractListModel(parent)
    , m_folder(std::move(folder))
{
}

FolderListing::~FolderListing() = default;

void FolderListing::setFolder(const QString &folder)
{
    // Reloads even when the folder is the same, which makes this usable as a refresh.
    m_folder = folder;
    load();
}

void FolderListing::load()
{
    // The folder is copied into the task, so a later setFolder() cannot change what a running read
    // looks at.
    m_load.start([this, folder = m_folder](CancelToken token) { return run(folder, std::move(token)); });
}

QCoro::Task<> FolderListing::run(QString folder, CancelToken token)
{
    // Named first: a temporary inside co_await is destroyed twice by this compiler.
    auto reading = runInBackground([folder] { return FolderListing::read(folder); });
    QList<FolderEntry> read = co_await std::move(reading);
    // A newer load, or the listing's end, cancelled this one: drop what was read.
    token.throwIfCancelled();
    // The rows and the path index change between begin and end of the reset, so views do not see
    // one without the other.
    beginResetModel();
    m_entries = std::move(read);
    m_rowOf.clear();
    m_rowOf.reserve(m_entries.size());
    for (qsizetype row = 0; row < m_entries.size(); ++row)
        m_rowOf.insert(m_entries[row].path, row);
    endResetModel();
    Q_EMIT loaded();
}

// Touches no member, so it can run off the main thread. A missing folder, or a path to a plain
// file, gives an empty list just as an empty folder does. Hidden items are left out.
QList<FolderEntry> FolderListing::read(const QString &folder)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return {};
    // QDir reads each item's status once while listing, so building the
    // entries does not go back to the disk.
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<FolderEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo &info : infos) {
        FolderEntry entry;
        entry.path = info.absoluteFilePath();
        entry.isDirectory = info.isDir();
        // The System filter also lists links whose target is gone; they do not exist as files and
        // get size 0.
        entry.size = info.exists() ? info.size() : 0;
        const QDateTime modified = info.lastModified();
        entry.modified = modified.isValid() ? modified : FolderEntry::distantPast();
        entries.append(std::move(entry));
    }
    // The directory was read unsorted because this order, folders first and then files, is applied
    // here.
    std::stable_sort(entries.begin(), entries.end(), &FolderEntry::displaysBefore);
    return entries;
}

QList<FolderEntry> FolderListing::folders() const
{
    QList<FolderEntry> result;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(result),
                 [](const FolderEntry &entry) { return entry.isDirectory; });
    return result;
}

QList<FolderEntry> FolderListing::files() const
{
    QList<FolderEntry> result;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(result),
                 [](const FolderEntry &entry) { return !entry.isDirectory; });
    return result;
}

// Null for an unknown path. The pointer goes into m_entries, so do not keep it across a reload.
const FolderEntry *FolderListing::entry(const QString &path) const
{
    const auto found = m_rowOf.constFind(path);
    return found == m_rowOf.constEnd() ? nullptr : &m_entries[*found];
}

int FolderListing::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; a valid parent must report 0.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant FolderListing::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const FolderEntry &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.name();
    case Qt::ToolTipRole:
        return entry.path;
    default:
        return {};
    }
}

} // namespace quil
