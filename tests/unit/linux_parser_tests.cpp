// SPDX-License-Identifier: MIT
// What the Linux provider reads from sysfs and from the monitors, parsed without
// either: entry names, EDID monitor names, DDC/CI messages and replies.
#include <gtest/gtest.h>

#include "apply.h"
#include "ddc.h"
#include "discovery.h"
#include "verdicts.h"

#include <vector>

namespace {

// Checks the functions that turn names, bytes and records into decisions and text, with made-up
// input in tables. The EDID helpers build 128-byte blocks for the name and validity tests. Screen
// makes one full record, and the helpers around it change a field or two; the tests of
// ListingLine, NothingSetCause and NotSetText read such records, singly or gathered by Desk. The
// rest covers stepping a level within a range, telling internal connectors, and the DDC/CI
// messages: framing a request and sorting a reply into a value, a refusal or a retry.
TEST(IsBusName, TakesOnlyI2cDevNodes)
{
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = {
        {"i2c-0", true},   {"i2c-12", true},  {"i2c-", false},   {"i2c", false},
        {"i2c-1a", false}, {"i2c--1", false}, {"xi2c-1", false}, {"drm_dp_aux0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, IsBusName(c.name)) << c.name;
}

TEST(ConnectorName, StripsTheCardAndRefusesOtherEntries)
{
    // The card prefix needs digits and a dash with something after it; what follows is kept whole,
    // dashes included, so card1-HDMI-A-2 gives HDMI-A-2. An empty result is the answer for entries
    // that are no connector.
    const struct
    {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"card0-DP-1", "DP-1"},
        {"card1-HDMI-A-2", "HDMI-A-2"},
        {"card12-DVI-D-1", "DVI-D-1"},
        {"card0-eDP-1", "eDP-1"},
        {"card0", ""},
        {"card0-", ""},
        {"card-DP-1", ""},
        {"cardX-DP-1", ""},
        {"renderD128", ""},
        {"version", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ConnectorName(c.entry)) << c.entry;
}

// A base block with a valid header, and an 18-byte descriptor at each given slot (0..3).
std::string Edid(std::vector<std::pair<int, std::string>> descriptors)
{
    // The checksum byte stays 0 here, so the blocks are good for reading names; the IsValidEdid
    // test sets it itself.
    std::string edid(128, '\0');
    edid.replace(0, 8, std::string("\x00\xFF\xFF\xFF\xFF\xFF\xFF\x00", 8));
    // The four descriptor slots start at byte 54 and are 18 bytes apart, so slot 3 covers bytes
    // 108 to 125. The text replaces as many bytes as it has, so the block keeps its 128 bytes.
    for (const auto& slot : descriptors)
        edid.replace(size_t(54 + 18 * slot.first), slot.second.size(), slot.second);
    return edid;
}

std::string NameDescriptor(const std::string& text)
{
    // Three zeros, the tag 0xFC that marks a name, and another zero; 13 characters of text then
    // fill the 18 bytes. The length is given because the literal holds zeros and would otherwise
    // end at the first.
    return std::string("\x00\x00\x00\xFC\x00", 5) + text;
}

TEST(MonitorNameFromEdid, ReadsTheNameDescriptor)
{
    // A timing whose fourth byte happens to be 0xFC. It does not start with zeros, so the tag
    // alone must not make it a name.
    const std::string timing("\x02\x3A\x80\xFC\x71\x38\x2D\x40\x58\x2C\x45\x00\x56\x50\x21\x00\x00\x1E", 18);
    // The name ends at a line feed, at a zero or after 13 characters, and loses trailing blanks.
    // Bytes outside printable ASCII turn into ?, so an escape sequence in a monitor's name comes
    // out as plain text. A block with the wrong header or cut to 127 bytes gives no name.
    const struct
    {
        const char* what;
        std::string edid;
        std::string expected;
    } cases[] = {
        {"the usual place", Edid({{0, timing}, {3, NameDescriptor("DELL U2720Q\n  ")}}), "DELL U2720Q"},
        {"the first slot", Edid({{0, NameDescriptor("Studio\n       ")}}), "Studio"},
        {"13 characters, no line feed", Edid({{1, NameDescriptor("ABCDEFGHIJKLM")}}), "ABCDEFGHIJKLM"},
        {"trailing blanks", Edid({{2, NameDescriptor("Wide   \n     ")}}), "Wide"},
        {"non-ASCII bytes", Edid({{3, NameDescriptor("Ecran \xE9t\xE9\n   ")}}), "Ecran ?t?"},
        {"control characters", Edid({{3, NameDescriptor("Bad\x1B[1mRed\x07\x85\x7F")}}), "Bad?[1mRed???"},
        {"ended by a zero", Edid({{3, NameDescriptor(std::string("Zero\0\0\0\0\0\0\0\0\0", 13))}}), "Zero"},
        {"no name", Edid({{0, timing}, {1, std::string("\x00\x00\x00\xFF\x00SIM00001\n    ", 18)}}), ""},
        {"a timing whose fourth byte is 0xFC", Edid({{0, timing}}), ""},
        {"a wrong header", "\x01" + Edid({{3, NameDescriptor("Nope\n        ")}}).substr(1), ""},
        {"127 bytes", Edid({{3, NameDescriptor("Short\n       ")}}).substr(0, 127), ""},
        {"nothing", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, MonitorNameFromEdid(c.edid)) << c.what;
}

TEST(IsDisplayAdapterName, RefusesBusesThatCarryOtherDevices)
{
    // The driver alone does not decide: amdgpu and i915 each appear with buses that lead to
    // displays and with ones that do not, so the adapter's name is needed as well.
    const struct
    {
        const char* name;
        const char* driver;
        const char* otherDevices;  // what the listing says the adapter carries, or "" for a display adapter
    } cases[] = {
        {"SMBus I801 adapter at f040", "i801_smbus", "SMBus"},
        {"Synopsys DesignWare I2C adapter", "i915", "DesignWare"},
        {"AMDGPU SMU", "amdgpu", "AMDGPU SMU"},
        {"AMDGPU DM i2c OEM bus", "amdgpu", "the OEM bus"},
        {"AMDGPU DM i2c hw bus 0", "amdgpu", ""},
        {"NVIDIA i2c adapter 1 at 1:00.0", "nvidia", ""},
        {"DPMST", "i915", ""},
        {"i915 gmbus dpb", "i915", ""},
        {"i915 gmbus panel", "i915", "a laptop panel's LVDS pin"},
        {"AUX A/DP-1", "", ""},
        {"nvkm-0000:01:00.0-bus-0005", "nouveau", ""},
        {"nvkm-0000:01:00.0-aux-0007", "nouveau", ""},
        {"nouveau-0000:01:00.0-1", "nouveau", "nouveau's other buses"},
    };
    for (const auto& c : cases) {
        // One column serves both functions: an empty reason has to go together with a yes from
        // IsDisplayAdapterName, so the two cannot drift apart unnoticed.
        EXPECT_EQ(*c.otherDevices == '\0', IsDisplayAdapterName(c.name, c.driver)) << c.name << " on " << c.driver;
        EXPECT_EQ(c.otherDevices, OtherDevicesAdapter(c.name, c.driver)) << c.name << " on " << c.driver;
    }
}

// The common record the tests start from, with connector, bus, adapter and level filled in
// whatever the kind. Tests about a missing connector or bus have to clear those fields.
SCREEN Screen(SCREEN_KIND kind, VERDICT verdict, const char* detail, bool read)
{
    SCREEN screen;
    screen.connector = "DP-1";
    screen.bus = "i2c-4";
    screen.adapter = "AUX A/DP-1";
    screen.backlight = kind == KIND_DDC ? "" : "ddcci4";
    screen.kind = kind;
    screen.name = "Studio\tScreen";
    screen.verdict = verdict;
    screen.detail = detail;
    screen.read = read;
    screen.minimum = 5;
    screen.maximum = 100;
    // 70 in 5..100 is 65 / 95 = 68.4 %, and the listing shows 69%. Rounding up pairs with rounding
    // the level down: 69 % of 95 is 65.55, which plus 5 cuts to 70.
    screen.current = 70;
    return screen;
}

// A bus one of whose addresses a kernel driver owns: the driver as its link names it, else the device's name.
SCREEN Owned(VERDICT verdict, const char* driver, const char* device)
{
    // The detail holds the name the reason prints, so it falls back to the device when the driver
    // is unknown; the driver field, left empty, selects the other wording.
    SCREEN screen = Screen(KIND_NONE, verdict, *driver ? driver : device, false);
    screen.driver = driver;
    return screen;
}

SCREEN Adapter(const char* adapter)
{
    SCREEN screen = Screen(KIND_NONE, VERDICT_NO_EDID, "", false);
    screen.adapter = adapter;
    return screen;
}

SCREEN Connector(const char* connector, bool read)
{
    SCREEN screen = Screen(KIND_DDC, VERDICT_DDC, "", read);
    screen.connector = connector;
    return screen;
}

SCREEN Level(uint32_t current, uint32_t minimum, uint32_t maximum)
{
    SCREEN screen = Screen(KIND_DDC, VERDICT_DDC, "", true);
    screen.current = current;
    screen.minimum = minimum;
    screen.maximum = maximum;
    return screen;
}

TEST(ListingLine, OneLineOfFieldsAScriptCanSplit)
{
    // A screen line has eight tab-separated fields and a left-out line six, so stray tabs or
    // carriage returns in names become spaces and other control characters become ?. The verdict
    // counts as well as read: a record that was read but has an empty range is left out. A level
    // beyond its range shows as 0% or 100% while the raw number is printed unchanged, as with 250
    // of 200.
    const struct
    {
        const char* what;
        SCREEN screen;
        const char* expected;
    } cases[] = {
        {"a screen over DDC/CI", Screen(KIND_DDC, VERDICT_DDC, "", true),
         "screen\tStudio Screen\tDP-1\ti2c-4\t69%\t70\t5\t100"},
        {"a screen through a backlight", Screen(KIND_DDCCI_BACKLIGHT, VERDICT_BACKLIGHT, "", true),
         "screen\tStudio Screen\tDP-1\tbacklight ddcci4\t69%\t70\t5\t100"},
        {"not read: left out", Screen(KIND_DDC, VERDICT_NO_ANSWER, "", false),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\tno DDC/CI answer: turn DDC/CI on in the monitor's own "
         "menu (some docks and KVM switches do not pass it on)"},
        {"read, with an empty range", Screen(KIND_DDC, VERDICT_EMPTY_RANGE, "", true),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\tits brightness range is empty (a maximum of 0)"},
        {"every {} filled", Owned(VERDICT_DRIVER_OWNS, "ddcci", "ddcci"),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\tthe kernel driver ddcci owns its DDC/CI address 0x37, "
         "and no backlight device of it sets the monitor: load its backlight part (\"sudo modprobe ddcci_backlight\"), "
         "or unload ddcci to use DDC/CI here (\"sudo modprobe -r ddcci\")"},
        {"a driver whose name cannot be read", Owned(VERDICT_DRIVER_OWNS, "", "ddcci"),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\ta kernel driver owns its DDC/CI address 0x37 (its "
         "device there is named \"ddcci\"), and no backlight device of it sets the monitor: unload that driver to use "
         "DDC/CI here (\"lsmod\" lists the loaded ones)"},
        {"a driver at 0x50", Owned(VERDICT_EDID_OWNED, "at24", "24c02"),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\tthe kernel driver at24 owns address 0x50, where a "
         "monitor's EDID would be: never spoken to"},
        {"an unnamed driver at 0x50", Owned(VERDICT_EDID_OWNED, "", "24c02"),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\ta kernel driver owns address 0x50 (its device there "
         "is named \"24c02\"), where a monitor's EDID would be: never spoken to"},
        {"a detail with a tab", Screen(KIND_NONE, VERDICT_OPEN_FAILED, "No\tsuch device", false),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\tthe bus could not be opened: No such device"},
        // What sysfs names may hold reaches no terminal: escapes, bells, C1 controls, DEL.
        {"an adapter's name with a terminal's escapes", Adapter("\x1b]0;owned\x07\x1b[2J"),
         "left-out\tStudio Screen\tDP-1\ti2c-4\t?]0;owned??[2J\tno valid EDID at 0x50: no monitor there"},
        {"a device's name in the reason",
         Screen(KIND_NONE, VERDICT_EDID_OWNED,
                "24c\x9b"
                "02\x7f",
                false),
         "left-out\tStudio Screen\tDP-1\ti2c-4\tAUX A/DP-1\ta kernel driver owns address 0x50 (its device there "
         "is named \"24c?02?\"), where a monitor's EDID would be: never spoken to"},
        {"a connector's name", Connector("DP-\r1\x1b[0m", true),
         "screen\tStudio Screen\tDP- 1?[0m\ti2c-4\t69%\t70\t5\t100"},
        {"a level past the maximum", Level(250, 0, 200), "screen\tStudio Screen\tDP-1\ti2c-4\t100%\t250\t0\t200"},
        {"a level below the minimum", Level(3, 5, 100), "screen\tStudio Screen\tDP-1\ti2c-4\t0%\t3\t5\t100"},
        {"a level of a 0..255 range", Level(102, 0, 255), "screen\tStudio Screen\tDP-1\ti2c-4\t40%\t102\t0\t255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ListingLine(c.screen)) << c.what;
}

// The desk's records, each a screen or a bus or device left out, named by its verdict.
SCREENS Desk(std::vector<SCREEN> items)
{
    SCREENS screens;
    screens.items = std::move(items);
    return screens;
}

SCREEN Named(SCREEN screen, const char* name)
{
    screen.name = name;
    return screen;
}

TEST(NothingSetCause, TellsFirstWhatAPersonCanMend)
{
    SCREEN set = Screen(KIND_DDC, VERDICT_DDC, "", true);
    set.set = true;
    SCREEN refused = Named(Screen(KIND_PANEL_BACKLIGHT, VERDICT_BACKLIGHT_REFUSED, "AccessDenied", true), "Panel");
    SCREEN noDev = Named(Screen(KIND_NONE, VERDICT_NO_I2C_DEV, "i2c-4", false), "i2c-4");
    SCREEN noRights = Named(Screen(KIND_NONE, VERDICT_NO_RIGHTS, "i2c-5", false), "i2c-5");
    SCREEN owned = Named(Owned(VERDICT_DRIVER_OWNS, "ddcci", "ddcci"), "Owned");
    owned.kind = KIND_DDC;
    SCREEN held = Named(Screen(KIND_DDC, VERDICT_HELD, "", false), "Held");
    SCREEN dark = Named(Screen(KIND_DDC, VERDICT_NO_ANSWER, "", false), "Dark");
    SCREEN flat = Named(Screen(KIND_DDC, VERDICT_EMPTY_RANGE, "", true), "Flat");
    SCREEN onOff = Named(Screen(KIND_PANEL_BACKLIGHT, VERDICT_BACKLIGHT_ON_OFF, "", false), "Switch");
    SCREEN locked = Named(Screen(KIND_PANEL_BACKLIGHT, VERDICT_BACKLIGHT_LOCKED, "", false), "Locked");
    SCREEN dim = Named(Screen(KIND_PANEL_BACKLIGHT, VERDICT_BACKLIGHT_EMPTY_RANGE, "", false), "Dim");
    // Left out by choice, not by a fault: never the cause.
    SCREEN panelBus = Named(Screen(KIND_NONE, VERDICT_PANEL_BUS, "eDP-1", false), "Panel");
    SCREEN smbus = Screen(KIND_NONE, VERDICT_OTHER_DEVICES, "SMBus", false);
    SCREEN disconnected = Screen(KIND_NONE, VERDICT_DISCONNECTED, "", false);
    SCREEN sysfsOnly = Screen(KIND_NONE, VERDICT_NO_BUS, "", false);
    // Screen has filled in a connector, a bus and a backlight; clearing the last two leaves a
    // connected output that no DDC bus belongs to.
    sysfsOnly.bus.clear();
    sysfsOnly.backlight.clear();
    smbus.backlight.clear();
    // Without a connector this adapter is no sign of a display output, so a desk of it alone
    // counts as having no graphics card.
    smbus.connector.clear();
    SCREEN unplugged = disconnected;
    unplugged.bus.clear();
    unplugged.backlight.clear();
    // The cause is picked by rank, not by place on the desk; in several rows the winner is listed
    // last. The ranks run from logind's refusal through a missing i2c-dev, missing rights, an
    // owning driver, a held bus and silence to an on/off device and an empty range; a locked
    // backlight goes ahead of silence. For {held, owned} the answer is thus the driver. When no
    // record has such a fault, the connectors tell which of the general sentences fits.
    const struct
    {
        const char* what;
        std::vector<SCREEN> desk;
        const char* expected;  // the start of the cause
    } cases[] = {
        {"one screen set", {dark, set, held}, ""},
        {"logind's refusal before all",
         {dark, held, owned, noRights, noDev, refused},
         "Panel: the backlight could not"},
        {"i2c-dev before the rights", {noRights, dark, noDev}, "i2c-4: no /dev/i2c-4"},
        {"the rights before a driver", {owned, noRights}, "i2c-5: you may not open /dev/i2c-5"},
        {"a driver before a held bus", {held, owned}, "Owned: the kernel driver ddcci owns"},
        {"a held bus before silence", {dark, held}, "Held: other programs held the bus"},
        {"silence before an on/off device", {onOff, dark}, "Dark: no DDC/CI answer"},
        {"a locked backlight before an on/off device",
         {onOff, locked, dark},
         "Locked: other programs held its backlight for more than 3 seconds"},
        {"an on/off device before an empty range", {flat, onOff}, "Switch: its backlight device has a maximum of 1"},
        {"a backlight's empty range", {dim}, "Dim: its backlight device's range is empty"},
        {"what was left out by choice is no cause", {panelBus, disconnected, flat}, "Flat: its brightness range is"},
        // An empty desk: the one cause the connectors show.
        {"no connector at all", {smbus}, "No graphics card with a display output was found"},
        {"nothing at all", {}, "No graphics card with a display output was found"},
        {"every output disconnected", {smbus, unplugged}, "No monitor is connected"},
        {"a connected output without a bus", {unplugged, smbus, sysfsOnly}, "The graphics driver offers no DDC bus"},
        {"a display bus without a monitor", {panelBus}, "No screen was found: no monitor answered"},
    };
    for (const auto& c : cases) {
        std::string cause = NothingSetCause(Desk(c.desk));
        EXPECT_EQ(0u, cause.find(c.expected)) << c.what << ": " << cause;
    }
}

TEST(NotSetText, NamesEveryMonitorThatTookNoLevel)
{
    SCREEN set = Named(Screen(KIND_DDC, VERDICT_DDC, "", true), "Set");
    set.set = true;
    SCREEN refused = Named(Screen(KIND_DDC, VERDICT_NO_ANSWER, "", true), "Refused");  // read, then not set
    SCREEN dark = Named(Screen(KIND_DDC, VERDICT_NO_ANSWER, "", false), "Dark");
    SCREEN hostile = Named(Screen(KIND_DDC, VERDICT_HELD, "", false), "Held");
    hostile.connector = "DP-\x1b[2J";
    SCREEN smbus = Screen(KIND_NONE, VERDICT_OTHER_DEVICES, "SMBus", false);
    // The text is for a desk partly set, so it is empty when no screen took a level, which is
    // NothingSetCause's part. Left-out buses such as SMBus go unmentioned; monitors are joined by
    // semicolons, with one full stop at the end.
    const struct
    {
        const char* what;
        std::vector<SCREEN> desk;
        const char* expected;
    } cases[] = {
        {"all set", {set, smbus}, ""},
        {"nothing set: the cause tells", {dark}, ""},
        {"read but not set, and not read",
         {set, refused, dark},
         "Refused (DP-1) was not set: no DDC/CI answer: turn DDC/CI on in the monitor's own menu (some docks and KVM "
         "switches do not pass it on); Dark (DP-1) was not set: no DDC/CI answer: turn DDC/CI on in the monitor's own "
         "menu (some docks and KVM switches do not pass it on)."},
        {"a connector's escapes",
         {set, hostile},
         "Held (DP-?[2J) was not set: other programs held the bus for more than 3 seconds: try again in a moment."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, NotSetText(Desk(c.desk))) << c.what;
}

TEST(StepLevel, LandsOnWholePercentagesOfEachRange)
{
    // The level becomes a percentage rounded up, moves by the step within 0..100 and turns back
    // into a level rounded down. 100 of 255 is 39.2 %, so 40, plus 5 is 45, and 114.75 cuts to
    // 114. Where that lands on the same level, as 4 of 10 plus 5 does with 4.5, it moves by one
    // level instead, unless already at the end. In the largest range 100 times the maximum does
    // not fit 32 bits.
    const struct
    {
        const char* what;
        uint32_t current, minimum, maximum;
        int step;
        uint32_t expected;
    } cases[] = {
        {"up on 0..100", 40, 0, 100, 10, 50},
        {"down on 0..100", 40, 0, 100, -10, 30},
        {"up on 0..255, from 40 %", 102, 0, 255, 5, 114},
        {"from a level between two percentages, up", 100, 0, 255, 5, 114},
        {"from a level between two percentages, down", 100, 0, 255, -5, 89},
        {"clamped at the maximum", 95, 0, 100, 10, 100},
        {"clamped at the minimum", 5, 0, 100, -10, 0},
        {"a level above the maximum, down", 300, 0, 200, -10, 180},
        {"a level above the maximum, up", 300, 0, 200, 10, 200},
        {"a panel below its floor, up", 10, 50, 1000, 10, 145},
        {"a panel below its floor, down", 10, 50, 1000, -10, 50},
        {"a small range still moves by a level", 4, 0, 10, 5, 5},
        {"a small range, down", 4, 0, 10, -5, 3},
        {"a small range at its end", 10, 0, 10, 5, 10},
        {"an empty range", 0, 0, 0, 10, emptyRangeLevel},
        {"the largest range", 0, 0, 0xFFFFFFFF, 100, 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, StepLevel(c.current, c.minimum, c.maximum, c.step)) << c.what;
    // Ten steps of 5 from 40 % land on 90 % of any range.
    for (uint32_t maximum : {100u, 255u, 1000u, 937u, 65535u}) {
        uint32_t level = MapPercentToBrightness(40, 0, maximum);
        // Each result feeds the next step, so a rounding error would add up. Rounding one way and
        // back cancels it: 45 % of 937 is 421.65, cut to 421, which reads back as 44.93 % and
        // rounds up to 45 again.
        for (int i = 0; i < 10; i++)
            level = StepLevel(level, 0, maximum, 5);
        EXPECT_EQ(MapPercentToBrightness(90, 0, maximum), level) << "0.." << maximum;
        for (int i = 0; i < 10; i++)
            level = StepLevel(level, 0, maximum, -5);
        EXPECT_EQ(MapPercentToBrightness(40, 0, maximum), level) << "0.." << maximum << ", back";
    }
}

TEST(IsLaptopPanel, KnowsTheInternalConnectors)
{
    // The type before the first dash has to match as a whole: eDPX-1 begins like eDP-1 and is
    // still refused.
    const struct
    {
        const char* connector;
        bool expected;
    } cases[] = {
        {"eDP-1", true},     {"LVDS-1", true},  {"DSI-1", true},    {"DP-1", false},
        {"HDMI-A-1", false}, {"eDPX-1", false}, {"DVI-D-1", false}, {"Virtual-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, IsLaptopPanel(c.connector)) << c.connector;
}

TEST(IsValidEdid, ChecksHeaderChecksumAndSize)
{
    std::string valid = Edid({{3, NameDescriptor("Valid\n       ")}});
    unsigned char sum = 0;
    for (char byte : valid)
        sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(byte));
    // Brings the total of all 128 bytes to a multiple of 256, which is the rule for an EDID block.
    // Byte 127 was 0 while the sum was taken, and for a sum of 0 the 0x100 cuts to a 0 byte.
    valid[127] = char(0x100 - sum);
    std::string badChecksum = valid;
    badChecksum[127] = char(badChecksum[127] + 1);
    std::string badHeader = valid;
    // One more in the header and one less in the checksum cancel out, so this block can fail on
    // its header alone.
    badHeader[7] = 0x01;
    badHeader[127] = char(badHeader[127] - 1);  // the sum still right
    // The 129-byte row adds a zero, which leaves header and sum right, so the size is what refuses
    // it.
    const struct
    {
        const char* what;
        std::string edid;
        bool expected;
    } cases[] = {
        {"valid", valid, true},
        {"a wrong checksum", badChecksum, false},
        {"a wrong header", badHeader, false},
        {"127 bytes", valid.substr(0, 127), false},
        {"129 bytes", valid + '\0', false},
        {"all 0xFF", std::string(128, char(0xFF)), false},
        {"nothing", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, IsValidEdid(c.edid)) << c.what;
}

TEST(FrameRequest, AddsDestinationLengthAndChecksum)
{
    // The message is 0x51, 0x80 plus the payload's length, the payload and a checksum. The
    // checksum is the XOR of these bytes and of the destination 0x6E, which is itself not in the
    // message: 6E ^ 51 ^ 82 ^ 01 ^ 10 = AC. A level goes high byte first, so 300 is 01 2C.
    const struct
    {
        std::vector<unsigned char> payload;
        std::vector<unsigned char> expected;
    } cases[] = {
        {{0x01, 0x10}, {0x51, 0x82, 0x01, 0x10, 0xAC}},                          // get VCP 0x10
        {{0x03, 0x10, 0x00, 0x46}, {0x51, 0x84, 0x03, 0x10, 0x00, 0x46, 0xEE}},  // set it to 70
        {{0x03, 0x10, 0x01, 0x2C}, {0x51, 0x84, 0x03, 0x10, 0x01, 0x2C, 0x85}},  // set it to 300
    };
    for (const auto& c : cases) {
        unsigned char message[8] = {};
        size_t length = FrameRequest(c.payload.data(), c.payload.size(), message);
        EXPECT_EQ(c.expected, std::vector<unsigned char>(message, message + length));
    }
}

TEST(ParseBrightnessReply, TellsValuesFromRefusalsFromNoise)
{
    // The reply holds the maximum before the current level, high byte first: 00 64 then 00 32 is
    // 50 of 100. Its checksum is an XOR that starts from 0x50. The rows for another feature and
    // another opcode have checksums that match, so the feature or opcode alone has to refuse them;
    // the null message's matches too, but it carries no value. A doubled 6E is skipped once and a
    // surplus byte after the checksum is ignored, but a reply without its checksum byte asks for a
    // retry.
    const struct
    {
        const char* what;
        std::vector<unsigned char> reply;
        ssize_t length;  // what read() gave
        VCP_REPLY expected;
        uint32_t current = 0, maximum = 0;
    } cases[] = {
        {"50 of 100", {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2}, 11, VCP_VALUE, 50, 100},
        {"16-bit values",
         {0x6E, 0x88, 0x02, 0x00, 0x10, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0xE5},
         11,
         VCP_VALUE,
         0xABCD,
         0x1234},
        {"unsupported", {0x6E, 0x88, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA5}, 11, VCP_UNSUPPORTED},
        {"null message", {0x6E, 0x80, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0}, 11, VCP_RETRY},
        {"bad checksum", {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF3}, 11, VCP_RETRY},
        {"short read", {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2}, 10, VCP_RETRY},
        {"read failed", {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2}, -1, VCP_RETRY},
        {"another feature", {0x6E, 0x88, 0x02, 0x00, 0x12, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF0}, 11, VCP_RETRY},
        {"another opcode", {0x6E, 0x88, 0x03, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF3}, 11, VCP_RETRY},
        {"all 0xFF", std::vector<unsigned char>(11, 0xFF), 11, VCP_RETRY},
        {"read as 12 bytes",
         {0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2, 0xFF},
         12,
         VCP_VALUE,
         50,
         100},
        {"6E sent twice",
         {0x6E, 0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF2},
         12,
         VCP_VALUE,
         50,
         100},
        {"6E twice, bad checksum",
         {0x6E, 0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32, 0xF3},
         12,
         VCP_RETRY},
        {"6E twice, cut short", {0x6E, 0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32}, 11, VCP_RETRY},
        {"6E three times", {0x6E, 0x6E, 0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 0x64, 0x00, 0x32}, 12, VCP_RETRY},
    };
    for (const auto& c : cases) {
        // No row expects 7, so a value left alone can be told from one written.
        uint32_t current = 7, maximum = 7;
        EXPECT_EQ(c.expected, ParseBrightnessReply(c.reply.data(), c.length, &current, &maximum)) << c.what;
        if (c.expected == VCP_VALUE) {
            EXPECT_EQ(c.current, current) << c.what;
            EXPECT_EQ(c.maximum, maximum) << c.what;
        } else {
            EXPECT_EQ(7u, current) << c.what << ": left as it was";
        }
    }
}

}  // namespace
