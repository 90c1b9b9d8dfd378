/*
 * Finds text inputs by class, tests a screen point against them, and moves the focus to a holder
 * widget to end editing.
 */
#include "Common/TextInputHit.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quil {

bool isTextInput(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QTextEdit *>(object) ||
           qobject_cast<const QPlainTextEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object);
}

bool isTextInputHit(QWidget *window, QPoint globalPosition)
{
    if (!window)
        return false;
    // The deepest child is often an inner part, such as a text edit's viewport, so its parents are
    // tried up to the window.
    for (QWidget *hit = window->childAt(window->mapFromGlobal(globalPosition)); hit && hit != window;
         hit = hit->parentWidget()) {
        if (isTextInput(hit))
            return true;
    }
    return false;
}

void makeFocusHolder(QWidget *holder)
{
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    // NoFocus bars clicks and Tab only; setFocus in endEditing still works.
    holder->setFocusPolicy(Qt::NoFocus);
    holder->setGeometry(0, 0, 0, 0);
}

void endEditing(QWidget *holder)
{
    if (holder && holder->window() && holder->window()->focusWidget() != holder)
        holder->setFocus(Qt::OtherFocusReason);
}

} // namespace quil
