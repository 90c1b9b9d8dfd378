/*
 * Shows the current network as an icon and a title in one row, both read from a LocalNetworkInfo.
 * Its change signals lead to redraw, while showing the widget or clicking it asks for a refresh,
 * whose outcome comes back through those signals.
 */
#include "QuilNetKit/NetworkStatusLabel.h"

#include "QuilNetKit/LocalNetworkInfo.h"

#include <QuilPlatform/SystemImage.h>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace quil {

NetworkStatusLabel::NetworkStatusLabel(const QFont &font, LocalNetworkInfo *net, QWidget *parent)
    : QWidget(parent)
    , m_net(net ? *net : LocalNetworkInfo::shared())
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("networkStatusLabel"));
    // Set before the first redraw, which takes the icon size from this font.
    setFont(font);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_title->setObjectName(QStringLiteral("title"));
    // Clicks on the icon, the text or the gap between them all land here.
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addStretch(1);
    connect(&m_net, &LocalNetworkInfo::snapshotChanged, this, &NetworkStatusLabel::redraw);
    connect(&m_net, &LocalNetworkInfo::locationAuthChanged, this, &NetworkStatusLabel::redraw);
    // The signals report later changes only, so the first picture is drawn here.
    redraw();
}

QString NetworkStatusLabel::title() const
{
    return m_net.displayTitle();
}

QString NetworkStatusLabel::symbolName() const
{
    return m_net.snapshot().symbolName();
}

void NetworkStatusLabel::redraw()
{
    const int size = QFontMetrics(font()).height();
    m_icon->setPixmap(SystemImage::icon(symbolName()).pixmap(size, size));
    m_title->setText(title());
}

void NetworkStatusLabel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    LocalNetworkInfo *net = &m_net;
    // The inner lambda is the coroutine and gets the pointer as a parameter, which is copied into
    // the coroutine's own frame. A capture would live in the lambda object, which may be gone
    // before the refresh ends.
    m_refresh.start([net](CancelToken) -> QCoro::Task<> { return [](LocalNetworkInfo *n) -> QCoro::Task<> { co_await n->refresh(); }(net); });
}

void NetworkStatusLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the label and released outside does not count as a click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    using Status = LocalNetworkInfo::AuthorizationStatus;
    const Status status = m_net.locationAuth();
    // Refused access would open the system's location settings; Linux has none to open.
    if (status == Status::restricted || status == Status::denied)
        return;
    LocalNetworkInfo *net = &m_net;
    m_refresh.start([net](CancelToken) -> QCoro::Task<> { return [](LocalNetworkInfo *n) -> QCoro::Task<> { co_await n->refresh(); }(net); });
}

} // namespace quil
