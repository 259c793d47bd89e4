// Built with the studio: fails the build when runtime/ev3.h lacks one of the
// EV3 names the other routes take or the editor offers, or gives it another
// type, value, result or arguments. The default values themselves are held
// to the table by tests/ev3vm/tst_EV3HeaderDefaults.cpp.

#include "ev3.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#define EV3_NAME(cppType, vmType, spelling, value)                                                                     \
    static_assert(std::is_same_v<std::remove_cv_t<decltype(spelling)>, cppType>, "type of " #spelling " in ev3.h");    \
    static_assert(static_cast<int>(spelling) == (value), "value of " #spelling " in ev3.h");
#include "core/EV3Names.def"
#undef EV3_NAME

// The task of the calls in the library table.
void Monitor();

namespace {

// The parameters of a table line without a default ("..." aside), in front.
constexpr int requiredParameters(const char *parameters)
{
    int count = 0;
    bool any = false, defaulted = false, dots = false, quoted = false;
    for (const char *c = parameters;; ++c) {
        if (*c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (*c == ',' || *c == '\0') {
            if (any && !defaulted && !dots)
                ++count;
            if (*c == '\0')
                return count;
            any = defaulted = dots = false;
        } else if (*c == '=') {
            defaulted = true;
        } else if (*c == '.') {
            dots = true;
        } else if (*c != ' ') {
            any = true;
        }
    }
}

// Whether the call takes the first N of the given arguments alone.
template <std::size_t N, typename Call, typename Arguments, std::size_t... I>
constexpr bool takesFirst(std::index_sequence<I...>)
{
    return std::is_invocable_v<Call, std::tuple_element_t<I, Arguments>...>;
}
template <std::size_t N, typename Call, typename Arguments> constexpr bool takesFirst()
{
    if constexpr (N > std::tuple_size_v<Arguments>)
        return false;
    else
        return takesFirst<N, Call, Arguments>(std::make_index_sequence<N>());
}

static_assert(requiredParameters("") == 0);
static_assert(requiredParameters("port, speed, degrees, brake = true, wait = true") == 3);
static_assert(requiredParameters("x, y, text, ...") == 3);
static_assert(requiredParameters("question, left = \"Нет, да\", right = \"Да\"") == 1);

} // namespace

// Every overload of a name, for the tests on argument lists.
#define EV3_CALLER(name) [](auto &&...arguments) -> decltype(name(std::forward<decltype(arguments)>(arguments)...)) {}

#define EV3_TYPE(word, type) static_assert(sizeof(type) > 0, "type " #word " in ev3.h");
#define EV3_CONSTANT(cppType, spelling, value)                                                                         \
    static_assert(std::is_same_v<std::remove_cv_t<decltype(spelling)>, cppType>, "type of " #spelling " in ev3.h");    \
    static_assert(static_cast<int>(spelling) == (value), "value of " #spelling " in ev3.h");
// A parameter that the table requires has no default in ev3.h: the call
// without the last required argument is refused.
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)                                                 \
    static_assert(std::is_same_v<decltype(name least), result>, "result or required arguments of " #name " in ev3.h"); \
    static_assert(std::is_same_v<decltype(name fullest), result>, "arguments of " #name " in ev3.h");                  \
    static_assert(requiredParameters(parameters) == 0                                                                  \
                      || !takesFirst<std::size_t(requiredParameters(parameters) - 1), decltype(EV3_CALLER(name)),      \
                                     decltype(std::make_tuple fullest)>(),                                             \
                  "a default in ev3.h for a required argument of " #name);
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
