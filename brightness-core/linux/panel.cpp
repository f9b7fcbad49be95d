// SPDX-License-Identifier: MIT
#include "panel.h"

#include "backlight.h"
#include "discovery.h"

bool FindPanel(PANEL* panel)
{
    std::string name = FindPanelBacklight();
    uint32_t maximum;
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
    if (level <= panel.minimum || panel.maximum <= panel.minimum)
        return 0;
    if (level >= panel.maximum)
        return 100;
    // The smallest percentage that maps to the level or above: the mapping truncates.
    uint64_t range = panel.maximum - panel.minimum;
    return uint32_t(((level - panel.minimum) * uint64_t(100) + range - 1) / range);
}
