/*
 * Turns the motor, sensor, button, screen and sound calls of a translated NXC program into ev3.h
 * calls and server commands. Run calls the main task on the calling thread, then waits for the
 * tasks StartTask recorded in one shared State. That State also keeps motor powers and sensor
 * types, so the type set for a port decides what Sensor later reads there. Shapes are plotted into
 * the pixel buffer of one shared Screen, which is sent after each drawing, followed by the stored
 * texts. Arrays, strings and numbers are handled locally, and calls for devices the simulation
 * lacks return fixed answers.
 */
#pragma once

// The NXC runtime of translated NXT programs (C++17): every name the NXC
// adapter lets through, in namespace kelvaris::nxc, over the EV3 API of
// ev3.h, so a translated program links runtime.cpp and launcher.cpp like any
// robot program of the 2D run and drives the simulated robot through the
// studio's command server. The translated program's main is renamed to
// ev3_user_main by the build, as for every robot program.

// Through the include path, so the build's own ev3.h is the only one.
#include "ev3.h"
#include "sim_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace kelvaris::nxc {

// --- types ------------------------------------------------------------------

using byte = std::uint8_t;
using string = std::string;
using int_t = std::int16_t;
using short_t = std::int16_t;
using long_t = std::int32_t;
using char_t = std::int8_t;
using uint_t = std::uint16_t;
using ushort_t = std::uint16_t;
using ulong_t = std::uint32_t;
using uchar_t = std::uint8_t;

// A recursive lock, so a task that already holds it can acquire it again without blocking itself.
// It must then be released as many times as it was acquired, and by the same task.
struct mutex
{
    std::recursive_mutex lock;
};

namespace detail {
// std::vector<bool> packs bits and hands out proxies; an element of a bool
// array is a real bool, so a[i] binds to bool & like any other element.
struct Flag
{
    bool value = false;
    Flag() = default;
    // The conversions to and from bool are both implicit, so bool values can be stored, compared
    // and copied as if the vector held them directly.
    Flag(bool v) : value(v) {}
    operator bool() const { return value; }
};
// Picks the type the vector stores for an element type T and turns a stored element back into a T
// &. For every type but bool the two are the same.
template <typename T>
struct Slot
{
    using type = T;
    static T &ref(T &v) { return v; }
};
template <>
struct Slot<bool>
{
    using type = Flag;
    // Hands out the bool inside the Flag, so the caller gets a true bool & and a write through it
    // lands in the array.
    static bool &ref(Flag &v) { return v.value; }
};
} // namespace detail

// NXC arrays: sized in parentheses, from a brace list or empty. A read past
// the end gives a default value and a write past the end grows the array
// (up to 65536 elements), so no index reaches outside memory.
template <typename T>
class Array : public std::vector<typename detail::Slot<T>::type>
{
    using Base = std::vector<typename detail::Slot<T>::type>;

public:
    Array() = default;
    // Accepts a size of any numeric type and treats a negative one as zero. Parentheses and braces
    // differ: Array<int>(5) has five zero elements, while Array<int>{5} has one element of value
    // 5. Being explicit, it never turns a number into an array silently.
    template <typename N, typename = std::enable_if_t<std::is_arithmetic_v<N>>>
    explicit Array(N size) : Base(size > 0 ? std::size_t(size) : 0)
    {
    }
    Array(std::initializer_list<T> values) : Base(values.begin(), values.end()) {}

    // Serves both reads and writes on a non-const array, since the two look alike here: a[5] on an
    // array of 3 elements grows it to 6, with the new elements at their default value. Growing may
    // move the storage, so a reference returned earlier is valid only until the array next grows.
    T &operator[](long index)
    {
        static typename detail::Slot<T>::type spare{};
        if (index < 0 || index >= 65536) {
            spare = T{};
            return detail::Slot<T>::ref(spare);
        }
        if (std::size_t(index) >= this->size())
            this->resize(std::size_t(index) + 1);
        return detail::Slot<T>::ref(Base::operator[](std::size_t(index)));
    }
    // Const arrays cannot grow, so this one returns a copy of the element, or a default value when
    // the index is negative or past the end. The helpers that take a const Array & therefore never
    // change its length.
    T operator[](long index) const
    {
        return index >= 0 && std::size_t(index) < this->size() ? T(Base::operator[](std::size_t(index))) : T{};
    }
};

// --- constants --------------------------------------------------------------

constexpr int OUT_A = 0, OUT_B = 1, OUT_C = 2, OUT_AB = 3, OUT_AC = 4, OUT_BC = 5, OUT_ABC = 6;
constexpr int IN_1 = 0, IN_2 = 1, IN_3 = 2, IN_4 = 3;
constexpr int S1 = 0, S2 = 1, S3 = 2, S4 = 3;
// These share their numbers with BTN1 to BTN4, so ButtonPressed needs one case for both spellings
// of a button.
constexpr int BTNEXIT = 0, BTNRIGHT = 1, BTNLEFT = 2, BTNCENTER = 3;
constexpr int BTN1 = 0, BTN2 = 1, BTN3 = 2, BTN4 = 3;
// The y of each of the eight text lines, counted upward from the bottom of the 64-row screen in
// steps of 8, which is why the first line has the highest value.
constexpr int LCD_LINE1 = 56, LCD_LINE2 = 48, LCD_LINE3 = 40, LCD_LINE4 = 32, LCD_LINE5 = 24, LCD_LINE6 = 16,
              LCD_LINE7 = 8, LCD_LINE8 = 0;
constexpr int SENSOR_TYPE_NONE = 0, SENSOR_TYPE_TOUCH = 1, SENSOR_TYPE_LIGHT = 3, SENSOR_TYPE_LIGHT_ACTIVE = 5,
              SENSOR_TYPE_LIGHT_INACTIVE = 6, SENSOR_TYPE_SOUND_DB = 7, SENSOR_TYPE_SOUND_DBA = 8,
              SENSOR_TYPE_LOWSPEED = 10, SENSOR_TYPE_LOWSPEED_9V = 11, SENSOR_TYPE_COLORFULL = 13,
              SENSOR_TYPE_COLORRED = 14, SENSOR_TYPE_COLORGREEN = 15, SENSOR_TYPE_COLORBLUE = 16,
              SENSOR_TYPE_COLORNONE = 17;
// The modes keep to the upper bits of one byte, so they fit below the type in a combined
// configuration. They are accepted for the program's sake; SetSensorMode does nothing and
// SensorMode answers SENSOR_MODE_RAW.
constexpr int SENSOR_MODE_RAW = 0x00, SENSOR_MODE_BOOL = 0x20, SENSOR_MODE_EDGE = 0x40, SENSOR_MODE_PULSE = 0x60,
              SENSOR_MODE_PERCENT = 0x80, SENSOR_MODE_CELSIUS = 0xA0, SENSOR_MODE_FAHRENHEIT = 0xC0,
              SENSOR_MODE_ROTATION = 0xE0;
// A sensor configuration is type << 8 | mode.
constexpr int SENSOR_TOUCH = SENSOR_TYPE_TOUCH << 8 | SENSOR_MODE_BOOL;
// Shift binds tighter than |, so no brackets are needed: 6 << 8 is 0x0600, and with 0x80 the
// result is 0x0680. SetSensor gets the type back with >> 8.
constexpr int SENSOR_LIGHT = SENSOR_TYPE_LIGHT_INACTIVE << 8 | SENSOR_MODE_PERCENT;
constexpr int SENSOR_NXTLIGHT = SENSOR_TYPE_LIGHT_ACTIVE << 8 | SENSOR_MODE_PERCENT;
constexpr int SENSOR_SOUND = SENSOR_TYPE_SOUND_DB << 8 | SENSOR_MODE_PERCENT;
constexpr int SENSOR_LOWSPEED = SENSOR_TYPE_LOWSPEED << 8 | SENSOR_MODE_RAW;
constexpr int SENSOR_LOWSPEED_9V = SENSOR_TYPE_LOWSPEED_9V << 8 | SENSOR_MODE_RAW;
constexpr int SENSOR_COLORFULL = SENSOR_TYPE_COLORFULL << 8 | SENSOR_MODE_RAW;
constexpr int SENSOR_COLORRED = SENSOR_TYPE_COLORRED << 8 | SENSOR_MODE_PERCENT;
constexpr int SENSOR_COLORGREEN = SENSOR_TYPE_COLORGREEN << 8 | SENSOR_MODE_PERCENT;
constexpr int SENSOR_COLORBLUE = SENSOR_TYPE_COLORBLUE << 8 | SENSOR_MODE_PERCENT;
constexpr int SENSOR_COLORNONE = SENSOR_TYPE_COLORNONE << 8 | SENSOR_MODE_PERCENT;
constexpr int OUT_REGMODE_IDLE = 0, OUT_REGMODE_SPEED = 1, OUT_REGMODE_SYNC = 2;
// RESET_ALL is the three counter bits together: 0x08 + 0x20 + 0x40 = 0x68.
constexpr int RESET_NONE = 0x00, RESET_COUNT = 0x08, RESET_BLOCK_COUNT = 0x20, RESET_ROTATION_COUNT = 0x40,
              RESET_ALL = 0x68;
constexpr int OUT_RUNSTATE_IDLE = 0x00, OUT_RUNSTATE_RAMPUP = 0x10, OUT_RUNSTATE_RUNNING = 0x20,
              OUT_RUNSTATE_RAMPDOWN = 0x40;
// Bit flags to be joined with |. The two options of value 0 are the default behaviour and cannot
// be tested for with &.
constexpr int DRAW_OPT_NORMAL = 0x0000, DRAW_OPT_CLEAR_WHOLE_SCREEN = 0x0001, DRAW_OPT_CLEAR_EXCEPT_STATUS = 0x0002,
              DRAW_OPT_INVERT = 0x0004, DRAW_OPT_LOGICAL_COPY = 0x0000, DRAW_OPT_FILL_SHAPE = 0x0020;
constexpr int NO_ERR = 0;
constexpr int TRUE = 1, FALSE = 0;
// Sensor returns GetColor's number unchanged for a SENSOR_TYPE_COLORFULL port, so comparing it
// with these names relies on both using the same numbering.
constexpr int INPUT_BLACKCOLOR = 1, INPUT_BLUECOLOR = 2, INPUT_GREENCOLOR = 3, INPUT_YELLOWCOLOR = 4,
              INPUT_REDCOLOR = 5, INPUT_WHITECOLOR = 6;
constexpr float PI = 3.14159265f;
constexpr int MS_ADDR_NXTSERVO = 0xB0, NXTSERVO_POS_CENTER = 1500, NXTSERVO_POS_MIN = 500, NXTSERVO_POS_MAX = 2500;
constexpr int NXTSERVO_SERVO_1 = 0, NXTSERVO_SERVO_2 = 1, NXTSERVO_SERVO_3 = 2, NXTSERVO_SERVO_4 = 3,
              NXTSERVO_SERVO_5 = 4, NXTSERVO_SERVO_6 = 5, NXTSERVO_SERVO_7 = 6, NXTSERVO_SERVO_8 = 7;
// Used as the default length of the array functions, where it means up to 65535 elements from the
// start index; the loops stop earlier at the array's end.
constexpr int NA = 0xFFFF;
constexpr int BTNSTATE_PRESSED_STATE = 0x01;
// Zero is success and every other code a failure, so a program may test a result either against
// LDR_SUCCESS or simply for being nonzero.
constexpr unsigned LDR_SUCCESS = 0x0000, LDR_NOMOREHANDLES = 0x8100, LDR_NOSPACE = 0x8200, LDR_EOF = 0x8500,
                   LDR_FILENOTFOUND = 0x8700, LDR_FILEISBUSY = 0x8800, LDR_FILEISFULL = 0x8E00,
                   LDR_FILEEXISTS = 0x8F00, LDR_ILLEGALFILENAME = 0x9200, LDR_ILLEGALHANDLE = 0x9300;

// --- scheduling ---------------------------------------------------------------

namespace detail {

// What the wrappers must remember between calls, because the tasks of a program run side by side
// and share it.
struct State
{
    // Held around each access to started and firstTick. It is not recursive, so no function may
    // call StartTask or FirstTick while holding it.
    std::mutex lock;
    // One entry for each StartTask call, repeated starts included. Entries are not removed; Run
    // skips those whose task is no longer running.
    std::vector<void (*)()> started;
    // The last power commanded for each motor, which MotorPower reports. It is indexed by
    // MotorPort, so ::A, ::B and ::C have to lie between 0 and 2.
    double power[3] = {0, 0, 0};
    // The type set for each input, indexed from IN_1 = 0. The initial 0 is SENSOR_TYPE_NONE, for
    // which Sensor returns 0.
    int sensorType[4] = {0, 0, 0, 0};
    // Negative means that no start time has been taken yet.
    double firstTick = -1;
};

// The static inside an inline function is one object for the whole program, even when several
// source files include this header, and it is built on first use.
inline State &state()
{
    static State s;
    return s;
}

// Turns an output constant into the motors it names. The constants are plain codes and not bits,
// so they cannot be combined: OUT_A | OUT_B is 0 | 1 = 1, which is OUT_B alone, where OUT_AB is 3.
// An unknown code gives an empty list, and the loops over it then do nothing.
inline std::vector<MotorPort> ports(int outputs)
{
    switch (outputs) {
    case OUT_A: return {::A};
    case OUT_B: return {::B};
    case OUT_C: return {::C};
    case OUT_AB: return {::A, ::B};
    case OUT_AC: return {::A, ::C};
    case OUT_BC: return {::B, ::C};
    case OUT_ABC: return {::A, ::B, ::C};
    default: return {};
    }
}

// NXC counts inputs from 0 and SensorPort from 1, so IN_1 becomes 1 and IN_4 becomes 4. A port
// outside the range is moved to the nearest one: 9 also becomes 4.
inline SensorPort input(int port) { return SensorPort(std::clamp(port, 0, 3) + 1); }

} // namespace detail

// A loop test: a cancellation point of the running task, then the value.
inline bool Condition(bool value)
{
    // The argument has been evaluated before this point, so a cancelled task still runs its test
    // once more but does not enter the loop body again.
    pellamy::detail::checkCancelledNow();
    // Offers the processor to the other tasks on each pass, since a loop that only polls a sensor
    // has no other pause.
    std::this_thread::yield();
    return value;
}

inline void StartTask(void (*task)())
{
    {
        // The task is recorded before it is started, so Run cannot find the list without a task
        // that is already running. The lock is released before ::startTask, so a new task that
        // starts others at once does not have to wait for this call.
        std::lock_guard<std::mutex> guard(detail::state().lock);
        detail::state().started.push_back(task);
    }
    ::startTask(task);
}
inline void StopTask(void (*task)()) { ::stopTask(task); }

// Sleeps instead of only yielding, so a loop around it leaves the processor free for about a
// millisecond per pass.
inline void Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
inline void Wait(long milliseconds) { ::Wait(double(milliseconds < 0 ? 0 : milliseconds)); }

inline unsigned long CurrentTick() { return (unsigned long)::Time(); }
// The first call fixes the start time and later calls return the same value. Run makes that first
// call before the main task, so CurrentTick() - FirstTick() is the time the program has been
// running.
inline unsigned long FirstTick()
{
    std::lock_guard<std::mutex> guard(detail::state().lock);
    if (detail::state().firstTick < 0)
        detail::state().firstTick = ::Time();
    return (unsigned long)detail::state().firstTick;
}

[[noreturn]] inline void StopAllTasks()
{
    ::StopAllMotors();
    // _Exit ends the process at once without flushing output buffers, so text still held in them
    // would be lost without this line. Destructors and exit handlers do not run either, and other
    // tasks get no chance to finish.
    std::fflush(nullptr);
    std::_Exit(0);
}
inline void Stop(bool stop)
{
    if (stop)
        StopAllTasks();
}

inline void Acquire(mutex &m) { m.lock.lock(); }
inline void Release(mutex &m) { m.lock.unlock(); }

// Runs the program from its main task; the program ends when every task has.
inline int Run(void (*mainTask)())
{
    // Must come before the main task, or the start time would be that of the program's first own
    // FirstTick call.
    FirstTick();
    mainTask();
    while (true) {
        // Works on a copy, so the lock is free during the waits; a running task that calls
        // StartTask needs the same lock, and holding it here would block both sides.
        std::vector<void (*)()> started;
        {
            std::lock_guard<std::mutex> guard(detail::state().lock);
            started = detail::state().started;
        }
        // A task may start others while Run waits for it, so one pass is not enough. The loop ends
        // after a full pass over a fresh copy of the list in which nothing was running.
        bool running = false;
        for (void (*task)() : started) {
            if (::taskRunning(task)) {
                running = true;
                ::waitTask(task);
            }
        }
        if (!running)
            break;
    }
    ::StopAllMotors();
    return 0;
}

// --- motors -------------------------------------------------------------------

inline void OnFwd(int outputs, double power)
{
    for (MotorPort p : detail::ports(outputs)) {
        // Remembers the power as given, sign included, for MotorPower to report.
        detail::state().power[p] = power;
        ::SetMotorPower(p, power);
    }
}
// Reverse is forward with the sign changed, so a negative power here turns the motors forwards.
inline void OnRev(int outputs, double power) { OnFwd(outputs, -power); }
// The unnamed trailing parameters of this and the following variants are accepted and dropped, so
// regulated and unregulated calls drive the motors alike.
inline void OnFwdEx(int outputs, double power, int) { OnFwd(outputs, power); }
inline void OnRevEx(int outputs, double power, int) { OnRev(outputs, power); }
inline void OnFwdReg(int outputs, double power, int) { OnFwd(outputs, power); }
inline void OnRevReg(int outputs, double power, int) { OnRev(outputs, power); }
inline void OnFwdRegEx(int outputs, double power, int, int) { OnFwd(outputs, power); }
inline void OnRevRegEx(int outputs, double power, int, int) { OnRev(outputs, power); }
// A turn percentage of ±100 spins the two motors against each other.
inline void OnFwdSync(int outputs, double power, int turn)
{
    const std::vector<MotorPort> p = detail::ports(outputs);
    // Steering needs exactly two motors; with one or three the turn is ignored and all of them get
    // the same power.
    if (p.size() != 2) {
        OnFwd(outputs, power);
        return;
    }
    // Scales the turn to -2 to 2, and one motor's factor falls from 1 to -1 as the turn grows. At
    // power 80, a turn of 25 gives 80 and 40, a turn of 50 gives 80 and 0, and a turn of 100 gives
    // 80 and -80. A negative turn slows the first motor instead: -75 gives -40 and 80.
    const double t = std::clamp(turn, -100, 100) / 50.0;
    const double first = turn < 0 ? power * (1 + t) : power;
    const double second = turn > 0 ? power * (1 - t) : power;
    detail::state().power[p[0]] = first;
    detail::state().power[p[1]] = second;
    ::SetMotorPower(p[0], first);
    ::SetMotorPower(p[1], second);
}
// Negates the power and keeps the turn, so the same motor of the pair is slowed as when driving
// forwards.
inline void OnRevSync(int outputs, double power, int turn) { OnFwdSync(outputs, -power, turn); }
inline void OnFwdSyncEx(int outputs, double power, int turn, int) { OnFwdSync(outputs, power, turn); }
inline void OnRevSyncEx(int outputs, double power, int turn, int) { OnRevSync(outputs, power, turn); }
inline void Off(int outputs)
{
    for (MotorPort p : detail::ports(outputs)) {
        // Clears the remembered power too, so MotorPower answers 0 after a stop.
        detail::state().power[p] = 0;
        ::StopMotor(p, true);
    }
}
inline void OffEx(int outputs, int) { Off(outputs); }
// Differs from Off in the flag handed to StopMotor, which is false here and true there.
inline void Coast(int outputs)
{
    for (MotorPort p : detail::ports(outputs)) {
        detail::state().power[p] = 0;
        ::StopMotor(p, false);
    }
}
inline void CoastEx(int outputs, int) { Coast(outputs); }
inline void Float(int outputs) { Coast(outputs); }
// The turn goes backwards when exactly one of power and angle is negative.
inline void RotateMotor(int outputs, double power, double angle)
{
    const std::vector<MotorPort> p = detail::ports(outputs);
    const double speed = std::fabs(power);
    // Moves both signs into the angle, because the speed is passed as a magnitude. Power -75 with
    // angle 360 becomes speed 75 and -360 degrees; power -75 with angle -360 becomes speed 75 and
    // +360 degrees.
    const double degrees = (power < 0) != (angle < 0) ? -std::fabs(angle) : std::fabs(angle);
    // A pair goes out in a single call for both motors; one or three motors are commanded one
    // after the other.
    if (p.size() == 2)
        ::SetMotorDegrees(p[0], p[1], speed, degrees, true);
    else
        for (MotorPort port : p)
            ::SetMotorDegrees(port, speed, degrees, true);
}
// The three unnamed arguments are ignored, so this turns the motors just as RotateMotor does.
inline void RotateMotorEx(int outputs, double power, double angle, int, bool, bool) { RotateMotor(outputs, power, angle); }
// Reads the first motor of the constant, so OUT_BC gives the count of B. The encoder value is
// rounded to the nearest whole degree, and an unknown output reads 0.
inline long MotorTachoCount(int output)
{
    const std::vector<MotorPort> p = detail::ports(output);
    return p.empty() ? 0 : long(std::lround(::GetMotorEncoder(p[0])));
}
// All three NXC counters are served by the one encoder of the motor, so they agree at any moment.
inline long MotorRotationCount(int output) { return MotorTachoCount(output); }
inline long MotorBlockTachoCount(int output) { return MotorTachoCount(output); }
// The last power commanded through the OnFwd family, or 0 after Off or Coast; it is not a
// measurement. The fraction is cut, so 62.9 reads as 62.
inline int MotorPower(int output)
{
    const std::vector<MotorPort> p = detail::ports(output);
    return p.empty() ? 0 : int(detail::state().power[p[0]]);
}
inline int MotorActualSpeed(int output) { return MotorPower(output); }
// Knows two states, busy and idle, and looks at the first motor of the constant. The two ramp
// states are never returned.
inline int MotorRunState(int output)
{
    const std::vector<MotorPort> p = detail::ports(output);
    return !p.empty() && ::IsMotorBusy(p[0]) ? OUT_RUNSTATE_RUNNING : OUT_RUNSTATE_IDLE;
}
inline void ResetTachoCount(int outputs)
{
    for (MotorPort p : detail::ports(outputs))
        ::ResetMotorEncoder(p);
}
// With one encoder behind the three counters, resetting any of them sets them all back.
inline void ResetRotationCount(int outputs) { ResetTachoCount(outputs); }
inline void ResetBlockTachoCount(int outputs) { ResetTachoCount(outputs); }
inline void ResetAllTachoCounts(int outputs) { ResetTachoCount(outputs); }

// --- sensors ------------------------------------------------------------------

inline void SetSensorType(int port, int type) { detail::state().sensorType[std::clamp(port, 0, 3)] = type; }
// Does nothing, because the reading is chosen by the sensor's type alone.
inline void SetSensorMode(int, int) {}
// Keeps the type and drops the mode byte: SENSOR_NXTLIGHT is 0x0580, and 0x0580 >> 8 is 5,
// SENSOR_TYPE_LIGHT_ACTIVE.
inline void SetSensor(int port, int configuration) { SetSensorType(port, configuration >> 8); }
inline void SetSensorTouch(int port) { SetSensorType(port, SENSOR_TYPE_TOUCH); }
inline void SetSensorLight(int port, bool = true) { SetSensorType(port, SENSOR_TYPE_LIGHT_ACTIVE); }
inline void SetSensorSound(int port, bool = true) { SetSensorType(port, SENSOR_TYPE_SOUND_DB); }
inline void SetSensorLowspeed(int port, bool = true) { SetSensorType(port, SENSOR_TYPE_LOWSPEED_9V); }
// Shares its type with SetSensorLowspeed, and Sensor reads that type as a distance.
inline void SetSensorUltrasonic(int port) { SetSensorType(port, SENSOR_TYPE_LOWSPEED_9V); }
inline void SetSensorColorFull(int port) { SetSensorType(port, SENSOR_TYPE_COLORFULL); }
inline void SetSensorColorRed(int port) { SetSensorType(port, SENSOR_TYPE_COLORRED); }
inline void SetSensorColorGreen(int port) { SetSensorType(port, SENSOR_TYPE_COLORGREEN); }
inline void SetSensorColorBlue(int port) { SetSensorType(port, SENSOR_TYPE_COLORBLUE); }
inline void SetSensorColorNone(int port) { SetSensorType(port, SENSOR_TYPE_COLORNONE); }
inline int SensorType(int port) { return detail::state().sensorType[std::clamp(port, 0, 3)]; }
inline int SensorMode(int) { return SENSOR_MODE_RAW; }
inline void ResetSensor(int) {}
inline int SensorUS(int port) { return int(std::lround(::GetUltrasonicDistance(detail::input(port)))); }
// The value of the sensor as its type reads it.
inline int Sensor(int port)
{
    // Depends on an earlier SetSensor call for the port, since a port without a type reads 0. A
    // type without its own case here gives the reflected light.
    switch (SensorType(port)) {
    case SENSOR_TYPE_TOUCH: return ::GetTouch(detail::input(port)) ? 1 : 0;
    case SENSOR_TYPE_LOWSPEED:
    case SENSOR_TYPE_LOWSPEED_9V: return SensorUS(port);
    case SENSOR_TYPE_COLORFULL: return ::GetColor(detail::input(port));
    case SENSOR_TYPE_NONE: return 0;
    default: return ::GetColorReflected(detail::input(port));
    }
}
// Stretches a percentage to the raw range of 0 to 1023: 100 gives 1023 and 50 gives 511. The
// multiplication has to come first, as the whole-number division 50 / 100 would already be 0.
inline int SensorRaw(int port) { return Sensor(port) * 1023 / 100; }
inline int SensorNormalized(int port) { return SensorRaw(port); }
inline int SensorScaled(int port) { return Sensor(port); }

// --- brick ----------------------------------------------------------------------

inline bool ButtonPressed(int button, bool = false)
{
    // Translates the NXT button numbers to the EV3 buttons; any other number counts as not
    // pressed.
    switch (button) {
    case BTNEXIT: return ::ButtonPressed(::Back);
    case BTNRIGHT: return ::ButtonPressed(::Right);
    case BTNLEFT: return ::ButtonPressed(::Left);
    case BTNCENTER: return ::ButtonPressed(::Enter);
    default: return false;
    }
}
// Reports the state at this moment as 1 or 0; no presses are added up between calls.
inline byte ButtonCount(int button, bool = false) { return ButtonPressed(button) ? 1 : 0; }
inline byte ButtonPressCount(int button) { return ButtonCount(button); }
inline byte ButtonReleaseCount(int) { return 0; }
inline byte ButtonState(int button) { return ButtonPressed(button) ? BTNSTATE_PRESSED_STATE : 0; }
// Converts volts to whole millivolts, so 7.4 V reads as 7400.
inline unsigned BatteryLevel() { return unsigned(std::lround(::GetBatteryVoltage() * 1000)); }
inline unsigned FreeMemory() { return 65536; }
inline void ResetSleepTimer() {}
inline void SetSleepTimeout(int) {}
inline void SetSleepTime(int) {}
inline byte SleepTimeout() { return 0; }
inline byte SleepTime() { return 0; }
inline byte SleepTimer() { return 0; }
// Ends the program the same way as StopAllTasks, so it does not return.
inline void PowerDown() { StopAllTasks(); }

// --- screen and sound -------------------------------------------------------------

namespace detail {

// The NXT screen of 100 × 64 pixels, y upward as NXC counts it, sent whole as
// the robot's frame: 8 pages of 100 bytes, bit y mod 8 of byte
// 100 × (y div 8) + x for the row y from the top. A frame replaces the texts
// the server shows, so the texts written since the last clear go again after it.
struct Screen
{
    // Held through a whole drawing, sending included, so that frames and texts from different
    // tasks do not mix. It is not recursive.
    std::mutex lock;
    std::uint8_t pages[800] = {};
    struct Text
    {
        int x, y;
        std::string text;
    };
    // Texts are kept apart from the pixels: a shape drawn later changes pages but leaves these to
    // be written again on top of it.
    std::vector<Text> texts;
    bool drawn = false;
};

inline Screen &screen()
{
    static Screen s;
    return s;
}

inline void plot(Screen &s, int x, int y, bool dark)
{
    // Clips silently. The shapes below rely on this and pass points that lie partly off the
    // screen.
    if (x < 0 || x >= 100 || y < 0 || y >= 64)
        return;
    // Flips y, as the frame counts rows from the top. Point (10, 63) is row 0, so byte 10, bit 0;
    // point (10, 0) is row 63, page 7, so byte 710, bit 7.
    const int row = 63 - y;
    std::uint8_t &cell = s.pages[100 * (row / 8) + x];
    const std::uint8_t bit = std::uint8_t(1u << (row % 8));
    cell = dark ? std::uint8_t(cell | bit) : std::uint8_t(cell & ~bit);
}

inline void span(Screen &s, int x1, int x2, int y, bool dark)
{
    // Takes the ends in either order and cuts them to just outside the screen, so even a huge
    // width costs at most 102 steps. A row that lies wholly to one side makes the start greater
    // than the end and draws nothing.
    for (int x = std::max(std::min(x1, x2), -1); x <= std::min(std::max(x1, x2), 100); ++x)
        plot(s, x, y, dark);
}

inline void line(Screen &s, int x1, int y1, int x2, int y2, bool dark)
{
    // Far-off ends are brought near first, so the steps stay few and in range.
    x1 = std::clamp(x1, -1000, 1000);
    y1 = std::clamp(y1, -1000, 1000);
    x2 = std::clamp(x2, -1000, 1000);
    y2 = std::clamp(y2, -1000, 1000);
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // Bresenham's line: the error term tells whether the next step goes along x, along y or both,
    // using whole numbers only. From (0, 0) to (3, 1) it starts at 3 - 1 = 2 and plots (0, 0), (1,
    // 0), (2, 1) and (3, 1).
    int error = dx + dy;
    for (;;) {
        plot(s, x1, y1, dark);
        // Tested after plotting, so the end point is drawn too and a line of zero length still
        // gives one dot.
        if (x1 == x2 && y1 == y2)
            break;
        // Both tests below use this one value, taken before error changes, so a diagonal step can
        // move x and y in the same pass.
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

// An ellipse around (cx, cy): its outline, or every row between its edges.
inline void ellipse(Screen &s, int cx, int cy, int rx, int ry, bool fill, bool dark)
{
    cx = std::clamp(cx, -1000, 1000);
    cy = std::clamp(cy, -1000, 1000);
    // The sign of a radius does not matter, and the limit of 200 keeps the loops short.
    rx = std::clamp(std::abs(rx), 0, 200);
    ry = std::clamp(std::abs(ry), 0, 200);
    // Half the width of the ellipse at distance d from the centre: with both radii 10 and d = 6 it
    // is 10 × sqrt(1 - 0.36) = 8. The callers take care of a zero radius in the other direction,
    // which would otherwise be a division by zero.
    auto half = [](int r, int other, int d) {
        return r == 0 ? 0 : int(std::lround(double(r) * std::sqrt(std::max(0.0, 1.0 - double(d) * d / (double(other) * other)))));
    };
    for (int dy = -ry; dy <= ry; ++dy) {
        const int w = ry == 0 ? rx : half(rx, ry, dy);
        if (fill) {
            span(s, cx - w, cx + w, cy + dy, dark);
        } else {
            plot(s, cx - w, cy + dy, dark);
            plot(s, cx + w, cy + dy, dark);
        }
    }
    // The rows alone leave gaps where the edge is flat. With radius 10 the top row has half-width
    // 0 and the next one 4, so the columns between are missing until this second pass goes over
    // them one by one.
    if (!fill) {
        for (int dx = -rx; dx <= rx; ++dx) {
            const int h = rx == 0 ? ry : half(ry, rx, dx);
            plot(s, cx + dx, cy - h, dark);
            plot(s, cx + dx, cy + h, dark);
        }
    }
}

// The caller must hold s.lock, because both the pixels and the texts are read here.
inline void sendScreen(Screen &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Two hex digits for each of the 800 bytes, high half first, so 0x1F is sent as 1F.
    hex.reserve(1600);
    for (std::uint8_t b : s.pages) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    pellamy::detail::command("nxt_screen_frame", {hex});
    // Has to follow the frame, which wipes the texts shown before it.
    for (const Screen::Text &t : s.texts)
        ::ScreenText(t.x, t.y, t.text);
}

// One drawing: the options' clearing first, then the shape, dark unless inverted.
template <typename Shape>
void draw(int options, Shape shape)
{
    Screen &s = screen();
    // The lock stays held while shape runs, so a shape may use plot, span, line and ellipse but
    // must not call ClearScreen, TextOut or another drawing function, which would wait for this
    // same lock.
    std::lock_guard<std::mutex> guard(s.lock);
    if (options & (DRAW_OPT_CLEAR_WHOLE_SCREEN | DRAW_OPT_CLEAR_EXCEPT_STATUS)) {
        std::fill(std::begin(s.pages), std::end(s.pages), std::uint8_t(0));
        s.texts.clear();
        ::ClearScreen();
    }
    shape(s, (options & DRAW_OPT_INVERT) == 0);
    s.drawn = true;
    sendScreen(s);
}

} // namespace detail

inline void ClearScreen()
{
    detail::Screen &s = detail::screen();
    std::lock_guard<std::mutex> guard(s.lock);
    // The local copy is cleared along with the robot's screen; otherwise the next drawing would
    // send the old pixels again.
    std::fill(std::begin(s.pages), std::end(s.pages), std::uint8_t(0));
    s.texts.clear();
    s.drawn = false;
    ::ClearScreen();
}
// Whole numbers below 1e15 are written without a decimal point, so 3.0 gives 3. Others get up to
// six significant digits: 0.5 stays 0.5, but 1234567.5 becomes 1.23457e+06.
inline string NumToStr(double value)
{
    char buffer[64];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
inline void TextOut(int x, int y, const string &text, int options = DRAW_OPT_NORMAL)
{
    detail::Screen &s = detail::screen();
    std::lock_guard<std::mutex> guard(s.lock);
    if (options & (DRAW_OPT_CLEAR_WHOLE_SCREEN | DRAW_OPT_CLEAR_EXCEPT_STATUS)) {
        std::fill(std::begin(s.pages), std::end(s.pages), std::uint8_t(0));
        s.texts.clear();
        s.drawn = false;
        ::ClearScreen();
    }
    // Bounds the list for programs that write in a loop without clearing. A text beyond the 64th
    // is still shown now, but is not written again after a later frame.
    if (s.texts.size() < 64)
        s.texts.push_back({x, y, text});
    ::ScreenText(x, y, text);
}
inline void NumOut(int x, int y, double value, int options = DRAW_OPT_NORMAL) { TextOut(x, y, NumToStr(value), options); }
inline void PointOut(int x, int y, int options = DRAW_OPT_NORMAL)
{
    detail::draw(options, [&](detail::Screen &s, bool dark) { detail::plot(s, x, y, dark); });
}
inline void LineOut(int x1, int y1, int x2, int y2, int options = DRAW_OPT_NORMAL)
{
    detail::draw(options, [&](detail::Screen &s, bool dark) { detail::line(s, x1, y1, x2, y2, dark); });
}
// The rectangle from (x, y) to (x + width, y + height), filled with DRAW_OPT_FILL_SHAPE.
inline void RectOut(int x, int y, int width, int height, int options = DRAW_OPT_NORMAL)
{
    detail::draw(options, [&](detail::Screen &s, bool dark) {
        // The corner is limited before the size is added, so the sum cannot overflow. Both edges
        // belong to the shape: width 10 and height 5 cover 11 × 6 pixels. A negative size extends
        // to the left or downwards.
        const int x1 = std::clamp(x, -1000, 1000), y1 = std::clamp(y, -1000, 1000);
        const int x2 = x1 + std::clamp(width, -200, 200), y2 = y1 + std::clamp(height, -200, 200);
        if (options & DRAW_OPT_FILL_SHAPE) {
            // The smaller y is looked up because a negative height puts y2 below y1.
            for (int row = std::min(y1, y2); row <= std::max(y1, y2); ++row)
                detail::span(s, x1, x2, row, dark);
            return;
        }
        detail::line(s, x1, y1, x2, y1, dark);
        detail::line(s, x2, y1, x2, y2, dark);
        detail::line(s, x2, y2, x1, y2, dark);
        detail::line(s, x1, y2, x1, y1, dark);
    });
}
inline void CircleOut(int x, int y, int radius, int options = DRAW_OPT_NORMAL)
{
    detail::draw(options, [&](detail::Screen &s, bool dark) {
        detail::ellipse(s, x, y, radius, radius, (options & DRAW_OPT_FILL_SHAPE) != 0, dark);
    });
}
inline void EllipseOut(int x, int y, int radiusX, int radiusY, int options = DRAW_OPT_NORMAL)
{
    detail::draw(options, [&](detail::Screen &s, bool dark) {
        detail::ellipse(s, x, y, radiusX, radiusY, (options & DRAW_OPT_FILL_SHAPE) != 0, dark);
    });
}
// Scales the NXC volume steps to a percentage, so 4 becomes 100 and 2 becomes 50. The last
// argument is ignored.
inline void PlayToneEx(int frequency, int duration, int volume, bool) { ::PlayTone(frequency, duration, volume * 25); }
inline void PlayTone(int frequency, int duration) { ::PlayTone(frequency, duration); }
inline void StopSound() { ::StopSound(); }
// Sound files are not played; the call reports success and the program goes on at once.
inline int PlayFile(const string &) { return 0; }
inline int PlayFileEx(const string &, int, bool) { return 0; }
inline byte SoundState() { return 0; }
inline byte SoundFlags() { return 0; }
inline void SetVolume(int) {}
inline void SetSoundVolume(int) {}
inline byte Volume() { return 4; }
inline byte SoundVolume() { return 4; }

// --- text -------------------------------------------------------------------------

inline double StrToNum(const string &text) { return std::strtod(text.c_str(), nullptr); }
inline unsigned StrLen(const string &text) { return unsigned(text.size()); }
inline unsigned strlen(const string &text) { return StrLen(text); }
inline string SubStr(const string &text, long index, long length)
{
    // Checked first because std::string::substr throws for a start beyond the end. A length that
    // reaches too far needs no check, as substr cuts it: 10 characters from index 3 of hello give
    // lo.
    if (index < 0 || std::size_t(index) >= text.size() || length <= 0)
        return string();
    return text.substr(std::size_t(index), std::size_t(length));
}
inline string MidStr(const string &text, long index, long length) { return SubStr(text, index, length); }
inline string LeftStr(const string &text, long length) { return SubStr(text, 0, length); }
inline string RightStr(const string &text, long length)
{
    const long size = long(text.size());
    // Asking for as much as there is, or more, returns the whole text. A negative length puts the
    // start past the end, so SubStr returns an empty text.
    return length >= size ? text : SubStr(text, size - length, length);
}
// Joins the parts from left to right. Every part must convert to string, so a number has to go
// through NumToStr first.
template <typename... Parts>
string StrCat(const Parts &...parts)
{
    string out;
    ((out += string(parts)), ...);
    return out;
}
// Changes target itself and also returns a copy of it, so the call can be used as a statement or
// inside an expression.
inline string strcat(string &target, const string &text) { return target += text; }
inline string strcpy(string &target, const string &text) { return target = text; }
inline int strcmp(const string &a, const string &b) { return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0; }
inline string StrReplace(const string &text, long index, const string &replacement)
{
    if (index < 0 || std::size_t(index) >= text.size())
        return text;
    string out = text;
    // Overwrites characters from the index on, without shifting the rest: EY at index 1 of hello
    // gives hEYlo. Where the replacement runs past the end the text grows: xyz at index 4 gives
    // hellxyz.
    out.replace(std::size_t(index), std::min(replacement.size(), text.size() - std::size_t(index)), replacement);
    return out;
}
// Returns the character as a number from 0 to 255, and 0 for an index outside the text.
inline byte StrIndex(const string &text, long index)
{
    return index >= 0 && std::size_t(index) < text.size() ? byte(text[std::size_t(index)]) : 0;
}
// The text to look for comes first. The result counts from 0, and an empty needle is found at 0.
inline int Pos(const string &needle, const string &text)
{
    const std::size_t at = text.find(needle);
    return at == string::npos ? -1 : int(at);
}
inline int atoi(const string &text) { return std::atoi(text.c_str()); }
inline long atol(const string &text) { return std::atol(text.c_str()); }
// Copies byte for byte, zero bytes included; StrToByteArray likewise adds no terminating zero.
inline string ByteArrayToStr(const Array<byte> &bytes) { return string(bytes.begin(), bytes.end()); }
inline void ByteArrayToStrEx(const Array<byte> &bytes, string &text) { text = ByteArrayToStr(bytes); }
inline void StrToByteArray(const string &text, Array<byte> &bytes) { bytes.assign(text.begin(), text.end()); }
// These character functions need a value from 0 to 255, as StrIndex returns it; the C library
// leaves other negative values than EOF undefined.
inline int toupper(int c) { return std::toupper(c); }
inline int tolower(int c) { return std::tolower(c); }
inline bool isdigit(int c) { return std::isdigit(c) != 0; }
inline bool isalpha(int c) { return std::isalpha(c) != 0; }
inline bool isalnum(int c) { return std::isalnum(c) != 0; }
inline bool isspace(int c) { return std::isspace(c) != 0; }
inline bool isupper(int c) { return std::isupper(c) != 0; }
inline bool islower(int c) { return std::islower(c) != 0; }

// --- numbers ----------------------------------------------------------------------

inline long Random(long limit = 0)
{
    // Seeded once, at the first call, so runs of a program normally get different sequences.
    static std::mt19937 generator(std::random_device{}());
    // Without a positive limit the result is any signed 16-bit number, from -32768 to 32767. With
    // a limit of 100 it lies between 0 and 99.
    if (limit <= 0)
        return long(std::int16_t(generator()));
    return long(generator() % std::uint32_t(limit));
}
template <typename T>
T abs(T value)
{
    return value < 0 ? -value : value;
}
template <typename T>
int sign(T value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}
// The math functions compute in double and return float, which keeps about seven digits. An
// argument outside the domain, such as the root of -1, gives NaN instead of stopping the program.
inline float sqrt(double x) { return float(std::sqrt(x)); }
inline float sin(double x) { return float(std::sin(x)); }
inline float cos(double x) { return float(std::cos(x)); }
inline float tan(double x) { return float(std::tan(x)); }
inline float asin(double x) { return float(std::asin(x)); }
inline float acos(double x) { return float(std::acos(x)); }
inline float atan(double x) { return float(std::atan(x)); }
inline float atan2(double y, double x) { return float(std::atan2(y, x)); }
inline float sinh(double x) { return float(std::sinh(x)); }
inline float cosh(double x) { return float(std::cosh(x)); }
inline float tanh(double x) { return float(std::tanh(x)); }
inline float log(double x) { return float(std::log(x)); }
inline float log10(double x) { return float(std::log10(x)); }
inline float exp(double x) { return float(std::exp(x)); }
inline float floor(double x) { return float(std::floor(x)); }
inline float ceil(double x) { return float(std::ceil(x)); }
inline float trunc(double x) { return float(std::trunc(x)); }
inline float pow(double x, double y) { return float(std::pow(x, y)); }
// 180 / π. The functions ending in d divide an angle by it on the way in and multiply by it on the
// way out, so sind(30) is about 0.5 and atand(1) about 45.
constexpr double degreesPerRadian = 57.29577951308232;
inline float sind(double x) { return float(std::sin(x / degreesPerRadian)); }
inline float cosd(double x) { return float(std::cos(x / degreesPerRadian)); }
inline float tand(double x) { return float(std::tan(x / degreesPerRadian)); }
inline float asind(double x) { return float(std::asin(x) * degreesPerRadian); }
inline float acosd(double x) { return float(std::acos(x) * degreesPerRadian); }
inline float atand(double x) { return float(std::atan(x) * degreesPerRadian); }
inline float atan2d(double y, double x) { return float(std::atan2(y, x) * degreesPerRadian); }
// The nearest whole number, halves away from zero.
inline long RoundNumber(double value) { return long(std::lround(value)); }

// --- arrays -------------------------------------------------------------------------

template <typename T>
unsigned ArrayLen(const Array<T> &a)
{
    return unsigned(a.size());
}
// Replaces the old contents completely; a count of zero or less leaves the array empty.
template <typename T, typename V, typename N>
void ArrayInit(Array<T> &a, const V &value, N count)
{
    a.assign(count > 0 ? std::size_t(count) : 0, T(value));
}
template <typename T, typename... Parts>
void ArrayBuild(Array<T> &out, const Parts &...parts)
{
    // Empties the array before the parts are read, so no part may refer to an element of out
    // itself.
    out.clear();
    (out.push_back(T(parts)), ...);
}
template <typename T>
void ArraySubset(Array<T> &out, const Array<T> &source, long index, long length)
{
    // Clears out before reading source, so the two must be different arrays.
    out.clear();
    // Stops at the end of source: index 2 and length 3 on four elements copy elements 2 and 3. A
    // negative index copies nothing.
    for (long k = index; k >= 0 && k < long(source.size()) && k < index + length; ++k)
        out.push_back(source[k]);
}
namespace detail {
// Calls f on each element of a[index, index + length) that exists.
template <typename T, typename F>
void eachInRange(const Array<T> &a, long index, long length, F f)
{
    // Clips the range to the array, so index 1 and length 5 on three elements visit elements 1 and
    // 2. The const access returns copies and never grows the array.
    for (long k = std::max(index, 0L); k < long(a.size()) && k < index + length; ++k)
        f(a[k]);
}
// The smallest (or, with `largest`, the greatest) element of the range.
template <typename T>
T extremeOf(const Array<T> &a, long index, long length, bool largest)
{
    T best{};
    // Makes the first element win whatever its value. Without it the greatest of -5 and -2 would
    // come out as the 0 that best starts with. An empty range does return that default.
    bool first = true;
    detail::eachInRange(a, index, length, [&](const T &v) {
        if (first || (largest ? best < v : v < best)) {
            best = v;
            first = false;
        }
    });
    return best;
}
} // namespace detail

template <typename T>
double ArraySum(const Array<T> &a, long index = 0, long length = NA)
{
    double sum = 0;
    detail::eachInRange(a, index, length, [&sum](const T &v) { sum += double(v); });
    return sum;
}
template <typename T>
double ArrayMean(const Array<T> &a, long index = 0, long length = NA)
{
    // Counts the elements that exist from the index on, so the default length works: with five
    // elements and index 3 it is min(2, 65535) = 2. An empty range gives 0 instead of a division
    // by zero.
    const long count = std::min(long(a.size()) - std::max(index, 0L), length);
    return count > 0 ? ArraySum(a, index, length) / double(count) : 0;
}
template <typename T>
double ArraySumSqr(const Array<T> &a, long index = 0, long length = NA)
{
    double sum = 0;
    detail::eachInRange(a, index, length, [&sum](const T &v) { sum += double(v) * double(v); });
    return sum;
}
template <typename T>
T ArrayMin(const Array<T> &a, long index = 0, long length = NA)
{
    return detail::extremeOf(a, index, length, false);
}
template <typename T>
T ArrayMax(const Array<T> &a, long index = 0, long length = NA)
{
    return detail::extremeOf(a, index, length, true);
}
// Sorts a copy of the chosen range in ascending order and leaves source as it was; out ends up
// with that range only.
template <typename T>
void ArraySort(Array<T> &out, const Array<T> &source, long index = 0, long length = NA)
{
    ArraySubset(out, source, index, length);
    std::sort(out.begin(), out.end());
}

// --- devices the 2D field does not have ------------------------------------------------
// Servo controllers, I2C and RS485 devices, Bluetooth messages and the brick's
// files have no counterpart in the 2D simulation: the calls compile and answer
// that nothing is there.

inline int SetNXTServoPosition(int, int, int, int) { return 0; }
inline int SetNXTServoQuickPosition(int, int, int, int) { return 0; }
inline int SetNXTServoSpeed(int, int, int, int) { return 0; }
inline int NXTServoPosition(int, int, int) { return NXTSERVO_POS_CENTER; }
inline int NXTServoSpeed(int, int, int) { return 0; }
constexpr int kNoDevice = -1;
// Templates of this form accept any number and type of arguments, so every NXC argument list
// compiles. The arguments are const references, so a variable passed to receive a result keeps the
// value it had.
template <typename... Any> int I2CWrite(const Any &...) { return kNoDevice; }
template <typename... Any> int I2CRead(const Any &...) { return kNoDevice; }
template <typename... Any> int I2CCheckStatus(const Any &...) { return kNoDevice; }
template <typename... Any> int I2CStatus(const Any &...) { return kNoDevice; }
// Answers a count, so having nothing is 0 here and not the negative kNoDevice.
template <typename... Any> int I2CBytesReady(const Any &...) { return 0; }
template <typename... Any> int LowspeedWrite(const Any &...) { return kNoDevice; }
template <typename... Any> int LowspeedRead(const Any &...) { return kNoDevice; }
template <typename... Any> int LowspeedCheckStatus(const Any &...) { return kNoDevice; }
template <typename... Any> int LowspeedStatus(const Any &...) { return kNoDevice; }
template <typename... Any> int LowspeedBytesReady(const Any &...) { return 0; }
template <typename... Any> bool ReadI2CRegister(const Any &...) { return false; }
template <typename... Any> bool WriteI2CRegister(const Any &...) { return false; }
template <typename... Any> void UseRS485(const Any &...) {}
template <typename... Any> int RS485Initialize(const Any &...) { return kNoDevice; }
template <typename... Any> int RS485Enable(const Any &...) { return kNoDevice; }
template <typename... Any> int RS485Disable(const Any &...) { return kNoDevice; }
template <typename... Any> bool RS485DataAvailable(const Any &...) { return false; }
template <typename... Any> bool RS485SendingData(const Any &...) { return false; }
template <typename... Any> int RS485Status(const Any &...) { return kNoDevice; }
template <typename... Any> int RS485Write(const Any &...) { return kNoDevice; }
template <typename... Any> int RS485Read(const Any &...) { return kNoDevice; }
template <typename... Any> int SendRS485String(const Any &...) { return kNoDevice; }
template <typename... Any> int SendRS485Number(const Any &...) { return kNoDevice; }
template <typename... Any> int SendRS485Bool(const Any &...) { return kNoDevice; }
template <typename... Any> int SendMessage(const Any &...) { return kNoDevice; }
template <typename... Any> int ReceiveMessage(const Any &...) { return kNoDevice; }
template <typename... Any> int SendRemoteString(const Any &...) { return kNoDevice; }
template <typename... Any> int SendRemoteNumber(const Any &...) { return kNoDevice; }
template <typename... Any> int SendRemoteBool(const Any &...) { return kNoDevice; }
template <typename... Any> int RemoteMessageWrite(const Any &...) { return kNoDevice; }
template <typename... Any> int ReceiveRemoteString(const Any &...) { return kNoDevice; }
template <typename... Any> int ReceiveRemoteNumber(const Any &...) { return kNoDevice; }
template <typename... Any> int ReceiveRemoteBool(const Any &...) { return kNoDevice; }
// Each file call returns a fixed failure code, so a program that checks its results takes its own
// error branch.
template <typename... Any> unsigned CreateFile(const Any &...) { return LDR_NOSPACE; }
template <typename... Any> unsigned OpenFileRead(const Any &...) { return LDR_FILENOTFOUND; }
template <typename... Any> unsigned OpenFileAppend(const Any &...) { return LDR_FILENOTFOUND; }
template <typename... Any> unsigned CloseFile(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned DeleteFile(const Any &...) { return LDR_FILENOTFOUND; }
template <typename... Any> unsigned RenameFile(const Any &...) { return LDR_FILENOTFOUND; }
template <typename... Any> unsigned WriteString(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned WriteLnString(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned ReadLnString(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned WriteBytes(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned WriteBytesEx(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned ReadBytes(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned Write(const Any &...) { return LDR_ILLEGALHANDLE; }
template <typename... Any> unsigned Read(const Any &...) { return LDR_ILLEGALHANDLE; }

// The program's log goes to its output, one line per entry.
inline unsigned LogOpen(const string &) { return LDR_SUCCESS; }
// Needs no open log: each entry is printed whether or not LogOpen was called, and the result is
// always success.
inline unsigned LogText(const string &text)
{
    pellamy::detail::printLine(text);
    return LDR_SUCCESS;
}
inline unsigned LogNumber(double value) { return LogText(NumToStr(value)); }
// Joins time and value with a semicolon, so 1500 and 2.5 are printed as 1500;2.5.
inline unsigned LogValueAtTime(long time, double value) { return LogText(NumToStr(double(time)) + ";" + NumToStr(value)); }
inline unsigned LogClose() { return LDR_SUCCESS; }

// The link to the simulated robot is opened by the launcher before the program starts.
inline bool ConnectRobot() { return true; }
inline void DisconnectRobot() {}

} // namespace kelvaris::nxc

// NXC's sensor values, time spans and note frequencies, spelt as NXC spells
// them; the translator leaves these names as they are.
#define SENSOR_1 ::kelvaris::nxc::Sensor(::kelvaris::nxc::IN_1)
// Expands to a call, so each mention in a program reads the sensor anew, and two mentions in one
// expression may differ. The name is qualified from the global scope, so it works in any
// namespace.
#define SENSOR_2 ::kelvaris::nxc::Sensor(::kelvaris::nxc::IN_2)
#define SENSOR_3 ::kelvaris::nxc::Sensor(::kelvaris::nxc::IN_3)
#define SENSOR_4 ::kelvaris::nxc::Sensor(::kelvaris::nxc::IN_4)
// Plain numbers of milliseconds, to be passed to Wait or compared with differences of CurrentTick.
// Being macros they ignore namespaces, so a program cannot use these names for anything else.
#define MS_1 1
#define MS_2 2
#define MS_3 3
#define MS_4 4
#define MS_5 5
#define MS_6 6
#define MS_7 7
#define MS_8 8
#define MS_9 9
#define MS_10 10
#define MS_20 20
#define MS_30 30
#define MS_40 40
#define MS_50 50
#define MS_60 60
#define MS_70 70
#define MS_80 80
#define MS_90 90
#define MS_100 100
#define MS_150 150
#define MS_200 200
#define MS_250 250
#define MS_300 300
#define MS_350 350
#define MS_400 400
#define MS_450 450
#define MS_500 500
#define MS_600 600
#define MS_700 700
#define MS_800 800
#define MS_900 900
#define SEC_1 1000
#define SEC_2 2000
#define SEC_3 3000
#define SEC_4 4000
#define SEC_5 5000
#define SEC_6 6000
#define SEC_7 7000
#define SEC_8 8000
#define SEC_9 9000
#define SEC_10 10000
#define SEC_15 15000
#define SEC_20 20000
#define SEC_30 30000
#define MIN_1 60000
// Frequencies in hertz, rounded to whole numbers as PlayTone takes an int. An S after the letter
// marks the sharp, and the same note one octave higher has about twice the value: A3 is 220, A4 is
// 440.
#define TONE_A3 220
#define TONE_AS3 233
#define TONE_B3 247
#define TONE_C4 262
#define TONE_CS4 277
#define TONE_D4 294
#define TONE_DS4 311
#define TONE_E4 330
#define TONE_F4 349
#define TONE_FS4 370
#define TONE_G4 392
#define TONE_GS4 415
#define TONE_A4 440
#define TONE_AS4 466
#define TONE_B4 494
#define TONE_C5 523
#define TONE_CS5 554
#define TONE_D5 587
#define TONE_DS5 622
#define TONE_E5 659
#define TONE_F5 698
#define TONE_FS5 740
#define TONE_G5 784
#define TONE_GS5 831
#define TONE_A5 880
#define TONE_AS5 932
#define TONE_B5 988
#define TONE_C6 1047
#define TONE_CS6 1109
#define TONE_D6 1175
#define TONE_DS6 1245
#define TONE_E6 1319
#define TONE_F6 1397
#define TONE_FS6 1480
#define TONE_G6 1568
#define TONE_GS6 1661
#define TONE_A6 1760
#define TONE_AS6 1865
#define TONE_B6 1976
#define TONE_C7 2093
#define TONE_CS7 2217
#define TONE_D7 2349
#define TONE_DS7 2489
#define TONE_E7 2637
#define TONE_F7 2794
#define TONE_FS7 2960
#define TONE_G7 3136
#define TONE_GS7 3322
#define TONE_A7 3520
#define TONE_AS7 3729
#define TONE_B7 3951
