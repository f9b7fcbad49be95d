// SPDX-License-Identifier: MIT
// The silent build of the core: the calls stay, and write nothing.
#include "trace.h"

void TraceSet(const SCREEN&, uint32_t, bool)
{}
