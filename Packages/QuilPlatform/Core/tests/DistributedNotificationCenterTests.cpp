/*
 * Checks that notifications cross the session bus between a center and a separate peer with their
 * name, object, user info and sender intact. The usual path is to add a recorder as observer, wait
 * on observing() until the subscription is in place, post, and then wait until the recorder holds
 * the result. Further tests cover what is dropped or refused: values of other bus types, signals
 * with the wrong arguments, unsupported values and a bus that cannot be reached. The remaining
 * ones cover removal of observers, the shared center and the lookup of a name's owner.
 */
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/MessageCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDateTime>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace quil;
using namespace std::chrono_literals;
using Notification = DistributedNotificationCenter::Notification;

namespace {

// Test processes share the session bus; names of their own keep them apart.
QString uniqueName(const char *base)
{
    // In process 4711 the base "lists" becomes "lists.4711". Tests within one process share the
    // number, so each needs a base of its own.
    return QStringLiteral("%1.%2").arg(QString::fromLatin1(base)).arg(QCoreApplication::applicationPid());
}

// What a companion sends: nested dictionaries and lists of every kind the bus carries.
QVariantMap nestedUserInfo()
{
    // The big value is 2 to the power of 40, 1099511627776, which does not fit in 32 bits. The
    // data begins with a zero byte, so its length is passed as 3; without it QByteArray would stop
    // at that zero and be empty.
    return {
        {QStringLiteral("action"), QStringLiteral("burnVideo")},
        {QStringLiteral("senderApp"), QStringLiteral("Quil-Photo.app")},
        {QStringLiteral("count"), 3},
        {QStringLiteral("big"), qlonglong(1) << 40},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("flag"), true},
        {QStringLiteral("data"), QByteArray("\0\x01\xff", 3)},
        {QStringLiteral("empty"), QVariantList()},
        {QStringLiteral("sourceItem"), QVariantList{QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}},
        {QStringLiteral("context"),
         QVariantMap{{QStringLiteral("requestID"), QStringLiteral("5F0C-77")},
                     {QStringLiteral("deeper"), QVariantMap{{QStringLiteral("n"), 7}, {QStringLiteral("no"), false}}}}},
        {QStringLiteral("mixed"),
         QVariantList{1, QStringLiteral("two"), QVariantMap{{QStringLiteral("three"), 3.0}}, QVariantList{false}}},
    };
}

// Collects what an observer is given. The callback holds a plain pointer to the recorder, so the
// recorder must stay where it is, and alive, for as long as notifications can still be delivered
// to it.
struct Recorder {
    QList<Notification> received;
    DistributedNotificationCenter::Callback callback()
    {
        return [this](const Notification &notification) {
            // Delivery belongs on the application's thread, even for a post made on another one.
            // That is also why the list needs no lock.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            received.append(notification);
        };
    }
};

} // namespace

TEST(DistributedNotificationCenter, PeerPostReachesObserverWithNestedUserInfoAndOnlyThatName)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    ASSERT_TRUE(center.isConnected());
    const QString name = uniqueName("quilXNotification");
    QObject context;
    Recorder wanted;
    Recorder other;
    center.addObserver(name, &context, wanted.callback());
    center.addObserver(uniqueName("QuilNotificationForVideo"), &context, other.callback());
    // Adding an observer does not yet mean that the bus routes the signal here. The bus keeps no
    // signals for late subscribers, so a post made before this wait ends could be lost for good.
    test::await(center.observing());

    test::BusPeer peer;
    peer.post(name, QStringLiteral("photo"), nestedUserInfo());
    ASSERT_TRUE(test::waitFor([&] { return !wanted.received.isEmpty(); }));
    // The sender is part of the comparison: it is the unique name the bus gave the peer's
    // connection, not anything the peer put in the message.
    EXPECT_EQ(wanted.received.front(), (Notification{name, QStringLiteral("photo"), nestedUserInfo(), peer.connection().baseService()}));
    // An absence cannot be waited for, so it is checked once the wanted post has arrived.
    EXPECT_TRUE(other.received.isEmpty());
}

TEST(DistributedNotificationCenter, ListsOfTextArriveAsLists)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    const QString name = uniqueName("lists");
    Recorder recorder;
    center.addObserver(name, nullptr, recorder.callback());
    test::await(center.observing());
    test::BusPeer peer;
    peer.post(name, QString(), {{QStringLiteral("sourceItem"), QStringList{QStringLiteral("x"), QStringLiteral("y")}}});
    ASSERT_TRUE(test::waitFor([&] { return !recorder.received.isEmpty(); }));
    // A QStringList travels as an array of strings, a different bus type from a list of variants.
    // Observers get a QVariantList in both cases and need to handle just that one.
    EXPECT_EQ(recorder.received.front().userInfo.value(QStringLiteral("sourceItem")),
              QVariant(QVariantList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(DistributedNotificationCenter, ValuesOfOtherBusTypesCountAsMissing)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    const QString name = uniqueName("otherTypes");
    Recorder recorder;
    center.addObserver(name, nullptr, recorder.callback());
    test::await(center.observing());

    const QVariant path = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/quil/x")));
    const QVariant signature = QVariant::fromValue(QDBusSignature(QStringLiteral("s")));
    // Values in a QVariantMap are already sent as bus variants, so this one becomes a variant
    // inside a variant. It counts as missing although the innermost value is plain text.
    const QVariant twoVariants = QVariant::fromValue(QDBusVariant(QStringLiteral("Alice")));
    const QVariantMap userInfo{
        {QStringLiteral("customerID"), twoVariants},
        {QStringLiteral("path"), path},
        {QStringLiteral("signature"), signature},
        {QStringLiteral("kept"), QStringLiteral("text")},
        {QStringLiteral("context"), QVariantMap{{QStringLiteral("inner"), path}, {QStringLiteral("n"), 7}}},
        {QStringLiteral("list"), QVariantList{path, QStringLiteral("item"), twoVariants}},
    };
    // Built by hand, so that the test decides exactly which types go onto the bus.
    QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/quil/DistributedNotifications"),
                                                      QStringLiteral("org.quil.DistributedNotifications"),
                                                      QStringLiteral("Posted"));
    // The arguments of a well-formed signal, in order: name, object, user info. The object is
    // empty here but still has to be present.
    message << name << QString() << userInfo;
    test::BusPeer peer;
    ASSERT_TRUE(peer.connection().send(message));
    ASSERT_TRUE(test::waitFor([&] { return !recorder.received.isEmpty(); }));
    // Unsupported values are left out at every depth while their neighbours stay. The context map
    // loses "inner" and keeps "n"; the list shrinks from three entries to one, so "item" moves
    // from index 1 to index 0.
    EXPECT_EQ(recorder.received.front().userInfo,
              (QVariantMap{{QStringLiteral("kept"), QStringLiteral("text")},
                           {QStringLiteral("context"), QVariantMap{{QStringLiteral("n"), 7}}},
                           {QStringLiteral("list"), QVariantList{QStringLiteral("item")}}}));
}

TEST(DistributedNotificationCenter, CenterPostReachesPeerAndOwnObserversInOrderFromAnyThread)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    const QString name = uniqueName("QuilVideoAppNotification");
    test::BusPeer peer;
    peer.observe(name);
    Recorder own;
    center.addObserver(name, nullptr, own.callback());
    test::await(center.observing());

    // The center posts over this same connection, so its unique name is the expected sender of all
    // three notifications, the one from the worker thread included.
    const QString sender = QDBusConnection::sessionBus().baseService();
    const Notification message{name, QString(), nestedUserInfo(), sender};
    const Notification notice{name, QStringLiteral("4242"), QVariantMap(), sender};
    const Notification fromThread{name, QStringLiteral("worker"), {{QStringLiteral("n"), 1}}, sender};
    center.post(message.name, message.object, message.userInfo);
    center.post(notice.name, notice.object);
    // Joined at once, so the references the lambda captures stay valid. The worker runs no event
    // loop, so post() has to work without one in the calling thread.
    std::thread([&] { center.post(fromThread.name, fromThread.object, fromThread.userInfo); }).join();

    // The center's own observers hear its posts just as the peer does, so both sides have to reach
    // three.
    ASSERT_TRUE(test::waitFor([&] { return peer.received().size() == 3 && own.received.size() == 3; }));
    for (const QList<Notification> &received : {peer.received(), own.received}) {
        // Posts from one thread keep their order; a post from another thread may come anywhere.
        EXPECT_TRUE(received.contains(fromThread));
        // Taking out the worker's post leaves the order of the other two to compare. If message,
        // fromThread, notice came in, message and notice remain, in that order.
        QList<Notification> fromMain = received;
        fromMain.removeAll(fromThread);
        EXPECT_EQ(fromMain, (QList<Notification>{message, notice}));
    }
}

TEST(DistributedNotificationCenter, RemovedObserversAndEndedContextsGetNothing)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    const QString name = uniqueName("removal");
    Recorder removed;
    Recorder contextEnded;
    Recorder removedByAnother;
    Recorder kept;
    const auto removedId = center.addObserver(name, nullptr, removed.callback());
    test::await(center.observing());
    auto context = std::make_unique<QObject>();
    // Tied to the context object: destroying it further down has to end this observer without a
    // call to removeObserver().
    center.addObserver(name, context.get(), contextEnded.callback());
    test::await(center.observing());
    // An observer may remove others while a notification is being delivered.
    DistributedNotificationCenter::ObserverId laterId = 0;
    // Captures laterId by reference because the id exists only after the next call. This observer
    // is added before the one it removes, so the check that the later one gets nothing counts on
    // observers being called in the order they were added.
    center.addObserver(name, nullptr, [&](const Notification &) { center.removeObserver(laterId); });
    laterId = center.addObserver(name, nullptr, removedByAnother.callback());
    center.addObserver(name, nullptr, kept.callback());
    test::await(center.observing());

    center.removeObserver(removedId);
    // Removing the same id a second time has to do nothing, neither throw nor disturb another
    // observer.
    center.removeObserver(removedId);
    context.reset();

    test::BusPeer peer;
    peer.post(name, QString(), {});
    // The kept observer was added last, so once it has the post the others have had their turn and
    // the empty lists below mean something.
    ASSERT_TRUE(test::waitFor([&] { return !kept.received.isEmpty(); }));
    EXPECT_TRUE(removed.received.isEmpty());
    EXPECT_TRUE(contextEnded.received.isEmpty());
    EXPECT_TRUE(removedByAnother.received.isEmpty());
}

TEST(DistributedNotificationCenter, MalformedSignalsAndThrowingObserversDoNotStopDelivery)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    const QString name = uniqueName("malformed");
    Recorder recorder;
    // Added ahead of the recorder, so its exception comes first and must not keep the notification
    // from the next observer.
    center.addObserver(name, nullptr, [](const Notification &) { throw std::runtime_error("observer failed"); });
    center.addObserver(name, nullptr, recorder.callback());
    test::await(center.observing());

    test::BusPeer peer;
    QDBusMessage wrong = QDBusMessage::createSignal(QStringLiteral("/org/quil/DistributedNotifications"),
                                                    QStringLiteral("org.quil.DistributedNotifications"),
                                                    QStringLiteral("Posted"));
    // A text and an int, where a text, a second text and a map are expected.
    wrong << name << 17;
    // The refusal is a Qt warning, which the application's message handler logs.
    test::MessageCapture warnings;
    ASSERT_TRUE(peer.connection().send(wrong));
    // Sent after the malformed signal, so its arrival shows that delivery went on. The count of
    // one below then shows that the malformed signal reached no observer.
    peer.post(name, QStringLiteral("after"), {});
    ASSERT_TRUE(test::waitFor([&] { return !recorder.received.isEmpty(); }));
    EXPECT_EQ(recorder.received.size(), 1);
    EXPECT_EQ(recorder.received.front().object, QStringLiteral("after"));
    // The warning names the signature that came in: s for the text, i for the int.
    EXPECT_TRUE(warnings.contains(QStringLiteral("\"si\""))) << warnings.messages().join(u'\n').toStdString();
}

TEST(DistributedNotificationCenter, UnsupportedValuesAreRefusedBeforeSending)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    try {
        // The date sits one map deep, so checking only the top-level values would let it through.
        center.post(uniqueName("unsupported"), QString(),
                    {{QStringLiteral("outer"), QVariantMap{{QStringLiteral("when"), QDateTime::currentDateTimeUtc()}}}});
        FAIL() << "no PlatformError";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.domain(), QStringLiteral("D-Bus"));
        // The path lists the keys from the outermost map down to the refused value, which tells a
        // caller with a large user info where to look.
        EXPECT_TRUE(error.description().contains(QStringLiteral("/outer/when"))) << error.what();
    }
}

TEST(DistributedNotificationCenter, WithoutABusPostAndObserveFailClearly)
{
    const QString connectionName = QStringLiteral("quil-test-no-bus");
    {
        // Lives in a block of its own so that the center is gone before the connection is closed
        // by name below. Qt keeps a connection open while something still refers to it.
        DistributedNotificationCenter center(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quil-bus"), connectionName));
        EXPECT_FALSE(center.isConnected());
        // The empty callback is not a concern here, since addObserver() is expected to throw
        // before there is anything to deliver.
        for (const auto &operation : {std::function<void()>([&] { center.post(QStringLiteral("x")); }),
                                      std::function<void()>([&] { center.addObserver(QStringLiteral("x"), nullptr, {}); })}) {
            try {
                operation();
                // A non-fatal failure, so that the second operation is still tried and the
                // connection is still closed at the end.
                ADD_FAILURE() << "no PlatformError";
            } catch (const PlatformError &error) {
                EXPECT_EQ(error.domain(), QStringLiteral("D-Bus"));
                EXPECT_FALSE(error.description().isEmpty());
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

TEST(DistributedNotificationCenter, SharedCenterIsOneAndWorks)
{
    DistributedNotificationCenter &center = DistributedNotificationCenter::shared();
    EXPECT_EQ(&center, &DistributedNotificationCenter::shared());
    const QString name = uniqueName("shared");
    // The shared center outlives this test, unlike the local centers elsewhere. The context ends
    // the observation with the test; with a null context the center would keep a callback that
    // points to a destroyed recorder.
    QObject context;
    Recorder recorder;
    center.addObserver(name, &context, recorder.callback());
    test::await(center.observing());
    test::BusPeer peer;
    peer.post(name, QString(), {{QStringLiteral("action"), QStringLiteral("getStatus")}});
    ASSERT_TRUE(test::waitFor([&] { return !recorder.received.isEmpty(); }));
    EXPECT_EQ(recorder.received.front().userInfo.value(QStringLiteral("action")), QStringLiteral("getStatus"));
}

TEST(DistributedNotificationCenter, NameOwnerIsTheConnectionHoldingTheName)
{
    DistributedNotificationCenter center(QDBusConnection::sessionBus());
    // The number follows "Owner" directly instead of a dot, because a part of a well-known bus
    // name may not begin with a digit.
    const QString name = QStringLiteral("org.quil.test.Owner%1").arg(QCoreApplication::applicationPid());
    // A name that nobody holds is an ordinary answer, an empty optional, and not an error.
    EXPECT_EQ(test::await(center.nameOwner(name)), std::nullopt);
    test::BusPeer peer;
    ASSERT_TRUE(peer.connection().registerService(name));
    // The owner is given as a unique connection name, the same form as a notification's sender, so
    // the two can be compared directly.
    EXPECT_EQ(test::await(center.nameOwner(name)), std::optional<QString>(peer.connection().baseService()));
    peer.connection().unregisterService(name);
}
