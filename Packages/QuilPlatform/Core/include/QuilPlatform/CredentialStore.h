#pragma once

#include <QString>

#include <optional>

namespace quil {

// Keeps secrets (the upload service's key password) out of the settings file,
// never on a command line or in a log; settings record only whether one is
// set. Where the desktop runs a Secret Service (its keyring), each secret is
// an item there; where none runs (a bare kiosk session), or it refuses to
// store, the secret lives in its own file that only this user can read, in
// the private folder "credentials" beside the preferences, and the log says
// so once. A file left from a run without a keyring moves into the keyring
// at the first read that finds one, so nothing stays in the clear. Stateless:
// every call asks afresh, so any thread may call it; calls block briefly.
class CredentialStore {
public:
    // Where secrets are kept now.
    enum class Keeper { SecretService, File };

    // `folder` holds the secret files; the default is the private config folder.
    explicit CredentialStore(QString folder = defaultFolder());

    static QString defaultFolder();

    // The Secret Service when one runs on the session bus, else the file.
    Keeper keeper() const;

    // None when nothing is stored under `name`.
    std::optional<QString> secret(const QString &name) const;
    // Stores `value` (an empty one removes it); throws PlatformError when it
    // cannot be kept or `name` is not a plain file name.
    void setSecret(const QString &name, const QString &value) const;
    // Removes it from the keyring and the folder; throws PlatformError when
    // either refuses.
    void removeSecret(const QString &name) const;

private:
    QString pathFor(const QString &name) const;
    std::optional<QString> fileSecret(const QString &name) const;
    void setFileSecret(const QString &name, const QString &value) const;
    void removeFile(const QString &name) const;

    QString m_folder;
};

} // namespace quil
