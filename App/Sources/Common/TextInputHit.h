#pragma once

#include <QPoint>

class QObject;
class QWidget;

namespace quil {

// What the text-focus helpers count as a text input: line and text edits and
// every spin box (date and time edits included), so a click on a stepper's
// arrows or into a date field is a click into a text input.
bool isTextInput(const QObject *object);

// Whether the point (global coordinates) lies on a text input of `window`,
// the input itself or anything inside it.
bool isTextInputHit(QWidget *window, QPoint globalPosition);

// Makes `holder` an invisible child that takes no clicks and no Tab stops,
// where endEditing can rest the focus.
void makeFocusHolder(QWidget *holder);

// Ends text editing in the window of `holder`: the field commits and loses its
// caret, and the keyboard focus rests on `holder`, an invisible widget that
// takes no keys, so reactivating the window does not hand it back to the
// first field either.
void endEditing(QWidget *holder);

} // namespace quil
