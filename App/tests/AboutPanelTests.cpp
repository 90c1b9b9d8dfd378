/*
 * Shows the About panel with known version values and checks its texts, then that the window is
 * fixed at exactly the size its labels need.
 */
#include "Shell/AboutPanel.h"

#include <QuilCore/AppVersionInfo.h>

#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;

TEST(AboutPanel, ShowsTheVersionAndBuildAndIsSizedToItsContent)
{
    // Only the three fields checked below are replaced; the application name stays the real one,
    // which the title is compared with.
    AppVersionInfo version = AppVersionInfo::current();
    version.version = QStringLiteral("4.2.1");
    version.build = QStringLiteral("731");
    version.commitHash = QStringLiteral("abc1234");
    auto *panel = new AboutPanel(version);
    panel->show();
    // Sizes are read only after the window is exposed, when the layout has been applied to the
    // labels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("About ") + version.appName);
    EXPECT_EQ(panel->versionLine(), QStringLiteral("Version 4.2.1 (731)"));
    EXPECT_TRUE(panel->credits().contains(QStringLiteral("Hash abc1234")));

    // Every line shows whole, and the box is no larger than they need.
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_GE(label->height(), label->sizeHint().height());
    }
    EXPECT_EQ(panel->size(), panel->sizeHint());
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize()) << "nothing to stretch";
    EXPECT_LT(panel->width(), 600);
    panel->close();
}
