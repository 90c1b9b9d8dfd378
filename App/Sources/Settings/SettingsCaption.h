#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quil {

class CollapsibleDescription;

// The small secondary text under settings rows: a wrapping caption, or a long
// help text folded to one line until it is clicked. Main thread.
class SettingsCaption {
public:
    static QLabel *label(const QString &text, QWidget *parent = nullptr);
    static CollapsibleDescription *folded(const QString &text, QWidget *parent = nullptr);
    // The caption look on a widget of one's own.
    static void style(QWidget *widget);
};

} // namespace quil
