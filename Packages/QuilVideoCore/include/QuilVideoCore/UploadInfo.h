#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quil {

// The upload record carried inside an upload package's info image.
struct UploadInfo {
    QString version = QStringLiteral("1.0.2");
    QString fuseAction = QStringLiteral("rq7");
    std::optional<QString> email;

    friend bool operator==(const UploadInfo &, const UploadInfo &) = default;

    // {"uploadInfo": {"Version": version, "f": fuseAction[, "email": email]}};
    // "email" only when set and not empty.
    QVariantMap plist() const;
};

} // namespace quil
