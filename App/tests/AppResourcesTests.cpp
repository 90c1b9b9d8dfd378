/*
 * Checks that resource lookup finds the script in the folder beside the test executable and gives
 * nullopt otherwise.
 */
#include "Common/AppResources.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quil;

TEST(AppResources, TheBuildPutsTheScriptBesideTheExecutables)
{
    EXPECT_EQ(AppResources::folder(), QCoreApplication::applicationDirPath() + QStringLiteral("/Resources"));
    const auto script = AppResources::path(QStringLiteral("lumeWard"), QStringLiteral("sh"), QStringLiteral("Scripts"));
    ASSERT_TRUE(script.has_value());
    EXPECT_TRUE(QFileInfo(*script).isFile());
    // Without the subfolder argument the lookup does not search Scripts by itself.
    EXPECT_EQ(AppResources::path(QStringLiteral("lumeWard"), QStringLiteral("sh")), std::nullopt);
    EXPECT_EQ(AppResources::path(QStringLiteral("missing"), QStringLiteral("sh"), QStringLiteral("Scripts")), std::nullopt);
}
