/*
 * Checks that raw numbers 1 and 2 map to modes and the other tried values to nullopt.
 */
#include "Common/AppMode.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(AppMode, OnlyOneAndTwoNameAStation)
{
    EXPECT_EQ(appModeFromRaw(1), AppMode::cameraStation);
    EXPECT_EQ(appModeFromRaw(2), AppMode::salesStation);
    for (int raw : {0, 3, 5, -1})
        EXPECT_EQ(appModeFromRaw(raw), std::nullopt) << raw;
}
