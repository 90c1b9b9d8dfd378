/*
 * Finds the Wi-Fi network in use by asking the kernel's nl80211 family through libnl. current()
 * makes two dumps on one socket: the first picks an interface and its SSID, the second searches
 * that interface's scan results for the access point it is joined to. The callbacks pass their
 * results on through a shared Found, and onBss relies on onInterface having filled it.
 */
#include "QuilPlatform/WirelessNetwork.h"

#include <memory>

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>

namespace quil {

namespace {

struct SocketFree {
    void operator()(nl_sock *socket) const { nl_socket_free(socket); }
};
struct MessageFree {
    void operator()(nl_msg *message) const { nlmsg_free(message); }
};
using SocketPtr = std::unique_ptr<nl_sock, SocketFree>;
using MessagePtr = std::unique_ptr<nl_msg, MessageFree>;

struct Found {
    int index = 0;
    std::optional<WirelessNetwork> network;
};

// Keeps the first interface that qualifies. Later messages are skipped rather than the dump
// stopped, so that it is read to its end and the socket is free for the next request.
int onInterface(nl_msg *message, void *argument)
{
    auto *found = static_cast<Found *>(argument);
    if (found->network)
        return NL_SKIP;
    auto *header = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(message)));
    // Indexed by attribute number, hence the extra element; attributes that the message lacks stay
    // null.
    nlattr *attributes[NL80211_ATTR_MAX + 1] = {};
    if (nla_parse(attributes, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0), nullptr) != 0)
        return NL_SKIP;
    if (!attributes[NL80211_ATTR_IFNAME] || !attributes[NL80211_ATTR_IFINDEX])
        return NL_SKIP;
    // An interface of another type, such as an access point or a monitor, is passed over; one that
    // reports no type is accepted.
    if (attributes[NL80211_ATTR_IFTYPE] && nla_get_u32(attributes[NL80211_ATTR_IFTYPE]) != NL80211_IFTYPE_STATION)
        return NL_SKIP;
    WirelessNetwork network;
    network.interfaceName = QString::fromUtf8(nla_get_string(attributes[NL80211_ATTR_IFNAME]));
    if (attributes[NL80211_ATTR_SSID]) {
        // An SSID is bytes; UTF-8 is what names are written in, invalid bytes become U+FFFD.
        network.ssid = QString::fromUtf8(static_cast<const char *>(nla_data(attributes[NL80211_ATTR_SSID])),
                                         nla_len(attributes[NL80211_ATTR_SSID]));
    }
    found->index = static_cast<int>(nla_get_u32(attributes[NL80211_ATTR_IFINDEX]));
    found->network = network;
    return NL_SKIP;
}

// Dereferences found->network, so it may run only after an interface has been found.
int onBss(nl_msg *message, void *argument)
{
    auto *found = static_cast<Found *>(argument);
    auto *header = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(message)));
    nlattr *attributes[NL80211_ATTR_MAX + 1] = {};
    if (nla_parse(attributes, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0), nullptr) != 0
        || !attributes[NL80211_ATTR_BSS])
        return NL_SKIP;
    nlattr *bss[NL80211_BSS_MAX + 1] = {};
    if (nla_parse_nested(bss, NL80211_BSS_MAX, attributes[NL80211_ATTR_BSS], nullptr) != 0)
        return NL_SKIP;
    if (!bss[NL80211_BSS_STATUS] || !bss[NL80211_BSS_BSSID] || nla_len(bss[NL80211_BSS_BSSID]) != 6)
        return NL_SKIP;
    const auto status = nla_get_u32(bss[NL80211_BSS_STATUS]);
    // Scan results also hold neighbouring networks; only the one this interface has joined counts.
    if (status != NL80211_BSS_STATUS_ASSOCIATED && status != NL80211_BSS_STATUS_IBSS_JOINED)
        return NL_SKIP;
    const auto *bytes = static_cast<const unsigned char *>(nla_data(bss[NL80211_BSS_BSSID]));
    // Each byte becomes two hex digits padded with a zero, so 0x0a gives "0a" and not "a".
    found->network->bssid = QStringLiteral("%1:%2:%3:%4:%5:%6")
                                .arg(bytes[0], 2, 16, QLatin1Char('0'))
                                .arg(bytes[1], 2, 16, QLatin1Char('0'))
                                .arg(bytes[2], 2, 16, QLatin1Char('0'))
                                .arg(bytes[3], 2, 16, QLatin1Char('0'))
                                .arg(bytes[4], 2, 16, QLatin1Char('0'))
                                .arg(bytes[5], 2, 16, QLatin1Char('0'));
    return NL_SKIP;
}

// Sends one dump request and feeds its replies to `callback` before returning. An index of 0 asks
// about all interfaces. False means that a step failed, though `found` may have been partly filled
// by then.
bool dump(nl_sock *socket, int family, int command, int index, nl_recvmsg_msg_cb_t callback, Found *found)
{
    MessagePtr message(nlmsg_alloc());
    if (!message || !genlmsg_put(message.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0))
        return false;
    if (index > 0 && nla_put_u32(message.get(), NL80211_ATTR_IFINDEX, static_cast<uint32_t>(index)) != 0)
        return false;
    // Replaces the callback of the previous dump, which lets one socket serve both.
    if (nl_socket_modify_cb(socket, NL_CB_VALID, NL_CB_CUSTOM, callback, found) != 0)
        return false;
    if (nl_send_auto(socket, message.get()) < 0)
        return false;
    return nl_recvmsgs_default(socket) >= 0;
}

} // namespace

std::optional<WirelessNetwork> WirelessNetwork::current()
{
    SocketPtr socket(nl_socket_alloc());
    if (!socket || genl_connect(socket.get()) != 0)
        return std::nullopt;
    const int family = genl_ctrl_resolve(socket.get(), "nl80211");
    if (family < 0)
        return std::nullopt;
    Found found;
    if (!dump(socket.get(), family, NL80211_CMD_GET_INTERFACE, 0, onInterface, &found) || !found.network)
        return std::nullopt;
    // Without an SSID there is no joined network to look up. The result of this dump is ignored on
    // purpose: if it fails, the network is still returned, just without what onBss would add.
    if (found.network->ssid)
        dump(socket.get(), family, NL80211_CMD_GET_SCAN, found.index, onBss, &found);
    return found.network;
}

} // namespace quil
