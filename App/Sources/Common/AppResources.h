#pragma once

#include <QString>

#include <optional>

namespace quil {

// The application's own read-only resources (the original's bundle
// resources), such as Scripts/lumeWard.sh. They live in "Resources" beside the
// executable in a build tree (copied there by the build) and in
// <prefix>/share/QuilVideo/Resources once installed (<prefix>/bin holds the
// executable). Stateless; any thread.
class AppResources {
public:
    // The first of the two folders that exists; the installed one when neither does.
    static QString folder();

    // The file "<name>.<extension>" in `subfolder` of the resources (the top
    // when empty); nothing when there is no such file.
    static std::optional<QString> path(const QString &name, const QString &extension, const QString &subfolder = {});
};

} // namespace quil
