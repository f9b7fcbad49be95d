// SPDX-License-Identifier: MIT
#include "curves.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "brightness_map.h"
#include "screens.h"

namespace {

int Clamp(int percent)
{
    return std::clamp(percent, 0, 100);
}

// The points with the ends the curve runs to where none sits there.
std::vector<CURVE_POINT> Knots(const CURVE& curve)
{
    std::vector<CURVE_POINT> knots;
    // A single point 50:30 becomes 0:0, 50:30, 100:100, while a point at desk 0 or 100 takes the
    // place of that end. Without points 0:0 is added here, so back() below has an element to read.
    if (curve.points.empty() || curve.points.front().desk > 0)
        knots.push_back({0, 0});
    knots.insert(knots.end(), curve.points.begin(), curve.points.end());
    if (knots.back().desk < 100)
        knots.push_back({100, 100});
    return knots;
}

// A whole percentage 0 .. 100 of at most three digits, all of the text.
bool ParsePercent(const std::string& text, int* percent)
{
    // Three digits at most keep atoi far from overflow; signs and spaces are refused, leading
    // zeros are not.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *percent = std::atoi(text.c_str());
    // The number is stored before its range is tested, so after false it may hold 101 to 999.
    return *percent <= 100;
}

// What of a monitor's name can stand in a comment: printable ASCII, on one line.
std::string CommentText(const std::string& name)
{
    std::string text;
    // Dropping control characters keeps a name with a line break in it from starting a line of its
    // own, which ParseCurves would read as a monitor.
    for (char c : name)
        if (c >= 0x20 && c < 0x7F)
            text += c;
    return text;
}

std::string Trim(const std::string& text)
{
    size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos)
        return std::string();
    // The last character kept is sure to exist, as the search above found one that is not blank.
    return text.substr(from, text.find_last_not_of(" \t\r") + 1 - from);
}

}  // namespace

int CurvePercent(const CURVE& curve, int desk)
{
    desk = Clamp(desk);
    std::vector<CURVE_POINT> knots = Knots(curve);
    for (size_t i = 1; i < knots.size(); i++) {
        const CURVE_POINT &a = knots[i - 1], &b = knots[i];
        // The knots run from desk 0 to 100 in rising order, so the first stretch that ends at or
        // after desk is the one that holds it.
        if (desk > b.desk)
            continue;
        // Two points at one desk level would make the run 0 and the division below fail;
        // AddCurvePoint and ParseCurves both keep such pairs out.
        if (b.desk == a.desk)
            return Clamp(b.screen);
        // Rounded to the nearest: twice the rise over twice the run, half a step added.
        int rise = (desk - a.desk) * (b.screen - a.screen), run = b.desk - a.desk;
        // From 50:30 to 100:100, desk 52 gives rise 140 and run 50: (280 + 50) / 100 is 3, so the
        // screen is at 33 (32.8 exactly). Integer division cuts towards zero, so a falling stretch
        // is rounded by its size and negated after.
        int offset = rise >= 0 ? (2 * rise + run) / (2 * run) : -((-2 * rise + run) / (2 * run));
        return Clamp(a.screen + offset);
    }
    return Clamp(knots.back().screen);
}

int CurveDesk(const CURVE& curve, int percent, int near)
{
    int best = 0, bestMiss = 1000, bestAway = 1000;
    // All 101 desk levels are tried, as a level stretch has no single inverse. On a curve with
    // 20:50 and 60:50, percent 50 gives 45 for near 45, and 60 for near 80. Where both distances
    // tie, the lower desk level stays.
    for (int desk = 0; desk <= 100; desk++) {
        int miss = std::abs(CurvePercent(curve, desk) - percent), away = std::abs(desk - near);
        if (miss < bestMiss || (miss == bestMiss && away < bestAway)) {
            best = desk;
            bestMiss = miss;
            bestAway = away;
        }
    }
    return best;
}

void AddCurvePoint(CURVE& curve, int desk, int screen)
{
    // Both are clamped before the points are compared with them, so the stored points stay within
    // 0 to 100.
    desk = Clamp(desk);
    screen = Clamp(screen);
    std::vector<CURVE_POINT>& points = curve.points;
    // Adding 48:30 to 20:40, 50:60, 80:70 drops 50:60 as too near and 20:40 as brighter below it,
    // and keeps 80:70. With these gone, the curve cannot fall at the new point.
    points.erase(std::remove_if(points.begin(), points.end(),
                                [desk, screen](const CURVE_POINT& p) {
                                    return std::abs(p.desk - desk) <= 5 || (p.desk < desk && p.screen > screen) ||
                                           (p.desk > desk && p.screen < screen);
                                }),
                 points.end());
    // No point at this desk level is left, so inserting before the first higher one, or at the
    // end, keeps the strict order CurvePercent relies on.
    auto at = std::find_if(points.begin(), points.end(), [desk](const CURVE_POINT& p) { return p.desk > desk; });
    points.insert(at, CURVE_POINT{desk, screen});
}

uint32_t CurveLevel(const CURVE* curve, int desk, uint32_t minimum, uint32_t maximum)
{
    int percent = curve ? CurvePercent(*curve, desk) : Clamp(desk);
    return MapPercentToBrightness(BrightnessPercent(percent), minimum, maximum);
}

uint32_t CurveStepLevel(const CURVE* curve, uint32_t current, uint32_t minimum, uint32_t maximum, int step, int near)
{
    // An empty range has no percentages to follow a curve by, so it is left to StepLevel too.
    if (!curve || minimum >= maximum)
        return StepLevel(current, minimum, maximum, step);
    // The level read may lie outside the range: a panel's minimum is raised above 0, and its
    // brightness may have been below that.
    uint32_t from = std::clamp(current, minimum, maximum);
    int desk = CurveDesk(*curve, int(LevelPercent(from, minimum, maximum)), near);
    // With the one point 50:30, a monitor at 30 % is at desk 50; a step of 10 takes it to desk 60,
    // where the curve gives 44 %.
    return CurveLevel(curve, Clamp(desk + step), minimum, maximum);
}

const CURVE* CurveOf(const CURVES& curves, const std::string& identity)
{
    auto monitor = curves.find(identity);
    // A monitor kept without points counts as having no curve. The pointer leads into the map, and
    // holds only while that entry is there.
    return monitor != curves.end() && !monitor->second.curve.points.empty() ? &monitor->second.curve : nullptr;
}

bool IsCurveIdentity(const std::string& identity)
{
    // Blanks and "#" must stay out, as ParseCurves splits a line at the first and cuts it at the
    // second. A ":" does no harm: the identity is the first field, which is not read as a point.
    return !identity.empty() && identity.size() <= 80 && std::all_of(identity.begin(), identity.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string("@._:-").find(c) != std::string::npos;
    });
}

std::string FormatCurves(const CURVES& curves)
{
    std::string text = "# dimverta's curves, a line a monitor: its identity, then points DESK:SCREEN (at\n"
                       "# the desk's level DESK, the monitor at SCREEN, in percent of its range), then\n"
                       "# its name after a #. A monitor without a line follows the desk's level.\n"
                       "# See dimverta(1).\n";
    for (const auto& [identity, monitor] : curves) {
        // ParseCurves refuses the whole text for one bad identity, so such a monitor is left out
        // here.
        if (monitor.curve.points.empty() || !IsCurveIdentity(identity))
            continue;
        text += identity;
        for (const CURVE_POINT& point : monitor.curve.points)
            text += ' ' + std::to_string(point.desk) + ':' + std::to_string(point.screen);
        std::string name = CommentText(monitor.name);
        text += name.empty() ? "\n" : "  # " + name + '\n';
    }
    return text;
}

bool ParseCurves(const std::string& text, CURVES* curves, std::string* problem)
{
    // Filled apart and moved to curves only at the end, so a text that is refused leaves the
    // caller's curves as they were.
    CURVES read;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); number++) {
        std::string name;
        // The first "#" ends the data, so the heading's lines come out empty and are skipped, and
        // a "#" within a name stays part of it.
        if (size_t hash = line.find('#'); hash != std::string::npos) {
            name = Trim(line.substr(hash + 1));
            line.erase(hash);
        }
        std::istringstream fields(line);
        std::string identity, field;
        if (!(fields >> identity))
            continue;
        std::string where = "line " + std::to_string(number) + ": ";
        if (!IsCurveIdentity(identity)) {
            *problem = where + "a monitor's identity is letters, digits and \"@._:-\"";
            return false;
        }
        if (read.count(identity)) {
            *problem = where + "a second line for " + identity;
            return false;
        }
        MONITOR_CURVE& monitor = read[identity];
        monitor.name = name;
        while (fields >> field) {
            size_t colon = field.find(':');
            CURVE_POINT point{};
            // "50:" fails on its empty second half, and "50:30:1" on the second colon, which is no
            // digit.
            if (colon == std::string::npos || !ParsePercent(field.substr(0, colon), &point.desk) ||
                !ParsePercent(field.substr(colon + 1), &point.screen)) {
                *problem = where + "a point is DESK:SCREEN, two whole numbers from 0 to 100";
                return false;
            }
            monitor.curve.points.push_back(point);
        }
        std::vector<CURVE_POINT>& points = monitor.curve.points;
        // Points may stand in any order on the line; sorting puts those at one desk level side by
        // side, where comparing neighbours finds them.
        std::sort(points.begin(), points.end(), [](const CURVE_POINT& a, const CURVE_POINT& b) {
            return a.desk < b.desk || (a.desk == b.desk && a.screen < b.screen);
        });
        for (size_t i = 1; i < points.size(); i++) {
            if (points[i].desk == points[i - 1].desk || points[i].screen < points[i - 1].screen) {
                *problem = where + "the curve falls, or has two points at one level of the desk";
                return false;
            }
        }
    }
    *curves = std::move(read);
    return true;
}

std::string FormatDeskLevel(int level)
{
    return "# The desk's level, in percent, as dimverta or pallumo last set it.\n" + std::to_string(Clamp(level)) +
           '\n';
}

bool ParseDeskLevel(const std::string& text, int* level, std::string* problem)
{
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    for (int number = 1; std::getline(lines, line); number++) {
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // found is tested first, so a second value is refused without overwriting the level
        // already read.
        if (found || !ParsePercent(line, level)) {
            *problem = "line " + std::to_string(number) + ": the desk's level is one whole number from 0 to 100";
            return false;
        }
        found = true;
    }
    if (!found)
        *problem = "no level in it";
    return found;
}
