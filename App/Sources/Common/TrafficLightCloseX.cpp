#include "Common/TrafficLightCloseX.h"

#include "Common/CloseXButton.h"

#include <QuilLog/Log.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>

namespace quil {

TrafficLightCloseX::TrafficLightCloseX(QString help, std::optional<QString> title, Action action)
    : m_help(std::move(help))
    , m_action(std::move(action))
    , m_title(std::move(title))
{
}

TrafficLightCloseX::~TrafficLightCloseX()
{
    detach();
}

QWidget *TrafficLightCloseX::window() const
{
    return m_window;
}

void TrafficLightCloseX::attach(QMainWindow *window)
{
    if (window && window == m_window) {
        place(false);
        return;
    }
    detach();
    if (!window)
        return;
    m_window = window;
    // The window's own top row, above every other tool bar: the window manager keeps its title bar.
    m_row = new QToolBar(window);
    m_row->setObjectName(QStringLiteral("closeXRow"));
    m_row->setMovable(false);
    m_row->setFloatable(false);
    m_row->setContextMenuPolicy(Qt::PreventContextMenu);
    m_row->toggleViewAction()->setVisible(false);
    QToolBar *firstTop = nullptr;
    for (QToolBar *bar : window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (bar != m_row && window->toolBarArea(bar) == Qt::TopToolBarArea) {
            firstTop = bar;
            break;
        }
    }
    if (firstTop)
        window->insertToolBar(firstTop, m_row);
    else
        window->addToolBar(Qt::TopToolBarArea, m_row);
    m_row->setVisible(!m_suppressed);
    m_loggedPlacement = false;
    m_lifted = false;
    m_logRetries = 0;
    place(false);
    // Once the window has been laid out, and the logged placement one turn after.
    QToolBar *row = m_row;
    QTimer::singleShot(0, row, [this, row] {
        place(false);
        QTimer::singleShot(0, row, [this] { place(true); });
    });
}

void TrafficLightCloseX::detach()
{
    delete m_row.data(); // the X and the title with it
    m_window = nullptr;
}

void TrafficLightCloseX::setSuppressed(bool suppressed)
{
    if (m_suppressed == suppressed)
        return;
    m_suppressed = suppressed;
    if (m_row)
        m_row->setVisible(!suppressed);
    if (!suppressed)
        place(false);
}

void TrafficLightCloseX::place(bool logPlacement)
{
    if (!m_window || !m_row)
        return;
    if (!m_host) {
        m_host = new CloseXButton(m_help, m_row);
        m_row->addWidget(m_host);
        // Queued: the confirmation runs a modal alert, which must not run inside the
        // click of a button that the answer may remove.
        QObject::connect(m_host.data(), &CloseXButton::clicked, m_host.data(), [window = m_window, action = m_action] {
            QMetaObject::invokeMethod(
                qApp, [window, action] { action(window); }, Qt::QueuedConnection);
        });
    }
    if (m_title && !m_titleLabel) {
        m_titleLabel = new QLabel(*m_title, m_row);
        m_titleLabel->setObjectName(QStringLiteral("closeXTitle"));
        QFont font = m_titleLabel->font();
        font.setPointSize(13);
        font.setWeight(QFont::DemiBold);
        m_titleLabel->setFont(font);
        m_titleLabel->setContentsMargins(8, 0, 0, 0);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_row->addWidget(m_titleLabel);
    }
    // The tool bar shows its items once its own layout has run; before that
    // there is nothing to test for clicks yet.
    const bool laidOut = m_host->isVisible();
    // Something laid over the row would swallow the click: bring the row to the front once.
    if (!m_lifted && laidOut && !isClickable()) {
        m_lifted = true;
        m_row->raise();
    }
    if (logPlacement && !m_loggedPlacement) {
        if (!laidOut && m_row->isVisible() && m_logRetries++ < kLogRetries) {
            QTimer::singleShot(0, m_row.data(), [this] { place(true); });
            return;
        }
        m_loggedPlacement = true;
        const QWidget *container = m_host->parentWidget();
        Log::shared().info("app", QStringLiteral("✕ placed in ") +
                                      (container ? QString::fromLatin1(container->metaObject()->className())
                                                 : QStringLiteral("nil")) +
                                      QStringLiteral(" lifted=") + (m_lifted ? QStringLiteral("true") : QStringLiteral("false")) +
                                      QStringLiteral(" clickable=") + (isClickable() ? QStringLiteral("true") : QStringLiteral("false")));
    }
}

bool TrafficLightCloseX::isClickable() const
{
    if (!m_host || !m_window || !m_host->isVisible())
        return false;
    const QPoint centre = m_host->mapTo(m_window.data(), m_host->rect().center());
    for (QWidget *hit = m_window->childAt(centre); hit; hit = hit->parentWidget()) {
        if (hit == m_host)
            return true;
    }
    return false;
}

} // namespace quil
