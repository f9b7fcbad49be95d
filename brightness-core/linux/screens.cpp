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
