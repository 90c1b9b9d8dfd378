#include "QuilNetKit/NetworkDetailsView.h"

#include "QuilNetKit/NetworkStatus.h"

#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

namespace quil {

namespace {

QString orNone(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("—");
}

} // namespace

NetworkDetailsView::NetworkDetailsView(NetworkStatus &status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
    , m_summary(new QLabel(this))
    , m_facts(new QLabel(this))
    , m_events(new QListWidget(this))
{
    m_summary->setObjectName(QStringLiteral("networkSummary"));
    QFont headline = m_summary->font();
    headline.setBold(true);
    m_summary->setFont(headline);
    m_facts->setObjectName(QStringLiteral("networkFacts"));
    m_facts->setTextFormat(Qt::PlainText);
    m_facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_events->setObjectName(QStringLiteral("networkEvents"));
    m_events->setMinimumHeight(80);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_facts);
    layout->addWidget(new QLabel(QStringLiteral("Recent events"), this));
    layout->addWidget(m_events);
    setMinimumWidth(300);

    for (auto signal : {&NetworkStatus::summaryChanged, &NetworkStatus::kindChanged, &NetworkStatus::ssidChanged,
                        &NetworkStatus::localIPChanged, &NetworkStatus::interfaceNameChanged,
                        &NetworkStatus::internetChanged, &NetworkStatus::recentEventsChanged})
        connect(&m_status, signal, this, &NetworkDetailsView::refresh);
    refresh();
}

void NetworkDetailsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_status.start();
}

void NetworkDetailsView::refresh()
{
    m_summary->setText(m_status.summary());
    const auto internet = m_status.internet();
    const QStringList facts{
        QStringLiteral("Network: ") + NetworkStatus::kindName(m_status.kind()),
        QStringLiteral("Wi-Fi: ") + orNone(m_status.ssid()),
        QStringLiteral("Address: ") + orNone(m_status.localIP()),
        QStringLiteral("Interface: ") + orNone(m_status.interfaceName()),
        QStringLiteral("Internet: ") + (internet ? InternetCheckResult::title(internet->verdict) : QStringLiteral("not checked yet")),
    };
    m_facts->setText(facts.join(QLatin1Char('\n')));
    m_events->clear();
    const QLocale posix(QLocale::C);
    for (const NetworkEventRecord &record : m_status.recentEvents())
        m_events->addItem(posix.toString(record.date.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral("  ")
                          + record.event.description());
}

} // namespace quil
