#include <QuilNetKit/NetworkDetailsView.h>
#include <QuilNetKit/NetworkStatus.h>

#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace quil;

TEST(NetworkDetailsView, FollowsTheStatusAndStartsItWhenShown)
{
    NetworkStatus status;
    NetworkDetailsView view(status);
    auto *summary = view.findChild<QLabel *>(QStringLiteral("networkSummary"));
    auto *facts = view.findChild<QLabel *>(QStringLiteral("networkFacts"));
    auto *events = view.findChild<QListWidget *>(QStringLiteral("networkEvents"));
    ASSERT_TRUE(summary && facts && events);
    EXPECT_EQ(summary->text(), QStringLiteral("Offline"));
    EXPECT_FALSE(status.isStarted());

    view.show();
    EXPECT_TRUE(status.isStarted());

    status.setKind(PrimaryNetworkKind::wifi);
    status.setSsid(QStringLiteral("Lobby"));
    status.setLocalIP(QStringLiteral("192.168.1.20"));
    status.setInternet(InternetCheckResult{InternetCheckResult::Verdict::online, QDateTime::currentDateTime(), {}, {}});
    status.emit(NetworkEvent::online(PrimaryNetworkKind::wifi));
    EXPECT_EQ(summary->text(), QStringLiteral("Online via Wi-Fi"));
    EXPECT_TRUE(facts->text().contains(QStringLiteral("Wi-Fi: Lobby")));
    EXPECT_TRUE(facts->text().contains(QStringLiteral("Address: 192.168.1.20")));
    ASSERT_EQ(events->count(), 1);
    EXPECT_TRUE(events->item(0)->text().endsWith(QStringLiteral("Connected via Wi-Fi")));
}
