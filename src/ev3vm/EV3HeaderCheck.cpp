// Built with the studio: fails the build when runtime/ev3.h lacks one of the
// EV3 names the other routes take, or gives it another type or value.

#include "ev3.h"

#include <type_traits>

#define EV3_NAME(cppType, vmType, spelling, value)                                                                     \
    static_assert(std::is_same_v<std::remove_cv_t<decltype(spelling)>, cppType>, "type of " #spelling " in ev3.h");    \
    static_assert(static_cast<int>(spelling) == (value), "value of " #spelling " in ev3.h");
#include "core/EV3Names.def"
#undef EV3_NAME
