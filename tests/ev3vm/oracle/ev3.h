// A host stand-in for the EV3 library that records what a program asks of
// the brick, in the test VM's words, for differential tests.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

// The values are bit positions for kv_record::mask, so B and C together give 2 | 4 = 6.
enum MotorPort { A = 0, B = 1, C = 2, D = 3 };
enum SensorPort { S1 = 1, S2 = 2, S3 = 3, S4 = 4 };
enum LEDColor { Off, Green, Red, Orange, GreenFlash, RedFlash, OrangeFlash, GreenPulse, RedPulse, OrangePulse };

namespace kv_record {
// Gathers the mask of each started motor for the closing STOP in kv_finish. StopMotor leaves it
// alone, so a motor the program stopped itself is listed there again.
inline int used = 0;
// Milliseconds that advance in Wait alone, so Time gives the same result on each run.
inline long clock = 0;
inline int power(double v)
{
    // Clamped first, then rounded as a float with halves away from zero: 30.5 gives 31, -30.5
    // gives -31 and 250 gives 100.
    v = std::clamp(v, -100.0, 100.0);
    return int(std::round(float(v)));
}
template <typename... T> int mask(T... ports)
{
    return ((1 << int(ports)) | ... | 0);
}
inline void start(const char *what, int m, double v)
{
    used |= m;
    std::printf("POLARITY %d 1\n%s %d %d\nSTART %d\n", m, what, m, power(v), m);
}
} // namespace kv_record

inline void Wait(int ms)
{
    if (ms > 0) {
        std::printf("WAIT %d\n", ms);
        kv_record::clock += ms;
    }
}
inline int Time()
{
    return int(kv_record::clock);
}
template <typename V> void SetMotorPower(MotorPort p, V v)
{
    kv_record::start("POWER", kv_record::mask(p), double(v));
}
template <typename V> void SetMotorPower(MotorPort p, MotorPort q, V v)
{
    kv_record::start("POWER", kv_record::mask(p, q), double(v));
}
template <typename V> void SetMotorSpeed(MotorPort p, V v)
{
    kv_record::start("SPEED", kv_record::mask(p), double(v));
}
inline void StopMotor(MotorPort p, bool brake = true)
{
    std::printf("STOP %d %d\n", kv_record::mask(p), brake ? 1 : 0);
}
inline void PlayTone(int frequency, int duration, int volume = -1)
{
    std::printf("SOUND_BREAK\n");
    // A zero in any of the three still breaks the current sound but starts no tone. A negative
    // volume, the default, is printed as 50.
    if (frequency && duration && volume)
        std::printf("TONE %d %d %d\n", volume < 0 ? 50 : volume, frequency, duration);
}
inline void SetLED(LEDColor c)
{
    std::printf("LED %d\n", int(c));
}
inline void ClearScreen()
{
    std::printf("DRAW 19 0 0 0\nDRAW 0\n");
}
inline void ScreenText(int x, int y, const std::string &text)
{
    std::printf("TEXT %d %d %s\n", x, y, text.c_str());
}
namespace pellamy::detail {
inline void printLine(const std::string &line)
{
    std::printf("%s\n", line.c_str());
}
} // namespace pellamy::detail
inline void kv_finish()
{
    // A program that started no motor ends without a STOP line.
    if (kv_record::used)
        std::printf("STOP %d 1\n", kv_record::used);
}
