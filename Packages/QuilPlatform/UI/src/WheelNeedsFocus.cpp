/*
 * Keeps the wheel from changing combo boxes and spin boxes that lack the focus, so that scrolling
 * a form does not alter its values. One object, owned by the form, filters events of the form and
 * its descendants. Choice controls are guarded, while other widgets are watched for children that
 * arrive later.
 */
#include "QuilPlatform/WheelNeedsFocus.h"

#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace quil {

namespace {

bool isChoiceControl(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object);
}

constexpr auto kGuardedProperty = "quilWheelNeedsFocus";

} // namespace

void WheelNeedsFocus::install(QWidget *form)
{
    // The guard is a direct child of its form, so finding one there makes a second install do
    // nothing.
    if (!form || form->findChild<WheelNeedsFocus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WheelNeedsFocus(form);
}

WheelNeedsFocus::WheelNeedsFocus(QWidget *form)
    : QObject(form)
{
    form->installEventFilter(this);
    for (QWidget *child : form->findChildren<QWidget *>()) {
        if (isChoiceControl(child))
            guard(child);
        else
            child->installEventFilter(this); // to see controls added inside it later
    }
}

void WheelNeedsFocus::guard(QWidget *control)
{
    // The mark prevents repeated work when a control is polished again or lies within two guarded
    // forms.
    if (control->property(kGuardedProperty).toBool())
        return;
    control->setProperty(kGuardedProperty, true);
    // The wheel no longer gives the focus: a click or Tab does.
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(this);
}

bool WheelNeedsFocus::eventFilter(QObject *watched, QEvent *event)
{
    // ChildAdded would come too early: the child may still be under construction, and the casts
    // would not see its final class.
    if (event->type() == QEvent::ChildPolished) {
        auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child());
        if (child && isChoiceControl(child))
            guard(child);
        else if (child)
            child->installEventFilter(this);
        return false;
    }
    if (event->type() == QEvent::Wheel && isChoiceControl(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
        // Unaccepted, the application hands the turn on to the parent.
        event->ignore();
        return true;
    }
    return false;
}

} // namespace quil
