#pragma once

// The runtime of EV3 BASIC programs (C++17 and C++20): the translator writes
// program.cpp against these names. Every BASIC value is a Value; arrays are
// values too, indexed by the text of their index.

#include "ev3.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kv_basic {

enum class Error {
    InvalidRange,
    SmallStep,
    MotorPort,
    MissingMotor,
    SingleMotor,
    PairOfMotors,
    SensorPort,
    SensorMode,
    SensorIndex,
    SensorConfiguration,
    SensorUnknown,
    VectorSize,
    InvalidCharacter,
    InvalidLED,
    FileHandle,
    FileWrite,
    FileRead,
    InvalidNote,
    MailboxId,
    TextStyle,
    DivisionByZero,
    // Added later: the generated errorText names them only where the header
    // says it has them, so an older runtime folder still builds new programs.
    SteerTurn,
    MotorValue,
};
#define KV_BASIC_ERROR_COUNT 23

// Defined by the generated program, in the studio's interface language.
const char *errorText(Error code);

// Thrown by Program.End; main catches it and returns 0.
struct EndProgram {};

// A run-time error ends the program with its message and exit status 1.
[[noreturn]] inline void fail(Error code)
{
    std::fprintf(stderr, "%s\n", errorText(code));
    std::fflush(stderr);
    std::exit(1);
}

// The line of the caller: the generated program's #line directives make it
// the BASIC line.
#if defined(__GNUC__) || defined(__clang__) || (defined(_MSC_VER) && _MSC_VER >= 1926)
#define KV_BASIC_CALLER_LINE __builtin_LINE()
#else
#define KV_BASIC_CALLER_LINE 0
#endif

// The same with the program's line, in the form every runtime gives a
// run-time error and the studio's run reads back:
// "Ошибка выполнения: <message> (строка <line>)".
[[noreturn]] inline void fail(Error code, int line)
{
    if (line <= 0)
        fail(code);
    std::fprintf(stderr, "Ошибка выполнения: %s (строка %d)\n", errorText(code), line);
    std::fflush(stderr);
    std::exit(1);
}

// BASIC numbers are 32-bit floats, as the brick's bytecode computes them, so
// every route gives the same digits: each result is rounded to the nearest one.
inline double single(double n)
{
    constexpr double largest = double(FLT_MAX);
    constexpr double overflow = 3.4028235677973366e38; // FLT_MAX and half a step: rounds to infinity
    if (!(n == n))
        return n;
    if (std::fabs(n) >= overflow)
        return std::copysign(HUGE_VAL, n);
    if (std::fabs(n) > largest)
        return std::copysign(largest, n);
    return double(float(n));
}

class Value;
using Array = std::map<std::string, Value>;

class Value
{
public:
    Value() = default;
    Value(double number) : number_(single(number)), isNumber_(true) {}
    Value(int number) : number_(single(number)), isNumber_(true) {}
    Value(bool flag) : text_(flag ? "True" : "False") {}
    Value(const char *text) : text_(text ? text : "") {}
    Value(std::string text) : text_(std::move(text)) {}
#if defined(__cpp_char8_t)
    Value(const std::u8string &text) : text_(text.begin(), text.end()) {}
#endif

    bool truth() const
    {
        if (isNumber_)
            return number_ != 0;
        return text_.size() == 4 && (text_[0] == 'T' || text_[0] == 't') && (text_[1] == 'r' || text_[1] == 'R')
               && (text_[2] == 'u' || text_[2] == 'U') && (text_[3] == 'e' || text_[3] == 'E');
    }

    // A text that is a whole number reads as it; anything else reads as 0.
    double number() const
    {
        if (isNumber_)
            return number_;
        double value = 0;
        return parse(text_, value) ? single(value) : 0.0;
    }

    bool isNumeric() const
    {
        double ignored = 0;
        return isNumber_ || parse(text_, ignored);
    }

    int integer() const
    {
        const double n = number();
        if (!(n == n))
            return 0;
        if (n >= 2147483647.0)
            return std::numeric_limits<int>::max();
        if (n <= -2147483648.0)
            return std::numeric_limits<int>::min();
        return int(n);
    }

    std::string text() const
    {
        if (!isNumber_)
            return text_;
        // The brick's own format, so every build shows the same digits.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.7g", number_);
        return buffer;
    }

    // An element never written reads as 0, as on the brick.
    Value element(const Value &index) const
    {
        if (!array_)
            return Value(0.0);
        const auto it = array_->find(index.text());
        return it == array_->end() ? Value(0.0) : it->second;
    }

    Value &at(const Value &index)
    {
        if (!array_) {
            array_ = std::make_shared<Array>();
            isNumber_ = false;
            text_.clear();
        } else if (array_.use_count() > 1) {
            array_ = std::make_shared<Array>(*array_);
        }
        return (*array_)[index.text()];
    }

    std::size_t size() const { return array_ ? array_->size() : 0; }

private:
    static bool parse(const std::string &text, double &value)
    {
        if (text.empty())
            return false;
        const char *begin = text.c_str();
        char *end = nullptr;
        value = std::strtod(begin, &end);
        return end && *end == '\0' && end != begin && std::isfinite(value);
    }

    std::string text_;
    double number_ = 0;
    bool isNumber_ = false;
    std::shared_ptr<Array> array_;
};

inline Value add(const Value &a, const Value &b)
{
    if (a.isNumeric() && b.isNumeric())
        return Value(a.number() + b.number());
    return Value(a.text() + b.text());
}

inline Value divide(const Value &a, const Value &b, int line = KV_BASIC_CALLER_LINE)
{
    if (b.number() == 0)
        fail(Error::DivisionByZero, line);
    return Value(a.number() / b.number());
}

// Remainder with the sign of the dividend; by 0 the program ends.
inline Value modulo(const Value &a, const Value &b, int line = KV_BASIC_CALLER_LINE)
{
    if (b.number() == 0)
        fail(Error::DivisionByZero, line);
    return Value(std::fmod(a.number(), b.number()));
}

inline int compare(const Value &a, const Value &b)
{
    if (a.isNumeric() && b.isNumeric()) {
        const double x = a.number(), y = b.number();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = a.text().compare(b.text());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A For loop: inclusive in both directions. The counter starts at start
// and adds step after each check, in 32-bit floats as on the brick; a step
// that no longer changes it ends the program before the pass.
class Range
{
public:
    Range(const Value &start, const Value &limit, const Value &step, int line = KV_BASIC_CALLER_LINE)
        : current_(start.number()), limit_(limit.number()), step_(step.number()), line_(line)
    {
        if (!std::isfinite(current_) || !std::isfinite(limit_) || !std::isfinite(step_) || step_ == 0)
            fail(Error::InvalidRange, line_);
    }

    bool next(Value &variable)
    {
        if (step_ > 0 ? current_ > limit_ : current_ < limit_)
            return false;
        variable = Value(current_);
        const double following = single(current_ + step_);
        if (following == current_)
            fail(Error::SmallStep, line_);
        current_ = following;
        return true;
    }

private:
    double current_;
    double limit_;
    double step_;
    int line_;
};

// Assert.*: a failed check ends the program with its message.
inline void requireTrue(bool condition, const Value &message)
{
    if (condition)
        return;
    std::fprintf(stderr, "Assert: %s\n", message.text().c_str());
    std::fflush(stderr);
    std::exit(1);
}

// Mathematics.
// ev3.h's own, so a program that uses both namespaces sees one of each.
using ::DegreesToRadians;
using ::RadiansToDegrees;

inline Value randomNumber(const Value &maximum)
{
    static std::mt19937 generator{std::random_device{}()};
    const int top = std::max(1, maximum.integer());
    return Value(double(std::uniform_int_distribution<int>(1, top)(generator)));
}

// Text, counted in Unicode code points.
inline std::u32string decodeText(const Value &value)
{
    const std::string bytes = value.text();
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > bytes.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t code = length == 1 ? c : (c & (0x7F >> length));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(bytes[i + std::size_t(k)]) & 0x3F);
        out.push_back(code);
        i += std::size_t(length);
    }
    return out;
}

inline std::string encodeText(const std::u32string &text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Latin and Cyrillic letters change case; everything else stays.
inline Value textCase(const Value &value, bool upper)
{
    std::u32string text = decodeText(value);
    for (char32_t &c : text) {
        if (upper) {
            if ((c >= U'a' && c <= U'z') || (c >= 0x430 && c <= 0x44F))
                c -= 0x20;
            else if (c >= 0x450 && c <= 0x45F)
                c -= 0x50;
        } else {
            if ((c >= U'A' && c <= U'Z') || (c >= 0x410 && c <= 0x42F))
                c += 0x20;
            else if (c >= 0x400 && c <= 0x40F)
                c += 0x50;
        }
    }
    return Value(encodeText(text));
}

inline bool endsWith(const Value &text, const Value &end)
{
    const std::string a = text.text(), b = end.text();
    return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
}

inline Value textCharacter(const Value &code)
{
    const double n = code.number();
    if (!(n >= 1 && n <= 0x10FFFF) || n != std::floor(n) || (n >= 0xD800 && n <= 0xDFFF))
        fail(Error::InvalidCharacter);
    return Value(encodeText(std::u32string(1, char32_t(n))));
}

inline Value textCharacterCode(const Value &character)
{
    const std::u32string text = decodeText(character);
    if (text.empty())
        fail(Error::InvalidCharacter);
    return Value(double(text.front()));
}

// The 1-based position of the first occurrence, 0 when there is none.
inline Value textIndex(const Value &text, const Value &sub)
{
    const std::u32string a = decodeText(text), b = decodeText(sub);
    if (b.empty())
        return Value(0.0);
    const std::size_t at = a.find(b);
    return Value(at == std::u32string::npos ? 0.0 : double(at + 1));
}

inline Value subText(const Value &text, const Value &start, int length)
{
    const std::u32string a = decodeText(text);
    const long long from = (long long)start.integer() - 1;
    if (length <= 0 || from >= (long long)a.size())
        return Value(std::string());
    const long long begin = std::max(0LL, from);
    const long long end = std::min((long long)a.size(), from + (long long)length);
    if (end <= begin)
        return Value(std::string());
    return Value(encodeText(a.substr(std::size_t(begin), std::size_t(end - begin))));
}

// Bytes.
inline int byte(const Value &value) { return std::clamp(value.integer(), 0, 255); }

inline Value parseByte(const Value &text, int base)
{
    const std::string t = text.text();
    if (t.empty())
        return Value(0.0);
    char *end = nullptr;
    const long n = std::strtol(t.c_str(), &end, base);
    return Value(double((end && *end == '\0') ? std::clamp(n, 0L, 255L) : 0L));
}

inline Value byteFormat(const Value &value, int base, int width)
{
    static const char digits[] = "0123456789ABCDEF";
    int n = byte(value);
    std::string out(std::size_t(width), '0');
    for (int i = width - 1; i >= 0 && n > 0; --i, n /= base)
        out[std::size_t(i)] = digits[n % base];
    return Value(out);
}

// Vectors: arrays indexed 1 … n.
constexpr int largestVector = 1 << 20;

inline int vectorSize(const Value &size, int line = KV_BASIC_CALLER_LINE)
{
    const double n = size.number();
    if (!(n >= 0 && n <= largestVector) || n != std::floor(n))
        fail(Error::VectorSize, line);
    return int(n);
}

template<typename Function>
Value makeVector(int size, Function element)
{
    Value out;
    for (int i = 1; i <= size; ++i)
        out.at(Value(i)) = Value(double(element(i)));
    return out;
}

inline Value sortVector(const Value &size, const Value &source, int line = KV_BASIC_CALLER_LINE)
{
    const int n = vectorSize(size, line);
    std::vector<double> values;
    values.reserve(std::size_t(n));
    for (int i = 1; i <= n; ++i)
        values.push_back(source.element(Value(i)).number());
    std::sort(values.begin(), values.end());
    return makeVector(n, [&](int i) { return values[std::size_t(i - 1)]; });
}

// (rows x k) times (k x columns), both stored row by row from index 1.
inline Value multiplyVector(const Value &rows, const Value &columns, const Value &inner, const Value &a, const Value &b,
                            int line = KV_BASIC_CALLER_LINE)
{
    const int r = vectorSize(rows, line), c = vectorSize(columns, line), k = vectorSize(inner, line);
    if ((long long)r * c > largestVector || (long long)r * k > largestVector || (long long)k * c > largestVector)
        fail(Error::VectorSize, line);
    Value out;
    for (int i = 0; i < r; ++i) {
        for (int j = 0; j < c; ++j) {
            double sum = 0;
            for (int m = 0; m < k; ++m)
                sum += a.element(Value(i * k + m + 1)).number() * b.element(Value(m * c + j + 1)).number();
            out.at(Value(i * c + j + 1)) = Value(sum);
        }
    }
    return out;
}

// Program.
inline void delay(const Value &milliseconds) { Wait(std::max(0.0, milliseconds.number())); }

// Motors: a port text such as "BC" names the motors in the order written.
inline std::vector<MotorPort> motorPorts(const Value &ports)
{
    std::vector<MotorPort> out;
    for (const char c : ports.text()) {
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (upper < 'A' || upper > 'D')
            fail(Error::MotorPort);
        const MotorPort port = MotorPort(upper - 'A');
        if (std::find(out.begin(), out.end(), port) == out.end())
            out.push_back(port);
    }
    if (out.empty())
        fail(Error::MissingMotor);
    return out;
}

inline MotorPort oneMotor(const Value &ports)
{
    const std::vector<MotorPort> list = motorPorts(ports);
    if (list.size() != 1)
        fail(Error::SingleMotor);
    return list.front();
}

// A speed or power, -100 … 100; one that is not a number ends the program,
// as the brick's bytecode does.
inline double percent(const Value &value, int line)
{
    const double v = value.number();
    if (std::isnan(v))
        fail(Error::MotorValue, line);
    return std::clamp(v, -100.0, 100.0);
}

inline void start(const Value &ports, const Value &speed, int line = KV_BASIC_CALLER_LINE)
{
    const std::vector<MotorPort> list = motorPorts(ports);
    const double p = percent(speed, line);
    for (const MotorPort port : list)
        SetMotorSpeed(port, p);
}

inline void startPower(const Value &ports, const Value &power, int line = KV_BASIC_CALLER_LINE)
{
    const std::vector<MotorPort> list = motorPorts(ports);
    const double p = percent(power, line);
    for (const MotorPort port : list)
        SetMotorPower(port, p);
}

inline void startSync(const Value &ports, const Value &speed1, const Value &speed2,
                      int line = KV_BASIC_CALLER_LINE)
{
    const std::vector<MotorPort> pair = motorPorts(ports);
    if (pair.size() != 2)
        fail(Error::PairOfMotors);
    SetMotorSpeedPair(pair[0], percent(speed1, line), pair[1], percent(speed2, line));
}

inline void stop(const Value &ports, const Value &brake)
{
    for (const MotorPort port : motorPorts(ports))
        StopMotor(port, brake.truth());
}

inline void waitMotor(const Value &ports)
{
    for (const MotorPort port : motorPorts(ports))
        WaitUntilMotorStop(port);
}

// The angle of a BASIC move, whole degrees: its sign is ignored, the
// direction comes from the speed. Not a number, or 2^31 degrees and more,
// ends the program, as the brick's bytecode does.
inline double moveAngle(const Value &degrees, int line)
{
    const double angle = std::round(std::fabs(degrees.number()));
    if (!(angle < 2147483648.0))
        fail(Error::MotorValue, line);
    return angle;
}

// Turns the motors by the angle together, waits for all of them, then stops
// them; a negative speed turns them backwards, whatever the angle's sign.
inline void move(const Value &ports, const Value &speed, const Value &degrees, const Value &brake,
                 int line = KV_BASIC_CALLER_LINE)
{
    const std::vector<MotorPort> list = motorPorts(ports);
    const double magnitude = moveAngle(degrees, line);
    const double power = std::fabs(percent(speed, line));
    const double angle = speed.number() < 0 ? -magnitude : magnitude;
    for (const MotorPort port : list)
        SetMotorDegrees(port, power, angle, brake.truth(), false);
    for (const MotorPort port : list)
        WaitUntilMotorStop(port);
    for (const MotorPort port : list)
        StopMotor(port, brake.truth());
}

inline void movePower(const Value &ports, const Value &power, const Value &degrees, const Value &brake,
                      int line = KV_BASIC_CALLER_LINE)
{
    move(ports, power, degrees, brake, line);
}

inline void resetCount(const Value &ports)
{
    for (const MotorPort port : motorPorts(ports))
        ResetMotorEncoder(port);
}

inline bool busy(const Value &ports)
{
    bool any = false;
    for (const MotorPort port : motorPorts(ports))
        any = IsMotorBusy(port) || any;
    return any;
}

// Screen, light and sound.
// Ink 1 is black, 0 white; fonts 0 normal, 1 small, 2 large, 3 tiny.
inline void lcdText(const Value &ink, const Value &x, const Value &y, const Value &font, const Value &text)
{
    const int i = ink.integer(), f = font.integer();
    if (i < 0 || i > 1 || f < 0 || f > 3)
        fail(Error::TextStyle);
    ScreenTextInFont(x.integer(), y.integer(), text.text(), f, i == 1);
}

// Shows what LCD.StopUpdate held back; later drawing shows at once again.
inline void refreshLCD() { SetScreenAutoUpdate(true); }

inline void ledColor(const Value &color, const Value &effect)
{
    static const char *const colours[] = {"OFF", "GREEN", "RED", "ORANGE"};
    static const char *const effects[] = {"NORMAL", "FLASH", "PULSE"};
    const std::string c = textCase(color, true).text();
    const std::string e = textCase(effect, true).text();
    int colour = -1, mode = -1;
    for (int k = 0; k < 4; ++k)
        colour = c == colours[k] ? k : colour;
    for (int k = 0; k < 3; ++k)
        mode = e == effects[k] ? k : mode;
    if (colour < 0 || (colour > 0 && mode < 0))
        fail(Error::InvalidLED);
    SetLED(LEDColor(colour == 0 ? 0 : mode * 3 + colour));
}

inline void tone(const Value &volume, const Value &frequency, const Value &duration)
{
    PlayTone(frequency.integer(), std::max(0, duration.integer()), std::clamp(volume.integer(), 0, 100));
}

// "C4" … "B7", "#" for a semitone up; in "C D EF G A B" a letter stands at its semitone.
inline int noteFrequency(const Value &note)
{
    static const std::string letters = "C D EF G A B";
    const std::string text = textCase(note, true).text();
    if (text.size() != 2 && text.size() != 3)
        return 0;
    const std::size_t position = letters.find(text[0]);
    if (text[0] == ' ' || position == std::string::npos)
        return 0;
    const char last = text.back();
    if (last < '4' || last > '7' || (text.size() == 3 && text[1] != '#'))
        return 0;
    const int semitones = int(position) + (text.size() == 3 ? 1 : 0) + 12 * (last - '0') - 48 - 9;
    return int(std::lround(440.0 * std::pow(2.0, semitones / 12.0)));
}

inline void playNote(const Value &volume, const Value &note, const Value &duration)
{
    const int frequency = noteFrequency(note);
    if (frequency == 0)
        fail(Error::InvalidNote);
    tone(volume, Value(frequency), duration);
}

// The letters U, D, L, R, E of the buttons held now or, for clicks, of
// those pressed since the last look (which forgets them).
inline std::string buttonLetters(bool clicks)
{
    static const std::pair<BrickButton, char> buttons[] = {{Up, 'U'}, {Down, 'D'}, {Left, 'L'}, {Right, 'R'}, {Enter, 'E'}};
    std::string out;
    for (const auto &[button, letter] : buttons)
        if (clicks ? GetButtonPressCount(button, true) > 0 : ButtonPressed(button))
            out += letter;
    return out;
}

// Returns once a button was pressed since the last look; the press stays
// for Buttons.GetClicks.
inline void waitForClick()
{
    static const BrickButton buttons[] = {Up, Down, Left, Right, Enter};
    while (true) {
        for (const BrickButton button : buttons)
            if (GetButtonPressCount(button, false) > 0)
                return;
        Wait(10);
    }
}

inline void waitTone()
{
    while (IsSoundPlaying())
        Wait(10);
}

// Files: a name is taken inside the program's folder; an empty or absolute
// one, or one with a ".." part, is refused.
inline bool programFile(const Value &name, std::filesystem::path &path)
{
    const std::string text = name.text();
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    const std::filesystem::path relative(text);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory() || text[0] == '/'
        || text[0] == '\\')
        return false;
    std::string part;
    for (const char c : text + "/") {
        if (c == '/' || c == '\\') {
            if (part == "..")
                return false;
            part.clear();
        } else {
            part += c;
        }
    }
    path = std::filesystem::current_path() / relative;
    return true;
}

// The first of name, name + each extension that exists as a regular file.
inline bool existingFile(const Value &name, std::initializer_list<const char *> extensions, std::filesystem::path &path)
{
    if (!programFile(name, path))
        return false;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return true;
    for (const char *extension : extensions) {
        std::filesystem::path candidate = path;
        candidate += extension;
        if (std::filesystem::is_regular_file(candidate, error)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// Open files by handle: 1, 2, … in opening order; 0 stands for a failed open.
inline std::map<int, std::fstream> openFiles;
constexpr int largestOpenFiles = 64;
constexpr std::size_t largestLine = 64 * 1024;

inline Value openFile(const Value &name, std::ios::openmode mode)
{
    static int nextHandle = 1;
    std::filesystem::path path;
    if (openFiles.size() >= std::size_t(largestOpenFiles) || !programFile(name, path))
        return Value(0);
    std::fstream file(path, mode | std::ios::binary);
    if (!file.is_open())
        return Value(0);
    const int handle = nextHandle++;
    openFiles[handle] = std::move(file);
    return Value(handle);
}

inline std::fstream &fileFor(const Value &handle)
{
    const auto it = openFiles.find(handle.integer());
    if (it == openFiles.end())
        fail(Error::FileHandle);
    return it->second;
}

// One line without its end; a line longer than 64 KiB comes in parts of
// that size, the rest with the next read. At the end of the file: "".
inline Value fileLine(const Value &handle)
{
    std::fstream &file = fileFor(handle);
    std::string line;
    int c = 0;
    while (line.size() < largestLine && (c = file.get()) != std::char_traits<char>::eof() && c != '\n')
        line += char(c);
    if (line.size() == largestLine && file.peek() == '\n')
        file.get();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    file.clear(file.rdstate() & ~std::ios::failbit);
    return Value(line);
}

inline void writeFileByte(const Value &handle, const Value &data)
{
    std::fstream &file = fileFor(handle);
    if (!file.put(char(byte(data))).flush())
        fail(Error::FileWrite);
}

inline void writeFileLine(const Value &handle, const Value &text)
{
    std::fstream &file = fileFor(handle);
    if (!(file << text.text() << '\n').flush())
        fail(Error::FileWrite);
}

inline void WriteTextFile(const std::string &name, const std::string &text, bool append)
{
    std::filesystem::path path;
    if (!programFile(Value(name), path))
        fail(Error::FileWrite);
    std::ofstream file(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!(file << text << '\n').flush())
        fail(Error::FileWrite);
}

// The byte at row * bytesPerRow + column of the file; 0 outside it.
inline Value tableLookup(const Value &name, const Value &bytesPerRow, const Value &row, const Value &column)
{
    std::filesystem::path path;
    if (!programFile(name, path))
        fail(Error::FileRead);
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        fail(Error::FileRead);
    const double at = std::floor(bytesPerRow.number()) * std::floor(row.number()) + std::floor(column.number());
    if (!(at >= 0 && at < 9.0e15))
        return Value(0);
    file.seekg(std::streamoff(at));
    const int c = file.get();
    return Value(c == std::char_traits<char>::eof() ? 0 : c);
}

// Screen drawing: colour 1 draws black, 0 white.
inline void lcdRect(const Value &color, const Value &x, const Value &y, const Value &width, const Value &height,
                    bool filled)
{
    const int left = x.integer(), top = y.integer(), w = width.integer(), h = height.integer();
    if (color.integer() != 0) {
        (filled ? FillRect : DrawRect)(left, top, w, h);
    } else if (filled) {
        EraseRect(left, top, w, h);
    } else if (w > 0 && h > 0) {
        // The far edges in wide arithmetic; beyond int they draw nothing.
        const auto edge = [](long long v) {
            return int(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        };
        const int right = edge((long long)left + w - 1), bottom = edge((long long)top + h - 1);
        EraseLine(left, top, right, top);
        EraseLine(left, bottom, right, bottom);
        EraseLine(left, top, left, bottom);
        EraseLine(right, top, right, bottom);
    }
}

inline void lcdCircle(const Value &color, const Value &x, const Value &y, const Value &radius, bool filled)
{
    const bool black = color.integer() != 0;
    (black ? (filled ? FillCircle : DrawCircle) : (filled ? EraseFilledCircle : EraseCircle))(
        x.integer(), y.integer(), radius.integer());
}

inline void lcdImage(const Value &color, const Value &x, const Value &y, const Value &name)
{
    std::filesystem::path path;
    if (!existingFile(name, {".ev3img", ".bmp", ".pbm"}, path) || !DrawImage(x.integer(), y.integer(), path.string(), color.integer() == 0))
        fail(Error::FileRead);
}

// A sound file of the program's folder (name, name.rsf or name.wav); one
// that is not there plays nothing, as on the brick.
inline void playSound(const Value &volume, const Value &name)
{
    std::filesystem::path path;
    if (!programFile(name, path))
        fail(Error::FileRead);
    if (existingFile(name, {".rsf", ".wav"}, path))
        PlaySoundFile(path.string(), false, std::clamp(volume.integer(), 0, 100));
}

// Mailboxes by number, in creating order from 0; a name created again keeps its number.
inline std::vector<std::string> &mailboxNames()
{
    static std::vector<std::string> names;
    return names;
}

inline Value mailbox(const Value &name)
{
    std::vector<std::string> &names = mailboxNames();
    const auto it = std::find(names.begin(), names.end(), name.text());
    if (it != names.end())
        return Value(int(it - names.begin()));
    names.push_back(name.text());
    return Value(int(names.size() - 1));
}

// The name of a created mailbox once it holds a message: Mailbox.Receive waits for one.
inline std::string mailboxName(const Value &id)
{
    const std::vector<std::string> &names = mailboxNames();
    const double n = id.number();
    if (!(n >= 0 && n < double(names.size())) || n != std::floor(n))
        fail(Error::MailboxId);
    const std::string &name = names[std::size_t(n)];
    while (!MessageAvailable(name))
        Wait(10);
    return name;
}

inline void sendMail(const Value &brick, const Value &box, const Value &message, bool number)
{
    ConnectRobot(brick.text());
    if (number)
        SendMessage(box.text(), message.number());
    else
        SendMessage(box.text(), message.text());
}

// Motors beyond start and move.
inline std::pair<MotorPort, MotorPort> motorPair(const Value &ports)
{
    const std::vector<MotorPort> pair = motorPorts(ports);
    if (pair.size() != 2)
        fail(Error::PairOfMotors);
    return {pair[0], pair[1]};
}

inline void invertMotors(const Value &ports)
{
    for (const MotorPort port : motorPorts(ports))
        SetMotorReversed(port, true);
}

inline void stopPair(const std::pair<MotorPort, MotorPort> &pair, const Value &brake)
{
    StopMotor(pair.first, brake.truth());
    StopMotor(pair.second, brake.truth());
}

// Turn -100 … 100: at ±50 one motor stands, at ±100 they turn against each
// other. A turn outside that (below -100, from the next 32-bit float above
// 100, or not a number) ends the program with its error, as the brick's
// bytecode does.
inline double steerTurn(const Value &turn, int line)
{
    const double t = turn.number();
    if (!(t >= -100.0 && t < double(100.00001f)))
        fail(Error::SteerTurn, line);
    return t;
}

inline void steerStart(const Value &ports, const Value &speed, const Value &turn, int line = KV_BASIC_CALLER_LINE)
{
    const auto pair = motorPair(ports);
    const double p = percent(speed, line);
    SetMotorSync(pair.first, pair.second, steerTurn(turn, line), p);
}

// The faster motor turns by the angle; waits and then stops when asked to.
inline void steerDegrees(const Value &ports, const Value &speed, const Value &turn, const Value &degrees,
                         const Value &brake, bool wait, int line = KV_BASIC_CALLER_LINE)
{
    const auto pair = motorPair(ports);
    const double steer = steerTurn(turn, line);
    const double p = percent(speed, line);
    const double angle = moveAngle(degrees, line);
    if (angle == 0) {
        stopPair(pair, brake);
        return;
    }
    SetMotorSyncEncoder(pair.first, pair.second, steer, angle, p, wait);
    if (wait)
        stopPair(pair, brake);
}

// Two speeds become the speed of the faster motor and the turn that slows the other.
inline void syncDegrees(const Value &ports, const Value &speed1, const Value &speed2, const Value &degrees,
                        const Value &brake, bool wait, int line = KV_BASIC_CALLER_LINE)
{
    const auto pair = motorPair(ports);
    const double first = percent(speed1, line), second = percent(speed2, line);
    const double angle = moveAngle(degrees, line);
    if ((first == 0 && second == 0) || angle == 0) {
        stopPair(pair, brake);
        return;
    }
    const bool firstFaster = std::fabs(first) >= std::fabs(second);
    const double speed = firstFaster ? first : second;
    const double turn = firstFaster ? 50 * (1 - second / first) : 50 * (first / second - 1);
    SetMotorSyncEncoder(pair.first, pair.second, turn, angle, speed, wait);
    if (wait)
        stopPair(pair, brake);
}

// Speed up over degrees1, hold over degrees2, slow down over degrees3; does not wait.
inline void schedule(const Value &ports, const Value &speed, const Value &degrees1, const Value &degrees2,
                     const Value &degrees3, const Value &brake, bool regulated, int line = KV_BASIC_CALLER_LINE)
{
    const std::vector<MotorPort> list = motorPorts(ports);
    const double p = percent(speed, line);
    for (const MotorPort port : list)
        SetMotorSteps(port, p, degrees1.number(), degrees2.number(), degrees3.number(), brake.truth(),
                      regulated);
}

inline Value motorSpeedPercent(const Value &port)
{
    return Value(std::clamp(std::round(GetMotorSpeed(oneMotor(port))), -100.0, 100.0));
}

// Sensors: a port 1 … 4, its configured type and the mode set by Sensor.SetMode.
inline int sensorPort(const Value &port, int line = KV_BASIC_CALLER_LINE)
{
    const double n = port.number();
    if (!(n >= 1 && n <= 4) || n != std::floor(n))
        fail(Error::SensorPort, line);
    return int(n);
}

inline int sensorModes[4] = {0, 0, 0, 0};

inline void setSensorMode(const Value &port, const Value &mode, int line = KV_BASIC_CALLER_LINE)
{
    const int p = sensorPort(port, line);
    const double m = mode.number();
    if (!(m >= 0 && m <= 7) || m != std::floor(m))
        fail(Error::SensorMode, line);
    sensorModes[p - 1] = int(m);
}

// A sensor type: its firmware type number and its modes by mode number
// (the names the robot's sensor kinds use; null where the type has none).
struct SensorKind
{
    const char *types[3];
    int typeId;
    const char *modes[8];
};

inline const SensorKind *sensorKind(const std::string &type)
{
    static const SensorKind kinds[] = {
        {{"touch"}, 16, {"touch", "bump"}},
        {{"color"}, 29, {"reflected", "ambient", "color", "reflectedRaw", "rgbRaw"}},
        {{"ultrasonic", "sonar"}, 30, {"distanceCm", "distanceInches", "listen", "singleCm", "singleInches"}},
        {{"gyro"}, 32, {"angle", "rate", "rate", "angleAndRate"}},
        {{"ir"}, 33, {"proximity", "seeker", "remote", "remoteAdvanced"}},
        {{"nxt_touch"}, 1, {"touch"}},
        {{"nxt_light", "light"}, 2, {"reflected", "ambient"}},
        {{"nxt_sound", "sound"}, 3, {"dB", "dBA"}},
        {{"nxt_color"}, 4, {"rgb", "red", "green", "blue", "ambient"}},
        {{"nxt_ultrasonic", "nxt_sonar"}, 5, {"distanceCm", "distanceInches"}},
        {{"energy"}, 99, {"voltageIn", "currentIn", "voltageOut", "currentOut", "joule", "wattsIn", "wattsOut", "all"}},
        {{"compass", "nxt_compass"}, 100, {"heading"}},
        {{"irseeker", "ir_seeker", "seeker"}, 100, {"dc", "ac"}},
        {{"i2c", "nxt_i2c"}, 100, {"normal", "9v"}},
    };
    for (const SensorKind &kind : kinds)
        for (const char *name : kind.types)
            if (name && type == name)
                return &kind;
    return nullptr;
}

// No sensor on the port (none configured) is the error a read of a port
// where the brick finds none gives.
inline const SensorKind &knownSensor(const Value &type, int line)
{
    if (type.text().empty())
        fail(Error::SensorUnknown, line);
    const SensorKind *kind = sensorKind(type.text());
    if (!kind)
        fail(Error::SensorConfiguration, line);
    return *kind;
}

// The sensor's values in the mode set for its port; distances come in
// tenths (millimetres, tenths of an inch) as the brick reports them.
inline std::vector<double> sensorValues(const Value &port, const Value &type, int line)
{
    const int p = sensorPort(port, line);
    const SensorKind &kind = knownSensor(type, line);
    const int mode = sensorModes[p - 1];
    const char *name = kind.modes[mode];
    if (!name)
        fail(Error::SensorConfiguration, line);
    static std::string applied[4];
    if (applied[p - 1] != name) {
        if (!SetSensorModeName(SensorPort(p), name))
            fail(Error::SensorConfiguration, line);
        applied[p - 1] = name;
    }
    std::vector<double> values = GetSensorValues(SensorPort(p));
    if (kind.typeId == 30 || kind.typeId == 5)
        for (double &v : values)
            v = name == std::string("listen") ? v : std::round(v * 10);
    return values;
}

inline Value readSensor(const Value &port, const Value &type, const Value &index, bool percentScale,
                        int line = KV_BASIC_CALLER_LINE)
{
    const double i = index.number();
    if (!(i >= 0 && i < 8))
        fail(Error::SensorIndex, line);
    const std::vector<double> values = sensorValues(port, type, line);
    double v = std::size_t(i) < values.size() ? values[std::size_t(i)] : 0.0;
    if (percentScale) {
        const int id = knownSensor(type, line).typeId;
        if (id == 16 || id == 1)
            v = sensorModes[sensorPort(port, line) - 1] == 0 ? (v != 0 ? 100 : 0) : v;
        else if (id == 30 || id == 5)
            v /= 10;
    }
    return Value(v);
}

// Values 0 … count - 1; those the sensor does not give read 0.
inline Value sensorArray(const Value &port, const Value &type, const Value &count, int line = KV_BASIC_CALLER_LINE)
{
    const int n = vectorSize(count, line);
    const std::vector<double> values = sensorValues(port, type, line);
    Value out;
    for (int k = 0; k < n; ++k)
        out.at(Value(k)) = Value(std::size_t(k) < values.size() ? values[std::size_t(k)] : 0.0);
    return out;
}

// The firmware's type number of the configured sensor; 126 for none.
inline Value sensorTypeId(const Value &type)
{
    if (type.text().empty())
        return Value(126);
    const SensorKind *kind = sensorKind(type.text());
    return Value(kind ? kind->typeId : 125);
}

// A HiTechnic compass: its heading 0 … 359 degrees.
inline Value compassHeading(const Value &port, const Value &type, int line = KV_BASIC_CALLER_LINE)
{
    const int p = sensorPort(port, line);
    if (type.text().empty())
        fail(Error::SensorUnknown, line);
    if (knownSensor(type, line).modes[0] != std::string("heading"))
        fail(Error::SensorConfiguration, line);
    if (!SetSensorModeName(SensorPort(p), "heading"))
        fail(Error::SensorConfiguration, line);
    return Value(GetSensorValue(SensorPort(p), 0));
}

} // namespace kv_basic
