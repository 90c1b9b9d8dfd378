/*
 * Turns expiry counts, dates and symbol names into the colours, fonts, text and labels that the
 * build information views share. The functions keep no state beyond constant tables, and the font
 * and colour helpers start from what the caller passes in, so the results follow the surrounding
 * widget.
 */
#include "BuildInfoFormat.h"

#include <QuilPlatform/SystemImage.h>

#include <QFontDatabase>
#include <QHash>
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
    // Converted to local time first, so the day is the one on the reader's calendar, not the UTC
    // day.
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
    // Taken from the reference widget, so the quiet tone follows its theme, unlike the fixed red
    // and orange.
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
    // Works on a copy of the label's own palette, which keeps its other roles. Both text roles get
    // the colour, so it holds whichever one is used for drawing.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

QFont captionFont(const QFont &base)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so 8 points stand in. Otherwise 10 points
    // become 8.5.
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8.0);
    return font;
}

QFont monospacedFont(const QFont &base)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // With a base sized in pixels the system font keeps its own size.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF());
    return font;
}

QString symbolGlyph(const QString &symbolName)
{
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("chevron.right"), QStringLiteral("\u203A")},
        {QStringLiteral("chevron.up"), QStringLiteral("\u25B4")},
        {QStringLiteral("chevron.down"), QStringLiteral("\u25BE")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
    };
    // An unknown name gives an empty string.
    return glyphs.value(symbolName);
}

QLabel *symbolLabel(const QString &symbolName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setProperty("symbolName", symbolName);
    const QIcon icon = SystemImage::icon(symbolName);
    // The text height serves as the icon's width and height, so it lines up with neighbouring
    // labels.
    const int size = label->fontMetrics().height();
    if (icon.isNull())
        label->setText(symbolGlyph(symbolName));
    else
        label->setPixmap(icon.pixmap(size, size));
    return label;
}

} // namespace quil::buildinfo
