#pragma once

#include "QuilNetKit/InternetCheckResult.h"
#include "QuilNetKit/PrimaryNetworkKind.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace quil {

// One thing that happened to the network, with its payload. Equal when the
// case and the payload are. A value.
class NetworkEvent {
public:
    enum class Case { online, switched, ssidChanged, internetVerified, internetLost, offline };

    NetworkEvent() = default;
    static NetworkEvent online(PrimaryNetworkKind kind);
    static NetworkEvent switched(PrimaryNetworkKind from, PrimaryNetworkKind to);
    static NetworkEvent ssidChanged(std::optional<QString> from, std::optional<QString> to);
    static NetworkEvent internetVerified(PrimaryNetworkKind kind);
    static NetworkEvent internetLost(InternetCheckResult::Verdict verdict);
    static NetworkEvent offline();

    Case kind() const { return m_case; }
    // "Connected via Wi-Fi", "Switched Wi-Fi → Ethernet", "Internet lost: DNS not working", …
    QString description() const;

    friend bool operator==(const NetworkEvent &, const NetworkEvent &) = default;

private:
    Case m_case = Case::offline;
    // Payload by case: online/internetVerified use m_to; switched m_from and m_to;
    // ssidChanged the two names; internetLost the verdict.
    PrimaryNetworkKind m_from = PrimaryNetworkKind::unavailable;
    PrimaryNetworkKind m_to = PrimaryNetworkKind::unavailable;
    std::optional<QString> m_fromName;
    std::optional<QString> m_toName;
    InternetCheckResult::Verdict m_verdict = InternetCheckResult::Verdict::offline;
};

} // namespace quil

Q_DECLARE_METATYPE(quil::NetworkEvent)
