// SPDX-License-Identifier: MIT
// A windowed program has no console for the default terminate handler's
// message, and replacing it keeps the name demangler out of the executable.
#include <windows.h>

namespace __gnu_cxx {

// msvcrt's abort() would show a "Runtime Error!" box. The process ends at once and
// silently instead, with exit code 3, the code abort() gives, so that the end
// still shows as a failure.
void __verbose_terminate_handler()
{
    TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace __gnu_cxx
