/*
 * Shows a NetworkStatus as a coloured light and opens its details on click. Status signals all
 * lead to refresh(), which rereads the symbol, light and summary together, so the parts shown
 * agree whichever signal came first. Monitoring starts from showEvent(), not from the constructor.
 * The status is held by reference and must outlive this widget.
 */
#include "Common/NetworkStatusLight.h"

#include <QuilNetKit/NetworkDetailsView.h>
#include <QuilPlatform/WindowGeometry.h>

#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace quil {

NetworkStatusLight::NetworkStatusLight(NetworkStatus &status, double diameter, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_light(new StatusLight(status.symbolName(), lightState(status.light()), diameter, this))
{
    setObjectName(QStringLiteral("networkStatusLight"));
    StatusLight::setStyleBelow(this, style());
    m_light->setFill(QColor(Qt::transparent));
    // Clicks land on this widget, which is the one accessible element.
    m_light->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_light);
    setCursor(Qt::PointingHandCursor);

    // The three signals have the same signature, so one loop can connect them all to the same
    // slot.
    for (auto signal : {&NetworkStatus::lightChanged, &NetworkStatus::summaryChanged, &NetworkStatus::symbolNameChanged})
        connect(&m_status, signal, this, &NetworkStatusLight::refresh);
    // Signals report only later changes; this call sets the first tooltip and accessible name.
    refresh();
}

// The switch has no default, so a compiler can warn about a new enumerator. A value outside the
// enumeration falls through to Problem rather than looking ready.
StatusLight::State NetworkStatusLight::lightState(NetworkStatus::Light light)
{
    switch (light) {
    case NetworkStatus::Light::ready: return StatusLight::State::Ready;
    case NetworkStatus::Light::busy: return StatusLight::State::Busy;
    case NetworkStatus::Light::problem: return StatusLight::State::Problem;
    }
    return StatusLight::State::Problem;
}

const StatusLightStyle &NetworkStatusLight::style()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const StatusLightStyle style = [] {
        StatusLightStyle s;
        s.readyColor = QColor(0x28, 0xa7, 0x45);
        s.busyColor = QColor(0xff, 0xcc, 0x00);
        s.problemColor = QColor(0xff, 0x3b, 0x30);
        s.attentionColor = QColor(0xff, 0x95, 0x00);
        // Alpha on the 0 to 255 scale: 0.45 * 255 = 114.75, rounded to 115.
        s.fill = QColor(0, 0, 0, qRound(0.45 * 255));
        s.badgeText = QColor(Qt::black);
        s.busyRing = true;
        s.problemThrob = true;
        s.colorFade = true;
        s.shadow = false;
        s.minimumBusyDisplay = 0.6;
        s.badgePosition = StatusLightBadgePosition::TopTrailing;
        s.busyCountColor = std::nullopt;
        return s;
    }();
    return style;
}

void NetworkStatusLight::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reached again whenever the hidden widget is shown again, not just once.
    m_status.start();
}

void NetworkStatusLight::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still be inside the widget: dragging off the light before letting go opens
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openDetails();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void NetworkStatusLight::refresh()
{
    m_light->setSystemImage(m_status.symbolName());
    m_light->setState(lightState(m_status.light()));
    const QString summary = m_status.summary();
    setToolTip(summary);
    setAccessibleName(summary);
}

void NetworkStatusLight::openDetails()
{
    // A tap only opens; the popover closes itself when the pointer leaves it with a click elsewhere.
    if (showDetails())
        return;
    auto *popover = new QWidget(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("networkDetailsPopover"));
    // Closing deletes the popover, and the QPointer m_popover then becomes null by itself. Until
    // the deletion has run, showDetails() is already false because the popover is hidden.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popover);
    layout->addWidget(new NetworkDetailsView(m_status, popover));
    // Sized before it is placed, since the frame below is computed from popover->size().
    popover->adjustSize();
    // Inside the screen: the light may sit at its very edge, as in the Video Status panel.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const QScreen *screen = this->screen();
    // With no screen known, an area of 1048576 by 1048576 pixels starting at the light puts
    // practically no limit to the right or below.
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 20, 1 << 20));
    popover->move(WindowGeometry::popoverFrame(anchor, popover->size(), area).topLeft());
    m_popover = popover;
    popover->show();
}

} // namespace quil
