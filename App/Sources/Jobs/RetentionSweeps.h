#pragma once

#include "Uploads/WorkingFolderSweep.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quil {

class UserDefaults;

// Retention by age, in working days, of the masters' day folders and of plain
// folders (doneUpload), plus emptying and measuring a folder for the settings.
// Every sweep first asks SweepGuard, so no setting can aim it at the disk, the
// home folder, a system folder or a folder holding the application's data (or,
// for plain folders, the masters). Stateless; the sweeps block on the disk
// (callers on the main thread go through runInBackground); context() reads the
// settings and belongs on the main thread.
class RetentionSweeps {
public:
    struct Outcome {
        int deleted = 0;    // files, or day folders; ".DS_Store" never counts
        qint64 bytes = 0;   // ".DS_Store" included
        std::optional<QString> skipped;

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    struct Measure {
        int files = 0;
        qint64 bytes = 0;

        friend bool operator==(const Measure &, const Measure &) = default;
    };

    static inline const QString kOff = QStringLiteral("off");
    static inline const QString kCompanionFolder = QStringLiteral("folder is QUIL-Morvanex's — QUIL cleans it");

    enum class Kept { AppData, AppDataAndMasters };
    // The cut-off, the companion roots and the folders a sweep must never
    // hold, read now. Main thread.
    static WorkingFolderSweep::Context context(Kept kept);
    // The working folders a sweep must stay clear of, besides its own: for the
    // recording and trimmed folders forUpload and doneUpload; for doneUpload
    // forUpload and those two (`recordingFolder` is where takes are recorded).
    // Main thread.
    static QStringList foldersBesideRecording();
    static QStringList foldersBesideDoneUpload(const QString &recordingFolder);

    static Outcome sweepCustomerMovies(const QString &mastersFolder, const QString &format, int daysToKeep,
                                       QSet<QString> protectedDayNames, const QSet<QString> &namesWaitingForUpload,
                                       const QDateTime &now, const WorkingFolderSweep::Context &context);

    // The names, in the order given, that are exact day-folder names in
    // `format` of days more than `daysToKeep` working days before `now`'s.
    static QStringList expiredDayFolderNames(const QStringList &names, const QString &format, const QDateTime &now,
                                             int daysToKeep, const QSet<QString> &protectedNames, int cutoffMinutes);

    using Picker = std::function<QList<WorkingFolderSweep::Item>(const QList<WorkingFolderSweep::Item> &)>;
    static Outcome sweepFolder(const QString &folder, const Picker &pickExpired, const WorkingFolderSweep::Context &context);
    static Outcome emptyFolderNow(const QString &folder, const WorkingFolderSweep::Context &context);
    // Files below `folder` and their bytes, ".DS_Store" left out.
    static Measure measureFolder(const QString &folder);

    // "refused — " + why, when `folder` may not be swept; nothing otherwise.
    static std::optional<QString> refusal(const QString &folder, const WorkingFolderSweep::Context &context);
};

// Today's day folder in the masters folder (working day, day-folder format),
// as `defaults` set them; not created.
QString todayDayFolderURL(const UserDefaults &defaults, const QDateTime &now = QDateTime::currentDateTime());

// Shows `path` selected in the file manager. With `create`, the folder is made
// first (a failure is ignored); without, a missing path shows its parent.
// Main thread.
void revealInFinder(const QString &path, bool create);

} // namespace quil
