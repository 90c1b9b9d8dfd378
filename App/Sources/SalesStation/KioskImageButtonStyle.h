#pragma once

#include <QImage>

#include <optional>

namespace quil {

// The look of a kiosk button drawn from art: its image, and the image while
// pressed when the theme has one; without one the pressed image is the
// normal one, dimmed. A plain value.
struct KioskImageButtonStyle {
    static constexpr double kDimmedOpacity = 0.7;

    QImage normal;
    std::optional<QImage> pressed;

    const QImage &image(bool isPressed) const { return isPressed && pressed ? *pressed : normal; }
    double opacity(bool isPressed) const { return isPressed && !pressed ? kDimmedOpacity : 1.0; }
};

} // namespace quil
