// SPDX-License-Identifier: MIT
// Each monitor's curve from the desk's level to its own, and the text the
// curves and the desk's level are kept in.
#include <gtest/gtest.h>

#include "curves.h"

#include <vector>

namespace {

// Checks the brightness curves through tables of rows, where a curve is a list of points pairing a
// level of the desk with a level of one monitor. Points wraps such a list so that rows can spell a
// curve inline. The first tests take a curve forwards, change it by adding a point and take it
// backwards; the last three move the curves and the desk's level through their text forms. Rows
// that add a point work on a copy, since the adding changes the curve in place.
CURVE Points(std::vector<CURVE_POINT> points)
{
    return CURVE{std::move(points)};
}

TEST(Curve, GivesEachMonitorsLevelAtTheDesks)
{
    // Between points the level runs in a straight line, with 0:0 and 100:100 as the ends unless a
    // point sits there. For 50:30 a desk of 80 gives 30 + 30 * 70 / 50 = 72; for 30:10 a desk of 2
    // gives 0.67, rounded to 1.
    const struct
    {
        const char* what;
        CURVE curve;
        std::vector<std::pair<int, int>> levels;  // (the desk's, the monitor's)
    } cases[] = {
        {"none: the desk's level", {}, {{0, 0}, {37, 37}, {100, 100}}},
        {"one point: straight to it from 0:0, and on to 100:100",
         Points({{50, 30}}),
         {{0, 0}, {25, 15}, {50, 30}, {80, 72}, {100, 100}}},
        {"two", Points({{20, 40}, {60, 50}}), {{10, 20}, {20, 40}, {40, 45}, {60, 50}, {80, 75}}},
        {"rounded to the nearest", Points({{30, 10}}), {{1, 0}, {2, 1}, {3, 1}, {45, 29}}},
        {"a point at 0 and one at 100", Points({{0, 20}, {100, 80}}), {{0, 20}, {50, 50}, {100, 80}}},
        {"level at the top of its range", Points({{70, 100}}), {{35, 50}, {70, 100}, {90, 100}, {100, 100}}},
        {"level at the bottom", Points({{0, 0}, {30, 0}}), {{0, 0}, {30, 0}, {65, 50}}},
        {"past the desk's ends", Points({{50, 30}}), {{-20, 0}, {250, 100}}},
    };
    for (const auto& c : cases)
        for (auto [desk, screen] : c.levels)
            EXPECT_EQ(screen, CurvePercent(c.curve, desk)) << c.what << ", desk " << desk;
}

TEST(Curve, TakesANewPointAndDropsWhatItContradicts)
{
    // A new point removes neighbours at most 5 desk levels away, and also those that would make
    // the curve fall. Adding 30:75 to 20:10, 50:30 and 80:70 drops the last two, both darker than
    // 75 though further up, and keeps 20:10.
    const struct
    {
        const char* what;
        CURVE curve;
        CURVE_POINT added;
        std::vector<CURVE_POINT> expected;
    } cases[] = {
        {"the first", {}, {50, 30}, {{50, 30}}},
        {"in order", Points({{50, 30}}), {20, 10}, {{20, 10}, {50, 30}}},
        {"one within 5 is replaced", Points({{50, 30}}), {54, 40}, {{54, 40}}},
        {"5 away is within 5", Points({{50, 30}, {80, 90}}), {45, 35}, {{45, 35}, {80, 90}}},
        {"6 away stays", Points({{50, 30}}), {56, 40}, {{50, 30}, {56, 40}}},
        {"darker above: the lower point goes", Points({{50, 30}}), {80, 20}, {{80, 20}}},
        {"brighter below: the higher point goes",
         Points({{20, 10}, {50, 30}, {80, 70}}),
         {30, 75},
         {{20, 10}, {30, 75}}},
        {"at the ends", Points({{50, 30}}), {100, 90}, {{50, 30}, {100, 90}}},
        {"clamped to the range", {}, {150, -3}, {{100, 0}}},
    };
    for (const auto& c : cases) {
        CURVE curve = c.curve;
        AddCurvePoint(curve, c.added.desk, c.added.screen);
        EXPECT_EQ(c.expected, curve.points) << c.what;
    }
}

// The example: the desk at 50, DP-2 set to 30; then 80 puts it at 72 and
// 50 back at 30; DP-2 to 20 at 80 replaces the point at 50.
TEST(Curve, FollowsTheExampleOfOneScreenSetOnItsOwn)
{
    CURVE curve;
    AddCurvePoint(curve, 50, 30);
    EXPECT_EQ(72, CurvePercent(curve, 80));
    EXPECT_EQ(30, CurvePercent(curve, 50));
    // 50:30 is 30 levels away, so closeness does not remove it; it goes because a curve through
    // 50:30 and 80:20 would fall.
    AddCurvePoint(curve, 80, 20);
    EXPECT_EQ((std::vector<CURVE_POINT>{{80, 20}}), curve.points);
}

TEST(Curve, FindsTheDesksLevelOfAMonitorsLevel)
{
    // The way back from a monitor's level: on 50:30, 72 gives 50 + 42 * 50 / 70 = 80. Where a flat
    // stretch offers many answers, near picks the closest one, so 45 stays 45 and 90 becomes 60.
    const struct
    {
        const char* what;
        CURVE curve;
        int percent, near, expected;
    } cases[] = {
        {"none", {}, 40, 0, 40},
        {"on a slope", Points({{50, 30}}), 72, 0, 80},
        {"a level stretch: nearest to the desk's", Points({{20, 50}, {60, 50}}), 50, 45, 45},
        {"a level stretch, the desk past it", Points({{20, 50}, {60, 50}}), 50, 90, 60},
        {"where the curve never comes: its nearest", Points({{0, 20}}), 5, 50, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CurveDesk(c.curve, c.percent, c.near)) << c.what;
}

TEST(CurvesText, ReadsWhatItWrites)
{
    CURVES curves;
    curves["1e6d0777a0b1c2d3"] = {"Studio Screen", Points({{50, 30}, {80, 72}})};
    // A line feed kept in the name would end the line early, so control characters are dropped
    // from it, while its # may stay because the comment has already begun.
    curves["10ac40a000000000@DP-2"] = {"Bad\nname #2\x1b[31m", Points({{10, 12}})};
    // A curve without points gets no line, which is why two of the three entries come back.
    curves["4c2d0c0c00000000"] = {"No points", {}};
    std::string text = FormatCurves(curves);
    EXPECT_NE(std::string::npos, text.find("1e6d0777a0b1c2d3 50:30 80:72  # Studio Screen\n"));
    EXPECT_NE(std::string::npos, text.find("10ac40a000000000@DP-2 10:12  # Badname #2[31m\n"));
    EXPECT_EQ(std::string::npos, text.find("4c2d0c0c00000000"));
    CURVES read;
    std::string problem;
    ASSERT_TRUE(ParseCurves(text, &read, &problem)) << problem;
    ASSERT_EQ(2u, read.size());
    EXPECT_EQ(curves["1e6d0777a0b1c2d3"].curve.points, read["1e6d0777a0b1c2d3"].curve.points);
    EXPECT_EQ("Studio Screen", read["1e6d0777a0b1c2d3"].name);
}

TEST(CurvesText, SaysWhyAndWhereItCannotRead)
{
    const struct
    {
        const char* text;
        const char* problem;  // "" where it reads
    } cases[] = {
        {"", ""},
        {"# only a comment\n\n", ""},
        {"abc 80:72 50:30\n", ""},  // points in any order, as a person writes them
        {"abc\n", ""},
        {"abc 50:30\nabc 60:40\n", "line 2: a second line for abc"},
        {"a/b 50:30\n", "line 1: a monitor's identity is letters, digits and \"@._:-\""},
        {"abc 50-30\n", "line 1: a point is DESK:SCREEN, two whole numbers from 0 to 100"},
        {"abc 50:101\n", "line 1: a point is DESK:SCREEN, two whole numbers from 0 to 100"},
        {"abc -1:30\n", "line 1: a point is DESK:SCREEN, two whole numbers from 0 to 100"},
        {"abc 0050:30\n", "line 1: a point is DESK:SCREEN, two whole numbers from 0 to 100"},
        {"\nabc 50:30 80:20\n", "line 2: the curve falls, or has two points at one level of the desk"},
        {"abc 50:30 50:40\n", "line 1: the curve falls, or has two points at one level of the desk"},
    };
    for (const auto& c : cases) {
        CURVES curves;
        std::string problem;
        EXPECT_EQ(c.problem[0] == '\0', ParseCurves(c.text, &curves, &problem)) << c.text;
        EXPECT_EQ(c.problem, problem) << c.text;
    }
}

TEST(DeskLevelText, ReadsOneLevel)
{
    // Comments and blanks around the number are skipped, but exactly one level from 0 to 100 must
    // remain. The 7O row ends in the letter O, not a zero.
    const struct
    {
        std::string text;
        int level;  // -1 where it cannot
    } cases[] = {
        {"70\n", 70}, {"# a comment\n0\n", 0},   {" 100 \n", 100}, {"", -1},     {"101\n", -1}, {"70\n80\n", -1},
        {"7O\n", -1}, {FormatDeskLevel(45), 45}, {"  # x\n", -1},  {"-5\n", -1},
    };
    for (const auto& c : cases) {
        int level = -1;
        std::string problem;
        bool read = ParseDeskLevel(c.text, &level, &problem);
        EXPECT_EQ(c.level >= 0, read) << c.text;
        if (read)
            EXPECT_EQ(c.level, level) << c.text;
        else
            EXPECT_FALSE(problem.empty()) << c.text;
    }
}

}  // namespace
