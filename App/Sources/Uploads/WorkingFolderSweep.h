#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace quil {

// Keeps working folders from growing without end: lists the regular files
// below a folder, picks those of working days older than the days to keep,
// deletes them and removes the folders left empty. A working day starts
// `cutoffMinutes` after midnight, local time. Stateless and throws nothing;
// every call blocks on the disk, so the main thread goes through
// runInBackground.
class WorkingFolderSweep {
public:
    struct Item {
        QString path;       // cleaned absolute path
        QDateTime modified; // far in the future when unreadable: such a file never expires
        qint64 size = 0;    // 0 when unreadable

        friend bool operator==(const Item &, const Item &) = default;
    };

    struct Outcome {
        int deleted = 0;
        qint64 bytes = 0;
        int kept = 0;   // listed and not expired
        int failed = 0; // expired, but the removal failed
        int foldersRemoved = 0;

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    // What the caller read on the main thread, where the settings live.
    struct Context {
        int cutoffMinutes = 120;
        QStringList companionRoots; // never touched
        QStringList keptFolders;    // a swept folder may not be or hold one (SweepGuard)
        QStringList workingFolders; // the others: a swept folder may not be, lie inside or hold one
    };

    // Every regular file below `folder`, at any depth, hidden ones included.
    // Symbolic links are neither listed nor followed (the folder itself may be one).
    static QList<Item> listItems(const QString &folder);

    // The items not protected whose working day lies more than max(daysToKeep, 0)
    // working days before the one of `now`. A "<name>.ticket" protects itself
    // and "<name>", the job's take; so does a ticket kept aside as unusable
    // ("<name>.ticket.damaged", "<name>.ticket.damaged-<n>"), which someone
    // has yet to look at.
    static QList<Item> expiredItems(const QList<Item> &items, const QSet<QString> &protectedPaths, const QDateTime &now,
                                    int daysToKeep, int cutoffMinutes);

    // Deletes the expired items inside `folder` and outside the companion
    // roots, then the subfolders left empty (deepest first); never `folder`
    // itself. A folder SweepGuard refuses is left alone: all zeros.
    static Outcome sweep(const QString &folder, const QSet<QString> &protectedPaths, const QDateTime &now, int daysToKeep,
                         const Context &context);

    // The start (local midnight) of the calendar day of `instant` moved back
    // by the cut-off, then back `days` calendar days.
    static QDateTime workingDayStart(const QDateTime &instant, int cutoffMinutes, int days = 0);

    // The temporaries a killed process left directly in each of `folders`:
    // the regular files whose names `isLeftover` recognises and that nobody
    // has touched since before `untouchedSince` are removed
    // (FileSystem::removeStaleTemporaries); the others count as kept. The
    // instant is the caller's, read where its clock lives: no clock is read
    // here but the system's.
    static Outcome sweepLeftovers(const QStringList &folders, const std::function<bool(const QString &)> &isLeftover,
                                  const QDateTime &untouchedSince);

    // Removes every empty folder below `folder`, deepest first, never `folder`
    // itself nor one inside a companion root; a folder holding only a hidden
    // file is not empty. Symbolic links are not followed. Returns how many went.
    static int removeEmptySubfolders(const QString &folder, const QStringList &companionRoots);
};

} // namespace quil
