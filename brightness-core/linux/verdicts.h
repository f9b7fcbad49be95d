// SPDX-License-Identifier: MIT
// What the screens' verdicts say to a person: the reasons in plain words, the
// lines of the listing, and why nothing was set.
#pragma once

#include <string>

#include "screens.h"

// A name as a person is shown it, on a terminal or in a window: what is not
// printable ASCII as '?', white space as a space.
std::string Narrow(const std::string& name);
// The verdict in plain words, its detail filled in.
std::string VerdictText(const SCREEN& screen);
// One line of the listing, without its newline: for a screen
// "screen NAME CONNECTOR ROUTE PERCENT% LEVEL MINIMUM MAXIMUM", for what was left out
// "left-out NAME CONNECTOR ROUTE ADAPTER REASON", and for a laptop panel's bus,
// which its backlight stands in for, "panel-bus" and the same fields; the fields
// separated by tabs, "-" where there is nothing to say.
std::string ListingLine(const SCREEN& screen);
// Why no screen took a level, as one sentence with its fix, and where the listing
// tells more; "" where one did.
std::string NothingSetCause(const SCREENS& screens);
// Why no screen can be set, as the listing found the desk: the same sentence,
// without the hint; "" where one can.
std::string NoScreenCause(const SCREENS& screens);
// Where a screen took a level, the monitors that were there and took none, each
// with its reason, as one sentence: "NAME (CONNECTOR) was not set: REASON"; ""
// where there is none, or where nothing was set (NothingSetCause tells then).
std::string NotSetText(const SCREENS& screens);
// Whether nothing was found that could show a screen: no display bus, no
// backlight device.
bool IsEmptyDesk(const SCREENS& screens);
// What an empty desk comes from, as one sentence.
std::string EmptyDeskCause(const SCREENS& screens);
