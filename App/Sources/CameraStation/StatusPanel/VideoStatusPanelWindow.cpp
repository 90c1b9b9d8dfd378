#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"

#include "Common/StationNavigation.h"

#include <QuilPlatform/FloatingWindow.h>

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace quil {

namespace {

// Ctrl stands for the resize key; Meta (with or without Ctrl) leaves the press to the view.
bool resizeKeyAlone(Qt::KeyboardModifiers keys)
{
    return keys.testFlag(Qt::ControlModifier) && !keys.testFlag(Qt::MetaModifier);
}

Qt::CursorShape cursorFor(VideoStatusPanelResize::Edge edge)
{
    switch (edge) {
    case VideoStatusPanelResize::Edge::corner:
        return Qt::SizeFDiagCursor;
    case VideoStatusPanelResize::Edge::right:
        return Qt::SizeHorCursor;
    case VideoStatusPanelResize::Edge::bottom:
        break;
    }
    return Qt::SizeVerCursor;
}

} // namespace

VideoStatusPanelWindow::VideoStatusPanelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("VideoStatusPanel"));
    StationNavigation::shared().addVideoStatusPanel(this);
    setWindowTitle(kTitle);
    // The operator works in the station window; the panel must never take its focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing only hides it; its controller decides when it goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Hover over the panel refreshes the hint at once, not only at the timer's next tick.
    setMouseTracking(true);
    // The panel sees every press first, also those over its content.
    watch(this);
    FloatingWindow::showOnAllWorkspaces(this);
}

VideoStatusPanelWindow::~VideoStatusPanelWindow()
{
    // The content goes while the panel's own state, which its events reach, is still there.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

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

void VideoStatusPanelWindow::setControlFrame(const QString &name, const QRectF &frame)
{
    m_controlFrames.insert(name, frame);
}

void VideoStatusPanelWindow::trackControl(QWidget *control, const QString &name)
{
    m_trackedControls.insert(control, name);
    connect(control, &QObject::destroyed, this, [this, name](QObject *gone) {
        m_trackedControls.remove(gone);
        setControlFrame(name, QRectF());
    });
    watch(control);
    updateControlFrame(control);
}

void VideoStatusPanelWindow::updateControlFrame(QWidget *control)
{
    const auto found = m_trackedControls.constFind(control);
    if (found == m_trackedControls.constEnd())
        return;
    setControlFrame(*found, control->isVisibleTo(this) ? QRectF(QPointF(control->mapTo(this, QPoint(0, 0))),
                                                                    QSizeF(control->size()))
                                                       : QRectF());
}

bool VideoStatusPanelWindow::event(QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave)
        refreshHover();
    return QWidget::event(event);
}

void VideoStatusPanelWindow::watch(QObject *object)
{
    // Menus and other windows opened from the card handle their own mouse.
    if (!object->isWidgetType() || (object != this && static_cast<QWidget *>(object)->isWindow()))
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool VideoStatusPanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (static_cast<QWidget *>(watched)->window() != this)
            break;
        return handleMouse(static_cast<QMouseEvent *>(event));
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        updateControlFrame(static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoStatusPanelWindow::closeEvent(QCloseEvent *event)
{
    disarmResizeHint();
    QWidget::closeEvent(event);
}

bool VideoStatusPanelWindow::handleMouse(QMouseEvent *event)
{
    const QPointF screenPoint = event->globalPosition();
    switch (event->type()) {
    case QEvent::MouseMove:
        if (!event->buttons().testFlag(Qt::LeftButton))
            return false;
        if (m_resizeStart) {
            resizeStep(screenPoint);
            return true;
        }
        if (m_grab) {
            move((screenPoint - *m_grab).toPoint());
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton)
            return false;
        if (m_resizeStart) {
            m_resizeStart.reset();
            if (onResizeEnded)
                onResizeEnded();
            refreshHover();
            return true;
        }
        if (m_grab) {
            m_grab.reset();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (event->button() != Qt::LeftButton || event->modifiers().testFlag(Qt::MetaModifier))
        return false;
    const QPointF local = mapFromGlobal(screenPoint);
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (const auto edge = VideoStatusPanelResize::edgeAt(local, QSizeF(size()))) {
            m_grab.reset();
            m_resizeStart = ResizeStart{screenPoint, QRectF(geometry()), *edge};
            showResizeCursor(edge);
            refreshHover();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && m_viewfinderFrame.contains(local)) {
        m_grab.reset();
        if (onViewfinderDoubleClick)
            onViewfinderDoubleClick();
        return true;
    }
    if (VideoStatusPanelResize::isOverControl(local, m_controlFrames))
        return false;
    m_grab = screenPoint - QPointF(pos());
    return true;
}

void VideoStatusPanelWindow::resizeStep(QPointF mouse)
{
    const ResizeStart start = *m_resizeStart;
    const QSizeF minimum = liveMinSize ? liveMinSize() : VideoStatusPanelResize::kWindowMinimumSize;
    std::optional<QRectF> visible;
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        visible = QRectF(screen->availableGeometry());
    const QRectF frame =
        VideoStatusPanelResize::resizedFrame(start.frame, start.mouse, mouse, start.edge, minimum, visible);
    showResizeCursor(start.edge);
    if (frame == QRectF(geometry()))
        return;
    if (onResizeDrag)
        onResizeDrag(frame.size());
    setGeometry(frame.toRect());
}

void VideoStatusPanelWindow::refreshHover()
{
    const bool visibleOnScreen = isVisible() && windowOpacity() > 0;
    const QPoint mouse = QCursor::pos();
    const bool armed =
        isResizing() ||
        (visibleOnScreen && resizeKeyAlone(QApplication::queryKeyboardModifiers()) && geometry().contains(mouse));
    setResizeHintArmed(armed);
    if (isResizing())
        return;
    std::optional<Edge> edge;
    if (armed)
        edge = VideoStatusPanelResize::edgeAt(mapFromGlobal(QPointF(mouse)), QSizeF(size()));
    showResizeCursor(edge);
}

void VideoStatusPanelWindow::showResizeCursor(std::optional<Edge> edge)
{
    if (edge == m_shownCursor)
        return;
    m_shownCursor = edge;
    if (edge)
        setCursor(cursorFor(*edge));
    else
        unsetCursor();
}

void VideoStatusPanelWindow::setResizeHintArmed(bool armed)
{
    if (m_resizeHintArmed == armed)
        return;
    m_resizeHintArmed = armed;
    Q_EMIT resizeHintArmedChanged(armed);
}

} // namespace quil
