#include "SalesStation/CustomerDisplayWindow.h"

#include "SalesStation/CustomerDisplayView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace quil {

CustomerDisplayWindow::CustomerDisplayWindow(SalesStationModel &model) : m_window(new CustomerDisplayView(model))
{
    m_window->setObjectName(QStringLiteral("customerDisplay"));
    m_window->setWindowTitle(QStringLiteral("Customer Display"));
    m_window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setFocusPolicy(Qt::NoFocus);
}

CustomerDisplayWindow::~CustomerDisplayWindow()
{
    delete m_window;
}

std::unique_ptr<CustomerDisplay> CustomerDisplayWindow::make(SalesStationModel &model)
{
    return std::make_unique<CustomerDisplayWindow>(model);
}

void CustomerDisplayWindow::showCovering(const QRect &frame)
{
    if (!m_window)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *target = nullptr;
    for (QScreen *screen : screens) {
        if (screen->geometry() == frame)
            target = screen;
    }
    if (target)
        m_window->setScreen(target);
    if (m_window->geometry() != frame) {
        // Out of full screen first: the window manager would keep the old screen's frame.
        if (m_window->isFullScreen())
            m_window->setWindowState(Qt::WindowNoState);
        m_window->setGeometry(frame);
    }
    // Over the desktop's panels on a real screen; a frame that is no screen
    // (one only just gone) is simply covered.
    if (target)
        m_window->setWindowState(Qt::WindowFullScreen);
    m_window->show();
}

void CustomerDisplayWindow::close()
{
    if (m_window)
        m_window->hide();
}

} // namespace quil
