#pragma once

#include "QuilVideoCore/UploadInfo.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace quil {

// Places a movie and its thumbnail (or an info image carrying an UploadInfo)
// in a folder another program watches: through hidden ".part" files that are
// flushed and checked, then renamed into place, the movie first. No partial
// file ever appears under a final name. Stateless and blocking; any thread,
// but never two copies of one movie name into one folder at a time.
class AtomicPairCopier {
public:
    using Overwrite = FileSystem::Overwrite;

    class CopyError : public std::exception {
    public:
        enum class Kind { FolderMissing, AlreadyExists, SizeMismatch };

        CopyError(Kind kind, QString payload);

        Kind kind() const noexcept { return m_kind; }
        const QString &payload() const noexcept { return m_payload; }
        // "Folder not found: /x", "A_m001.mp4 already exists in the upload
        // folder — not replaced", "A_m001.mp4 copied short (size mismatch)".
        const QString &description() const noexcept { return m_description; }
        const char *what() const noexcept override { return m_text.c_str(); }

    private:
        Kind m_kind;
        QString m_payload;
        QString m_description;
        std::string m_text;
    };

    static constexpr int infoImageMaxPixelSize = 1280;

    // Returns the movie's path in `folder`. Refuse: a movie or thumbnail name
    // already present fails with alreadyExists and nothing is written. Replace:
    // the new files are renamed over the old ones, so a failure before they
    // land leaves the old pair as it was. Throws CopyError, ExifPlistError or
    // PlatformError; on any failure the temporary files are gone. First removes
    // the temporaries a copy killed part-way left in `folder`, once older than
    // FileSystem::kTemporaryLifetime by `clock`.
    static QString copy(const QString &movie, const std::optional<QString> &thumbnail, const QString &folder,
                        const std::optional<UploadInfo> &info, Overwrite overwrite, Clock &clock = Clock::system());
};

} // namespace quil
