#include "CameraStation/Shared/StationBus.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

TEST(StationBus, PostsTheWireFormMessageBeforeItsNoticeAndNothingWhenTheInterfaceIsOff)
{
    UserDefaults defaults(QStringLiteral("test.StationBus"), UserDefaults::Access::ReadWrite, {});
    auto &center = DistributedNotificationCenter::shared();
    BusPeer peer;
    peer.observe(StationBus::kMessageName);
    peer.observe(QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    LogCapture log;
    const LogLevel level = Log::shared().minimumLevel();
    Log::shared().setMinimumLevel(LogLevel::Debug);

    defaults.set(QStringLiteral("prefInterfaceWithQuil"), false);
    StationBus::post(center, defaults, QStringLiteral("statusNotRecording"));
    StationBus::postNotice(center, defaults, QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    defaults.remove(QStringLiteral("prefInterfaceWithQuil")); // missing reads as on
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
    EXPECT_EQ(lines.filter(QStringLiteral("NotificationQuilVideoRecordingDidBegin")),
              QStringList{QStringLiteral("OUT NotificationQuilVideoRecordingDidBegin (modern verb, object=pid)")});
}

TEST(StationBus, DescribesUserInformationSortedWithPlainValues)
{
    EXPECT_EQ(StationBus::describe({}), QStringLiteral("{}"));
    EXPECT_EQ(StationBus::describe({{QStringLiteral("sourceItem"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                                    {QStringLiteral("action"), QStringLiteral("burnVideo")},
                                    {QStringLiteral("n"), 3}}),
              QStringLiteral("{action=burnVideo, n=3, sourceItem=[a, b]}"));
}
