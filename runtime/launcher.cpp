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

// The program defines one of the two; the other stays a null weak reference.
int ev3_user_main() __attribute__((weak));
int ev3_user_main(int argc, char **argv) __attribute__((weak));

int main(int argc, char **argv)
{
    std::string error;
    if (!pellamy::detail::startBackend(&error)) {
        std::fprintf(stderr, "Kelvaris EV3: %s\n", error.c_str());
        return 2;
    }
    int (*const plain)() = ev3_user_main;
    int (*const withArguments)(int, char **) = ev3_user_main;
    const int status = withArguments ? withArguments(argc, argv) : plain ? plain() : 0;
    // Tasks may still run: leave without destroying what they use.
    std::fflush(nullptr);
    std::_Exit(status);
}
