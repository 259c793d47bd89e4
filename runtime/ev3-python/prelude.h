// Python's values and errors for the native EV3 Python build. lower.py puts
// this text at the top of every program it lowers to C++.
#include "ev3.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

// A Python error: the exception's name and text, and the program's line.
struct kvpy_python_error
{
    const char *kind;
    std::string text;
    int line;
};
[[noreturn]] static inline void kvpy_raise(const char *kind, const std::string &text, int line)
{
    throw kvpy_python_error{kind, text, line};
}
// Whether an except clause naming handler takes the error.
static inline bool kvpy_catches(const kvpy_python_error &error, const char *handler)
{
    const std::string h = handler;
    const std::string k = error.kind;
    return h == k || h == "Exception" || h == "BaseException"
           || (h == "ArithmeticError" && (k == "ZeroDivisionError" || k == "OverflowError"))
           || (h == "LookupError" && k == "IndexError");
}
[[noreturn]] static inline void kvpy_overflow(int line)
{
    kvpy_raise("OverflowError", "integer does not fit in 64 bits", line);
}

// A list shares its items between the names bound to it, as in Python.
template <typename T> struct kvpy_list
{
    std::shared_ptr<std::deque<T>> items = std::make_shared<std::deque<T>>();
    kvpy_list() = default;
    kvpy_list(std::initializer_list<T> values) : items(std::make_shared<std::deque<T>>(values)) {}
    explicit kvpy_list(std::deque<T> values) : items(std::make_shared<std::deque<T>>(std::move(values))) {}
    bool operator==(const kvpy_list &other) const { return *items == *other.items; }
    bool operator!=(const kvpy_list &other) const { return *items != *other.items; }
    bool operator<(const kvpy_list &other) const { return *items < *other.items; }
};
template <typename T> struct kvpy_is_list : std::false_type {};
template <typename T> struct kvpy_is_list<kvpy_list<T>> : std::true_type {};
template <typename T> constexpr bool kvpy_integer = std::is_integral_v<T>;

// A number whose kind the program decides while it runs (x = 1, later
// x = 2.5; max(5, 2.5)): a bool, an int or a float, printed and computed as
// Python does with the kind it holds. Used only where the kind is not known
// before the run.
struct kvpy_num
{
    enum Kind : unsigned char { Bool, Int, Float };
    Kind kind = Int;
    long long i = 0; // Bool and Int
    double f = 0;    // Float
    kvpy_num() = default;
    template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0> kvpy_num(T value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            kind = Bool;
            i = value;
        } else if constexpr (std::is_integral_v<T>) {
            i = (long long)value;
        } else {
            kind = Float;
            f = double(value);
        }
    }
    bool isFloat() const { return kind == Float; }
    double real() const { return kind == Float ? f : double(i); }
    explicit operator double() const { return real(); }
    explicit operator bool() const { return kind == Float ? f != 0 : i != 0; }
    kvpy_num operator+() const { return kind == Float ? kvpy_num(f) : kvpy_num(i); }
};
template <typename T> constexpr bool kvpy_is_num = std::is_same_v<T, kvpy_num>;
template <typename A, typename B> constexpr bool kvpy_dynamic = kvpy_is_num<A> || kvpy_is_num<B>;
// -1, 0 or 1, or 2 when a NaN leaves them unordered. An int and a float
// compare exactly, as in Python, not through the int's nearest double.
static inline int kvpy_order(const kvpy_num &x, const kvpy_num &y)
{
    if (!x.isFloat() && !y.isFloat())
        return x.i < y.i ? -1 : x.i > y.i;
    if (x.isFloat() && y.isFloat()) {
        if (std::isnan(x.f) || std::isnan(y.f))
            return 2;
        return x.f < y.f ? -1 : x.f > y.f;
    }
    const bool flip = x.isFloat();
    const long long n = flip ? y.i : x.i;
    const double d = flip ? x.f : y.f;
    int r;
    if (std::isnan(d))
        return 2;
    if (d >= 9223372036854775808.0) {
        r = -1;
    } else if (d < -9223372036854775808.0) {
        r = 1;
    } else {
        const double whole = std::floor(d);
        const long long w = (long long)whole;
        r = n < w ? -1 : n > w ? 1 : (d > whole ? -1 : 0);
    }
    return flip ? (r == 2 ? 2 : -r) : r;
}
#define KVPY_NUM_COMPARE(op, test)                                                                                     \
    static inline bool operator op(const kvpy_num &a, const kvpy_num &b)                                               \
    {                                                                                                                  \
        const int r = kvpy_order(a, b);                                                                                \
        return test;                                                                                                   \
    }                                                                                                                  \
    template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>                                          \
    static inline bool operator op(const kvpy_num &a, const T &b)                                                      \
    {                                                                                                                  \
        return a op kvpy_num(b);                                                                                       \
    }                                                                                                                  \
    template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>                                          \
    static inline bool operator op(const T &a, const kvpy_num &b)                                                      \
    {                                                                                                                  \
        return kvpy_num(a) op b;                                                                                       \
    }
KVPY_NUM_COMPARE(==, r == 0)
KVPY_NUM_COMPARE(!=, r != 0)
KVPY_NUM_COMPARE(<, r == -1)
KVPY_NUM_COMPARE(<=, r == -1 || r == 0)
KVPY_NUM_COMPARE(>, r == 1)
KVPY_NUM_COMPARE(>=, r == 1 || r == 0)
#undef KVPY_NUM_COMPARE
// An operation on a number of run-time kind: the integer form when both
// hold integers, the float form otherwise; a float operand known before the
// run gives a plain double.
template <typename A, typename B, typename IntOp, typename RealOp>
static inline auto kvpy_mixed(const A &a, const B &b, IntOp intOp, RealOp realOp)
{
    const kvpy_num x(a), y(b);
    if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B>)
        return double(realOp(x.real(), y.real()));
    else if (x.isFloat() || y.isFloat())
        return kvpy_num(double(realOp(x.real(), y.real())));
    else
        return kvpy_num(intOp(x.i, y.i));
}

// --- text as Python sees it: a sequence of characters ----------------------
static inline std::vector<std::string> kvpy_chars(const std::string &text)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}
static inline long long kvpy_len(const std::string &text)
{
    long long n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}
static inline long long kvpy_len(const char *text) { return kvpy_len(std::string(text)); }
template <typename T> static inline long long kvpy_len(const kvpy_list<T> &list) { return (long long)list.items->size(); }

// --- checked 64-bit integers ------------------------------------------------
template <typename A, typename B> static inline auto kvpy_add(const A &a, const B &b, int line)
{
    if constexpr (kvpy_dynamic<A, B>) {
        return kvpy_mixed(a, b, [line](long long x, long long y) { return kvpy_add(x, y, line); },
                          [line](double x, double y) { return kvpy_add(x, y, line); });
    } else if constexpr (kvpy_integer<A> && kvpy_integer<B>) {
        long long r;
        if (__builtin_add_overflow((long long)a, (long long)b, &r))
            kvpy_overflow(line);
        return r;
    } else if constexpr (kvpy_is_list<A>::value) {
        std::deque<typename decltype(a.items)::element_type::value_type> items = *a.items;
        items.insert(items.end(), b.items->begin(), b.items->end());
        return A(std::move(items));
    } else {
        return a + b;
    }
}
template <typename A, typename B> static inline auto kvpy_sub(const A &a, const B &b, int line)
{
    if constexpr (kvpy_dynamic<A, B>) {
        return kvpy_mixed(a, b, [line](long long x, long long y) { return kvpy_sub(x, y, line); },
                          [line](double x, double y) { return kvpy_sub(x, y, line); });
    } else if constexpr (kvpy_integer<A> && kvpy_integer<B>) {
        long long r;
        if (__builtin_sub_overflow((long long)a, (long long)b, &r))
            kvpy_overflow(line);
        return r;
    } else {
        return a - b;
    }
}
template <typename T> static inline T kvpy_repeat(const T &value, long long times)
{
    T out{};
    if constexpr (kvpy_is_list<T>::value) {
        for (long long i = 0; i < times; ++i)
            out.items->insert(out.items->end(), value.items->begin(), value.items->end());
    } else {
        for (long long i = 0; i < times; ++i)
            out += value;
    }
    return out;
}
template <typename A, typename B> static inline auto kvpy_mul(const A &a, const B &b, int line)
{
    if constexpr (kvpy_dynamic<A, B>) {
        return kvpy_mixed(a, b, [line](long long x, long long y) { return kvpy_mul(x, y, line); },
                          [line](double x, double y) { return kvpy_mul(x, y, line); });
    } else if constexpr (kvpy_integer<A> && kvpy_integer<B>) {
        long long r;
        if (__builtin_mul_overflow((long long)a, (long long)b, &r))
            kvpy_overflow(line);
        return r;
    } else if constexpr (std::is_same_v<A, std::string> || kvpy_is_list<A>::value) {
        return kvpy_repeat(a, (long long)b);
    } else if constexpr (std::is_same_v<B, std::string> || kvpy_is_list<B>::value) {
        return kvpy_repeat(b, (long long)a);
    } else {
        return a * b;
    }
}
template <typename A> static inline auto kvpy_neg(const A &a, int line)
{
    if constexpr (kvpy_is_num<A>) {
        return a.isFloat() ? kvpy_num(-a.f) : kvpy_num(kvpy_neg(a.i, line));
    } else if constexpr (kvpy_integer<A>) {
        if ((long long)a == std::numeric_limits<long long>::min())
            kvpy_overflow(line);
        return -(long long)a;
    } else {
        return -a;
    }
}
template <typename A> static inline auto kvpy_abs(const A &a, int line)
{
    if constexpr (kvpy_is_num<A>)
        return a.isFloat() ? kvpy_num(std::fabs(a.f)) : kvpy_num(kvpy_abs(a.i, line));
    else if constexpr (kvpy_integer<A>)
        return (long long)a < 0 ? kvpy_neg(a, line) : (long long)a;
    else
        return std::fabs(a);
}
template <typename A, typename B> static inline long long kvpy_shift(const A &a, const B &b, bool left, int line)
{
    if ((long long)b < 0)
        kvpy_raise("ValueError", "negative shift count", line);
    const long long x = (long long)a;
    if (!left)
        return b >= 63 ? (x < 0 ? -1 : 0) : x >> (long long)b;
    if (x == 0)
        return 0;
    if (b >= 63)
        kvpy_overflow(line);
    const long long r = (long long)((unsigned long long)x << (long long)b);
    if ((r >> (long long)b) != x)
        kvpy_overflow(line);
    return r;
}
// a ** b for an integer and an exponent of 0 or more.
template <typename A, typename B> static inline auto kvpy_pow(const A &a, const B &b, int line)
{
    if constexpr (kvpy_integer<A> && kvpy_integer<B>) {
        long long result = 1, base = (long long)a, e = (long long)b;
        while (e > 0) {
            if (e & 1)
                result = kvpy_mul(result, base, line);
            e >>= 1;
            if (e > 0)
                base = kvpy_mul(base, base, line);
        }
        return result;
    } else {
        if (double(a) == 0 && double(b) < 0)
            kvpy_raise("ZeroDivisionError", "0.0 cannot be raised to a negative power", line);
        return std::pow(double(a), double(b));
    }
}
// a ** b whose kind Python decides while it runs: an int for integers and
// an exponent of 0 or more, a float otherwise.
template <typename A, typename B> static inline kvpy_num kvpy_pow_num(const A &a, const B &b, int line)
{
    const kvpy_num x(a), y(b);
    if (!x.isFloat() && !y.isFloat() && y.i >= 0)
        return kvpy_pow(x.i, y.i, line);
    return kvpy_pow(x.real(), y.real(), line);
}
template <typename A, typename B> static inline double kvpy_div(const A &a, const B &b, int line)
{
    if constexpr (kvpy_dynamic<A, B>) {
        const kvpy_num x(a), y(b);
        if (y.real() == 0)
            kvpy_raise("ZeroDivisionError", x.isFloat() || y.isFloat() ? "float division by zero" : "division by zero", line);
        return x.real() / y.real();
    }
    if (b == 0)
        kvpy_raise("ZeroDivisionError", kvpy_integer<A> && kvpy_integer<B> ? "division by zero" : "float division by zero", line);
    return double(a) / double(b);
}
template <typename A, typename B> static inline auto kvpy_floordiv(const A &a, const B &b, int line)
{
    if constexpr (kvpy_dynamic<A, B>) {
        return kvpy_mixed(a, b, [line](long long x, long long y) { return kvpy_floordiv(x, y, line); },
                          [line](double x, double y) { return kvpy_floordiv(x, y, line); });
    } else if constexpr (kvpy_integer<A> && kvpy_integer<B>) {
        const long long x = (long long)a, y = (long long)b;
        if (y == 0)
            kvpy_raise("ZeroDivisionError", "integer division or modulo by zero", line);
        if (y == -1)
            return kvpy_neg(x, line);
        long long q = x / y;
        if (x % y != 0 && ((x < 0) != (y < 0)))
            --q;
        return q;
    } else {
        if (b == 0)
            kvpy_raise("ZeroDivisionError", "float floor division by zero", line);
        return std::floor(double(a) / double(b));
    }
}
template <typename A, typename B> static inline auto kvpy_mod(const A &a, const B &b, int line)
{
    if constexpr (kvpy_dynamic<A, B>) {
        return kvpy_mixed(a, b, [line](long long x, long long y) { return kvpy_mod(x, y, line); },
                          [line](double x, double y) { return kvpy_mod(x, y, line); });
    } else if constexpr (kvpy_integer<A> && kvpy_integer<B>) {
        const long long x = (long long)a, y = (long long)b;
        if (y == 0)
            kvpy_raise("ZeroDivisionError", "integer modulo by zero", line);
        if (y == -1)
            return 0LL;
        long long r = x % y;
        if (r != 0 && ((r < 0) != (y < 0)))
            r += y;
        return r;
    } else {
        if (b == 0)
            kvpy_raise("ZeroDivisionError", "float modulo", line);
        const double x = double(a), y = double(b);
        double r = std::fmod(x, y);
        if (r != 0 && ((r < 0) != (y < 0)))
            r += y;
        return r;
    }
}

// --- str() and repr() as CPython writes values ----------------------------
static inline std::string kvpy_float_text(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char digits[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(digits, sizeof digits, "%.*e", precision - 1, value);
        if (std::strtod(digits, nullptr) == value)
            break;
    }
    // digits is [-]d[.ddd]e[+-]xx: the significant digits and the exponent.
    std::string text = digits;
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string mantissa = text.substr(0, e);
    const bool negative = mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string significant;
    for (char c : mantissa)
        if (c != '.')
            significant += c;
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0." + std::string(std::size_t(-exponent - 1), '0') + significant;
        } else if (std::size_t(exponent) + 1 >= significant.size()) {
            out += significant + std::string(std::size_t(exponent) + 1 - significant.size(), '0') + ".0";
        } else {
            out += significant.substr(0, std::size_t(exponent) + 1) + "." + significant.substr(std::size_t(exponent) + 1);
        }
        return out;
    }
    out += significant.substr(0, 1);
    if (significant.size() > 1)
        out += "." + significant.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + tail;
}
static inline std::string kvpy_quote(const std::string &text)
{
    const char quote = text.find('\'') != std::string::npos && text.find('"') == std::string::npos ? '"' : '\'';
    std::string out(1, quote);
    for (char c : text) {
        if (c == '\\' || c == quote)
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + quote;
}
template <typename T> static inline std::string kvpy_str(const T &value);
template <typename T> static inline std::string kvpy_repr(const T &value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return kvpy_quote(value);
    else if constexpr (std::is_convertible_v<T, const char *>)
        return kvpy_quote(value);
    else
        return kvpy_str(value);
}
template <typename T> static inline std::string kvpy_str(const T &value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_convertible_v<T, const char *>) {
        return std::string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return kvpy_float_text(double(value));
    } else if constexpr (kvpy_is_num<T>) {
        if (value.kind == kvpy_num::Bool)
            return value.i ? "True" : "False";
        return value.isFloat() ? kvpy_float_text(value.f) : std::to_string(value.i);
    } else if constexpr (kvpy_is_list<T>::value) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.items->size(); ++i)
            out += (i ? ", " : "") + kvpy_repr((*value.items)[i]);
        return out + "]";
    } else {
        return std::to_string((long long)value);
    }
}

// --- print() ------------------------------------------------------------------
// Whole lines go out as the runtime's lines; the rest waits for its newline.
static inline std::string &kvpy_pending_output()
{
    static std::string pending;
    return pending;
}
static inline void kvpy_write(const std::string &text)
{
    std::string &pending = kvpy_pending_output();
    pending += text;
    std::size_t start = 0;
    for (std::size_t newline; (newline = pending.find('\n', start)) != std::string::npos; start = newline + 1)
        pellamy::detail::printLine(pending.substr(start, newline - start));
    pending.erase(0, start);
}
static inline void kvpy_flush_output()
{
    std::string &pending = kvpy_pending_output();
    if (!pending.empty()) {
        std::fputs(pending.c_str(), stdout);
        std::fflush(stdout);
        pending.clear();
    }
}
static inline void kvpy_print_parts(std::string &, const std::string &) {}
template <typename T, typename... Rest>
static inline void kvpy_print_parts(std::string &out, const std::string &sep, const T &first, const Rest &...rest)
{
    out += kvpy_str(first);
    if constexpr (sizeof...(Rest) > 0) {
        out += sep;
        kvpy_print_parts(out, sep, rest...);
    }
}
// The values come in a tuple made with braces, so that they are worked out
// from left to right as Python does.
template <typename... Values>
static inline void kvpy_print(const std::string &sep, const std::string &end, const std::tuple<Values...> &values)
{
    std::string out;
    std::apply([&](const Values &...v) { kvpy_print_parts(out, sep, v...); }, values);
    kvpy_write(out + end);
}

// --- int(), float(), round() ---------------------------------------------------
static inline std::string kvpy_strip_space(const std::string &text)
{
    const char *space = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}
static inline long long kvpy_int_of_text(const std::string &text, int line)
{
    const std::string t = kvpy_strip_space(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    unsigned long long value = 0;
    bool digits = false, overflow = false, valid = i < t.size();
    for (; i < t.size() && valid; ++i) {
        const char c = t[i];
        if (c == '_' && digits && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9')
            continue;
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        digits = true;
        const unsigned long long next = value * 10 + unsigned(c - '0');
        if (value > (std::numeric_limits<unsigned long long>::max() - 9) / 10 || next > (1ULL << 63))
            overflow = true;
        else
            value = next;
    }
    if (!valid || !digits)
        kvpy_raise("ValueError", "invalid literal for int() with base 10: " + kvpy_quote(text), line);
    if (overflow || (!negative && value > (unsigned long long)std::numeric_limits<long long>::max()))
        kvpy_overflow(line);
    return negative ? (long long)(0 - value) : (long long)value;
}
template <typename T> static inline long long kvpy_int(const T &value, int line)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_convertible_v<T, const char *>) {
        return kvpy_int_of_text(std::string(value), line);
    } else if constexpr (std::is_floating_point_v<T>) {
        const double x = double(value);
        if (std::isnan(x))
            kvpy_raise("ValueError", "cannot convert float NaN to integer", line);
        if (std::isinf(x))
            kvpy_raise("OverflowError", "cannot convert float infinity to integer", line);
        const double t = std::trunc(x);
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
            kvpy_overflow(line);
        return (long long)t;
    } else if constexpr (kvpy_is_num<T>) {
        return value.isFloat() ? kvpy_int(value.f, line) : value.i;
    } else {
        return (long long)value;
    }
}
template <typename T> static inline double kvpy_float(const T &value, int line)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_convertible_v<T, const char *>) {
        const std::string text = kvpy_strip_space(std::string(value));
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] != '_' || (i > 0 && i + 1 < text.size() && std::isdigit((unsigned char)text[i - 1])
                                   && std::isdigit((unsigned char)text[i + 1])))
                plain += text[i];
        char *end = nullptr;
        const double x = plain.empty() ? 0 : std::strtod(plain.c_str(), &end);
        const bool hex = plain.find_first_of("xX") != std::string::npos;
        if (plain.empty() || hex || end != plain.c_str() + plain.size())
            kvpy_raise("ValueError", "could not convert string to float: " + kvpy_quote(std::string(value)), line);
        return x;
    } else {
        return double(value);
    }
}
template <typename T> static inline bool kvpy_bool(const T &value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return !value.empty();
    else if constexpr (kvpy_is_list<T>::value)
        return !value.items->empty();
    else
        return value != 0;
}
// round(x): the nearest integer, halves to the even one.
template <typename T> static inline long long kvpy_round(const T &value, int line)
{
    if constexpr (kvpy_is_num<T>) {
        return value.isFloat() ? kvpy_round(value.f, line) : value.i;
    } else if constexpr (kvpy_integer<T>) {
        return (long long)value;
    } else {
        const double x = double(value);
        if (std::isnan(x))
            kvpy_raise("ValueError", "cannot convert float NaN to integer", line);
        if (std::isinf(x))
            kvpy_raise("OverflowError", "cannot convert float infinity to integer", line);
        double r = std::round(x);
        if (std::fabs(x - std::trunc(x)) == 0.5)
            r = 2.0 * std::round(x / 2.0);
        return kvpy_int(r, line);
    }
}
// round(x, n): x correctly rounded to n decimals, as CPython does.
template <typename T, typename N> static inline auto kvpy_round(const T &value, const N &digits, int line)
{
    const long long n = (long long)digits;
    if constexpr (kvpy_is_num<T>) {
        return value.isFloat() ? kvpy_num(kvpy_round(value.f, n, line)) : kvpy_num(kvpy_round(value.i, n, line));
    } else if constexpr (kvpy_integer<T>) {
        if (n >= 0)
            return (long long)value;
        if (n < -18)
            return 0LL;
        long long p = 1;
        for (long long i = 0; i < -n; ++i)
            p *= 10;
        const long long x = (long long)value;
        long long q = kvpy_floordiv(x, p, line), r = x - q * p;
        if (2 * r > p || (2 * r == p && (q & 1)))
            ++q;
        return kvpy_mul(q, p, line);
    } else {
        const double x = double(value);
        if (!std::isfinite(x) || n > 308)
            return x;
        if (n >= 0) {
            std::vector<char> text(std::size_t(n) + 330);
            std::snprintf(text.data(), text.size(), "%.*f", int(n), x);
            return std::strtod(text.data(), nullptr);
        }
        if (n < -308)
            return 0.0 * x;
        const double p = std::pow(10.0, double(-n));
        double q = x / p;
        double r = std::round(q);
        if (std::fabs(q - std::trunc(q)) == 0.5)
            r = 2.0 * std::round(q / 2.0);
        return r * p;
    }
}

// min() and max() of numbers, or of a list's items.
template <typename T> static inline T kvpy_extreme(const kvpy_list<T> &list, bool greatest, const char *name, int line)
{
    if (list.items->empty())
        kvpy_raise("ValueError", std::string(name) + "() arg is an empty sequence", line);
    T best = list.items->front();
    for (const T &item : *list.items)
        if (greatest ? best < item : item < best)
            best = item;
    return best;
}
template <typename T> static inline T kvpy_min(int line, const kvpy_list<T> &list) { return kvpy_extreme(list, false, "min", line); }
template <typename T> static inline T kvpy_max(int line, const kvpy_list<T> &list) { return kvpy_extreme(list, true, "max", line); }
// The kind of min() and max() of several numbers: their own when they all
// have the same, else the one the run decides (max(5, 2.5) is the int 5).
template <typename T>
using kvpy_plain_t = std::conditional_t<std::is_same_v<T, bool> || !std::is_arithmetic_v<T>, T,
                                        std::conditional_t<std::is_integral_v<T>, long long, double>>;
template <typename A, typename... Rest>
using kvpy_extreme_t = std::conditional_t<(std::is_same_v<kvpy_plain_t<A>, kvpy_plain_t<Rest>> && ...), kvpy_plain_t<A>, kvpy_num>;
template <typename A, typename B, typename... Rest> static inline auto kvpy_min(int line, const A &a, const B &b, const Rest &...rest)
{
    using T = kvpy_extreme_t<A, B, Rest...>;
    T best = b < a ? T(b) : T(a);
    if constexpr (sizeof...(Rest) > 0)
        return kvpy_min(line, best, rest...);
    else
        return best;
}
template <typename A, typename B, typename... Rest> static inline auto kvpy_max(int line, const A &a, const B &b, const Rest &...rest)
{
    using T = kvpy_extreme_t<A, B, Rest...>;
    T best = a < b ? T(b) : T(a);
    if constexpr (sizeof...(Rest) > 0)
        return kvpy_max(line, best, rest...);
    else
        return best;
}

// --- indexing and slicing -----------------------------------------------------
static inline long long kvpy_position(long long index, long long size, const char *what, int line)
{
    const long long at = index < 0 ? index + size : index;
    if (at < 0 || at >= size)
        kvpy_raise("IndexError", std::string(what) + " index out of range", line);
    return at;
}
template <typename T> static inline T &kvpy_at(const kvpy_list<T> &list, long long index, int line)
{
    return (*list.items)[std::size_t(kvpy_position(index, (long long)list.items->size(), "list", line))];
}
template <typename T> static inline T kvpy_index(const kvpy_list<T> &list, long long index, int line)
{
    return kvpy_at(list, index, line);
}
static inline std::string kvpy_index(const std::string &text, long long index, int line)
{
    const std::vector<std::string> chars = kvpy_chars(text);
    return chars[std::size_t(kvpy_position(index, (long long)chars.size(), "string", line))];
}
// The positions a slice takes, as CPython's slice.indices() gives them.
static inline std::vector<long long> kvpy_slice_positions(long long size, bool hasStart, long long start, bool hasStop,
                                                        long long stop, long long step, int line)
{
    if (step == 0)
        kvpy_raise("ValueError", "slice step cannot be zero", line);
    auto adjust = [&](bool given, long long v, long long low, long long high, long long fallback) {
        if (!given)
            return fallback;
        if (v < 0)
            v = std::max(v + size, low);
        return std::min(v, high);
    };
    const long long first = step > 0 ? adjust(hasStart, start, 0, size, 0) : adjust(hasStart, start, -1, size - 1, size - 1);
    const long long last = step > 0 ? adjust(hasStop, stop, 0, size, size) : adjust(hasStop, stop, -1, size - 1, -1);
    std::vector<long long> out;
    for (long long i = first; step > 0 ? i < last : i > last; i += step)
        out.push_back(i);
    return out;
}
template <typename T>
static inline kvpy_list<T> kvpy_slice(const kvpy_list<T> &list, bool hasStart, long long start, bool hasStop, long long stop,
                                  long long step, int line)
{
    std::deque<T> out;
    for (long long i : kvpy_slice_positions((long long)list.items->size(), hasStart, start, hasStop, stop, step, line))
        out.push_back((*list.items)[std::size_t(i)]);
    return kvpy_list<T>(std::move(out));
}
static inline std::string kvpy_slice(const std::string &text, bool hasStart, long long start, bool hasStop, long long stop,
                                   long long step, int line)
{
    const std::vector<std::string> chars = kvpy_chars(text);
    std::string out;
    for (long long i : kvpy_slice_positions((long long)chars.size(), hasStart, start, hasStop, stop, step, line))
        out += chars[std::size_t(i)];
    return out;
}
// for x in ...: the items as they are when the loop starts.
template <typename T> static inline std::deque<T> kvpy_items(const kvpy_list<T> &list) { return *list.items; }
static inline std::vector<std::string> kvpy_items(const std::string &text) { return kvpy_chars(text); }

// --- list and text methods ------------------------------------------------------
template <typename T, typename V> static inline void kvpy_append(const kvpy_list<T> &list, const V &value)
{
    list.items->push_back(T(value));
}
template <typename T, typename V> static inline void kvpy_list_insert(const kvpy_list<T> &list, long long index, const V &value)
{
    const long long size = (long long)list.items->size();
    const long long at = index < 0 ? std::max(index + size, 0LL) : std::min(index, size);
    list.items->insert(list.items->begin() + at, T(value));
}
template <typename T> static inline T kvpy_list_pop(const kvpy_list<T> &list, int line)
{
    if (list.items->empty())
        kvpy_raise("IndexError", "pop from empty list", line);
    T value = list.items->back();
    list.items->pop_back();
    return value;
}
template <typename T> static inline T kvpy_list_pop(const kvpy_list<T> &list, long long index, int line)
{
    if (list.items->empty())
        kvpy_raise("IndexError", "pop from empty list", line);
    const long long at = kvpy_position(index, (long long)list.items->size(), "pop", line);
    T value = (*list.items)[std::size_t(at)];
    list.items->erase(list.items->begin() + at);
    return value;
}
template <typename T, typename V> static inline long long kvpy_list_index(const kvpy_list<T> &list, const V &value, int line)
{
    for (std::size_t i = 0; i < list.items->size(); ++i)
        if ((*list.items)[i] == value)
            return (long long)i;
    kvpy_raise("ValueError", kvpy_repr(value) + " is not in list", line);
}
// count of a list (a text's count is below).
template <typename T, typename V> static inline long long kvpy_count(const kvpy_list<T> &list, const V &value)
{
    long long n = 0;
    for (const T &item : *list.items)
        n += item == value;
    return n;
}
template <typename T> static inline void kvpy_list_sort(const kvpy_list<T> &list)
{
    std::stable_sort(list.items->begin(), list.items->end());
}
template <typename T> static inline void kvpy_list_reverse(const kvpy_list<T> &list)
{
    std::reverse(list.items->begin(), list.items->end());
}
template <typename T> static inline kvpy_list<T> kvpy_sorted(const kvpy_list<T> &list)
{
    std::deque<T> items = *list.items;
    std::stable_sort(items.begin(), items.end());
    return kvpy_list<T>(std::move(items));
}
// Upper and lower case of Latin and Cyrillic letters.
static inline std::string kvpy_case(const std::string &text, bool upper)
{
    std::string out;
    for (const std::string &c : kvpy_chars(text)) {
        const unsigned char a = (unsigned char)c[0];
        if (c.size() == 1) {
            out += char(upper ? std::toupper(a) : std::tolower(a));
            continue;
        }
        if (c.size() == 2) {
            unsigned code = ((a & 0x1F) << 6) | ((unsigned char)c[1] & 0x3F);
            if (upper && code >= 0x430 && code <= 0x44F)
                code -= 0x20;
            else if (upper && code >= 0x450 && code <= 0x45F)
                code -= 0x50;
            else if (!upper && code >= 0x410 && code <= 0x42F)
                code += 0x20;
            else if (!upper && code >= 0x400 && code <= 0x40F)
                code += 0x50;
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
            continue;
        }
        out += c;
    }
    return out;
}
static inline std::string kvpy_upper(const std::string &text) { return kvpy_case(text, true); }
static inline std::string kvpy_lower(const std::string &text) { return kvpy_case(text, false); }
static inline bool kvpy_is_space(const std::string &c) { return c.size() == 1 && std::strchr(" \t\n\r\f\v", c[0]) && c[0]; }
static inline std::string kvpy_strip_chars(const std::string &text, const std::string *chars, bool left, bool right)
{
    const std::vector<std::string> all = kvpy_chars(text);
    const std::vector<std::string> set = chars ? kvpy_chars(*chars) : std::vector<std::string>();
    auto strip = [&](const std::string &c) {
        return chars ? std::find(set.begin(), set.end(), c) != set.end() : kvpy_is_space(c);
    };
    std::size_t first = 0, last = all.size();
    while (left && first < last && strip(all[first]))
        ++first;
    while (right && last > first && strip(all[last - 1]))
        --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i)
        out += all[i];
    return out;
}
static inline std::string kvpy_strip(const std::string &text) { return kvpy_strip_chars(text, nullptr, true, true); }
static inline std::string kvpy_strip(const std::string &text, const std::string &chars) { return kvpy_strip_chars(text, &chars, true, true); }
static inline std::string kvpy_lstrip(const std::string &text) { return kvpy_strip_chars(text, nullptr, true, false); }
static inline std::string kvpy_lstrip(const std::string &text, const std::string &chars) { return kvpy_strip_chars(text, &chars, true, false); }
static inline std::string kvpy_rstrip(const std::string &text) { return kvpy_strip_chars(text, nullptr, false, true); }
static inline std::string kvpy_rstrip(const std::string &text, const std::string &chars) { return kvpy_strip_chars(text, &chars, false, true); }
static inline long long kvpy_find(const std::string &text, const std::string &part)
{
    const std::size_t at = text.find(part);
    return at == std::string::npos ? -1 : kvpy_len(text.substr(0, at));
}
static inline long long kvpy_count(const std::string &text, const std::string &part)
{
    if (part.empty())
        return kvpy_len(text) + 1;
    long long n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}
static inline std::string kvpy_replace(const std::string &text, const std::string &old, const std::string &with)
{
    if (old.empty()) {
        std::string out = with;
        for (const std::string &c : kvpy_chars(text))
            out += c + with;
        return out;
    }
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(old, from)) != std::string::npos; from = at + old.size())
        out += text.substr(from, at - from) + with;
    return out + text.substr(from);
}
static inline bool kvpy_startswith(const std::string &text, const std::string &part) { return text.compare(0, part.size(), part) == 0; }
static inline bool kvpy_endswith(const std::string &text, const std::string &part)
{
    return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}
static inline kvpy_list<std::string> kvpy_split(const std::string &text)
{
    std::deque<std::string> out;
    std::string word;
    bool inWord = false;
    for (const std::string &c : kvpy_chars(text)) {
        if (kvpy_is_space(c)) {
            if (inWord)
                out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(word);
    return kvpy_list<std::string>(std::move(out));
}
static inline kvpy_list<std::string> kvpy_split(const std::string &text, const std::string &separator, int line)
{
    if (separator.empty())
        kvpy_raise("ValueError", "empty separator", line);
    std::deque<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return kvpy_list<std::string>(std::move(out));
}
static inline std::string kvpy_join(const std::string &separator, const kvpy_list<std::string> &parts)
{
    std::string out;
    for (std::size_t i = 0; i < parts.items->size(); ++i)
        out += (i ? separator : std::string()) + (*parts.items)[i];
    return out;
}
static inline bool kvpy_isdigit(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
static inline bool kvpy_isalpha(const std::string &text)
{
    const std::vector<std::string> chars = kvpy_chars(text);
    return !chars.empty() && std::all_of(chars.begin(), chars.end(), [](const std::string &c) {
        if (c.size() == 1)
            return std::isalpha((unsigned char)c[0]) != 0;
        if (c.size() != 2)
            return false;
        const unsigned code = (((unsigned char)c[0] & 0x1F) << 6) | ((unsigned char)c[1] & 0x3F);
        return code >= 0x400 && code <= 0x45F;
    });
}

// An uncaught error ends the program as the runtime's other run-time errors
// do: "Ошибка выполнения: <name>: <text> (строка <line>)" and exit status 1.
static inline int kvpy_uncaught(const kvpy_python_error &error)
{
    kvpy_flush_output();
    std::fflush(stdout);
    std::fprintf(stderr, "Ошибка выполнения: %s: %s (строка %d)\n", error.kind, error.text.c_str(), error.line);
    std::fflush(stderr);
    return 1;
}
