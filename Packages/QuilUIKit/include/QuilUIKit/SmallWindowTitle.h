#pragma once

#include <QLabel>

namespace quil {

// A small window title at the leading end of a window's top row: 13 pt
// semibold, one line, 16 px in from the leading edge. Main thread.
class SmallWindowTitle : public QLabel {
    Q_OBJECT
public:
    explicit SmallWindowTitle(const QString &title, QWidget *parent = nullptr);
};

} // namespace quil
