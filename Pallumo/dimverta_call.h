// SPDX-License-Identifier: MIT
// While dimverta runs in the caller's session it owns the screens: pallumo's
// sets and steps are asked of it, and answered with the texts pallumo would
// have told of its own run. pallumo sets the screens itself where no dimverta
// of the user's answers: no session bus, no dimverta, another user's, one that
// does not answer at once, or one that ends before it has carried the call out.
#pragma once

#include <optional>
#include <string>

struct DIMVERTA_ANSWER
{
    std::string nothingSet;  // why no screen was set, or ""
    std::string notSet;      // the monitors there that were not set, and why, or ""
};

std::optional<DIMVERTA_ANSWER> AskDimvertaToSet(unsigned percent);
std::optional<DIMVERTA_ANSWER> AskDimvertaToStep(int step);
