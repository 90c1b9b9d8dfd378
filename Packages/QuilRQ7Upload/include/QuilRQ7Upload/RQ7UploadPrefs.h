#pragma once

#include "QuilRQ7Upload/RQ7DoneCollision.h"
#include "QuilRQ7Upload/RQ7ImportCollision.h"
#include "QuilRQ7Upload/RQ7UploadConfig.h"

#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <optional>

namespace quil {

class UserDefaults;

// How the upload settings are stored: each setting's key (a prefix and the
// setting's name), its typed reading with default and limits, and the queue's
// configuration built from them. A plain value; copies share the settings
// store. It never writes and caches nothing, so every read is fresh. The key
// password is not a setting: `keyPassword` fetches it from where secrets live.
struct RQ7UploadPrefs {
    enum class Key {
        Account,
        LocationID,
        ForUploadFolder,
        DoneFolder,
        IsRunning,
        BaseURL,
        MaxConcurrentPhotos,
        MaxConcurrentMovies,
        ImportCollision,
        DoneCollision,
        ListTab,
        ShowThumbnails,
        ProgressStyle,
    };
    static constexpr std::array kAllKeys{Key::Account, Key::LocationID, Key::ForUploadFolder, Key::DoneFolder,
                                         Key::IsRunning, Key::BaseURL, Key::MaxConcurrentPhotos,
                                         Key::MaxConcurrentMovies, Key::ImportCollision, Key::DoneCollision,
                                         Key::ListTab, Key::ShowThumbnails, Key::ProgressStyle};
    static constexpr int kMaxPhotos = 8;
    static constexpr int kMaxMovies = 3;
    static constexpr std::array kPhotoCountChoices{1, 2, 4, 6, 8};
    static constexpr std::array kMovieCountChoices{1, 2, 3};

    QString keyPrefix;
    UserDefaults *defaults = nullptr; // not owned; outlives every copy
    QString defaultAccount;
    QString defaultLocationID;
    QString defaultBaseURL; // always an absolute URL
    QString defaultFolderRoot; // directory holding the default forUpload and doneUpload
    qint64 defaultMaxConcurrentPhotos = 4;
    qint64 defaultMaxConcurrentMovies = 2;
    RQ7ImportCollision defaultImportCollision = RQ7ImportCollision::Duplicate;
    RQ7DoneCollision defaultDoneCollision = RQ7DoneCollision::KeepBoth;
    // The installation's key password, read at every makeConfig; empty when none is set.
    std::function<QString()> keyPassword;

    // "Account", "ListTab", …: the text after the prefix.
    static QString rawValue(Key key);
    // Exact texts only.
    static std::optional<Key> keyFromRaw(const QString &raw);

    QString key(Key key) const;

    QString account() const;
    QString locationID() const;
    QUrl baseURL() const;
    bool isRunning() const;
    bool showThumbnails() const;
    qint64 maxConcurrentPhotos() const;
    qint64 maxConcurrentMovies() const;
    RQ7ImportCollision importCollision() const;
    RQ7DoneCollision doneCollision() const;
    QUrl forUploadFolder() const; // directory file URL
    QUrl doneFolder() const;

    // The default folder of a folder key: doneUpload for DoneFolder, forUpload otherwise.
    QString defaultFolderPath(Key key) const;
    // No text is stored under the key (an empty text counts as stored).
    bool isUnset(Key key) const;

    RQ7UploadConfig makeConfig() const;
};

} // namespace quil
