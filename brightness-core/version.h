// The programs' version, as their version resources and the About box show it.
#pragma once

#define VERSION_NUMBERS     1,0,0,0
#define VERSION_TEXT        "1.0.0.0"
#define VERSION_COPYRIGHT   "Copyright (C) 2026"
