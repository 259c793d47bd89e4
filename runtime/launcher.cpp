// The program's entry: opens the back-end (the 2D command server, or the
// brick's devices) and runs the user's main, which the studio's wrapper
// compiled as ev3_user_main.

#include "ev3.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellamy::detail {
bool startBackend(std::string *error);
}

int main()
{
    std::string error;
    if (!pellamy::detail::startBackend(&error)) {
        std::fprintf(stderr, "Kelvaris EV3: %s\n", error.c_str());
        return 2;
    }
    const int status = ev3_user_main();
    // Tasks may still run: leave without destroying what they use.
    std::fflush(nullptr);
    std::_Exit(status);
}
