#pragma once

#include "QuilNetKit/HTTPProbe.h"
#include "QuilNetKit/InternetCheckResult.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/NetConnection.h>
#include <QuilPlatform/NetworkPath.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace quil {

// Whether this machine reaches the internet and, if not, why: a path
// snapshot, then a name lookup, the captive-portal page, an HTTPS endpoint
// and a direct address (no lookup) all at once, a verdict by fixed rules, and
// optionally the captive and HTTPS requests again through each interface.
// A run never fails and keeps nothing; runs may overlap. Start runs from a
// thread with an event loop (the main thread).
class InternetProbe {
public:
    // The settings of a check. The target defaults name public servers, but a
    // probe only goes out when its target is marked configured: nothing
    // leaves the machine unless someone pointed it somewhere.
    struct Configuration {
        // Which probes have a target someone chose; the others are not run.
        struct Targets {
            bool captive = false;
            bool https = false;
            bool direct = false;
            bool dns = false;
            bool any() const { return captive || https || direct || dns; }
            static Targets all() { return {true, true, true, true}; }
            bool operator==(const Targets &) const = default;
        };

        double timeout = 5.0;
        QString captiveHost = QStringLiteral("captive.apple.com");
        quint16 captivePort = 80;
        QString captivePath = QStringLiteral("/hotspot-detect.html");
        QString captiveExpected = QStringLiteral("Success");
        QString httpsHost = QStringLiteral("www.google.com");
        quint16 httpsPort = 443;
        QString httpsPath = QStringLiteral("/generate_204");
        qint64 httpsStatus = 204;
        QString directIP = QStringLiteral("1.1.1.1");
        quint16 directPort = 443;
        QString directPath = QStringLiteral("/cdn-cgi/trace");
        QString dnsHost = QStringLiteral("www.apple.com");
        bool testEachInterface = true;
        Targets configured;
        // Which certificates the HTTPS and direct requests trust (tests: their own CA).
        NetConnection::Trust trust;

        bool operator==(const Configuration &) const = default;
    };

    // The path as a run sees it: loopback left out, each name once, path order.
    struct PathInfo {
        bool satisfied = false;
        QList<NetworkInterface> interfaces;
        bool isExpensive = false;
        bool isConstrained = false;
        bool operator==(const PathInfo &) const = default;
    };

    struct DNSResult {
        bool ok = false;
        std::optional<QString> address;
        std::optional<QString> error;
        std::optional<qint64> ms;
        bool operator==(const DNSResult &) const = default;
    };

    using PathSource = std::function<NetworkPath()>;

    InternetProbe();
    explicit InternetProbe(Configuration configuration, Clock &clock = Clock::system());

    Configuration configuration;

    // Where run() reads the path (tests: a path of their own); the machine's by default.
    void setPathSource(PathSource source) { m_pathSource = std::move(source); }

    QCoro::Task<InternetCheckResult> run() const;

    // The path now, filtered.
    QCoro::Task<PathInfo> currentPath() const;
    static PathInfo pathInfo(const NetworkPath &path);
    // A name lookup that gives up after `timeout` seconds ("timed out after N s").
    static QCoro::Task<DNSResult> resolve(QString host, double timeout, Clock &clock = Clock::system());
    static DNSResult lookupAddress(const QString &host);

    // The five request forms.
    static QCoro::Task<HTTPProbe::Result> captiveRequest(Configuration c, std::optional<NetworkInterface> interface,
                                                         Clock &clock);
    static QCoro::Task<HTTPProbe::Result> httpsRequest(Configuration c, std::optional<NetworkInterface> interface,
                                                       Clock &clock);
    static QCoro::Task<HTTPProbe::Result> directRequest(Configuration c, Clock &clock);

    static QCoro::Task<QList<InternetCheckResult::InterfaceCheck>>
    checkInterfaces(Configuration c, QList<NetworkInterface> interfaces, Clock &clock);
    static InternetCheckResult::InterfaceCheck checkInterface(const Configuration &c, const NetworkInterface &interface,
                                                              const HTTPProbe::Result &captive,
                                                              const HTTPProbe::Result &https);

    // The result of a run from what its parts found (the verdict rules).
    static InternetCheckResult assemble(const Configuration &c, const PathInfo &path, const DNSResult &dns,
                                        const HTTPProbe::Result &captive, const HTTPProbe::Result &https,
                                        const HTTPProbe::Result &direct,
                                        QList<InternetCheckResult::InterfaceCheck> perInterface,
                                        const QDateTime &checkedAt);
    static InternetCheckResult offlineResult(const QDateTime &checkedAt);
    // The detail of a step whose probe has no target.
    static QString notConfiguredText();

    // The value of the first "key=" line of a trace body.
    static std::optional<QString> traceValue(const QString &body, const QString &key);
    static InternetCheckResult::Interface interface(const NetworkInterface &interface);

private:
    Clock *m_clock;
    PathSource m_pathSource;
};

} // namespace quil
