#pragma once

class QScrollArea;
class QWidget;

namespace quil {

// The one look of every settings form in the settings windows: small
// controls in a smaller font, every check box a mini switch, a click on the
// background (or Escape) ends text editing, no text field takes the focus when
// the window opens, and a wheel over a choice scrolls the form instead of
// changing the choice. Main thread.
class SettingsFormStyle {
public:
    SettingsFormStyle() = delete;

    // Styles `form` and everything added to it later.
    static void apply(QWidget *form);
    // `form`, styled, in a vertical scroll area as wide as its page.
    static QScrollArea *scrolling(QWidget *form, QWidget *parent);
};

} // namespace quil
