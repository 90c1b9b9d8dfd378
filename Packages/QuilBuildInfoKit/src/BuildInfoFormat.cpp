#include "BuildInfoFormat.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QWidget>

namespace quil::buildinfo {

ExpiryTone expiryTone(const std::optional<int> &daysUntilExpiration)
{
    if (!daysUntilExpiration)
        return ExpiryTone::Secondary;
    if (*daysUntilExpiration < 14)
        return ExpiryTone::Red;
    if (*daysUntilExpiration < 60)
        return ExpiryTone::Orange;
    return ExpiryTone::Secondary;
}

QString abbreviatedDate(const QDateTime &date)
{
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    return posix.toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QColor toneColor(ExpiryTone tone, const QWidget *reference)
{
    switch (tone) {
    case ExpiryTone::Red:
        return QColor(0xd7, 0x00, 0x15);
    case ExpiryTone::Orange:
        return orangeColor();
    case ExpiryTone::Secondary:
        break;
    }
    return reference->palette().color(QPalette::PlaceholderText);
}

QColor orangeColor()
{
    return QColor(0xf0, 0x8c, 0x00);
}

QColor greenColor()
{
    return QColor(0x24, 0x8a, 0x3d);
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QFont captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8.0);
    return font;
}

QFont monospacedFont(const QFont &base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF());
    return font;
}

} // namespace quil::buildinfo
