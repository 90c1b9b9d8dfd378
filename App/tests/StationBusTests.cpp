/*
 * Checks what StationBus sends out and how it writes user information as text. The first test
 * posts through the shared center and compares what a listening BusPeer receives, and what the log
 * holds, with the interface off and then on. The second calls describe() directly with a table of
 * maps, fixing the exact text that log lines are built from.
 */
#include "Jobs/StationBus.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

// post() sends an action under the common message name, while postNotice() sends a name of its own
// with the process ID as object and no user information. Both ask the setting at each call.
TEST(StationBus, PostsTheWireFormMessageBeforeItsNoticeAndNothingWhenTheInterfaceIsOff)
{
    UserDefaults defaults(QStringLiteral("test.StationBus"), UserDefaults::Access::ReadWrite, {});
    auto &center = DistributedNotificationCenter::shared();
    BusPeer peer;
    // The peer listens to both names before anything is posted, so a message that should have been
    // suppressed would be seen.
    peer.observe(StationBus::kMessageName);
    peer.observe(QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    LogCapture log;
    const LogLevel level = Log::shared().minimumLevel();
    Log::shared().setMinimumLevel(LogLevel::Debug);

    defaults.set(QStringLiteral("prefInterfaceWithQuil"), false);
    StationBus::post(center, defaults, QStringLiteral("statusNotRecording"));
    StationBus::postNotice(center, defaults, QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    defaults.remove(QStringLiteral("prefInterfaceWithQuil")); // missing reads as on
    // Extra keys are merged over the default ones, and an empty optional takes a default away:
    // this message arrives with "extra" but without "senderApp". The plain post after it keeps the
    // default sender.
    StationBus::post(center, defaults, QStringLiteral("statusIsRecording"),
                     {{QStringLiteral("extra"), QVariant(QStringLiteral("x"))}, {QStringLiteral("senderApp"), std::nullopt}});
    StationBus::post(center, defaults, QStringLiteral("statusIsRecording"));
    StationBus::postNotice(center, defaults, QStringLiteral("NotificationQuilVideoRecordingDidBegin"));

    // Posts from one connection arrive in order: had the suppressed ones gone out, they would come first.
    Log::shared().setMinimumLevel(level);
    ASSERT_TRUE(waitFor([&] { return peer.received().size() == 3; }));
    const auto heard = peer.received();
    EXPECT_EQ(heard[0].userInfo, (QVariantMap{{QStringLiteral("action"), QStringLiteral("statusIsRecording")},
                                              {QStringLiteral("extra"), QStringLiteral("x")}}));
    EXPECT_EQ(heard[1].name, StationBus::kMessageName);
    EXPECT_EQ(heard[1].object, QString());
    EXPECT_EQ(heard[1].userInfo, (QVariantMap{{QStringLiteral("action"), QStringLiteral("statusIsRecording")},
                                              {QStringLiteral("senderApp"), QStringLiteral("Quil-Video.app")}}));
    EXPECT_EQ(heard[2].name, QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    EXPECT_EQ(heard[2].object, QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(heard[2].userInfo.isEmpty());

    const QStringList lines = log.messages(QStringLiteral("bus"));
    EXPECT_TRUE(lines.contains(QStringLiteral("OUT suppressed (prefInterfaceWithQuil off): action=[statusNotRecording]")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("OUT quilXNotification action=[statusIsRecording] userInfo={action=statusIsRecording, senderApp=Quil-Video.app}")));
    // The notice was posted twice but its name is logged once: the suppressed one leaves no line
    // that names it.
    EXPECT_EQ(lines.filter(QStringLiteral("NotificationQuilVideoRecordingDidBegin")),
              QStringList{QStringLiteral("OUT NotificationQuilVideoRecordingDidBegin (modern verb, object=pid)")});
}

TEST(StationBus, DescribesUserInformationInOnePinnedForm)
{
    struct DescribeCase {
        const char *label;
        QVariantMap userInfo;
        // Without a value nothing is cut. Otherwise the same number limits the characters of a
        // text or key and the entries of a list.
        std::optional<qsizetype> limit;
        QString expected;
    };
    // Keys come out sorted, whatever order they are given in, and data shows only its size. With a
    // limit of 4, "abcdef" becomes "abcd…(+2 chars)", the key "wordy" becomes "word…(+1 chars)"
    // and five entries become four and "…(+1 items)", while "abcd", exactly at the limit, stays
    // whole.
    const std::vector<DescribeCase> cases{
        {"empty", {}, std::nullopt, QStringLiteral("{}")},
        {"sorted, plain values",
         {{QStringLiteral("sourceItem"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
          {QStringLiteral("action"), QStringLiteral("burnVideo")},
          {QStringLiteral("n"), 3}},
         std::nullopt,
         QStringLiteral("{action=burnVideo, n=3, sourceItem=[a, b]}")},
        {"nested list and dictionary, Boolean, data",
         {{QStringLiteral("m"), QVariantMap{{QStringLiteral("z"), true}, {QStringLiteral("k"), QVariantList{1, QStringLiteral("x")}}}},
          {QStringLiteral("d"), QByteArray("abc")},
          {QStringLiteral("e"), QVariantList{}}},
         std::nullopt,
         QStringLiteral("{d=3 bytes, e=[], m={k=[1, x], z=true}}")},
        {"control characters escaped",
         {{QStringLiteral("id"), QStringLiteral("a\nb\tc\x1b")}},
         std::nullopt,
         QStringLiteral("{id=a\\nb\\tc\\u001b}")},
        {"texts, keys and lists cut at the limit",
         {{QStringLiteral("id"), QStringLiteral("abcdef")},
          {QStringLiteral("list"),
           QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}},
          {QStringLiteral("s"), QStringLiteral("abcd")},
          {QStringLiteral("wordy"), 1}},
         4,
         QStringLiteral("{id=abcd…(+2 chars), list=[1, 2, 3, 4, …(+1 items)], s=abcd, word…(+1 chars)=1}")},
    };
    for (const auto &c : cases) {
        // Names the case in a failure message, as the compared texts alone do not tell which row
        // they come from.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(StationBus::describe(c.userInfo, c.limit), c.expected);
    }
}
