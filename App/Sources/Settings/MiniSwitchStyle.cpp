/*
 * Turns the check boxes of a form into small switches, in two parts. A follower object walks the
 * form's widgets, watches each for new children and puts one shared style on the check boxes it
 * finds. That style gives the indicator its size and paints it, and hands the rest to the style
 * beneath. The follower lives as long as its form, the style as long as the application.
 */
#include "Settings/MiniSwitchStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace quil {

namespace {

// Follows a form's widget tree: every check box in it, now or later, gets the switch style.
class SwitchStyleFollower : public QObject {
public:
    // The form owns the follower. Qt drops an event filter when its object is destroyed, so the
    // watched widgets need no clean-up.
    explicit SwitchStyleFollower(QWidget *form)
        : QObject(form)
    {
        follow(form);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child made with its parent is announced half built: it is styled
        // when it is polished, before it is first shown.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            // Layouts and other plain objects are announced as children too, so the type is tested
            // before the cast.
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                follow(static_cast<QWidget *>(child));
        }
        // The event is only observed; the watched widget still gets it.
        return QObject::eventFilter(watched, event);
    }

private:
    void follow(QWidget *widget)
    {
        widget->removeEventFilter(this); // once per widget, however often it is reached
        widget->installEventFilter(this);
        // Widgets can be reached twice, when added and when polished; a box that already has the
        // style isn't styled again.
        if (auto *box = qobject_cast<QCheckBox *>(widget); box && box->style() != MiniSwitchStyle::shared())
            box->setStyle(MiniSwitchStyle::shared());
        // A child may arrive with its own children already in place, and their arrival was
        // announced before anyone watched. Walking down the tree catches them.
        for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            follow(child);
    }
};

} // namespace

// Over the application's own style, whatever it is.
MiniSwitchStyle::MiniSwitchStyle()
{
    setObjectName(QStringLiteral("miniSwitchStyle"));
}

MiniSwitchStyle *MiniSwitchStyle::shared()
{
    // Becomes null when the application object deletes the style, so a later application in the
    // same process gets a new one.
    static QPointer<MiniSwitchStyle> style;
    if (!style) {
        style = new MiniSwitchStyle;
        // QWidget::setStyle takes no ownership, so the style needs an owner that outlives the
        // single check boxes.
        style->setParent(qApp);
    }
    return style;
}

void MiniSwitchStyle::install(QWidget *form)
{
    new SwitchStyleFollower(form);
}

int MiniSwitchStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
        return kTrackWidth;
    case PM_IndicatorHeight:
        return kTrackHeight;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void MiniSwitchStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A partly checked box is drawn as on; the switch has no middle position.
    const bool on = option->state.testFlag(State_On) || option->state.testFlag(State_NoChange);
    const bool enabled = option->state.testFlag(State_Enabled);
    const QPalette &palette = option->palette;
    // Moved in by half a pixel, so the outline, one pixel wide, lies on whole pixels and inside
    // the rectangle.
    const QRectF track = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(enabled ? 1.0 : 0.45);
    painter->setPen(QPen(on ? palette.color(QPalette::Highlight).darker(115) : palette.color(QPalette::Mid), 1));
    painter->setBrush(on ? palette.color(QPalette::Highlight) : palette.color(QPalette::Button).darker(110));
    painter->drawRoundedRect(track, radius, radius);
    // In a 24 by 14 rectangle the track is 23 by 13 and the knob 10 across. Its left edge is at 2
    // when off and at 12 when on, 1.5 from the end of the track either way.
    const qreal knob = track.height() - 3;
    const QRectF knobRect(on ? track.right() - 1.5 - knob : track.left() + 1.5, track.top() + 1.5, knob, knob);
    painter->setPen(QPen(palette.color(QPalette::Mid), 0.5));
    painter->setBrush(Qt::white);
    painter->drawEllipse(knobRect);
    if (option->state.testFlag(State_HasFocus)) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
        painter->setBrush(Qt::NoBrush);
        // The ring's radius grows by the same pixel as its distance, which keeps its curve
        // parallel to the track.
        painter->drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    painter->restore();
}

} // namespace quil
