/*
 * Sends and receives named notifications as D-Bus signals on one fixed path, interface and member.
 * post converts the user info to wire types and sends the signal; an arriving signal goes through
 * deliver, which checks and queues it, then deliverSome, which hands out a few per event loop
 * turn, and notifyObservers, which calls the callbacks registered for its name. The first observer
 * sets up the subscription for all, and observing lets a coroutine wait until the bus has
 * confirmed it. The observers, the queue and the subscription state are used without a lock.
 */
#include "QuilPlatform/DistributedNotificationCenter.h"

#include "QuilPlatform/CancellationError.h"
#include "QuilPlatform/PlatformError.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <vector>

namespace quil {

namespace {

Q_LOGGING_CATEGORY(lcBus, "quil.platform.bus")

const QString kPath = QStringLiteral("/org/quil/DistributedNotifications");
const QString kInterface = QStringLiteral("org.quil.DistributedNotifications");
const QString kMember = QStringLiteral("Posted");
// Name, object and user info. deliver drops every message with another signature, which is why it
// can read three arguments without checking their number.
const QString kSignature = QStringLiteral("ssa{sv}");
const QString kDomain = QStringLiteral("D-Bus");

// An error that isn't valid carries no type or message of its own, so the fallback type and a
// general reason stand in for them.
PlatformError busError(const QString &action, const QDBusError &error, QDBusError::ErrorType fallback)
{
    const QString reason = error.isValid() ? error.message() : QStringLiteral("not connected to the session bus");
    return PlatformError(kDomain, error.isValid() ? error.type() : fallback, action + QStringLiteral(": ") + reason);
}

QVariant toWire(const QVariant &value, const QString &where);

// Calls toWire for each value, which calls back for nested dictionaries. The location grows on the
// way down so that an error can name the exact value, for example /files[2]/size for the size in
// the third entry of files.
QVariantMap toWireMap(const QVariantMap &map, const QString &where)
{
    QVariantMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), toWire(it.value(), where + QLatin1Char('/') + it.key()));
    return out;
}

// Checks that the bus can carry `value` and gives it the one wire form per kind:
// every list goes out as av, every dictionary as a{sv}.
QVariant toWire(const QVariant &value, const QString &where)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Float:
        // D-Bus has no single-precision type, so the value is widened.
        return value.toDouble();
    case QMetaType::QStringList: {
        QVariantList list;
        // Each text becomes a variant of its own; a QStringList would go out as an array of
        // strings instead of av.
        for (const QString &text : value.toStringList())
            list.append(text);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        const QVariantList items = value.toList();
        for (qsizetype i = 0; i < items.size(); ++i)
            list.append(toWire(items.at(i), where + QStringLiteral("[%1]").arg(i)));
        return list;
    }
    case QMetaType::QVariantMap:
        return toWireMap(value.toMap(), where);
    default:
        // Sending is stricter than receiving: one value that doesn't fit refuses the whole
        // notification, while fromWire merely leaves such values out.
        throw PlatformError(kDomain, QDBusError::InvalidArgs,
                            QStringLiteral("the user info value at %1 is of type %2, which a notification cannot carry")
                                .arg(where, QString::fromLatin1(value.typeName() ? value.typeName() : "invalid")));
    }
}

// Values of the wire contract: text, numbers, Booleans, data, and lists and
// dictionaries of these, each in one variant. Anything else (an object path, a
// signature, a file descriptor, a variant inside a variant) counts as missing:
// an invalid QVariant, which dictionaries and lists leave out.
QVariant fromWire(const QVariant &value, bool inVariant = false);

// Nested dictionaries and lists stay QDBusArguments after demarshalling; turn
// them back into plain QVariantMap and QVariantList trees.
QVariant fromArgument(const QDBusArgument &argument, bool inVariant)
{
    // Reading moves the argument forward, so each element has to be read even if it is then
    // dropped, and each begin call needs its matching end call.
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = fromWire(argument.asVariant());
            const QVariant entry = fromWire(argument.asVariant());
            argument.endMapEntry();
            // An entry is dropped when its key isn't text or its value has no place in the
            // contract; the rest of the dictionary stays.
            if (key.typeId() == QMetaType::QString && entry.isValid())
                map.insert(key.toString(), entry);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            const QVariant item = fromWire(argument.asVariant());
            if (item.isValid())
                list.append(item);
        }
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        QVariantList fields;
        argument.beginStructure();
        // Unlike in an array, an invalid field is kept, so the fields after it don't change
        // position.
        while (!argument.atEnd())
            fields.append(fromWire(argument.asVariant()));
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        // The flag is passed on so that a variant found inside a variant is still recognised.
        return fromWire(argument.asVariant(), inVariant);
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType:
        break;
    }
    return QVariant();
}

QVariant fromWire(const QVariant &value, bool inVariant)
{
    const int type = value.userType();
    if (type == qMetaTypeId<QDBusVariant>()) {
        // The first variant is unwrapped with the flag set, so a second one directly inside it
        // ends here. Elements of a list or dictionary start again with the flag cleared.
        if (inVariant)
            return QVariant();
        return fromWire(qvariant_cast<QDBusVariant>(value).variant(), true);
    }
    if (type == qMetaTypeId<QDBusArgument>())
        return fromArgument(qvariant_cast<QDBusArgument>(value), inVariant);
    // Gives an array of strings the same form as a list of variants, so observers meet only one
    // kind of list.
    if (type == QMetaType::QStringList) {
        QVariantList list;
        for (const QString &text : value.toStringList())
            list.append(text);
        return list;
    }
    switch (type) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return value;
    default:
        return QVariant(); // an object path, a signature, a file descriptor …
    }
}

} // namespace

DistributedNotificationCenter &DistributedNotificationCenter::shared()
{
    // Kept until exit on purpose: observers anywhere in the application hold ids into it.
    static DistributedNotificationCenter *const instance = [] {
        auto *center = new DistributedNotificationCenter(QDBusConnection::sessionBus());
        // The first call may come from any thread, but queued deliveries run in the thread this
        // object belongs to, so it is moved to the application's.
        if (const QCoreApplication *application = QCoreApplication::instance())
            center->moveToThread(application->thread());
        return center;
    }();
    return *instance;
}

DistributedNotificationCenter::DistributedNotificationCenter(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    if (!m_connection.isConnected())
        qCWarning(lcBus) << "no session bus:" << m_connection.lastError().message();
}

DistributedNotificationCenter::~DistributedNotificationCenter()
{
    for (auto &[id, observer] : m_observers)
        QObject::disconnect(observer.contextConnection);
    if (m_subscribed)
        m_connection.disconnect(QString(), kPath, kInterface, kMember, this, SLOT(deliver(QDBusMessage)));
    // Coroutines still waiting in observing are ended with a cancellation, as no answer will reach
    // them after this.
    for (const auto &waiter : std::exchange(m_subscriptionWaiters, {}))
        waiter.fail(std::make_exception_ptr(CancellationError()));
}

bool DistributedNotificationCenter::isConnected() const
{
    return m_connection.isConnected();
}

void DistributedNotificationCenter::post(const QString &name, const QString &object, const QVariantMap &userInfo)
{
    const QString action = QStringLiteral("post notification \"%1\"").arg(name);
    if (!m_connection.isConnected())
        throw busError(action, m_connection.lastError(), QDBusError::Disconnected);
    QVariantMap wireUserInfo;
    try {
        // Converted before the message is built, so a value that can't be carried means nothing is
        // sent. The error is thrown again only to put the name of the notification in front.
        wireUserInfo = toWireMap(userInfo, QString());
    } catch (const PlatformError &error) {
        throw PlatformError(error.domain(), error.code(), action + QStringLiteral(": ") + error.description());
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
    // The explicit QVariant makes the dictionary a single argument, as the signature requires.
    signal << name << object << QVariant(wireUserInfo);
    // Success means that the message was queued for sending, not that anyone received it.
    if (!m_connection.send(signal))
        throw busError(action, m_connection.lastError(), QDBusError::Failed);
}

DistributedNotificationCenter::ObserverId DistributedNotificationCenter::addObserver(const QString &name, QObject *context,
                                                                                     Callback callback)
{
    // Comes first because it may throw, in which case no observer is left behind.
    subscribe();
    const ObserverId id = m_nextId++;
    Observer observer;
    observer.name = name;
    // Remembered separately, so that notifyObservers can tell an observer added without a context
    // from one whose context is gone.
    observer.hasContext = context != nullptr;
    observer.context = context;
    observer.callback = std::move(callback);
    // The observer is removed along with its context, so its callback isn't called for an object
    // that no longer exists.
    if (context)
        observer.contextConnection = connect(context, &QObject::destroyed, this, [this, id] { removeObserver(id); });
    m_observers.emplace(id, std::move(observer));
    return id;
}

void DistributedNotificationCenter::removeObserver(ObserverId id)
{
    const auto it = m_observers.find(id);
    // An unknown id is ignored, so removing an observer twice does nothing.
    if (it == m_observers.end())
        return;
    QObject::disconnect(it->second.contextConnection);
    m_observers.erase(it);
}

// Subscribes once for all names. A failure to connect throws before m_subscribed is set, so the
// next observer tries again; after success the subscription stays until the destructor, even with
// no observers left.
void DistributedNotificationCenter::subscribe()
{
    if (m_subscribed)
        return;
    const QString action = QStringLiteral("observe notifications");
    if (!m_connection.isConnected())
        throw busError(action, m_connection.lastError(), QDBusError::Disconnected);
    if (!m_connection.connect(QString(), kPath, kInterface, kMember, this, SLOT(deliver(QDBusMessage))))
        throw busError(action, m_connection.lastError(), QDBusError::Failed);
    m_subscribed = true;
    // The match rule goes out without waiting for the bus's answer. The bus
    // handles one connection's messages in order, so once a ping has come back
    // the rule is in force: a reply to something posted next cannot be missed.
    // The ping is awaited by observing(), never by the main thread itself.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // With a limit of 5000 ms, a bus that stays silent is reported as an error instead of leaving
    // the waiters hanging.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(ping, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, action](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        if (answered->isError())
            subscriptionAnswered(busError(action, answered->error(), QDBusError::Failed));
        else
            subscriptionAnswered(std::nullopt);
    });
}

// Records the outcome before waking the waiters, so that later calls of observing are answered
// from the stored state.
void DistributedNotificationCenter::subscriptionAnswered(std::optional<PlatformError> failure)
{
    m_subscriptionAnswered = true;
    m_subscriptionFailure = std::move(failure);
    if (m_subscriptionFailure)
        qCWarning(lcBus) << m_subscriptionFailure->description();
    // The list is emptied before the walk, so a waiter added meanwhile can't disturb it.
    for (const auto &waiter : std::exchange(m_subscriptionWaiters, {})) {
        if (m_subscriptionFailure)
            waiter.fail(std::make_exception_ptr(*m_subscriptionFailure));
        else
            waiter.resolve();
    }
}

// Waits only while the ping is under way. Afterwards it returns at once or throws the stored
// failure, and without any subscription it returns at once too.
QCoro::Task<> DistributedNotificationCenter::observing()
{
    if (m_subscribed && !m_subscriptionAnswered) {
        Completion<void> answered;
        m_subscriptionWaiters.push_back(answered);
        co_await answered; // carries the answer: the center may be gone once this resumes
        co_return;
    }
    if (m_subscriptionFailure)
        throw *m_subscriptionFailure;
}

// Asks the bus which connection owns a name. No connection, an error, a timeout and an unowned
// name all give the same empty result, so a caller can't tell them apart.
QCoro::Task<std::optional<QString>> DistributedNotificationCenter::nameOwner(const QString &name)
{
    if (!m_connection.isConnected())
        co_return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << name;
    Completion<std::optional<QString>> answered;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [answered](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        // An unowned name answers with the error NameHasNoOwner.
        const QDBusMessage message = reply->reply();
        if (reply->isError() || message.arguments().isEmpty())
            answered.resolve(std::nullopt);
        else
            answered.resolve(std::optional<QString>(message.arguments().constFirst().toString()));
    });
    co_return co_await answered;
}

// Only queues the notification; callbacks run later from deliverSome, never from within the D-Bus
// call.
void DistributedNotificationCenter::deliver(const QDBusMessage &message)
{
    if (message.signature() != kSignature) {
        qCWarning(lcBus) << "ignored a notification with arguments" << message.signature() << "from"
                         << message.service() << "instead of" << kSignature;
        return;
    }
    const QVariantList arguments = message.arguments();
    m_arrived.push_back(Notification{arguments.at(0).toString(), arguments.at(1).toString(),
                                     fromWire(arguments.at(2)).toMap(), message.service()});
    // At most one run is pending at a time, however many signals arrive before it starts.
    if (!m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QMetaObject::invokeMethod(this, &DistributedNotificationCenter::deliverSome, Qt::QueuedConnection);
    }
}

void DistributedNotificationCenter::deliverSome()
{
    // Qt hands out the events posted while it is handing out others only at
    // the next turn, so the next few wait for timers, input and painting. An
    // observer that runs a nested event loop still lets the others through.
    m_deliveryScheduled = false;
    // The limit keeps a burst of signals from holding up the event loop; what remains is left for
    // the next run.
    for (int handed = 0; handed < kDeliveredPerTurn && !m_arrived.empty(); ++handed) {
        // Taken off the queue before the observers are called, so a nested event loop that gets
        // here again goes on with the next notification instead of repeating this one.
        const Notification notification = std::move(m_arrived.front());
        m_arrived.pop_front();
        notifyObservers(notification);
    }
    // An observer's nested event loop may already have scheduled the next run, hence the second
    // condition.
    if (!m_arrived.empty() && !m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QMetaObject::invokeMethod(this, &DistributedNotificationCenter::deliverSome, Qt::QueuedConnection);
    }
}

void DistributedNotificationCenter::notifyObservers(const Notification &notification)
{
    // Observers may add or remove observers, themselves included, while being called.
    std::vector<ObserverId> matching;
    for (const auto &[id, observer] : m_observers) {
        // Only the name is compared; an observer that cares about the object or the sender has to
        // look at them itself.
        if (observer.name == notification.name)
            matching.push_back(id);
    }
    for (const ObserverId id : matching) {
        // Looked up again by id, as an earlier callback may have removed this observer. One added
        // during the round isn't in the list and gets only later notifications.
        const auto it = m_observers.find(id);
        if (it == m_observers.end() || (it->second.hasContext && !it->second.context))
            continue;
        // A copy, because an observer that removes itself would otherwise destroy the function
        // while it is running.
        const Callback callback = it->second.callback;
        try {
            callback(notification);
        } catch (const std::exception &error) {
            // Nothing may be thrown into the event loop; the other observers still get the notification.
            qCWarning(lcBus) << "observer of" << notification.name << "threw:" << error.what();
        }
    }
}

} // namespace quil
