#pragma once

#include <QString>

#include <optional>

namespace quil {

// Keeps secrets (the upload service's key password) out of the settings file:
// each one lives in its own file that only this user can read, in the private
// folder "credentials" beside the preferences, never on a command line or in a
// log. Settings record only whether one is set. Stateless: every call reads or
// writes the file afresh, so any thread may call it.
class CredentialStore {
public:
    // `folder` holds the secret files; the default is the private config folder.
    explicit CredentialStore(QString folder = defaultFolder());

    static QString defaultFolder();

    // None when nothing is stored under `name`.
    std::optional<QString> secret(const QString &name) const;
    // Stores `value` (an empty one removes it); throws PlatformError when the
    // file cannot be written or `name` is not a plain file name.
    void setSecret(const QString &name, const QString &value) const;
    void removeSecret(const QString &name) const;

private:
    QString pathFor(const QString &name) const;

    QString m_folder;
};

} // namespace quil
