#pragma once

#include <QKeyEvent>
#include <QLineEdit>
#include <QList>

namespace quil::test {

// A line edit that also notes the key of every key press it is given, so a
// test can tell which keys reached the focused control. Header-only.
class KeyedLineEdit : public QLineEdit {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys.append(event->key());
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace quil::test
