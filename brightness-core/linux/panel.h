// SPDX-License-Identifier: MIT
// The laptop panel whose brightness others change (its keys, the desktop's
// slider), read from sysfs alone, for a program that follows it.
#pragma once

#include <cstdint>
#include <string>

struct PANEL
{
    std::string backlight;
    uint32_t minimum;
    uint32_t maximum;
};

// The panel that FindScreens would set through its backlight, found in sysfs
// alone (no bus is spoken to); false where there is none.
bool FindPanel(PANEL* panel);
// The panel's level now, as its device reports it.
bool ReadPanelLevel(const PANEL& panel, uint32_t* level);
// The percentage a level of the panel stands for (LevelPercent).
uint32_t PanelPercent(const PANEL& panel, uint32_t level);
