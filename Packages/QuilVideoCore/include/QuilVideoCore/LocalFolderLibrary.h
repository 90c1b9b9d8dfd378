#pragma once

#include "QuilVideoCore/VideoLibrarySource.h"

#include <memory>

namespace quil {

class DailyFolderManager;

// Browses the day folders of one masters folder through a shared
// DailyFolderManager. A value; awaited from a thread with an event loop.
class LocalFolderLibrary : public VideoLibrarySource {
public:
    // Makes its own manager; throws NamingError when ICU refuses `dateFormat`.
    LocalFolderLibrary(const QString &mastersFolder, const QString &dateFormat);
    explicit LocalFolderLibrary(std::shared_ptr<DailyFolderManager> manager);

    const std::shared_ptr<DailyFolderManager> &manager() const { return m_manager; }

    // Never fails: a day folder that cannot be listed gives no clips.
    QCoro::Task<QList<BrowseClip>> clips(QString customerID, QDateTime date) override;
    QCoro::Task<QString> playbackURL(BrowseClip clip) override;

private:
    std::shared_ptr<DailyFolderManager> m_manager;
};

} // namespace quil
