#include "CameraStation/Compact/CornerClosePanel.h"

#include "CameraStation/Compact/CornerCloseRules.h"

#include <QRegion>
#include <QWindow>

namespace quil {

CornerClosePanel::CornerClosePanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("CornerClosePanel"));
    setWindowTitle(QStringLiteral("Close Window"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides it: the same panel serves every later attach.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    const int side = CornerCloseRules::kPanelSide;
    setFixedSize(side, side);
    // Round to the window manager too: without a compositor the clear corners
    // would show black, and clicks beside the circle reach the window below.
    const int edge = (side - CornerCloseRules::kCircleSide) / 2 - 1;
    setMask(QRegion(QRect(edge, edge, side - 2 * edge, side - 2 * edge), QRegion::Ellipse));
    setWindowOpacity(0);
    setIgnoresMouse(true);
}

void CornerClosePanel::setParentWindow(QWidget *window)
{
    m_parentWindow = window ? window->window() : nullptr;
    QWindow *parentHandle = nullptr;
    if (m_parentWindow) {
        m_parentWindow->winId();
        parentHandle = m_parentWindow->windowHandle();
    }
    winId();
    windowHandle()->setTransientParent(parentHandle);
}

void CornerClosePanel::setIgnoresMouse(bool ignores)
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
}

bool CornerClosePanel::ignoresMouse() const
{
    return testAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace quil
