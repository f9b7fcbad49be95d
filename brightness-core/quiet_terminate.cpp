// A windowed program has no console for the default terminate handler's
// message, and replacing it keeps the name demangler out of the executable.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    std::abort();
}

} // namespace __gnu_cxx
