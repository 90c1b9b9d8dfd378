// Here: notifications between applications, as a D-Bus signal on the session bus.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "QuilPlatform/Completion.h"
#include "QuilPlatform/PlatformError.h"

class QDBusMessage;

namespace quil {

// Notifications between applications of one user session: a notification is
// the signal Posted(s name, s object, a{sv} userInfo) of interface
// org.quil.DistributedNotifications at path /org/quil/DistributedNotifications
// on the session bus, which the companion applications speak too. Every
// process that observes a name receives every notification posted under it,
// its own included.
//
// Lives on the main thread, where observers are called; create it, add and
// remove observers there. post() may be called from any thread.
class DistributedNotificationCenter : public QObject {
    Q_OBJECT
public:
    struct Notification {
        QString name;
        QString object;       // the sender's object; empty for none
        QVariantMap userInfo; // strings, numbers, Booleans, data, lists and dictionaries of these
        // The unique bus name of the connection that posted it (":1.42"), set
        // by the bus itself: the one part of a notification a sender cannot forge.
        QString sender;
        bool operator==(const Notification &) const = default;
    };
    using Callback = std::function<void(const Notification &)>;
    using ObserverId = quint64;

    // The process's center on the session bus, made on first use and kept until exit.
    static DistributedNotificationCenter &shared();

    // A center on `connection` (tests use a private connection). A connection
    // that is not connected gives a center whose post and addObserver throw.
    explicit DistributedNotificationCenter(const QDBusConnection &connection, QObject *parent = nullptr);
    ~DistributedNotificationCenter() override;

    bool isConnected() const;

    // Sends the notification at once. Lists go out as av and dictionaries as
    // a{sv}; a value of any other kind than those listed above is refused.
    void post(const QString &name, const QString &object = QString(),
              const QVariantMap &userInfo = QVariantMap()); // throws PlatformError ("D-Bus")

    // Calls `callback` on the main thread for every notification named `name`,
    // whoever posted it, until removeObserver(id) or until `context` is
    // destroyed (a null context: until removeObserver or the center's end).
    // Returns at once; the bus takes the subscription a moment later (see observing()).
    ObserverId addObserver(const QString &name, QObject *context, Callback callback); // throws PlatformError ("D-Bus")
    // Returns once the bus has taken this center's subscription: notifications
    // posted afterwards by anyone are seen. At once when there is none yet or it
    // is in force; throws PlatformError ("D-Bus") when the bus did not answer
    // within 5 s. Main thread; the center must outlive the await.
    QCoro::Task<> observing();

    // Unknown or already removed ids are ignored.
    void removeObserver(ObserverId id);

    // The unique bus name that owns the well-known name `name` now, or nothing
    // when no one owns it (or the bus did not answer within 5 s). Main thread;
    // the center must outlive the await. Throws nothing.
    QCoro::Task<std::optional<QString>> nameOwner(const QString &name);

private Q_SLOTS:
    void deliver(const QDBusMessage &message);

private:
    struct Observer {
        QString name;
        bool hasContext = false;
        QPointer<QObject> context;
        Callback callback;
        QMetaObject::Connection contextConnection;
    };

    // Notifications arrive in bursts, all queued to this thread before it runs;
    // they are handed to observers a few per turn of the event loop, in order,
    // so that a flood never holds the loop still until its end.
    static constexpr int kDeliveredPerTurn = 16;

    void subscribe();
    void deliverSome();
    void notifyObservers(const Notification &notification);
    void subscriptionAnswered(std::optional<PlatformError> failure);

    QDBusConnection m_connection;
    bool m_subscribed = false;
    // Whether the bus has answered the subscription's ping, and how.
    bool m_subscriptionAnswered = false;
    std::optional<PlatformError> m_subscriptionFailure;
    std::vector<Completion<void>> m_subscriptionWaiters;
    ObserverId m_nextId = 1;
    std::map<ObserverId, Observer> m_observers; // in order of registration
    std::deque<Notification> m_arrived;          // received, not yet handed to observers
    bool m_deliveryScheduled = false;
};

} // namespace quil
