// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "brightness_core.h"
#include "fake_win32.h"

// Applies 50 percent to a faked set of three monitors, one refusing the change, and checks levels,
// silence and released handles.
TEST(SilentCore, SetsEveryMonitorAndWritesNothing)
{
    FakeLoadScenario("display\nmonitor 0 70 100 A\nmonitor 10 50 90 set-fails B\ndisplay\nmonitor 0 30 255 C");
    ApplyBrightnessPercent(50);
    EXPECT_TRUE(FakeDebugWrites().empty());
    // Half of 255 is 127.5; the expected level drops the fraction.
    EXPECT_EQ((std::vector<unsigned>{50, 50, 127}), FakeCurrentLevels());
    EXPECT_EQ(0u, FakeOpenHandles());
}
