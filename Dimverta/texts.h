// SPDX-License-Identifier: MIT
// The tray application's texts, in one place for both builds: the Windows
// resource script and program, and the Linux program.
#pragma once

#include "version.h"

#define TEXT_APP_TITLE     "Dimverta"
#define TEXT_WINDOW_CLASS  "DIMVERTA"
#define TEXT_MENU_FILE     "&File"
#define TEXT_MENU_EXIT     "E&xit"
#define TEXT_MENU_HELP     "&Help"
#define TEXT_MENU_ABOUT    "&About ..."
#define TEXT_ABOUT_CAPTION "About Dimverta"
#define TEXT_ABOUT_VERSION "Dimverta, Version " VERSION_SHORT
#define TEXT_ABOUT_NOTICE  VERSION_COPYRIGHT
#define TEXT_ABOUT_OK      "OK"
#define TEXT_TRAY_TIP      "My Application"
#define TEXT_TRAY_PERCENT  "%d%%"
#define TEXT_TRAY_ABOUT    "About"
#define TEXT_TRAY_EXIT     "Exit"
#define TEXT_VALUE_CHANGED "Value changed to %d"

// Linux: the name of the desktop entry, the icon, the settings folder and the
// StatusNotifierItem id.
#define TEXT_APP_ID "dimverta"

// The same text as a wide string literal.
#define WIDE_TEXT(text)  WIDE_TEXT_(text)
#define WIDE_TEXT_(text) L##text
