// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "brightness_core.h"
#include "fake_win32.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Allocation failures on demand, counted only outside the simulated platform.
static int allocationsUntilFailure = -1;

void* operator new(size_t size)
{
    // The platform test comes first so that the simulation's own allocations do not use up the
    // countdown. With the counter at 2, two allocations pass and the third throws. The
    // post-decrement then leaves -1, which switches the countdown off, so one arming gives one
    // failure, and a negative counter afterwards shows that it fired.
    if (!FakeInPlatformCall() && allocationsUntilFailure >= 0 && allocationsUntilFailure-- == 0)
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// GoogleTest allocates some of its own objects with the nothrow form, and frees
// them with the plain delete above: both forms come from malloc.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Going through the throwing form keeps these allocations in the same countdown. The exception
    // has to be caught here, because one leaving a noexcept function ends the program.
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    free(p);
}

// Compilers with sized deallocation may call this form instead of the plain one. It must be
// replaced too, so that memory from malloc goes back through free; the size is not needed for
// that.
void operator delete(void* p, size_t) noexcept
{
    free(p);
}

namespace {

struct MAPPING_CASE
{
    BrightnessPercent percent;
    DWORD minimum;
    DWORD maximum;
    // 0xFFFFFFFF has two meanings in the table: the result for a range whose minimum is not below
    // its maximum, and an ordinary level where the maximum itself is that large.
    DWORD expected;
};

TEST(MapPercentToBrightness, MapsLinearlyAndClampsWithoutWrapping)
{
    // Levels are rounded down: 55 percent of 10..90 is 10 + 80 * 55 / 100 = 54, and 50 percent of
    // 0..255 is 127, not 128. A percentage above 100 gives the maximum.
    const MAPPING_CASE cases[] = {
        {0, 0, 100, 0},
        {100, 0, 100, 100},
        {37, 0, 100, 37},
        {55, 10, 90, 54},
        {50, 0, 255, 127},
        {150, 0, 100, 100},
        {0, 10, 90, 10},
        {100, 10, 90, 90},
        {0, 20, 20, 0xFFFFFFFF},
        {50, 20, 20, 0xFFFFFFFF},
        {100, 30, 20, 0xFFFFFFFF},
        // Products beyond 32 bits: a wide range, a huge percent.
        {100, 0, 0xFFFFFFFF, 0xFFFFFFFF},
        {50, 0, 0xFFFFFFFF, 0x7FFFFFFF},
        {100, 1, 0x80000000, 0x80000000},
        {0xFFFFFFFF, 0, 100, 100},
        {0xFFFFFFFF, 5, 0xFFFFFFF0, 0xFFFFFFF0},
        {50000000, 0, 100, 100},
    };
    for (const MAPPING_CASE& c : cases)
        EXPECT_EQ(c.expected, MapPercentToBrightness(c.percent, c.minimum, c.maximum))
            << "percent " << c.percent << " of " << c.minimum << ".." << c.maximum;
}

struct COLLECTION_CASE
{
    const char* name;
    // Monitor lines give minimum, current, maximum, while the expected strings put the current
    // value last: "monitor 0 70 100 A" is expected as "A 0 100 70".
    const char* scenario;
    std::vector<std::wstring> expected;  // "description min max current"
};

// An empty description still leaves the separating space, hence the expected L" 5 7 6" with a
// leading blank.
std::wstring Describe(const PHYSICAL_MONITOR_INFO& info)
{
    return info.description + L" " + std::to_wstring(info.minimumBrightness) + L" " +
           std::to_wstring(info.maximumBrightness) + L" " + std::to_wstring(info.currentBrightness);
}

std::vector<std::wstring> DescribeAll(const std::vector<PHYSICAL_MONITOR_INFO>& infos)
{
    std::vector<std::wstring> described;
    for (const PHYSICAL_MONITOR_INFO& info : infos)
        described.push_back(Describe(info));
    return described;
}

TEST(CollectPhysicalMonitorInfos, ListsReadableMonitorsInOrderAndReleasesTheRest)
{
    // A failure costs no more than the part it concerns: a failed count, array or allocation drops
    // that display and the next one is still listed, while a failed brightness read drops a single
    // monitor.
    const COLLECTION_CASE cases[] = {
        {"no display", "", {}},
        {"fields in record order", "display\nmonitor 0 70 100 A", {L"A 0 100 70"}},
        {"order across displays",
         "display\nmonitor 0 1 10 A\nmonitor 0 2 20 B\ndisplay\nmonitor 0 3 30 C",
         {L"A 0 10 1", L"B 0 20 2", L"C 0 30 3"}},
        {"enumeration fails", "enum-fails\ndisplay\nmonitor 0 70 100 A", {}},
        {"count fails on the first display",
         "display count-fails\nmonitor 0 1 10 A\ndisplay\nmonitor 0 2 20 B",
         {L"B 0 20 2"}},
        {"array fails on the first display",
         "display array-fails\nmonitor 0 1 10 A\ndisplay\nmonitor 0 2 20 B",
         {L"B 0 20 2"}},
        {"brightness fails for the first of two",
         "display\nmonitor 0 1 10 get-fails A\nmonitor 0 2 20 B",
         {L"B 0 20 2"}},
        {"no brightness anywhere", "display\nmonitor 0 1 10 get-fails A", {}},
        {"a monitor without brightness control", "display count=2\nmonitor 0 1 10 A", {L"A 0 10 1"}},
        {"zero physical monitors", "display\ndisplay\nmonitor 0 2 20 B", {L"B 0 20 2"}},
        {"array too large to allocate",
         "display count=4294967295\nmonitor 0 1 10 A\ndisplay\nmonitor 0 2 20 B",
         {L"B 0 20 2"}},
        {"empty description", "display\nmonitor 5 6 7", {L" 5 7 6"}},
        {"values of 2^31 and more",
         "display\nmonitor 2147483648 3000000000 4294967295 Big",
         {L"Big 2147483648 4294967295 3000000000"}},
    };
    for (const COLLECTION_CASE& c : cases) {
        FakeLoadScenario(c.scenario);
        std::vector<PHYSICAL_MONITOR_INFO> infos = CollectPhysicalMonitorInfos();
        EXPECT_EQ(c.expected, DescribeAll(infos)) << c.name;
        // Each listed monitor holds one open handle until the list is destroyed, so this count
        // must be taken before the call below.
        EXPECT_EQ(c.expected.size(), FakeOpenHandles()) << c.name << ": handles left out must be released";
        DestroyPhysicalMonitorInfos(infos);
        EXPECT_EQ(0u, FakeOpenHandles()) << c.name;
        EXPECT_TRUE(infos.empty()) << c.name;
    }
}

TEST(CollectPhysicalMonitorInfos, ZeroCountStillAsksForTheArray)
{
    FakeLoadScenario("display\n");
    CollectPhysicalMonitorInfos();
    // The whole call log is compared, so an extra, missing or reordered call fails the test.
    // Displays are numbered from 1 in the log.
    const std::vector<std::string> expected = {
        "EnumDisplayMonitors -> 1",
        "GetNumberOfPhysicalMonitorsFromHMONITOR display=1 -> 1 count=0",
        "GetPhysicalMonitorsFromHMONITOR display=1 count=0 -> 1",
    };
    EXPECT_EQ(expected, FakeCalls());
}

TEST(CollectPhysicalMonitorInfos, CopiesDescriptionsUpToTheFieldsEnd)
{
    // The description field of PHYSICAL_MONITOR holds 128 wide characters. 127 fill it together
    // with the terminator; 130 leave no room for a terminator, so the copy has to stop at the
    // field's end by itself.
    const std::string description127(127, 'd');
    const std::string description130(130, 'e');
    FakeLoadScenario("display\nmonitor 0 1 2 " + description127 + "\nmonitor 0 1 2 " + description130 +
                     "\nmonitor 0 1 2 \xC3\xA9\xE2\x82\xAC");
    std::vector<PHYSICAL_MONITOR_INFO> infos = CollectPhysicalMonitorInfos();
    ASSERT_EQ(3u, infos.size());
    EXPECT_EQ(std::wstring(127, L'd'), infos[0].description);
    EXPECT_EQ(std::wstring(128, L'e'), infos[1].description) << "an unterminated field is cut at its size";
    EXPECT_EQ(L"\u00E9\u20AC", infos[2].description);
    DestroyPhysicalMonitorInfos(infos);
}

TEST(CollectPhysicalMonitorInfos, TwoCallsGiveIndependentFreshLists)
{
    FakeLoadScenario("display\nmonitor 0 70 100 A");
    std::vector<PHYSICAL_MONITOR_INFO> first = CollectPhysicalMonitorInfos();
    // This changes the level between the two collections: the first list must keep the 70 it read,
    // and the second must read 20.
    ApplyBrightnessPercent(20);
    std::vector<PHYSICAL_MONITOR_INFO> second = CollectPhysicalMonitorInfos();
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(70u, first[0].currentBrightness);
    EXPECT_EQ(20u, second[0].currentBrightness);
    EXPECT_NE(first[0].handle, second[0].handle);
    // The handles differ between the lists, so destroying one does not release the other's.
    DestroyPhysicalMonitorInfos(first);
    DestroyPhysicalMonitorInfos(second);
    EXPECT_EQ(0u, FakeOpenHandles());
}

// Every allocation of a collection fails in turn: no crash, no leaked handle,
// and each display monitor contributes all of its monitors or none.
TEST(CollectPhysicalMonitorInfos, OutOfMemoryDropsWholeDisplayMonitors)
{
    // The descriptions are too long for a string's internal buffer, so copying each one allocates
    // and becomes a point of failure.
    const char* scenario = "display\nmonitor 0 1 10 A long description that needs the heap\n"
                           "monitor 0 2 20 B long description that needs the heap\n"
                           "display\nmonitor 0 3 30 C long description that needs the heap";
    const std::vector<std::wstring> display1 = {L"A long description that needs the heap 0 10 1",
                                                L"B long description that needs the heap 0 20 2"};
    const std::vector<std::wstring> display2 = {L"C long description that needs the heap 0 30 3"};
    std::vector<std::wstring> all = display1;
    all.insert(all.end(), display2.begin(), display2.end());
    // Each round fails one allocation later than the last. If a collection makes ten, rounds 0 to
    // 9 fail and round 10 ends with the counter at 0, not negative, which ends the loop.
    for (int failAt = 0;; failAt++) {
        FakeLoadScenario(scenario);
        // Armed after the scenario is loaded, so that loading it does not use up the countdown.
        allocationsUntilFailure = failAt;
        std::vector<std::wstring> described;
        bool failed = false;
        try {
            std::vector<PHYSICAL_MONITOR_INFO> infos = CollectPhysicalMonitorInfos();
            // A negative counter means an allocation failed inside the collection and was absorbed
            // there. This must be read before the counter is reset, and the reset must come before
            // DescribeAll, whose own allocations would otherwise count.
            failed = allocationsUntilFailure < 0;
            allocationsUntilFailure = -1;
            described = DescribeAll(infos);
            DestroyPhysicalMonitorInfos(infos);
        } catch (const std::bad_alloc&) {
            // Only the list itself may be lost (the vector's own growth in the caller).
            failed = true;
        }
        allocationsUntilFailure = -1;
        EXPECT_EQ(0u, FakeOpenHandles()) << "failure at allocation " << failAt;
        // A list with A but not B would match none of these, which is how a half-collected display
        // shows up.
        EXPECT_TRUE(described == all || described == display1 || described == display2 || described.empty())
            << "failure at allocation " << failAt;
        if (!failed) {
            EXPECT_EQ(all, described);
            break;
        }
    }
}

TEST(ApplyBrightnessPercent, SetsEveryMonitorAndTracesEach)
{
    FakeLoadScenario("display\nmonitor 0 70 100 First\nmonitor 10 50 90 set-fails Second\n"
                     "display\nmonitor 0 30 255 Third");
    ApplyBrightnessPercent(55);
    // Each monitor gives two writes, the text and then the line end. The current brightness traced
    // is the one read before the set, so First shows 70 although it ends at 55.
    const std::vector<std::wstring> expectedWrites = {
        L"Monitor=First, minBrightness=0, maxBrightness=100, currentBrightness=70, succeeded=1",  L"\r\n",
        L"Monitor=Second, minBrightness=10, maxBrightness=90, currentBrightness=50, succeeded=0", L"\r\n",
        L"Monitor=Third, minBrightness=0, maxBrightness=255, currentBrightness=30, succeeded=1",  L"\r\n",
    };
    EXPECT_EQ(expectedWrites, FakeDebugWrites());
    // Second stays at 50 because its set fails, and Third still gets its level: 255 * 55 / 100 is
    // 140 rounded down.
    EXPECT_EQ((std::vector<unsigned>{55, 50, 140}), FakeCurrentLevels());
    std::vector<std::string> sets;
    for (const std::string& call : FakeCalls())
        if (call.rfind("SetMonitorBrightness", 0) == 0)
            sets.push_back(call);
    const std::vector<std::string> expectedSets = {
        "SetMonitorBrightness monitor=1.1 level=55 -> 1",
        "SetMonitorBrightness monitor=1.2 level=54 -> 0",
        "SetMonitorBrightness monitor=2.1 level=140 -> 1",
    };
    EXPECT_EQ(expectedSets, sets);
    EXPECT_EQ(0u, FakeOpenHandles());
}

TEST(ApplyBrightnessPercent, PassesTheEmptyRangeLevelOn)
{
    // With minimum and maximum both 20 the mapping gives 0xFFFFFFFF. That value is sent as the
    // level, the monitor call refuses it, and the trace reports succeeded=0.
    FakeLoadScenario("display\nmonitor 20 20 20 Flat");
    ApplyBrightnessPercent(40);
    EXPECT_NE(FakeCalls().end(), std::find(FakeCalls().begin(), FakeCalls().end(),
                                           "SetMonitorBrightness monitor=1.1 level=4294967295 -> 0"));
    ASSERT_EQ(2u, FakeDebugWrites().size());
    EXPECT_EQ(L"Monitor=Flat, minBrightness=20, maxBrightness=20, currentBrightness=20, succeeded=0",
              FakeDebugWrites()[0]);
}

TEST(ApplyBrightnessPercent, EmptyInventoryDoesNothing)
{
    // Three ways to an empty list: no display, a failed enumeration, and a sole monitor whose
    // brightness cannot be read.
    const char* scenarios[] = {"", "enum-fails\ndisplay\nmonitor 0 1 2 A", "display\nmonitor 0 1 2 get-fails A"};
    for (const char* scenario : scenarios) {
        FakeLoadScenario(scenario);
        ApplyBrightnessPercent(50);
        EXPECT_TRUE(FakeDebugWrites().empty()) << scenario;
        for (const std::string& call : FakeCalls())
            EXPECT_EQ(std::string::npos, call.find("SetMonitorBrightness")) << scenario;
        EXPECT_EQ(0u, FakeOpenHandles()) << scenario;
    }
}

TEST(ApplyBrightnessPercent, TracesLongDescriptionsAndLargeValuesAsSigned)
{
    const std::string description127(127, 'x');
    // The trace prints 32-bit values as signed: 2147483648 appears as -2147483648, 2147483649 as
    // -2147483647 and 4294967295 as -1. Here 4294967295 is the range's real maximum, so setting it
    // succeeds.
    FakeLoadScenario("display\nmonitor 2147483648 2147483649 4294967295 " + description127);
    ApplyBrightnessPercent(100);
    ASSERT_EQ(2u, FakeDebugWrites().size());
    EXPECT_EQ(L"Monitor=" + std::wstring(127, L'x') +
                  L", minBrightness=-2147483648, maxBrightness=-1, currentBrightness=-2147483647, succeeded=1",
              FakeDebugWrites()[0]);
    EXPECT_EQ(L"\r\n", FakeDebugWrites()[1]);
    EXPECT_EQ((std::vector<unsigned>{4294967295u}), FakeCurrentLevels());
}

}  // namespace
