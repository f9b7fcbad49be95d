// SPDX-License-Identifier: MIT
#include "apply.h"

#include "session.h"

#include <optional>
#include <vector>

// The empty range's level is never sent: the feature holds 16 bits.
static_assert(emptyRangeLevel > 0xFFFF, "the empty range's level must not fit VCP 0x10");

namespace {

// Sets the screens that were read to percent of their ranges, but those passed over.
template <typename PASS_OVER>
SCREENS ApplyToScreens(BrightnessPercent percent, PASS_OVER passOver)
{
    SESSION session;
    SCREENS screens = FindScreens(session);
    std::vector<std::optional<uint32_t>> levels(screens.items.size());
    for (size_t i = 0; i < screens.items.size(); i++) {
        const SCREEN& screen = screens.items[i];
        if (screen.read && !passOver(screen))
            levels[i] = MapPercentToBrightness(percent, screen.minimum, screen.maximum);
    }
    SetScreens(session, screens, levels);
    return screens;
}

}  // namespace

SCREENS ApplyPercent(BrightnessPercent percent)
{
    return ApplyToScreens(percent, [](const SCREEN&) { return false; });
}

SCREENS FollowPanel(BrightnessPercent percent, const std::string& panelBacklight)
{
    // A monitor keeps its settings in NVRAM, which wears: one already at the level is not set again.
    return ApplyToScreens(percent, [percent, &panelBacklight](const SCREEN& screen) {
        return screen.backlight == panelBacklight ||
               MapPercentToBrightness(percent, screen.minimum, screen.maximum) == screen.current;
    });
}
