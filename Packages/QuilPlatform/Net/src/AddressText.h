/*
 * Turns numeric address text into bytes that can be compared and tells whether they name the
 * loopback.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace quil::address {

// A numeric address in binary form (the zone of an IPv6 address dropped), for comparing.
struct Binary {
    int family = 0;
    std::array<unsigned char, 16> bytes{};
    bool operator==(const Binary &) const = default;
};

inline std::optional<Binary> parse(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    // inet_pton takes no zone, so "fe80::1%eth0" is read as "fe80::1".
    if (const qsizetype zone = bytes.indexOf('%'); zone >= 0)
        bytes.truncate(zone);
    Binary binary;
    // IPv4 fills four bytes and leaves the other twelve zero, so the default comparison stays
    // exact.
    if (::inet_pton(AF_INET, bytes.constData(), binary.bytes.data()) == 1) {
        binary.family = AF_INET;
        return binary;
    }
    if (::inet_pton(AF_INET6, bytes.constData(), binary.bytes.data()) == 1) {
        binary.family = AF_INET6;
        return binary;
    }
    return std::nullopt;
}

inline bool isLoopback(const Binary &binary)
{
    if (binary.family == AF_INET)
        return binary.bytes[0] == 127;
    static const std::array<unsigned char, 16> one{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return binary.bytes == one;
}

} // namespace quil::address
