#pragma once

#include "Common/QuilPrintToFileSets.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quil {

class UserDefaults;

// Where the upload copy of a finished movie goes: the stored choice of
// "prefCopyToUploadFolderSource" turned into a ready folder, or a sentence
// saying why no copy can be placed. Stateless; reads the settings and the
// disk at the call, from whichever thread owns `defaults`.
class UploadCopyDestination {
public:
    struct Destination {
        QString root;                          // an existing, writable folder when resolved
        std::optional<QString> dailySubfolder; // the working-day folder inside root (web-upload only)
        QString site;                          // the upload site written with the copy
        // The companion print-to-file set that is the destination, if one is.
        std::optional<QuilPrintToFileSets::PrintToFileSet> quilSet;

        // root, or root/dailySubfolder, creating that one folder (not its
        // parents) when missing. Throws PlatformError when it cannot be made.
        QString folderURL() const;

        friend bool operator==(const Destination &, const Destination &) = default;
    };

    class Resolution {
    public:
        static Resolution ready(Destination destination);
        static Resolution unavailable(QString reason);

        bool isReady() const { return m_destination.has_value(); }
        // Only when ready.
        const Destination &destination() const { return *m_destination; }
        // Only when unavailable.
        const QString &reason() const { return m_reason; }

    private:
        std::optional<Destination> m_destination;
        QString m_reason;
    };

    // Whether this process may write into a folder (the file system's access
    // check, not a trial write).
    using WritableCheck = std::function<bool(const QString &folder)>;

    // `takeDate` names the working-day subfolder of the web-upload branches.
    // Never throws.
    static Resolution resolve(const UserDefaults &defaults, const QDateTime &takeDate);
    static Resolution resolve(const UserDefaults &defaults, const QDateTime &takeDate, const WritableCheck &isWritable);
};

} // namespace quil
