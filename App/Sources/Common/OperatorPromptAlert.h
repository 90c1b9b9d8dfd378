#pragma once

#include "Common/OperatorPrompt.h"

class QMessageBox;
class QWidget;

namespace quil {

// The alert form of an operator prompt: the title as the alert's text, the
// message as plain informative text, one button per action in the prompt's
// order (whatever the desktop's button-box convention); a default action's
// button is the default (Return), Escape runs the prompt's cancelAction().
// A button runs its action's `perform`, then the alert closes. Main thread.
class OperatorPromptAlert {
public:
    // Not shown yet; owned by `parent` (window-modal over it) and deleted when closed.
    static QMessageBox *create(const OperatorPrompt &prompt, QWidget *parent);
    // Takes an alert down without running any of its actions (its prompt is
    // no longer due); nothing when it is gone already.
    static void withdraw(QMessageBox *alert);
};

} // namespace quil
