/*
 * Gives a settings form its common look; scrolling() styles the form first and then puts it in a
 * borderless scroll area.
 */
#include "Settings/SettingsFormStyle.h"

#include "Settings/MiniSwitchStyle.h"
#include "Common/EndEditingOnBackgroundClick.h"
#include "Common/NoInitialTextFocus.h"

#include <QuilPlatform/WheelNeedsFocus.h>

#include <QScrollArea>
#include <QWidget>

namespace quil {

void SettingsFormStyle::apply(QWidget *form)
{
    // The size is taken from the form's current font, so style each form once: 10 pt becomes 9,
    // and a second call would make it 8.1.
    QFont small = form->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    form->setFont(small);
    MiniSwitchStyle::install(form);
    new EndEditingOnBackgroundClick(form);
    new NoInitialTextFocus(form);
    WheelNeedsFocus::install(form);
}

QScrollArea *SettingsFormStyle::scrolling(QWidget *form, QWidget *parent)
{
    apply(form);
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The column takes the page's width: rows wrap and elide, nothing scrolls sideways.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The area owns the form from here on.
    area->setWidget(form);
    return area;
}

} // namespace quil
