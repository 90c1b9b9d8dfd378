/*
 * Builds the internet probe's configuration from stored user settings. It starts from the built-in
 * defaults and passes each field's default as its own fallback, so a missing setting leaves the
 * field unchanged.
 */
#include "QuilNetKit/NetworkCheckSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <cmath>

namespace quil {

namespace {

// The range is checked on the wide integer before narrowing: a stored 70000 gives the fallback,
// where a plain cast would wrap it to 4464. Port 0 and negative values fall back too.
quint16 port(const UserDefaults &defaults, const QString &key, quint16 fallback)
{
    const qlonglong value = defaults.integerValue(key, fallback);
    return value >= 1 && value <= 65535 ? static_cast<quint16>(value) : fallback;
}

// Here a stored empty text means the default, unlike in host(), where it has a meaning of its own.
QString text(const UserDefaults &defaults, const QString &key, const QString &fallback)
{
    const QString value = defaults.stringValue(key, fallback);
    return value.isEmpty() ? fallback : value;
}

// A probe's host: the default while the key is not stored; a stored empty
// text switches the probe off.
QString host(const UserDefaults &defaults, const QString &key, const QString &fallback)
{
    return defaults.stringValue(key, fallback).trimmed();
}

} // namespace

InternetProbe::Configuration NetworkCheckSettings::read(const UserDefaults &defaults)
{
    InternetProbe::Configuration c;
    const double timeout = defaults.doubleValue(kTimeout, c.timeout);
    // Infinity, NaN, zero, negative values and anything above 3600 leave the default in place;
    // 3600 itself is accepted.
    if (std::isfinite(timeout) && timeout > 0 && timeout <= 3600)
        c.timeout = timeout;
    c.captiveHost = host(defaults, kCaptiveHost, c.captiveHost);
    c.captivePort = port(defaults, kCaptivePort, c.captivePort);
    c.captivePath = text(defaults, kCaptivePath, c.captivePath);
    c.captiveExpected = text(defaults, kCaptiveExpected, c.captiveExpected);
    c.httpsHost = host(defaults, kHTTPSHost, c.httpsHost);
    c.httpsPort = port(defaults, kHTTPSPort, c.httpsPort);
    c.httpsPath = text(defaults, kHTTPSPath, c.httpsPath);
    c.httpsStatus = defaults.integerValue(kHTTPSStatus, c.httpsStatus);
    c.directIP = host(defaults, kDirectIP, c.directIP);
    c.directPort = port(defaults, kDirectPort, c.directPort);
    c.directPath = text(defaults, kDirectPath, c.directPath);
    c.dnsHost = host(defaults, kDNSHost, c.dnsHost);
    c.testEachInterface = defaults.boolValue(kTestEachInterface, c.testEachInterface);
    return c;
}

} // namespace quil
