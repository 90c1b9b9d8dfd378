#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quil {

// The values a stamp layer can print. A plain value.
struct QuilStampContext {
    std::optional<QString> filename; // extension included
    QDateTime now;                   // the moment of date and time stamps
    std::optional<QString> packageName;
    std::optional<QString> templateName;
    std::optional<QString> groupCode;

    // No names; `now` is the moment of first use and never changes. Any thread.
    static const QuilStampContext &empty();

    friend bool operator==(const QuilStampContext &, const QuilStampContext &) = default;
};

} // namespace quil
