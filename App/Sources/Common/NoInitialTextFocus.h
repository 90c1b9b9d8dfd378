#pragma once

#include <QWidget>

namespace quil {

// Keeps the keyboard focus out of the text fields of a form when its window
// opens or is opened again: an invisible child of the form that ends editing
// as the window shows, one event-loop turn later and 0.1 s after that. A key
// press, or a click into a text input, in that window meanwhile is the user's
// own choice and stops the later runs. Main thread; owned by the form.
class NoInitialTextFocus : public QWidget {
    Q_OBJECT
public:
    explicit NoInitialTextFocus(QWidget *form);

    // Ends editing unless the focus is on no text input or the user has just
    // typed or clicked into one.
    void dropTextFocus();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearFocusSoon();

    bool m_userActed = false;
    int m_runningSeries = 0;
};

} // namespace quil
