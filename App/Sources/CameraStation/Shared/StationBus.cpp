/*
 * Sends the station's messages and notices as distributed notifications and logs what goes out.
 * The short overloads fill in the shared center and the standard defaults; the full ones check the
 * preference first, then log, then send. A PlatformError from the center ends in the log and does
 * not reach the caller. The logged userInfo is built by describe and plainText, which call each
 * other to reach nested maps and lists.
 */
#include "CameraStation/Shared/StationBus.h"

#include "Shared/AppPrefs.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/PlatformError.h>

#include <QCoreApplication>
#include <QStringList>

namespace quil {

namespace {

// Strings are neither quoted nor escaped, so a text holding ", " reads like two items; the result
// suits a log line, not parsing back.
QString plainText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << plainText(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.typeId() == QMetaType::QVariantMap)
        return StationBus::describe(value.toMap());
    return value.toString();
}

} // namespace

QString StationBus::describe(const QVariantMap &userInfo)
{
    // QVariantMap keeps its keys in ascending order.
    QStringList entries;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        entries << it.key() + QLatin1Char('=') + plainText(it.value());
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

void StationBus::post(const QString &action, const Extra &extra)
{
    post(DistributedNotificationCenter::shared(), StandardDefaults::shared(), action, extra);
}

void StationBus::postNotice(const QString &name)
{
    postNotice(DistributedNotificationCenter::shared(), StandardDefaults::shared(), name);
}

void StationBus::post(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &action,
                      const Extra &extra)
{
    Log &log = Log::shared();
    if (!AppPrefs::interfaceWithQuil(defaults)) {
        log.debug("bus", QStringLiteral("OUT suppressed (prefInterfaceWithQuil off): action=[") + action + QLatin1Char(']'));
        return;
    }
    // The standard entries go in before the extras, so an extra can replace or remove them too:
    // {"action", nullopt} would send a message without an action.
    QVariantMap userInfo{{kSenderAppKey, kSenderApp}, {kActionKey, action}};
    for (const auto &[key, value] : extra) {
        if (value)
            userInfo.insert(key, *value);
        else
            userInfo.remove(key);
    }
    // Logged before the send, so this line alone does not prove delivery; a refused post adds a
    // "not sent" line after it.
    log.info("bus", QStringLiteral("OUT ") + kMessageName + QStringLiteral(" action=[") + action +
                        QStringLiteral("] userInfo=") + describe(userInfo));
    try {
        center.post(kMessageName, QString(), userInfo);
    } catch (const PlatformError &error) {
        log.error("bus", QStringLiteral("OUT ") + kMessageName + QStringLiteral(" not sent: ") + QString::fromUtf8(error.what()));
    }
}

void StationBus::postNotice(DistributedNotificationCenter &center, const UserDefaults &defaults, const QString &name)
{
    // Unlike a suppressed message, a suppressed notice leaves no log line.
    if (!AppPrefs::interfaceWithQuil(defaults))
        return;
    Log &log = Log::shared();
    log.info("bus", QStringLiteral("OUT ") + name + QStringLiteral(" (modern verb, object=pid)"));
    try {
        center.post(name, QString::number(QCoreApplication::applicationPid()));
    } catch (const PlatformError &error) {
        log.error("bus", QStringLiteral("OUT ") + name + QStringLiteral(" not sent: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace quil
