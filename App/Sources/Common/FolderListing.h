#pragma once

#include "Common/FolderEntry.h"

#include <QuilPlatform/AsyncTask.h>

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace quil {

// The entries of one folder in display order (see FolderEntry::displaysBefore),
// hidden files left out, as a list model for the browser's views. The folder
// is read off the main thread each time load() is called; it is not watched.
// A newer load() supersedes one still reading, whose result is dropped, so the
// listing always ends on the newest request. A folder that cannot be listed
// (missing, unreadable, a plain file) lists as empty. Main thread.
class FolderListing : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FolderListing(QString folder = {}, QObject *parent = nullptr);
    ~FolderListing() override;

    QString folder() const { return m_folder; }
    // Takes the new folder and loads it.
    void setFolder(const QString &folder);
    void load();
    bool isLoading() const { return m_load.isRunning(); }

    const QList<FolderEntry> &entries() const { return m_entries; }
    QList<FolderEntry> folders() const;
    QList<FolderEntry> files() const;
    // The entry with this path, or null.
    const FolderEntry *entry(const QString &path) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The folder's entries in display order; blocks on the disk.
    static QList<FolderEntry> read(const QString &folder);

Q_SIGNALS:
    // The entries were replaced by a finished load.
    void loaded();

private:
    QCoro::Task<> run(QString folder, CancelToken token);

    QString m_folder;
    QList<FolderEntry> m_entries;
    QHash<QString, qsizetype> m_rowOf;
    AsyncTask m_load;
};

} // namespace quil
