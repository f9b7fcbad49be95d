// SPDX-License-Identifier: MIT
#include "panel.h"

#include "backlight.h"
#include "discovery.h"
#include "screens.h"

bool FindPanel(PANEL* panel)
{
    std::string name = FindPanelBacklight();
    uint32_t maximum;
    // The order of the tests matters: maximum holds nothing until the read has succeeded. A
    // maximum of 1 only switches the light on and off, so it gives false, as 0 does.
    if (name.empty() || !ReadBacklightMaximum(name, &maximum) || maximum < 2)
        return false;
    *panel = PANEL{name, PanelMinimum(maximum), maximum};
    return true;
}

bool ReadPanelLevel(const PANEL& panel, uint32_t* level)
{
    return ReadBacklightLevel(panel.backlight, level);
}

uint32_t PanelPercent(const PANEL& panel, uint32_t level)
{
    return LevelPercent(level, panel.minimum, panel.maximum);
}
