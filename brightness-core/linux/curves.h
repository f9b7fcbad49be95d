// SPDX-License-Identifier: MIT
// Each monitor's curve: from the level of the whole desk (0 to 100 %) to that
// monitor's own level (0 to 100 % of its range), so that monitors of different
// makes look equally bright at every level of the desk.
//
// - A curve is straight between its points, and from 0:0 and to 100:100 unless
//   a point sits there; without points it is the straight line 0:0 to 100:100,
//   every screen at the desk's percentage.
// - It never falls as the desk's level rises. A new point at desk level D
//   replaces any point within 5 of D, and every point it contradicts (one below
//   D that is brighter, one above that is darker).
// - It is absolute: a screen is set to its curve's level at the desk's level,
//   never moved by an offset, so one at the end of its range stays on its curve
//   and comes back along it.
//
// The curves are kept by monitor identity in a short text a person can read and
// mend, a line a monitor: its identity, its points DESK:SCREEN, and its name
// after a "#".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "brightness_map.h"

struct CURVE_POINT
{
    int desk;    // the desk's level, 0 to 100
    int screen;  // the monitor's, 0 to 100 % of its range
};

inline bool operator==(const CURVE_POINT& a, const CURVE_POINT& b)
{
    return a.desk == b.desk && a.screen == b.screen;
}

struct CURVE
{
    std::vector<CURVE_POINT> points;  // by desk level, each no darker than the one before
};

// The monitor's percentage at the desk's level (clamped to 0 .. 100), rounded to the nearest.
int CurvePercent(const CURVE& curve, int desk);
// The desk's level at which the curve comes nearest to percent; where a stretch
// of the curve is level there, the one of those nearest to near.
int CurveDesk(const CURVE& curve, int percent, int near);
// Records that at the desk's level desk the monitor is to be at screen (both clamped to 0 .. 100).
void AddCurvePoint(CURVE& curve, int desk, int screen);

// The level of a range a curve gives at the desk's level; without a curve
// (nullptr), the desk's percentage of the range.
uint32_t CurveLevel(const CURVE* curve, int desk, uint32_t minimum, uint32_t maximum);
// The level a step of the desk moves a monitor at current to: along its curve,
// from where the monitor is on it (near: the desk's level, which it is at
// where the curve is level there). Without a curve, StepLevel's.
uint32_t CurveStepLevel(const CURVE* curve, uint32_t current, uint32_t minimum, uint32_t maximum, int step, int near);

// A monitor's curve and the name it was recorded under (for the person reading the file).
struct MONITOR_CURVE
{
    std::string name;
    CURVE curve;
};

// Every monitor's curve, by identity.
using CURVES = std::map<std::string, MONITOR_CURVE>;

// The curve of the monitor of this identity, if one is kept.
const CURVE* CurveOf(const CURVES& curves, const std::string& identity);

// Whether an identity can be kept in the text: letters, digits and "@._:-", at most 80.
bool IsCurveIdentity(const std::string& identity);
// The curves' text; every monitor with at least one point.
std::string FormatCurves(const CURVES& curves);
// Reads the curves' text: false, with why and on which line, where it cannot.
bool ParseCurves(const std::string& text, CURVES* curves, std::string* problem);

// The desk's level kept between runs: a line with a whole number from 0 to 100.
std::string FormatDeskLevel(int level);
bool ParseDeskLevel(const std::string& text, int* level, std::string* problem);
