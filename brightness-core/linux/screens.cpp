// SPDX-License-Identifier: MIT
#include "screens.h"

bool IsSettable(const SCREEN& screen)
{
    return screen.kind != KIND_NONE && screen.read &&
           (screen.verdict == VERDICT_DDC || screen.verdict == VERDICT_BACKLIGHT);
}

std::string ScreenRoute(const SCREEN& screen)
{
    if (screen.kind == KIND_PANEL_BACKLIGHT || screen.kind == KIND_DDCCI_BACKLIGHT ||
        (screen.bus.empty() && !screen.backlight.empty()))
        return "backlight " + screen.backlight;
    return screen.bus;
}

uint32_t LevelPercent(uint32_t level, uint32_t minimum, uint32_t maximum)
{
    if (level <= minimum || maximum <= minimum)
        return 0;
    if (level >= maximum)
        return 100;
    // The smallest percentage that maps to the level or above: the mapping truncates.
    uint64_t range = maximum - minimum;
    return uint32_t(((level - minimum) * uint64_t(100) + range - 1) / range);
}
