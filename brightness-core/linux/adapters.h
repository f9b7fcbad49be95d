// SPDX-License-Identifier: MIT
// The i2c adapters that discovery judges by name. The udev rule that lets the
// person at the seat use the display buses is made from these two tables when
// the project is configured (packaging/linux/CMakeLists.txt), so that both
// always take the same buses.
#pragma once

struct ADAPTER_KIND
{
    const char* prefix;
    const char* kind;
};

// Adapters that carry other devices, though they may sit on a graphics card, by
// the start of their names, with the kind a listing names.
// i915's LVDS pin is a laptop panel's, whose DDC/CI is never spoken to.
inline constexpr ADAPTER_KIND nonDisplayAdapters[] = {
    {"SMBus", "SMBus"},
    {"Synopsys DesignWare", "DesignWare"},
    {"AMDGPU SMU", "AMDGPU SMU"},
    {"AMDGPU DM i2c OEM bus", "the OEM bus"},
    {"i915 gmbus panel", "a laptop panel's LVDS pin"},
};

// Display adapters that do not sit on a PCI graphics card, by their whole names:
// DisplayLink's evdi, and the HDMI DDC controllers of the Raspberry Pi 4 (brcmstb)
// and of the earlier ones (bcm2835's BSC2).
inline constexpr const char* otherDisplayAdapters[] = {
    "DisplayLink I2C Adapter",
    "Broadcom STB :",
    "bcm2835 (i2c@7e805000)",
};
