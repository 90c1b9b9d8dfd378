/*
 * Switches the whole application between the desktop's own look and a light or dark Fusion look,
 * by replacing the application-wide style and palette. The first call records the style name and
 * palette it finds, and later calls for the system look restore those, so it has to run before
 * other code changes either one.
 */
#include "QuilPlatform/ApplicationAppearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace quil {

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The two-argument calls above set a role for all colour groups, disabled included, so these
    // greyed overrides must come after them.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    return palette;
}

} // namespace

void ApplicationAppearance::apply(Scheme scheme)
{
    // The desktop's own style and palette, kept from before our first change so "system" can go back.
    static const QString systemStyle = QApplication::style()->name();
    static const QPalette systemPalette = QApplication::palette();
    switch (scheme) {
    case Scheme::system:
        // A desktop whose own style is already Fusion keeps the running style object and only gets
        // its palette back.
        if (QApplication::style()->name() != systemStyle)
            QApplication::setStyle(QStyleFactory::create(systemStyle));
        QApplication::setPalette(systemPalette);
        break;
    case Scheme::light:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Read after setStyle, so this is Fusion's palette and not that of the style just
        // replaced.
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case Scheme::dark:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
        break;
    }
}

} // namespace quil
