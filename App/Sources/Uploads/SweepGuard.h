#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// The last word before anything deletes recursively under a folder that a
// setting or an imported file named: whatever they say, never the whole disk,
// the home folder or a folder holding it, a system folder, or a folder that
// holds something the caller keeps (the application's data, the masters),
// nor one that overlaps another working folder (forUpload and the like).
// Pure; any thread.
class SweepGuard {
public:
    // Why `folder` must not be swept, or nothing when it may be. The folder is
    // judged as written (cleaned) and as it resolves through symbolic links.
    // `kept` are folders the sweep must not equal or contain; `workingFolders`
    // are the other working folders, which it must not equal, lie inside or contain.
    static std::optional<QString> refusal(const QString &folder, const QStringList &kept = {},
                                          const QStringList &workingFolders = {});
};

} // namespace quil
