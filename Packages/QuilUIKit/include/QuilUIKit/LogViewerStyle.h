#pragma once

#include <QColor>

#include <optional>

namespace quil {

// Colours a host may give the log viewer; every field absent by default.
// A plain value.
struct LogViewerStyle {
    enum class ColorScheme { Light, Dark };

    std::optional<QColor> background;   // absent: the palette's text background
    std::optional<ColorScheme> colorScheme; // absent: the surrounding scheme
    std::optional<QColor> tint;         // absent: the system accent
    std::optional<QColor> errorColor;   // absent: red
    std::optional<QColor> infoColor;    // absent: blue
    std::optional<QColor> debugColor;   // absent: gray

    static LogViewerStyle standard() { return {}; }

    QColor effectiveErrorColor() const { return errorColor.value_or(QColor(Qt::red)); }
    QColor effectiveInfoColor() const { return infoColor.value_or(QColor(Qt::blue)); }
    QColor effectiveDebugColor() const { return debugColor.value_or(QColor(Qt::gray)); }

    friend bool operator==(const LogViewerStyle &, const LogViewerStyle &) = default;
};

} // namespace quil
