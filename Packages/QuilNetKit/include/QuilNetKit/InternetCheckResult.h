#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quil {

// What one internet check found: the verdict, the path it was taken on, its
// steps with their texts and timings, the per-interface checks, the public
// address seen from outside and the best response time. Lives in memory
// only. A value; equal when every field is.
struct InternetCheckResult {
    enum class Verdict { online, captivePortal, dnsFailure, noInternet, offline };
    enum class InterfaceKind { wifi, wiredEthernet, cellular, loopback, other };

    struct Interface {
        QString name;
        InterfaceKind kind = InterfaceKind::other;
        bool operator==(const Interface &) const = default;
        const QString &id() const { return name; }
    };

    struct Step {
        QString name;
        std::optional<bool> ok;
        QString detail;
        std::optional<qint64> milliseconds;
        bool operator==(const Step &) const = default;
        const QString &id() const { return name; }
    };

    struct InterfaceCheck {
        Interface interface;
        bool reachesInternet = false;
        bool captivePortal = false;
        QString detail;
        std::optional<qint64> milliseconds;
        bool operator==(const InterfaceCheck &) const = default;
        const QString &id() const { return interface.name; }
    };

    Verdict verdict = Verdict::offline;
    QDateTime checkedAt;
    std::optional<Interface> primary;
    QList<Interface> interfaces;
    bool isExpensive = false;
    bool isConstrained = false;
    QList<Step> steps;
    QList<InterfaceCheck> perInterface;
    std::optional<QString> publicIP;
    std::optional<qint64> latencyMs;

    bool operator==(const InternetCheckResult &) const = default;

    // "Offline"; "Online via Wi-Fi · 38 ms"; "DNS not working — Ethernet".
    QString summary() const;

    // "online", "captivePortal", …
    static QString rawValue(Verdict verdict);
    static std::optional<Verdict> verdictFromRawValue(const QString &text);
    // "Online", "Sign-in required (captive portal)", "DNS not working", …
    static QString title(Verdict verdict);
    static QString symbolName(Verdict verdict);

    // "wifi", "wiredEthernet", …
    static QString rawValue(InterfaceKind kind);
    static std::optional<InterfaceKind> interfaceKindFromRawValue(const QString &text);
    // "Wi-Fi", "Ethernet", "Cellular", "Loopback", "Other".
    static QString label(InterfaceKind kind);
};

} // namespace quil
