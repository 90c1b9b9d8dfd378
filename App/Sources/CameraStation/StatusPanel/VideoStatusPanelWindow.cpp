#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include <QuilPlatform/FloatingWindow.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QTimer>

namespace quil {

VideoStatusPanelWindow::VideoStatusPanelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("VideoStatusPanel"));
    setWindowTitle(kTitle);
    // The operator works in the station window; the panel must never take its focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides it; its controller decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    FloatingWindow::showOnAllWorkspaces(this);
}

VideoStatusPanelWindow::~VideoStatusPanelWindow() = default;

void VideoStatusPanelWindow::startHintTimer()
{
    if (m_hintTimer)
        return;
    m_hintTimer = std::make_unique<QTimer>();
    m_hintTimer->setInterval(kHintIntervalMs);
    connect(m_hintTimer.get(), &QTimer::timeout, this, &VideoStatusPanelWindow::refreshHover);
    m_hintTimer->start();
}

void VideoStatusPanelWindow::disarmResizeHint()
{
    m_hintTimer.reset();
    setResizeHintArmed(false);
}

void VideoStatusPanelWindow::closeEvent(QCloseEvent *event)
{
    disarmResizeHint();
    QWidget::closeEvent(event);
}

void VideoStatusPanelWindow::refreshHover()
{
    // Ctrl stands in for the original's Command key.
    const bool visibleOnScreen = isVisible() && windowOpacity() > 0;
    const Qt::KeyboardModifiers keys = QApplication::queryKeyboardModifiers();
    const bool ctrlAlone = keys.testFlag(Qt::ControlModifier) && !keys.testFlag(Qt::MetaModifier);
    setResizeHintArmed(visibleOnScreen && ctrlAlone && frameGeometry().contains(QCursor::pos()));
}

void VideoStatusPanelWindow::setResizeHintArmed(bool armed)
{
    if (m_resizeHintArmed == armed)
        return;
    m_resizeHintArmed = armed;
    Q_EMIT resizeHintArmedChanged(armed);
}

} // namespace quil
