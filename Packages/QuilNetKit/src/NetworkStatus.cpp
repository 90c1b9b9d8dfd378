#include "QuilNetKit/NetworkStatus.h"

#include <QUuid>

namespace quil {

NetworkStatus::NetworkStatus(QObject *parent)
    : QObject(parent)
{
    m_shownLight = light();
    m_shownSummary = summary();
    m_shownSymbol = symbolName();
}

NetworkStatus &NetworkStatus::shared()
{
    static auto *status = new NetworkStatus;
    return *status;
}

void NetworkStatus::start()
{
    if (m_isStarted)
        return;
    m_isStarted = true;
    Q_EMIT isStartedChanged();
}

void NetworkStatus::setKind(PrimaryNetworkKind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    updateDerived();
}

void NetworkStatus::setSsid(const std::optional<QString> &ssid)
{
    if (m_ssid == ssid)
        return;
    m_ssid = ssid;
    Q_EMIT ssidChanged();
    updateDerived();
}

void NetworkStatus::setLocalIP(const std::optional<QString> &address)
{
    if (m_localIP == address)
        return;
    m_localIP = address;
    Q_EMIT localIPChanged();
}

void NetworkStatus::setInterfaceName(const std::optional<QString> &name)
{
    if (m_interfaceName == name)
        return;
    m_interfaceName = name;
    Q_EMIT interfaceNameChanged();
}

void NetworkStatus::setInternet(const std::optional<InternetCheckResult> &result)
{
    if (m_internet == result)
        return;
    m_internet = result;
    Q_EMIT internetChanged();
    updateDerived();
}

void NetworkStatus::setChecking(bool checking, CheckVisibility visibility)
{
    const bool visible = checking && visibility == CheckVisibility::visible;
    const bool checkingChanged = m_isChecking != checking;
    if (!checkingChanged && m_visibleCheck == visible)
        return;
    m_isChecking = checking;
    m_visibleCheck = visible;
    if (checkingChanged)
        Q_EMIT isCheckingChanged();
    updateDerived();
}

NetworkStatus::Light NetworkStatus::light() const
{
    if (m_kind == PrimaryNetworkKind::unavailable)
        return Light::problem;
    if (!m_internet)
        return Light::busy;
    if (m_isChecking && m_visibleCheck)
        return Light::busy;
    if (m_internet->verdict == InternetCheckResult::Verdict::online)
        return Light::ready;
    return Light::problem;
}

QString NetworkStatus::summary() const
{
    const QString kind = kindName(m_kind);
    if (m_kind == PrimaryNetworkKind::unavailable)
        return QStringLiteral("Offline");
    if (light() == Light::busy)
        return QStringLiteral("Checking ") + kind + QStringLiteral("\u2026");
    if (!m_internet)
        return kind;
    if (m_internet->verdict == InternetCheckResult::Verdict::online)
        return QStringLiteral("Online via ") + kind;
    QString text = verdictText(m_internet->verdict) + QStringLiteral(" \u2014 ") + kind;
    if (m_ssid)
        text += QStringLiteral(" \u201C") + *m_ssid + QStringLiteral("\u201D");
    return text;
}

QString NetworkStatus::symbolName() const
{
    switch (m_kind) {
    case PrimaryNetworkKind::cellular: return QStringLiteral("antenna.radiowaves.left.and.right");
    case PrimaryNetworkKind::wiredEthernet: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case PrimaryNetworkKind::other: return QStringLiteral("network");
    case PrimaryNetworkKind::unavailable: return QStringLiteral("wifi.slash");
    case PrimaryNetworkKind::wifi:
        return light() == Light::problem && m_internet ? QStringLiteral("wifi.exclamationmark") : QStringLiteral("wifi");
    }
    return {};
}

QString NetworkStatus::kindName(PrimaryNetworkKind kind)
{
    switch (kind) {
    case PrimaryNetworkKind::wifi: return QStringLiteral("Wi-Fi");
    case PrimaryNetworkKind::cellular: return QStringLiteral("Cellular");
    case PrimaryNetworkKind::wiredEthernet: return QStringLiteral("Ethernet");
    case PrimaryNetworkKind::other: return QStringLiteral("Other network");
    case PrimaryNetworkKind::unavailable: return QStringLiteral("No network");
    }
    return {};
}

QString NetworkStatus::verdictText(InternetCheckResult::Verdict verdict)
{
    return InternetCheckResult::title(verdict);
}

void NetworkStatus::emit(const NetworkEvent &event)
{
    const NetworkEventRecord record{QUuid::createUuid(), QDateTime::currentDateTime(), event};
    m_recentEvents.prepend(record);
    while (m_recentEvents.size() > kRecentEventLimit)
        m_recentEvents.removeLast();
    Q_EMIT recentEventsChanged();
    Q_EMIT eventRecorded(record);
    Q_EMIT didChange(event);
}

void NetworkStatus::updateDerived()
{
    const Light newLight = light();
    const QString newSummary = summary();
    const QString newSymbol = symbolName();
    const bool lightMoved = newLight != m_shownLight;
    const bool summaryMoved = newSummary != m_shownSummary;
    const bool symbolMoved = newSymbol != m_shownSymbol;
    m_shownLight = newLight;
    m_shownSummary = newSummary;
    m_shownSymbol = newSymbol;
    if (lightMoved)
        Q_EMIT lightChanged();
    if (summaryMoved)
        Q_EMIT summaryChanged();
    if (symbolMoved)
        Q_EMIT symbolNameChanged();
}

} // namespace quil
