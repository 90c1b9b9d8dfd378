#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace quil {

// Makes a whole row (a collapsible section's header) a click target that flips
// the owner's Boolean: a click anywhere across the row's full width calls
// setValue(!value()). The owner animates what the flip changes. Main thread;
// a child of the row.
class ToggleOnTap : public QObject {
    Q_OBJECT

public:
    static ToggleOnTap *install(QWidget *row, std::function<bool()> value, std::function<void(bool)> setValue);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ToggleOnTap(QWidget *row, std::function<bool()> value, std::function<void(bool)> setValue);

    QWidget *m_row;
    std::function<bool()> m_value;
    std::function<void(bool)> m_setValue;
    bool m_pressed = false;
};

} // namespace quil
