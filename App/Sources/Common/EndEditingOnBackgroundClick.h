#pragma once

#include <QWidget>

namespace quil {

// Ends text editing in a form's window when the operator clicks anywhere but
// a text input, or presses Escape in a field. The click still goes on to
// whatever lies below; the Escape is consumed, unless a dialog is open over
// the window (then it is the dialog's). Every other key passes unchanged. An
// invisible child of the form, watching the application's events while it
// lives. Main thread; owned by the form.
class EndEditingOnBackgroundClick : public QWidget {
    Q_OBJECT
public:
    explicit EndEditingOnBackgroundClick(QWidget *form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasOpenDialog() const;
};

} // namespace quil
