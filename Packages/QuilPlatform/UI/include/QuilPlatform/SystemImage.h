// Here: named icons from the freedesktop icon theme.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quil {

// Icons by the symbol names the screens are described with ("trash",
// "doc.on.doc"), mapped once onto the freedesktop icon theme.
class SystemImage {
public:
    // Loads through the desktop's icon theme, else the fallback theme.
    static QIcon icon(const QString &symbolName);
    // The theme name a symbol maps to, or an empty text for an unknown symbol.
    static QString themeName(const QString &symbolName);
    // `icon` at `side` points in one colour, its shape kept (a style sheet's
    // colour does not reach a pixmap); null when the icon has no picture.
    static QPixmap tinted(const QIcon &icon, int side, const QColor &colour, qreal devicePixelRatio = 1.0);

    // The theme install-deps.sh installs; icons missing from the desktop's
    // theme (or every icon, where the desktop sets none) come from it.
    static constexpr auto kFallbackTheme = "Adwaita";
    // Makes Qt's theme lookup fall back to kFallbackTheme, so icons show on a
    // bare X session or kiosk that names no theme. Harmless to repeat; icon()
    // calls it, and the application calls it once at start for the views
    // that ask the theme directly. Main thread.
    static void installFallbackTheme();
};

} // namespace quil
