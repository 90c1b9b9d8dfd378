#pragma once

#include <QString>

namespace quil {

// The state of one queue row. Only Failed carries a payload, the failure text
// of the last attempt; two failed states are equal when their texts are.
struct RQ7ItemState {
    enum class Kind { Failed, Queued, WaitingForMovie, WaitingForThumbnail, Uploading, Done };

    Kind kind = Kind::Queued;
    QString message; // Failed only

    static RQ7ItemState failed(QString message) { return {Kind::Failed, std::move(message)}; }
    static RQ7ItemState of(Kind kind) { return {kind, {}}; }

    friend bool operator==(const RQ7ItemState &, const RQ7ItemState &) = default;
};

} // namespace quil
