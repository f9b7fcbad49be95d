// SPDX-License-Identifier: MIT
#include "screens.h"

#include "brightness_map.h"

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

uint32_t StepLevel(uint32_t current, uint32_t minimum, uint32_t maximum, int step)
{
    if (minimum >= maximum)
        return emptyRangeLevel;
    // From the whole percentage the screen is at to another one: rounding each
    // step's level on its own would drift (ten +5 from 40 % ending at 87 %). A
    // level outside the range (a monitor that reports more than its maximum, a
    // panel below its floor) is taken at the range's end it passed.
    uint32_t from = current < minimum ? minimum : current > maximum ? maximum : current;
    int percent = int(LevelPercent(from, minimum, maximum)) + step;
    uint32_t level = MapPercentToBrightness(BrightnessPercent(percent < 0     ? 0
                                                              : percent > 100 ? 100
                                                                              : percent),
                                            minimum, maximum);
    // A range of fewer levels than percentages still moves by one level a step.
    if (level == from && step > 0 && from < maximum)
        return from + 1;
    if (level == from && step < 0 && from > minimum)
        return from - 1;
    return level;
}

bool IsScreenThere(const SCREEN& s)
{
    return IsSettable(s) ||
           (!s.connector.empty() && s.verdict != VERDICT_PANEL_BUS && s.verdict != VERDICT_SAME_MONITOR &&
            s.verdict != VERDICT_BACKLIGHT_UNUSED && s.verdict != VERDICT_DISCONNECTED);
}

std::vector<size_t> NamedScreens(const SCREENS& screens, const std::string& name)
{
    auto isScreen = IsScreenThere;
    std::vector<size_t> named;
    for (size_t i = 0; i < screens.items.size(); i++)
        if (isScreen(screens.items[i]) && screens.items[i].connector == name)
            return {i};
    for (size_t i = 0; i < screens.items.size(); i++)
        if (isScreen(screens.items[i]) && screens.items[i].name == name)
            named.push_back(i);
    return named;
}
