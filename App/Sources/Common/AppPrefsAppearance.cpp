// The appearance half of AppPrefs: it needs the widgets' application object.
#include "Common/AppPrefs.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace quil {

namespace {

// Base (30) is darker than Window (45), so text fields and lists look sunken against the window
// around them.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(45, 45, 45);
    const QColor base(30, 30, 30);
    const QColor text(230, 230, 230);
    const QColor disabledText(127, 127, 127);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(64, 156, 255));
    palette.setColor(QPalette::Highlight, QColor(10, 95, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The bevel shades bracket the window's 45: 70 and 60 lie above it for lit edges, 40, 20 and
    // black below it for shaded ones.
    palette.setColor(QPalette::Light, QColor(70, 70, 70));
    palette.setColor(QPalette::Midlight, QColor(60, 60, 60));
    palette.setColor(QPalette::Mid, QColor(40, 40, 40));
    palette.setColor(QPalette::Dark, QColor(20, 20, 20));
    palette.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes the role for all groups, so the disabled greys must come
    // after the general text colours or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    return palette;
}

} // namespace

// Each choice replaces the application-wide palette as a whole, so a later call leaves no colours
// behind from the earlier one.
void AppPrefs::applyAppearance(const UserDefaults &defaults)
{
    switch (appearance(defaults)) {
    case Appearance::system:
        // An empty palette resolves to the desktop's own.
        QApplication::setPalette(QPalette());
        break;
    case Appearance::light: {
        // Fusion's standard palette is light whatever the desktop uses.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        // The style is created just to be asked for its palette and is never installed; the
        // palette is a value and outlives it. Without the Fusion style, light falls back to the
        // desktop's palette.
        QApplication::setPalette(fusion ? fusion->standardPalette() : QPalette());
        break;
    }
    case Appearance::dark:
        QApplication::setPalette(darkPalette());
        break;
    }
}

} // namespace quil
