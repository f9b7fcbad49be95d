// SPDX-License-Identifier: MIT
#include "brightness_core.h"

// The silent build: callers keep tracing, nothing is formatted or written.
void DebugTrace(const wchar_t*, ...)
{}
