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
    // Every entry starts empty, and a screen that was not read keeps it so: levelOf is not asked
    // about a screen whose range is not known.
    std::vector<std::optional<uint32_t>> levels(screens.items.size());
    for (size_t i = 0; i < screens.items.size(); i++)
        if (screens.items[i].read)
            levels[i] = levelOf(screens.items[i]);
    SetScreens(session, screens, levels);
    return screens;
}

}  // namespace

SCREENS ApplyLevels(const std::function<std::vector<std::optional<uint32_t>>(const SCREENS&)>& levels)
{
    SESSION session;
    SCREENS screens = FindScreens(session);
    std::vector<std::optional<uint32_t>> chosen = levels(screens);
    // levels() may give fewer or more entries than there are screens: missing ones become empty
    // and the surplus is dropped, so that the loop below can index both vectors alike.
    chosen.resize(screens.items.size());
    // A level chosen for a screen that was not read is taken back, whatever levels() answered.
    for (size_t i = 0; i < screens.items.size(); i++)
        if (!screens.items[i].read)
            chosen[i].reset();
    SetScreens(session, screens, chosen);
    return screens;
}

SCREENS ApplyDeskLevel(const CURVES& curves, int desk)
{
    // A level is given even where it equals the screen's current one; the two step functions give
    // none then.
    return ApplyToScreens([&curves, desk](const SCREEN& screen) -> std::optional<uint32_t> {
        return CurveLevel(CurveOf(curves, screen.identity), desk, screen.minimum, screen.maximum);
    });
}

SCREENS ApplyDeskStep(const CURVES& curves, int step, std::optional<int> near)
{
    return ApplyToScreens([&curves, step, near](const SCREEN& screen) -> std::optional<uint32_t> {
        // near settles which desk level is meant where the curve is level; without it, the
        // screen's own percentage stands in.
        int from = near.value_or(int(LevelPercent(screen.current, screen.minimum, screen.maximum)));
        uint32_t level = CurveStepLevel(CurveOf(curves, screen.identity), screen.current, screen.minimum,
                                        screen.maximum, step, from);
        // On a curve that holds 50 from desk 20 to 60, a step of 10 up from near 30 ends at the
        // same level, and gives nothing.
        if (level == screen.current)
            return std::nullopt;
        return level;
    });
}

SCREENS ApplyPercent(BrightnessPercent percent)
{
    return ApplyToScreens([percent](const SCREEN& screen) -> std::optional<uint32_t> {
        return MapPercentToBrightness(percent, screen.minimum, screen.maximum);
    });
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
