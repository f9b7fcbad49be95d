// SPDX-License-Identifier: MIT
// A run over the screens: finding them, then setting them. While it lasts, a
// session holds open what the run speaks to (each DDC/CI monitor's bus, locked
// as other DDC/CI programs lock it, and each backlight with the system bus that
// sets it) and gives each back once: when the screen is set, or when the
// session ends. It is moved, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "screens.h"

struct BACKLIGHT;
struct DDC_MONITOR;

class SESSION
{
public:
    SESSION() = default;
    SESSION(SESSION&& other) noexcept;
    SESSION& operator=(SESSION&& other) noexcept;
    SESSION(const SESSION&) = delete;
    SESSION& operator=(const SESSION&) = delete;
    ~SESSION();

    // Whether the model's screen of this index is open to be set.
    bool IsOpen(size_t index) const;
    // Gives back that screen's bus or backlight, no sooner than the monitor may
    // hear the next program.
    void Close(size_t index);
    void CloseAll();

private:
    friend SCREENS FindScreens(SESSION& session);
    friend SESSION OpenScreens(SCREENS& model, const std::vector<size_t>& which, bool ask);
    friend void ReadLevels(SESSION& session, SCREENS& screens, const std::vector<size_t>& which);
    friend bool SetScreen(SESSION& session, SCREENS& screens, size_t index, uint32_t level);

    // One slot of each per screen of the model the session was opened for.
    std::vector<DDC_MONITOR*> monitors;
    std::vector<BACKLIGHT*> lights;
};

// Finds every screen, opens it (the buses locked, in turn, as other DDC/CI
// programs lock them) and reads its range and level, the DDC/CI monitors'
// replies awaited together. The screens read stay open in the session; nothing
// is written.
SCREENS FindScreens(SESSION& session);
// The same for a look only: everything is given back before it returns.
SCREENS FindScreens();

// Opens the model's screens of these indices again, as the run that found them
// did, without looking for them: no EDID is read, no other bus is taken, and a
// DDC/CI monitor's range and level stay as the model has them (a backlight's
// are read again, from sysfs) unless ask, which asks each monitor for them, to
// be read by ReadLevels. One that cannot be opened gets its verdict.
SESSION OpenScreens(SCREENS& model, const std::vector<size_t>& which, bool ask = false);
// Reads the replies of the open DDC/CI monitors of these indices, asked when
// their buses were opened; one that does not answer is given back.
void ReadLevels(SESSION& session, SCREENS& screens, const std::vector<size_t>& which);

// Sets the open screen of this index to a level, writes its trace line, and
// gives whether it took it; the model records how it went.
bool SetScreen(SESSION& session, SCREENS& screens, size_t index, uint32_t level);
// Gives back what the runs of this thread keep between them (their connection
// to systemd-logind); a thread that ran calls it as it ends.
void EndRuns();

// Sets every open screen that has a level here (one per screen of the model;
// none leaves it as it is), writes one trace line for each, and gives them
// back; the model records how each went.
void SetScreens(SESSION& session, SCREENS& screens, const std::vector<std::optional<uint32_t>>& levels);
