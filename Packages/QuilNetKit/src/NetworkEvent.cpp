/*
 * Describes one change in the network as a small value and words it for display. Each factory sets
 * the case and only the fields that case needs; description() switches on the case and reads those
 * same fields. A new case therefore needs both a factory and a branch there.
 */
#include "QuilNetKit/NetworkEvent.h"

#include "QuilNetKit/NetworkStatus.h"

namespace quil {

namespace {

const QString kArrow = QStringLiteral(" \u2192 ");

// An unknown name gives a bare question mark, while a known but empty one gives an empty pair of
// quotation marks, so the two can be told apart.
QString quoted(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("?");
    return QStringLiteral("\u201C") + *name + QStringLiteral("\u201D");
}

} // namespace

NetworkEvent NetworkEvent::online(PrimaryNetworkKind kind)
{
    NetworkEvent event;
    event.m_case = Case::online;
    event.m_to = kind;
    return event;
}

NetworkEvent NetworkEvent::switched(PrimaryNetworkKind from, PrimaryNetworkKind to)
{
    NetworkEvent event;
    event.m_case = Case::switched;
    event.m_from = from;
    event.m_to = to;
    return event;
}

// Both names are taken by value and moved in, so a caller's temporary is not copied. Either may be
// unset.
NetworkEvent NetworkEvent::ssidChanged(std::optional<QString> from, std::optional<QString> to)
{
    NetworkEvent event;
    event.m_case = Case::ssidChanged;
    event.m_fromName = std::move(from);
    event.m_toName = std::move(to);
    return event;
}

NetworkEvent NetworkEvent::internetVerified(PrimaryNetworkKind kind)
{
    NetworkEvent event;
    event.m_case = Case::internetVerified;
    event.m_to = kind;
    return event;
}

NetworkEvent NetworkEvent::internetLost(InternetCheckResult::Verdict verdict)
{
    NetworkEvent event;
    event.m_case = Case::internetLost;
    event.m_verdict = verdict;
    return event;
}

NetworkEvent NetworkEvent::offline()
{
    // Relies on a default-constructed event having the offline case; changing that default would
    // change this event.
    return NetworkEvent();
}

QString NetworkEvent::description() const
{
    switch (m_case) {
    case Case::online: return QStringLiteral("Connected via ") + NetworkStatus::kindName(m_to);
    case Case::switched:
        // Needs both kinds, which only switched() sets; the other branches that name a kind read
        // m_to alone.
        return QStringLiteral("Switched ") + NetworkStatus::kindName(m_from) + kArrow + NetworkStatus::kindName(m_to);
    case Case::ssidChanged: return QStringLiteral("Wi-Fi changed ") + quoted(m_fromName) + kArrow + quoted(m_toName);
    case Case::internetVerified: return QStringLiteral("Internet OK via ") + NetworkStatus::kindName(m_to);
    case Case::internetLost: return QStringLiteral("Internet lost: ") + InternetCheckResult::title(m_verdict);
    case Case::offline: return QStringLiteral("Offline");
    }
    return {};
}

} // namespace quil
