/*
 * Gives log rows their look: the system's fixed-width font at 11 points, and a colour per level
 * that follows the palette except for errors, which are always red.
 */
#include "QuilUIKit/LogRow.h"

#include <QFontDatabase>

namespace quil {

QFont LogRow::font()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(11);
    return font;
}

QColor LogRow::colorFor(LogLevel level, const QPalette &palette)
{
    switch (level) {
    case LogLevel::Error:
        return QColor(Qt::red);
    case LogLevel::Info:
        return palette.color(QPalette::Text);
    case LogLevel::Debug:
        return palette.color(QPalette::PlaceholderText);
    }
    return palette.color(QPalette::Text);
}

} // namespace quil
