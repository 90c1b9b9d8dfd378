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
    // The settings of a check. The defaults are public servers that Linux
    // desktops already use for the same purpose: the distribution's
    // connectivity page (plain HTTP, a known body), a 204 endpoint over HTTPS,
    // a public resolver's address over HTTPS (its certificate names the
    // address, so no lookup is needed) and the distribution's web host for the
    // lookup. An empty host (or address) switches that one probe off.
    struct Configuration {
        double timeout = 5.0;
        QString captiveHost = QStringLiteral("network-test.debian.org");
        quint16 captivePort = 80;
        QString captivePath = QStringLiteral("/nm");
        QString captiveExpected = QStringLiteral("NetworkManager is online");
        QString httpsHost = QStringLiteral("www.gstatic.com");
        quint16 httpsPort = 443;
        QString httpsPath = QStringLiteral("/generate_204");
        qint64 httpsStatus = 204;
        QString directIP = QStringLiteral("1.1.1.1");
        quint16 directPort = 443;
        QString directPath = QStringLiteral("/cdn-cgi/trace");
        QString dnsHost = QStringLiteral("www.debian.org");
        bool testEachInterface = true;
        // Which certificates the HTTPS and direct requests trust (tests: their own CA).
        NetConnection::Trust trust;

        bool probesCaptive() const { return !captiveHost.isEmpty(); }
        bool probesHTTPS() const { return !httpsHost.isEmpty(); }
        bool probesDirect() const { return !directIP.isEmpty(); }
        bool probesDNS() const { return !dnsHost.isEmpty(); }
        // Whether a check can tell anything of the internet: one of the three
        // requests is on (a lookup alone proves nothing). Without one no check runs.
        bool probesTheInternet() const { return probesCaptive() || probesHTTPS() || probesDirect(); }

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
    // The detail of a step whose probe is switched off.
    static QString switchedOffText();

    // The value of the first "key=" line of a trace body.
    static std::optional<QString> traceValue(const QString &body, const QString &key);
    static InternetCheckResult::Interface interface(const NetworkInterface &interface);

private:
    Clock *m_clock;
    PathSource m_pathSource;
};

} // namespace quil
