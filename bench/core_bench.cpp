// SPDX-License-Identifier: MIT
// The core's cost per monitor over simulated monitors: it should stay flat as
// the number of monitors grows.
#include "brightness_core.h"
#include "fake_win32.h"

#include <chrono>
#include <cstdio>
#include <string>

int main()
{
    const int sizes[] = {1, 10, 100, 10000};
    for (int monitors : sizes) {
        std::string scenario = "display\n";
        for (int i = 0; i < monitors; i++)
            scenario += "monitor 0 50 100 Simulated monitor " + std::to_string(i) + "\n";
        // Enough rounds for about a million monitor applications at each size.
        int rounds = 1000000 / monitors;
        if (rounds < 20)
            rounds = 20;
        double best = 1e300;
        for (int repeat = 0; repeat < 5; repeat++) {
            FakeLoadScenario(scenario, false);
            auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < rounds; r++)
                ApplyBrightnessPercent(r % 101);
            std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
            double perMonitor = elapsed.count() / (double(rounds) * monitors);
            if (perMonitor < best)
                best = perMonitor;
        }
        std::printf("core: %6d monitors  %8.1f ns per monitor (best of 5, %d applications each)\n", monitors, best,
                    rounds);
    }
    return 0;
}
