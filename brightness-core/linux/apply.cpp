// SPDX-License-Identifier: MIT
#include "apply.h"

#include "session.h"

#include <optional>
#include <vector>

// The empty range's level is never sent: the feature holds 16 bits.
static_assert(emptyRangeLevel > 0xFFFF, "the empty range's level must not fit VCP 0x10");

namespace {

// Sets each screen that was read to the level it gives, or passes over it.
template <typename LEVEL>
SCREENS ApplyToScreens(LEVEL levelOf)
{
    SESSION session;
    SCREENS screens = FindScreens(session);
    std::vector<std::optional<uint32_t>> levels(screens.items.size());
    for (size_t i = 0; i < screens.items.size(); i++)
        if (screens.items[i].read)
            levels[i] = levelOf(screens.items[i]);
    SetScreens(session, screens, levels);
    return screens;
}

}  // namespace

SCREENS ApplyPercent(BrightnessPercent percent)
{
    return ApplyToScreens([percent](const SCREEN& screen) -> std::optional<uint32_t> {
        return MapPercentToBrightness(percent, screen.minimum, screen.maximum);
    });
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

SCREENS ApplyStep(int step)
{
    // A screen that ends where it is is not set: its settings are kept in NVRAM, which wears.
    return ApplyToScreens([step](const SCREEN& screen) -> std::optional<uint32_t> {
        uint32_t level = StepLevel(screen.current, screen.minimum, screen.maximum, step);
        if (level == screen.current)
            return std::nullopt;
        return level;
    });
}
