/*
 * Gives labels and folding help texts one shared caption look: the palette's placeholder colour
 * and a smaller font.
 */
#include "Settings/SettingsCaption.h"

#include <QuilUIKit/CollapsibleDescription.h>

#include <QLabel>

namespace quil {

void SettingsCaption::style(QWidget *widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
    QFont font = widget->font();
    // Scales the widget's current font, so style a widget once: 10 pt becomes 8.5, a second call
    // makes it 7.225.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
}

QLabel *SettingsCaption::label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    style(label);
    return label;
}

CollapsibleDescription *SettingsCaption::folded(const QString &text, QWidget *parent)
{
    auto *description = new CollapsibleDescription(text, false, parent);
    style(description);
    return description;
}

} // namespace quil
