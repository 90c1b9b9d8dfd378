/*
 * Posts messages through a BusPeer and checks what a listening StationBus makes of them: which
 * handler runs, with which arguments, and what the log says. Recording handlers turn each call
 * into a line of text in a list, so a whole run compares as a list of strings. The table tests put
 * a marker message after each case and cut the list at the markers, while the others wait for a
 * known message or log line. A test starts the bus, awaits the center's observing() and only then
 * lets the peer post.
 */
#include "Jobs/StationBus.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QList>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace quil;
using namespace quil::test;

namespace {

// Gates the bus. A store without this key counts as on, so the tests switch the interface off by
// writing false and on again by removing the key.
const QString kPref = QStringLiteral("prefInterfaceWithQuil");

// Joining an empty list gives an empty text, so a call without arguments reads "getStatus()". The
// expected lists are compared with this text exactly, down to the space after each comma.
QString calledWith(const QString &name, const QStringList &arguments = {})
{
    return name + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Every handler call as one line, e.g. "setCustomerID(C1, none)".
StationBus::CameraHandlers recordingCameraHandlers(QStringList &calls)
{
    // The lambdas are matched to the handlers by position. Several have the same signature, so
    // swapping two of them would still compile and record calls under the wrong name.
    return {
        [&calls](QString customerID, std::optional<QString> folderPath) {
            // An absent folder is written as "none" so that it shows in the record. A folder whose
            // text is "none" would look the same.
            calls << calledWith(QStringLiteral("setCustomerID"), {customerID, folderPath.value_or(QStringLiteral("none"))});
        },
        [&calls](QString value) { calls << calledWith(QStringLiteral("newCustomerSitting"), {value}); },
        [&calls] { calls << calledWith(QStringLiteral("startRecording")); },
        [&calls] { calls << calledWith(QStringLiteral("stopRecording")); },
        [&calls] { calls << calledWith(QStringLiteral("getStatus")); },
        [&calls] { calls << calledWith(QStringLiteral("burnVideoInWrongMode")); },
        [&calls](QString action) { calls << calledWith(QStringLiteral("unknown"), {action}); },
    };
}

// The list is captured by reference and has to outlive the bus and also the tasks the bus has
// queued, since those can run after the bus is destroyed.
void startRecordingSales(StationBus &bus, QStringList &calls)
{
    bus.startSales(
        [&calls](QString movieFile, QStringList sourceItems) {
            // Items are joined with "|" inside brackets to keep them apart from the ", " between
            // arguments: "/m.mp4" with items a and b reads "burn(/m.mp4, [a|b])", and no items
            // read "[]".
            calls << calledWith(QStringLiteral("burn"), {movieFile, QLatin1Char('[') + sourceItems.join(QLatin1Char('|')) + QLatin1Char(']')});
        },
        [&calls](QString moviePath) { calls << calledWith(QStringLiteral("play"), {moviePath}); },
        [&calls] { calls << calledWith(QStringLiteral("stop")); },
        [&calls](QString action) { calls << calledWith(QStringLiteral("unknown"), {action}); });
}

// The action goes in last and replaces one already among the keys. Cases that need a missing or
// non-text action therefore build their map by hand.
QVariantMap message(const QString &action, QVariantMap keys = {})
{
    keys.insert(QStringLiteral("action"), action);
    return keys;
}

// One message and its outcome. An empty expected list is a real check: it means that no handler
// may run for this message.
struct BusCase {
    const char *label;
    QString name; // the notification name
    QVariantMap userInfo;
    QStringList expected; // the handler calls it leads to
};

// The bus is left to each test, because when it starts, stops or is destroyed is part of what is
// tested. As a local of the test body it goes away before the members here that its handlers write
// to.
class StationBusListening : public ::testing::Test {
protected:
    // The log level is shared by the whole process, so the old one is kept for TearDown. That also
    // undoes a level that a test sets for itself later on.
    void SetUp() override
    {
        m_level = Log::shared().minimumLevel();
        Log::shared().setMinimumLevel(LogLevel::Debug);
    }
    void TearDown() override { Log::shared().setMinimumLevel(m_level); }

    // Posts each case followed by a marker message that reaches `marker`,
    // waits for the last marker, and checks the calls each case led to.
    // Messages of one connection arrive in order, and the handlers run in
    // that order, so the calls between two markers are those of one case.
    void expectCalls(const std::vector<BusCase> &cases, const std::function<QVariantMap(int)> &marker,
                     const std::function<QString(int)> &markerCall)
    {
        // All messages go out before any waiting, so one wait covers the whole table and the cases
        // also run back to back as a queue.
        for (int i = 0; i < int(cases.size()); ++i) {
            m_peer.post(cases[i].name, QString(), cases[i].userInfo);
            m_peer.post(StationBus::kMessageName, QString(), marker(i));
        }
        // With the order kept, the last marker's call can only come after the calls of every case,
        // so nothing else has to be waited for. The table must not be empty, or this would ask for
        // marker -1.
        const QString last = markerCall(int(cases.size()) - 1);
        ASSERT_TRUE(waitFor([&] { return m_calls.contains(last); })) << m_calls.join(QLatin1Char('\n')).toStdString();
        qsizetype from = 0;
        for (int i = 0; i < int(cases.size()); ++i) {
            SCOPED_TRACE(cases[i].label);
            // The search starts behind the previous marker. If case 0 leads to one call and case 1
            // to none, the list is call, marker 0, marker 1: case 0 gets to = 1 and the slice [0,
            // 1), then from = 2, and case 1 gets to = 2 and an empty slice.
            const qsizetype to = m_calls.indexOf(markerCall(i), from);
            // indexOf gives -1 for a marker that never came, which would make the slice below
            // meaningless. A failed ASSERT leaves only this helper, so the calling test goes on.
            ASSERT_GE(to, from);
            EXPECT_EQ(m_calls.mid(from, to - from), cases[i].expected);
            // Steps over the marker's own call, which belongs to no case.
            from = to + 1;
        }
    }

    // The bus is handed this same object, which is how a test changes the setting under a bus that
    // is already running.
    UserDefaults m_defaults{QStringLiteral("test.StationBusListening"), UserDefaults::Access::ReadWrite, {}};
    // Shared by the process, so an observer that a test adds by itself has to be removed again
    // before the locals it captures go away.
    DistributedNotificationCenter &m_center = DistributedNotificationCenter::shared();
    // All messages of a test go out through this one peer. A second one would take away the order
    // between messages that the markers depend on.
    BusPeer m_peer;
    // Exists before a test creates its bus, so the line written when listening starts is captured
    // too.
    LogCapture m_log;
    // Being a member, it outlives the test's bus and is still valid for a handler task that runs
    // after the bus has gone.
    QStringList m_calls;
    LogLevel m_level = LogLevel::Info;
};

const QString kMessageName = StationBus::kMessageName;
// Deliberately in mixed case, as the table also sends the same word in lower and upper case and
// expects the same handler.
const QString kSetID = QStringLiteral("SetCustomerID");

} // namespace

// Known action words are matched without regard to case, but an unknown one is handed on as it was
// sent. Words meant for the sales side and status words are dropped silently instead of being
// reported as unknown.
TEST_F(StationBusListening, CameraDispatchFollowsTheActionWordInAnyCaseAndReadsOnlyTextValues)
{
    StationBus bus(m_center, m_defaults);
    bus.startCamera(recordingCameraHandlers(m_calls));
    // One observer for each of the three notification names the bus listens to.
    ASSERT_EQ(bus.observers().size(), 3u);
    // The peer may post only after this, since a message sent before the observers are in place
    // could be missed and its case would fail for the wrong reason.
    await(m_center.observing());

    // Needed for the call: if it is missing, or is a number, data or a list, no handler runs.
    // Nothing is converted, so 42 does not become "42".
    const QString id = QStringLiteral("customerID");
    // Optional, so a value of the wrong type only counts as absent: the number 5 still leads to
    // "setCustomerID(C3, none)".
    const QString folder = QStringLiteral("folderPath");
    // Filters out the bus's own messages by comparing without case, so "quil-VIDEO.app" is
    // dropped. A sender that is another name, or not a text, does not stop the message.
    const QString sender = QStringLiteral("senderApp");
    // The length limit holds for every text in the message, not just for those the action uses: a
    // list entry of 4097 characters under an unrelated key drops a GetStatus, while a customer ID
    // of exactly kMaxTextLength gets through. A control character in the action, even at its end,
    // drops the message as well.
    const std::vector<BusCase> cases{
        {"set with folder", kMessageName, message(kSetID, {{id, "C1"}, {folder, "/day/C1"}}),
         {QStringLiteral("setCustomerID(C1, /day/C1)")}},
        {"lower case, no folder", kMessageName, message(QStringLiteral("setcustomerid"), {{id, "C2"}}),
         {QStringLiteral("setCustomerID(C2, none)")}},
        {"number as folder", kMessageName, message(QStringLiteral("SETCUSTOMERID"), {{id, "C3"}, {folder, 5}}),
         {QStringLiteral("setCustomerID(C3, none)")}},
        {"no customer ID", kMessageName, message(kSetID, {{folder, "/day"}}), {}},
        {"number as customer ID", kMessageName, message(kSetID, {{id, 42}}), {}},
        {"data as customer ID", kMessageName, message(kSetID, {{id, QByteArray("C4")}}), {}},
        {"list as customer ID", kMessageName, message(kSetID, {{id, QStringList{QStringLiteral("C5")}}}), {}},
        {"new sitting", kMessageName, message(QStringLiteral("newCustomerSittingStarted"), {{QStringLiteral("value"), "S1"}}),
         {QStringLiteral("newCustomerSitting(S1)")}},
        {"new sitting without value", kMessageName, message(QStringLiteral("newCustomerSittingStarted")), {}},
        {"start", kMessageName, message(QStringLiteral("StartRecording")), {QStringLiteral("startRecording()")}},
        {"stop", kMessageName, message(QStringLiteral("stoprecording")), {QStringLiteral("stopRecording()")}},
        {"status", kMessageName, message(QStringLiteral("GetStatus")), {QStringLiteral("getStatus()")}},
        {"burn", kMessageName, message(QStringLiteral("burnVideo")), {QStringLiteral("burnVideoInWrongMode()")}},
        {"status word", kMessageName, message(QStringLiteral("statusIsRecording")), {}},
        {"status word 2", kMessageName, message(QStringLiteral("statusNotRecording")), {}},
        {"status word 3", kMessageName, message(QStringLiteral("statusMovieThumbnailCreated")), {}},
        {"sales word", kMessageName, message(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), "/m"}}), {}},
        {"sales word 2", kMessageName, message(QStringLiteral("StopPlayingMovie")), {}},
        {"unknown keeps its case", kMessageName, message(QStringLiteral("DoSomethingElse")),
         {QStringLiteral("unknown(DoSomethingElse)")}},
        {"second name", QStringLiteral("QuilVideoAppNotification"), message(QStringLiteral("GetStatus")),
         {QStringLiteral("getStatus()")}},
        {"third name", QStringLiteral("QuilNotificationForVideo"), message(QStringLiteral("GetStatus")),
         {QStringLiteral("getStatus()")}},
        {"name not listened to", QStringLiteral("SomeOtherNotification"), message(QStringLiteral("GetStatus")), {}},
        {"ours in another case", kMessageName, message(QStringLiteral("GetStatus"), {{sender, "quil-VIDEO.app"}}), {}},
        {"another sender", kMessageName, message(QStringLiteral("GetStatus"), {{sender, "QUIL-Morvanex.app"}}),
         {QStringLiteral("getStatus()")}},
        {"sender not text", kMessageName, message(QStringLiteral("GetStatus"), {{sender, 7}}), {QStringLiteral("getStatus()")}},
        {"no action", kMessageName, {{id, "C6"}}, {}},
        {"action not text", kMessageName, {{QStringLiteral("action"), 3}}, {}},
        {"control character in the action", kMessageName, message(QStringLiteral("Get\nStatus")), {}},
        {"escape in the action", kMessageName, message(QStringLiteral("GetStatus\x1b")), {}},
        {"action too long", kMessageName, message(QString(5000, u'x')), {}},
        {"customer ID too long", kMessageName, message(kSetID, {{id, QString(10 * 1024, u'7')}}), {}},
        {"long text in a list", kMessageName,
         message(QStringLiteral("GetStatus"), {{QStringLiteral("note"), QVariantList{QString(4097, u'n')}}}), {}},
        {"longest allowed text", kMessageName, message(kSetID, {{id, QString(StationBus::kMaxTextLength, u'8')}}),
         {QStringLiteral("setCustomerID(%1, none)").arg(QString(StationBus::kMaxTextLength, u'8'))}},
    };
    // No action is called "marker-0", so each marker comes out through the unknown handler with
    // its number intact.
    expectCalls(
        cases, [](int i) { return message(QStringLiteral("marker-%1").arg(i)); },
        [](int i) { return QStringLiteral("unknown(marker-%1)").arg(i); });
}

// The handler must not run inside the center's delivery, and the log line must already be there
// when it does run.
TEST_F(StationBusListening, LogsEachMessageBoundedAndRunsTheHandlerLaterInItsOwnTask)
{
    StationBus bus(m_center, m_defaults);
    int handled = 0;
    bool loggedBeforeHandled = false;
    // listen() hands over the action in the sender's own case together with the whole user
    // information, without the sorting by action word that startCamera adds.
    bus.listen([&](QString action, QVariantMap userInfo) {
        ++handled;
        EXPECT_EQ(action, QStringLiteral("getSTATUS"));
        EXPECT_EQ(userInfo.value(QStringLiteral("customerID")), QVariant(QStringLiteral("C7")));
        // Looked up while the handler runs, because after the wait the line would be there
        // whichever came first.
        loggedBeforeHandled = m_log.messages(QStringLiteral("bus")).filter(QStringLiteral("IN  quilXNotification")).size() == 1;
    });
    // Called right after the bus's own observer, within the same delivery.
    std::optional<int> handledDuringDelivery;
    const auto after = m_center.addObserver(kMessageName, nullptr, [&](const DistributedNotificationCenter::Notification &) {
        handledDuringDelivery = handled;
    });
    await(m_center.observing());

    // The text is 3001 characters long with its line break. The log keeps the first 200, so the
    // expected line below ends in "(+2801 chars)" and the line break falls in the part cut off.
    const QString note = QString(3000, u'a') + QLatin1Char('\n');
    m_peer.post(kMessageName, QString(),
                message(QStringLiteral("getSTATUS"), {{QStringLiteral("customerID"), "C7"}, {QStringLiteral("note"), note}}));
    ASSERT_TRUE(waitFor([&] { return handled == 1; }));
    // The lambda refers to locals of this test, and the center lives on after them.
    m_center.removeObserver(after);
    // An empty optional is not equal to 0, so this also fails if the second observer was never
    // called.
    EXPECT_EQ(handledDuringDelivery, 0);
    EXPECT_TRUE(loggedBeforeHandled);

    const QStringList lines = m_log.messages(QStringLiteral("bus"));
    EXPECT_EQ(lines.first(), QStringLiteral("Station bus listening on quilXNotification, QuilVideoAppNotification, QuilNotificationForVideo"));
    // value(0) gives an empty text when nothing matches, so a missing line shows up as a failed
    // comparison and not as an access out of range.
    const QString in = lines.filter(QStringLiteral("IN  ")).value(0);
    EXPECT_EQ(in, QStringLiteral("IN  quilXNotification action=[getSTATUS] userInfo={action=getSTATUS, customerID=C7, note=") +
                      QString(StationBus::kMaxLoggedValueLength, u'a') + QStringLiteral("…(+2801 chars)}"));
}

// Each message that is turned away leaves one line with the reason, in which control characters
// are escaped and long texts are cut. User information is written out only for the message that is
// accepted.
TEST_F(StationBusListening, LogsWhyAMessageWasNotHandedOnWithoutRepeatingHostileText)
{
    StationBus bus(m_center, m_defaults);
    bus.startCamera(recordingCameraHandlers(m_calls));
    await(m_center.observing());

    // Well over both limits: too long to be accepted at 4096, and too long to be logged whole.
    const QString huge = QString(10 * 1024, u'Z');
    m_peer.post(QStringLiteral("QuilVideoAppNotification"), QString(), {{QStringLiteral("customerID"), "C1"}});
    m_peer.post(kMessageName, QString(), message(QStringLiteral("GetStatus"), {{QStringLiteral("senderApp"), "QUIL-VIDEO.APP"}}));
    m_peer.post(kMessageName, QString(), message(QStringLiteral("Get\x1bStatus")));
    m_peer.post(kMessageName, QString(), message(huge));
    m_peer.post(kMessageName, QString(), message(kSetID, {{QStringLiteral("customerID"), huge}}));
    // Unknown to the camera but well formed, so it reaches a handler and shows that the five
    // messages before it have been dealt with.
    m_peer.post(kMessageName, QString(), message(QStringLiteral("end")));
    ASSERT_TRUE(waitFor([&] { return m_calls.contains(QStringLiteral("unknown(end)")); }));
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("unknown(end)")});

    const QStringList lines = m_log.messages(QStringLiteral("bus"));
    // For 10240 characters and a logging limit of 200, this is 200 times Z followed by "…(+10040
    // chars)".
    const QString cut = QString(StationBus::kMaxLoggedValueLength, u'Z') + QStringLiteral("…(+%1 chars)").arg(huge.size() - StationBus::kMaxLoggedValueLength);
    // In the order of posting. The fifth message is too long in its customer ID and not in its
    // action, so its action is shown whole and the long text appears only as a length.
    const QStringList expected{
        QStringLiteral("IN  QuilVideoAppNotification: no action — ignored"),
        QStringLiteral("IN  quilXNotification action=[GetStatus] from ourselves — self-filtered"),
        QStringLiteral("IN  quilXNotification action=[Get\\u001bStatus] dropped — the action has control characters"),
        QStringLiteral("IN  quilXNotification action=[") + cut + QStringLiteral("] dropped — a text of 10240 characters (at most 4096)"),
        QStringLiteral("IN  quilXNotification action=[SetCustomerID] dropped — a text of 10240 characters (at most 4096)"),
        QStringLiteral("IN  quilXNotification action=[end] userInfo={action=end}"),
    };
    EXPECT_EQ(lines.filter(QStringLiteral("IN  ")), expected);
    for (const QString &line : lines)
        EXPECT_LT(line.size(), 1000) << line.left(100).toStdString();
}

// Starting twice must not register twice, and stop() must leave the bus ready to listen again with
// another handler.
TEST_F(StationBusListening, ListensOnceUntilStoppedAndTheCameraOnlyWithTheInterfaceOn)
{
    StationBus bus(m_center, m_defaults);
    EXPECT_TRUE(bus.observers().empty());

    // With the setting off, startCamera registers nothing at all, so a later start is not taken
    // for a repeated one.
    m_defaults.set(kPref, false);
    bus.startCamera(recordingCameraHandlers(m_calls));
    EXPECT_TRUE(bus.observers().empty());
    m_defaults.remove(kPref); // missing reads as on
    bus.startCamera(recordingCameraHandlers(m_calls));
    bus.startCamera(recordingCameraHandlers(m_calls));
    EXPECT_EQ(bus.observers().size(), 3u);
    await(m_center.observing());

    // The camera looks at the setting only when it starts.
    m_defaults.set(kPref, false);
    m_peer.post(kMessageName, QString(), message(QStringLiteral("first")));
    ASSERT_TRUE(waitFor([&] { return m_calls.contains(QStringLiteral("unknown(first)")); }));
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("unknown(first)")}) << "one call per message, not one per start";

    bus.stop();
    EXPECT_TRUE(bus.observers().empty());
    // Nobody listens at this point. The message is sent before "second", so once that one has
    // arrived, this one can no longer reach the old handlers unnoticed.
    m_peer.post(kMessageName, QString(), message(QStringLiteral("unheard")));
    QStringList again;
    bus.listen([&again](QString action, QVariantMap) { again << action; });
    EXPECT_EQ(bus.observers().size(), 3u);
    await(m_center.observing());
    m_peer.post(kMessageName, QString(), message(QStringLiteral("second")));
    ASSERT_TRUE(waitFor([&] { return again.contains(QStringLiteral("second")); }));
    // The handlers from before stop() have heard nothing more, neither "unheard" nor "second".
    EXPECT_EQ(m_calls, QStringList{QStringLiteral("unknown(first)")});

    const QStringList lines = m_log.messages(QStringLiteral("bus"));
    // Four starts give three lines: one refused, one listening, none for the repeated startCamera,
    // and one for listen() after the stop.
    EXPECT_EQ(lines.filter(QStringLiteral("Station bus")),
              (QStringList{QStringLiteral("Station bus NOT listening — prefInterfaceWithQuil is off"),
                           QStringLiteral("Station bus listening on quilXNotification, QuilVideoAppNotification, QuilNotificationForVideo"),
                           QStringLiteral("Station bus listening on quilXNotification, QuilVideoAppNotification, QuilNotificationForVideo")}));
}

// Unlike the camera, a running sales bus follows a change of the setting: the same bus handles the
// table twice, with the setting turned off in between.
TEST_F(StationBusListening, SalesDispatchReadsTheSettingForEveryMessage)
{
    StationBus bus(m_center, m_defaults);
    startRecordingSales(bus, m_calls);
    await(m_center.observing());

    const QString file = QStringLiteral("movieFile");
    const QString items = QStringLiteral("sourceItem");
    const QString burn = QStringLiteral("burnVideo");
    // Holds both outcomes of one message, so the two passes cannot drift apart in what they send.
    struct SalesCase {
        BusCase on;
        QStringList off; // the calls with "prefInterfaceWithQuil" off
    };
    // Source items are taken all or nothing: a single text becomes a list of one, but a number, or
    // a list with a number in it, gives an empty list and the burn still goes ahead. A burn
    // without a usable movieFile is reported as unknown, with the reason in the text. With the
    // setting off only play and stop get through.
    const std::vector<SalesCase> cases{
        {{"burn with a list", kMessageName, message(burn, {{file, "/m.mp4"}, {items, QStringList{"a", "b"}}}),
          {QStringLiteral("burn(/m.mp4, [a|b])")}},
         {}},
        {{"burn with a list of variants", kMessageName, message(QStringLiteral("BURNVIDEO"), {{file, "/m"}, {items, QVariantList{"a"}}}),
          {QStringLiteral("burn(/m, [a])")}},
         {}},
        {{"burn with one text", kMessageName, message(burn, {{file, "/m"}, {items, "a"}}), {QStringLiteral("burn(/m, [a])")}}, {}},
        {{"burn with a number", kMessageName, message(burn, {{file, "/m"}, {items, 3}}), {QStringLiteral("burn(/m, [])")}}, {}},
        {{"burn with a mixed list", kMessageName, message(burn, {{file, "/m"}, {items, QVariantList{"a", 3}}}),
          {QStringLiteral("burn(/m, [])")}},
         {}},
        {{"burn without items", kMessageName, message(burn, {{file, "/m"}}), {QStringLiteral("burn(/m, [])")}}, {}},
        {{"burn with an empty file", kMessageName, message(burn, {{file, ""}}),
          {QStringLiteral("unknown(burnVideo (missing movieFile))")}},
         {}},
        {{"burn with a number as file", kMessageName, message(burn, {{file, 1}}),
          {QStringLiteral("unknown(burnVideo (missing movieFile))")}},
         {}},
        {{"play", kMessageName, message(QStringLiteral("PlayVideoFile"), {{QStringLiteral("moviepath"), "/p.mp4"}}),
          {QStringLiteral("play(/p.mp4)")}},
         {QStringLiteral("play(/p.mp4)")}},
        {{"play without a path", kMessageName, message(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), ""}}), {}}, {}},
        {{"stop", kMessageName, message(QStringLiteral("StopPlayingMovie")), {QStringLiteral("stop()")}}, {QStringLiteral("stop()")}},
        {{"camera word", kMessageName, message(kSetID, {{QStringLiteral("customerID"), "C1"}}), {}}, {}},
        {{"camera word 2", kMessageName, message(QStringLiteral("getstatus")), {}}, {}},
        {{"camera word 3", kMessageName, message(QStringLiteral("StartRecording")), {}}, {}},
        {{"camera word 4", kMessageName, message(QStringLiteral("StopRecording")), {}}, {}},
        {{"camera word 5", kMessageName, message(QStringLiteral("newCustomerSittingStarted"), {{QStringLiteral("value"), "v"}}), {}}, {}},
        {{"status word", kMessageName, message(QStringLiteral("statusIsRecording")), {}}, {}},
        {{"status word 2", kMessageName, message(QStringLiteral("statusNotRecording")), {}}, {}},
        {{"status word 3", kMessageName, message(QStringLiteral("statusMovieThumbnailCreated")), {}}, {}},
        {{"unknown", kMessageName, message(QStringLiteral("SomethingNew")), {QStringLiteral("unknown(SomethingNew)")}}, {}},
    };
    // Plays reach the station whatever the setting, so they mark the cases.
    const auto marker = [](int i) { return message(QStringLiteral("playvideofile"), {{QStringLiteral("moviepath"), QStringLiteral("marker-%1").arg(i)}}); };
    const auto markerCall = [](int i) { return QStringLiteral("play(marker-%1)").arg(i); };

    std::vector<BusCase> withSettingOn;
    std::vector<BusCase> withSettingOff;
    for (const SalesCase &c : cases) {
        withSettingOn.push_back(c.on);
        withSettingOff.push_back({c.on.label, c.on.name, c.on.userInfo, c.off});
    }
    expectCalls(withSettingOn, marker, markerCall);
    // Both passes use the same marker texts. Old calls left in the list would end the second wait
    // at once and be compared in place of the new ones.
    m_calls.clear();
    m_defaults.set(kPref, false);
    expectCalls(withSettingOff, marker, markerCall);

    const QStringList lines = m_log.messages(QStringLiteral("bus"));
    // One such message in each pass, so this line does not depend on the setting.
    EXPECT_EQ(lines.count(QStringLiteral("PlayVideoFile without moviepath — ignored")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("IN  action=[BURNVIDEO] ignored — prefInterfaceWithQuil is off")));
}

// A task that is already queued may outlive the bus. It then acts as if the setting were off: a
// burn is ignored, with the same log line, although this test never touches the setting.
TEST_F(StationBusListening, SalesMessagesQueuedWhenTheBusGoesAwayOnlyPlayOrStop)
{
    // Held by pointer so that it can be destroyed in the middle of a delivery.
    auto bus = std::make_unique<StationBus>(m_center, m_defaults);
    startRecordingSales(*bus, m_calls);
    // Runs after the bus's observer has queued the handler's task: the bus is gone when it runs.
    const auto drop = m_center.addObserver(kMessageName, nullptr, [&](const DistributedNotificationCenter::Notification &) {
        bus.reset();
    });
    await(m_center.observing());

    m_peer.post(kMessageName, QString(), message(QStringLiteral("burnVideo"), {{QStringLiteral("movieFile"), "/m"}}));
    ASSERT_TRUE(waitFor([&] { return !bus; }));
    EXPECT_TRUE(waitFor([&] {
        return m_log.messages(QStringLiteral("bus")).contains(QStringLiteral("IN  action=[burnVideo] ignored — prefInterfaceWithQuil is off"));
    }));
    // Checked only after the log line has appeared, since before that an empty list could just
    // mean that the task had not run yet.
    EXPECT_TRUE(m_calls.isEmpty());
    m_center.removeObserver(drop);
}

// Handling many messages must leave room for other events in between.
TEST_F(StationBusListening, AFloodOfMessagesLeavesTheEventLoopTurning)
{
    // The lines checked elsewhere are not needed here, and a thousand messages would each write
    // some at the Debug level.
    Log::shared().setMinimumLevel(LogLevel::Info);
    StationBus bus(m_center, m_defaults);
    QString lastID;
    int handled = 0;
    StationBus::CameraHandlers handlers = recordingCameraHandlers(m_calls);
    // Replaces just this recorder with a count and the last ID, which is enough to tell that all
    // messages came and that the last one sent was handled last.
    handlers.setCustomerID = [&](QString customerID, std::optional<QString>) {
        lastID = customerID;
        ++handled;
    };
    bus.startCamera(handlers);
    await(m_center.observing());

    // A timer that fires at every turn of the event loop notes how far the
    // flood has got: the loop must turn while it is being handled, not only
    // once it is over (an order, never a time).
    QList<int> seenAtTicks;
    QTimer ticker;
    // Ticks before the first message note 0 and ticks after the last note 1000. Only a value in
    // between shows that the loop turned during the flood.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { seenAtTicks << handled; });
    ticker.start(0);

    constexpr int kFlood = 1000;
    for (int i = 0; i < kFlood; ++i)
        m_peer.post(kMessageName, QString(), message(kSetID, {{QStringLiteral("customerID"), QStringLiteral("F%1").arg(i)}}));
    ASSERT_TRUE(waitFor([&] { return handled == kFlood; }, 60s)) << handled;
    ticker.stop();
    // Numbering starts at 0, so the last of 1000 messages carries F999.
    EXPECT_EQ(lastID, QStringLiteral("F%1").arg(kFlood - 1));
    EXPECT_TRUE(std::any_of(seenAtTicks.cbegin(), seenAtTicks.cend(), [&](int seen) { return seen > 0 && seen < kFlood; }))
        << "the event loop did not turn between the first and the last message";
}
