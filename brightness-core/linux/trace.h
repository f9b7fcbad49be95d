// SPDX-License-Identifier: MIT
// One line on standard error for each screen a choice sets, as the Windows
// programs write one to the debugger output: dimverta's core writes them,
// pallumo's stays silent (each links its own build of the core).
#pragma once

#include <cstdint>

#include "screens.h"

// current is the level before the set; succeeded whether the screen took the new one.
void TraceSet(const SCREEN& screen, uint32_t current, bool succeeded);
