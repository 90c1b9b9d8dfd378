#pragma once

#include <QString>

#include <optional>

namespace quil {

// Why an upload folder cannot be read. A privacy block is the system keeping
// the application out of the user's Documents, Desktop or Downloads folder (a
// sandbox or security module refusing outright with EPERM), as opposed to a
// plain read error. A plain value.
struct FolderAccessProblem {
    QString folder; // absolute path
    QString message;
    bool isPrivacyBlock = false;

    friend bool operator==(const FolderAccessProblem &, const FolderAccessProblem &) = default;

    // What a failed read of `folder` means: `errorCode` is the errno of the
    // refusal, `description` its text.
    static FolderAccessProblem fromError(const QString &folder, int errorCode, const QString &description);
    // Lists `folder` once. None when it does not exist or lists without error.
    // Blocks for as long as the file system takes: call it off the main thread.
    static std::optional<FolderAccessProblem> check(const QString &folder);
    // None without a message; otherwise check()'s problem, or, when the folder
    // reads fine, the message itself on that folder. Blocks like check().
    static std::optional<FolderAccessProblem> make(const std::optional<QString> &message, const QString &folder);
    // "Documents", "Desktop" or "Downloads" when `path` is that user folder or
    // lies inside it.
    static std::optional<QString> protectedFolderName(const QString &path);
    // Whether the refusal is the outright one (EPERM) that a privacy block gives.
    static bool isPermissionDenied(int errorCode);
    // The application's name for messages: its name, else "This app".
    static QString appName();
    // How the user lifts a privacy block; none for any other problem.
    static std::optional<QString> privacyInstruction(const FolderAccessProblem &problem);
};

} // namespace quil
