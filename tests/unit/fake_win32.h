// SPDX-License-Identifier: MIT
// What a test sees of the host-side platform: the scenario it sets up, the calls
// the simulated monitors received, and what was written to the debugger output.
#pragma once

#include <string>
#include <vector>

// Benchmarks pass recordCalls false so that the call log does not grow.
void FakeLoadScenario(const std::string& scenarioText, bool recordCalls = true);
const std::vector<std::string>& FakeCalls();
const std::vector<std::wstring>& FakeDebugWrites();
size_t FakeOpenHandles();
bool FakeInPlatformCall();                  // true while a simulated Windows call runs
std::vector<unsigned> FakeCurrentLevels();  // every monitor's brightness, scenario order
