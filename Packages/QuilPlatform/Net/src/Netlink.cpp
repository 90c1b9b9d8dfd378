/*
 * Builds a snapshot of the machine's network state from rtnetlink dumps. readPath() asks for
 * links, then addresses, then the default routes of each IP family; links come first because
 * addresses and routes name their interface only by index and are matched against the link table.
 * dump() carries each request through to its end marker before returning, so the requests can
 * share one socket. Interfaces that carry a default route become the used ones, and the other
 * usable ones are only listed as available.
 */
#include "Netlink.h"

#include "Metered.h"

#include <QuilPlatform/PlatformError.h>

#include <algorithm>
#include <map>
#include <vector>

#include <cerrno>
#include <cstring>

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quil::netlink {

namespace {

// Filled in two passes: the link dump sets everything but hasAddress, which the address dump turns
// on later.
struct Link {
    int index = 0;
    QString name;
    unsigned type = 0;
    unsigned flags = 0;
    bool hasAddress = false;
};

// A route message without a priority attribute keeps metric 0 and so sorts ahead of routes that
// have one above 0.
struct DefaultRoute {
    int oif = 0;
    unsigned metric = 0;
    int family = 0;
};

// Sends one dump request and hands each reply message to `each`.
template<typename Each>
void dump(int fd, int type, int family, Each each)
{
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    static unsigned sequence = 0;
    // Replies are matched by this number, so each dump needs a new one; messages left over from a
    // dump that ended in an exception carry an older number and are skipped.
    const unsigned seq = ++sequence;
    // The length counts the 16-byte header and the 1-byte body, 17 in all, and not the padding at
    // the end of the struct.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    request.body.rtgen_family = family;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("netlink dump request"));
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // One recv returns one datagram, which may hold several messages; the inner loop walks
        // them, and NLMSG_NEXT lowers `remaining` as it goes. The pointers given to `each` aim
        // into this buffer and are overwritten by the next recv, so callbacks copy what they keep.
        const ssize_t length = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, QStringLiteral("netlink dump"));
        }
        int remaining = static_cast<int>(length);
        for (auto *message = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            // Change notifications may arrive between dump replies; they only mean "read again".
            if (message->nlmsg_seq != seq)
                continue;
            if (message->nlmsg_type == NLMSG_DONE)
                return;
            if (message->nlmsg_type == NLMSG_ERROR) {
                // The kernel reports errors as negative errno values, so -16 is thrown as errno
                // 16; 0 is a plain acknowledgement.
                const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(message));
                if (error->error == 0)
                    continue;
                throw PlatformError::fromErrno(-error->error, QStringLiteral("netlink dump"));
            }
            each(message);
        }
    }
}

} // namespace

// The caller owns the returned descriptor and must close it.
int openSocket(unsigned groups)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("netlink socket"));
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) < 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw PlatformError::fromErrno(error, QStringLiteral("netlink bind"));
    }
    return fd;
}

NetworkPath readPath(int fd)
{
    // Keyed by interface index, which also fixes the order in which interfaces without a default
    // route are listed below.
    std::map<int, Link> links;
    dump(fd, RTM_GETLINK, AF_UNSPEC, [&](nlmsghdr *message) {
        if (message->nlmsg_type != RTM_NEWLINK)
            return;
        const auto *info = static_cast<const ifinfomsg *>(NLMSG_DATA(message));
        Link link;
        link.index = info->ifi_index;
        link.type = info->ifi_type;
        link.flags = info->ifi_flags;
        int length = IFLA_PAYLOAD(message);
        for (auto *attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
            if (attribute->rta_type == IFLA_IFNAME)
                link.name = QString::fromUtf8(static_cast<const char *>(RTA_DATA(attribute)));
        }
        links[link.index] = link;
    });
    dump(fd, RTM_GETADDR, AF_UNSPEC, [&](nlmsghdr *message) {
        if (message->nlmsg_type != RTM_NEWADDR)
            return;
        const auto *info = static_cast<const ifaddrmsg *>(NLMSG_DATA(message));
        // A tentative IPv6 address cannot be used yet.
        if (info->ifa_flags & IFA_F_TENTATIVE)
            return;
        // An address whose link is not in the table, such as one on an interface added after the
        // link dump, is ignored.
        const auto found = links.find(static_cast<int>(info->ifa_index));
        if (found != links.end())
            found->second.hasAddress = true;
    });
    std::vector<DefaultRoute> defaults;
    for (const int family : {AF_INET, AF_INET6}) {
        dump(fd, RTM_GETROUTE, family, [&](nlmsghdr *message) {
            if (message->nlmsg_type != RTM_NEWROUTE)
                return;
            const auto *info = static_cast<const rtmsg *>(NLMSG_DATA(message));
            // A destination prefix of length 0 matches every address, which makes it a default
            // route. Routes of other tables, and types such as unreachable or blackhole, do not
            // count.
            if (info->rtm_dst_len != 0 || info->rtm_table != RT_TABLE_MAIN || info->rtm_type != RTN_UNICAST)
                return;
            DefaultRoute route;
            route.family = family;
            int length = RTM_PAYLOAD(message);
            for (auto *attribute = RTM_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
                if (attribute->rta_type == RTA_OIF)
                    route.oif = *static_cast<const int *>(RTA_DATA(attribute));
                else if (attribute->rta_type == RTA_PRIORITY)
                    route.metric = *static_cast<const unsigned *>(RTA_DATA(attribute));
            }
            // Interface indexes start at 1, so 0 means that the route named no outgoing interface.
            if (route.oif != 0)
                defaults.push_back(route);
        });
    }
    // IPv4 before IPv6 at equal metric, as the dumps came.
    std::stable_sort(defaults.begin(), defaults.end(),
                     [](const DefaultRoute &a, const DefaultRoute &b) { return a.metric < b.metric; });

    // IFF_UP is the administrative state and IFF_RUNNING the operational one: an Ethernet port
    // that is enabled but has no cable is up, not running, and so not usable.
    const auto usable = [](const Link &link) {
        return (link.flags & IFF_UP) && (link.flags & IFF_RUNNING) && link.hasAddress && !link.name.isEmpty();
    };
    const auto toInterface = [](const Link &link) {
        return NetworkInterface{link.name, NetworkInterface::typeOf(link.name, link.type), link.index};
    };

    NetworkPath path;
    // Goes through the routes from the lowest metric up, so usedInterfaces is in order of
    // preference: with Ethernet at metric 100 and Wi-Fi at 600, Ethernet comes first. An interface
    // with both an IPv4 and an IPv6 default route is added once, at its better place.
    for (const DefaultRoute &route : defaults) {
        const auto found = links.find(route.oif);
        if (found == links.end() || !usable(found->second) || (found->second.flags & IFF_LOOPBACK))
            continue;
        const NetworkInterface interface = toInterface(found->second);
        if (!path.usedInterfaces.contains(interface)) {
            path.usedInterfaces.append(interface);
            path.availableInterfaces.append(interface);
        }
    }
    for (const auto &[index, link] : links) {
        if (!usable(link) || (link.flags & IFF_LOOPBACK))
            continue;
        const NetworkInterface interface = toInterface(link);
        if (!path.availableInterfaces.contains(interface))
            path.availableInterfaces.append(interface);
    }
    // Loopback goes last and needs only to be up. Both loops above skip it, so no duplicate check
    // is needed here.
    for (const auto &[index, link] : links) {
        if ((link.flags & IFF_LOOPBACK) && (link.flags & IFF_UP))
            path.availableInterfaces.append(toInterface(link));
    }
    path.status = path.usedInterfaces.isEmpty() ? NetworkPath::Status::unsatisfied : NetworkPath::Status::satisfied;
    // The metering query is made only when there is a used interface.
    path.isExpensive = path.isSatisfied() && metered::primaryConnectionIsMetered();
    path.isConstrained = false;
    return path;
}

} // namespace quil::netlink
