// Built with the studio: fails the build when runtime/ev3.h lacks one of the
// EV3 names the other routes take or the editor offers, or gives it another
// type, value, result or arguments.

#include "ev3.h"

#include <type_traits>

#define EV3_NAME(cppType, vmType, spelling, value)                                                                     \
    static_assert(std::is_same_v<std::remove_cv_t<decltype(spelling)>, cppType>, "type of " #spelling " in ev3.h");    \
    static_assert(static_cast<int>(spelling) == (value), "value of " #spelling " in ev3.h");
#include "core/EV3Names.def"
#undef EV3_NAME

// The task of the calls in the library table.
void Monitor();

#define EV3_TYPE(word, type) static_assert(sizeof(type) > 0, "type " #word " in ev3.h");
#define EV3_CONSTANT(cppType, spelling, value)                                                                         \
    static_assert(std::is_same_v<std::remove_cv_t<decltype(spelling)>, cppType>, "type of " #spelling " in ev3.h");    \
    static_assert(static_cast<int>(spelling) == (value), "value of " #spelling " in ev3.h");
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)                                                 \
    static_assert(std::is_same_v<decltype(name least), result>, "result or required arguments of " #name " in ev3.h"); \
    static_assert(std::is_same_v<decltype(name fullest), result>, "arguments of " #name " in ev3.h");
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
