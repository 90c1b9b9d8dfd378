#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quil {

// What a composition produced. A plain value.
struct PipelineResult {
    PipelineResult(QUrl outputURL, std::optional<QUrl> thumbnailURL, std::optional<QString> thumbnailError);

    // Always the request's output.
    QUrl outputURL;
    // Present when a thumbnail lies beside the output.
    std::optional<QUrl> thumbnailURL;
    // Why the built-in engine wrote no thumbnail; only with an absent thumbnailURL.
    std::optional<QString> thumbnailError;

    friend bool operator==(const PipelineResult &a, const PipelineResult &b) = default;
};

} // namespace quil
