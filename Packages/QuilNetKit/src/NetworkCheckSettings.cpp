#include "QuilNetKit/NetworkCheckSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <cmath>

namespace quil {

namespace {

quint16 port(const UserDefaults &defaults, const QString &key, quint16 fallback)
{
    const qlonglong value = defaults.integerValue(key, fallback);
    return value >= 1 && value <= 65535 ? static_cast<quint16>(value) : fallback;
}

QString text(const UserDefaults &defaults, const QString &key, const QString &fallback)
{
    const QString value = defaults.stringValue(key, fallback);
    return value.isEmpty() ? fallback : value;
}

} // namespace

InternetProbe::Configuration NetworkCheckSettings::read(const UserDefaults &defaults)
{
    InternetProbe::Configuration c;
    const double timeout = defaults.doubleValue(kTimeout, c.timeout);
    if (std::isfinite(timeout) && timeout > 0 && timeout <= 3600)
        c.timeout = timeout;
    c.captiveHost = text(defaults, kCaptiveHost, c.captiveHost);
    c.captivePort = port(defaults, kCaptivePort, c.captivePort);
    c.captivePath = text(defaults, kCaptivePath, c.captivePath);
    c.captiveExpected = text(defaults, kCaptiveExpected, c.captiveExpected);
    c.httpsHost = text(defaults, kHTTPSHost, c.httpsHost);
    c.httpsPort = port(defaults, kHTTPSPort, c.httpsPort);
    c.httpsPath = text(defaults, kHTTPSPath, c.httpsPath);
    c.httpsStatus = defaults.integerValue(kHTTPSStatus, c.httpsStatus);
    c.directIP = text(defaults, kDirectIP, c.directIP);
    c.directPort = port(defaults, kDirectPort, c.directPort);
    c.directPath = text(defaults, kDirectPath, c.directPath);
    c.dnsHost = text(defaults, kDNSHost, c.dnsHost);
    c.testEachInterface = defaults.boolValue(kTestEachInterface, c.testEachInterface);
    // A probe goes out only to a target someone set; the defaults alone reach nothing.
    c.configured.captive = defaults.hasStoredValue(kCaptiveHost);
    c.configured.https = defaults.hasStoredValue(kHTTPSHost);
    c.configured.direct = defaults.hasStoredValue(kDirectIP);
    c.configured.dns = defaults.hasStoredValue(kDNSHost);
    return c;
}

} // namespace quil
