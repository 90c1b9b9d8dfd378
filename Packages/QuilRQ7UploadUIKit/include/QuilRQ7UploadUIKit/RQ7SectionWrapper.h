#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace quil {

// How a host restyles every upload settings section below one of its
// widgets: given a section's title, its rows and its accessory, the wrapper
// returns the widget shown in place of the section (the rows and accessory
// become its descendants). A section reads the nearest wrapper up its parent
// chain; none gives the plain section. Kept as a child object of the
// container it is set on. Main thread.
class RQ7SectionWrapper : public QObject {
    Q_OBJECT

public:
    using Function = std::function<QWidget *(const QString &title, QWidget *rows, QWidget *accessory)>;

    // Sets (or, with an empty function, removes) the wrapper of `container`
    // and redraws every section below it.
    static void set(QWidget *container, Function wrap);
    // The nearest wrapper on `widget` or its ancestors; empty when none.
    static Function find(const QWidget *widget);

private:
    explicit RQ7SectionWrapper(Function wrap, QWidget *container);

    Function m_wrap;
};

} // namespace quil
