#include "QuilPlatform/LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quil {

LocalKeyMonitor::LocalKeyMonitor(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool LocalKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // A key press reaches the application's filters once for its window and
    // again for each widget it travels through; the window's delivery is the
    // one that happens exactly once per key.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() && m_handler)
        m_handler(static_cast<QKeyEvent *>(event));
    return false;
}

} // namespace quil
