#pragma once

// The EV3 robot library of Kelvaris programs (C++17).
//
// The same API builds for the 2D simulation (runtime.cpp and launcher.cpp
// over the command server's line protocol, sim-client/) and for the brick
// (brick/CMakeLists.txt, the back-end over the firmware's device files).
// The studio's wrapper renames the user's main to ev3_user_main, which the
// launcher calls.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

enum MotorPort : int { A = 0, B = 1, C = 2, D = 3 };
enum SensorPort : int { S1 = 1, S2 = 2, S3 = 3, S4 = 4 };
constexpr SensorPort IN1 = S1;
constexpr SensorPort IN2 = S2;
constexpr SensorPort IN3 = S3;
constexpr SensorPort IN4 = S4;

// Status light patterns of the brick (firmware numbering).
enum LEDColor : int {
    LED_BLACK = 0,
    LED_GREEN = 1,
    LED_RED = 2,
    LED_ORANGE = 3,
    LED_GREEN_FLASH = 4,
    LED_RED_FLASH = 5,
    LED_ORANGE_FLASH = 6,
    LED_GREEN_PULSE = 7,
    LED_RED_PULSE = 8,
    LED_ORANGE_PULSE = 9
};

// Brick buttons as a bit set: ButtonPressed(Up | Down) is true when either is down.
enum BrickButton : int { Up = 1, Enter = 2, Down = 4, Right = 8, Left = 16, Back = 32 };
constexpr BrickButton operator|(BrickButton a, BrickButton b) { return BrickButton(int(a) | int(b)); }

enum ColorSensorMode : int { Reflected = 0, Ambient = 1, ColorId = 2, ReflectedRaw = 3, RgbRaw = 4 };

// Colour numbers of GetColor.
enum ColorValue : int { NoColor = 0, Black = 1, Blue = 2, Green = 3, Yellow = 4, Red = 5, White = 6, Brown = 7 };

// --- motors ---------------------------------------------------------------
void SetMotorPower(MotorPort port, double percent);
void SetMotorPower(MotorPort first, MotorPort second, double percent);
void SetMotorSpeed(MotorPort port, double percent);
void SetMotorSpeed(MotorPort first, MotorPort second, double percent);
void SetMotorSpeedPair(MotorPort first, double firstPercent, MotorPort second, double secondPercent);
void SetMotorDegrees(MotorPort port, double percent, double degrees, bool wait = true);
void SetMotorDegrees(MotorPort first, MotorPort second, double percent, double degrees, bool wait = true);
void SetMotorTime(MotorPort port, double percent, double milliseconds);
void StopMotor(MotorPort port, bool brake = true);
void StopAllMotors();
void ResetMotorEncoder(MotorPort port);
double GetMotorEncoder(MotorPort port);
bool IsMotorBusy(MotorPort port);
void WaitUntilMotorStop(MotorPort port);

inline void Motor(MotorPort port, double percent) { SetMotorPower(port, percent); }
inline void MotorSpeed(MotorPort port, double percent) { SetMotorSpeed(port, percent); }
inline void MotorDegrees(MotorPort port, double percent, double degrees) { SetMotorDegrees(port, percent, degrees); }
inline void MotorTime(MotorPort port, double percent, double milliseconds) { SetMotorTime(port, percent, milliseconds); }
inline void ResetEncoder(MotorPort port) { ResetMotorEncoder(port); }
inline double Encoder(MotorPort port) { return GetMotorEncoder(port); }
inline bool MotorBusy(MotorPort port) { return IsMotorBusy(port); }

// --- sensors --------------------------------------------------------------
int GetColorReflected(SensorPort port);
int GetColorAmbient(SensorPort port);
int GetColor(SensorPort port);
bool GetTouch(SensorPort port);
double GetUltrasonicDistance(SensorPort port);
double GetUltrasonicDistanceInches(SensorPort port);
bool GetUltrasonicListen(SensorPort port);
double GetGyroAngle(SensorPort port);
double GetGyroRate(SensorPort port);
void ResetGyro(SensorPort port);
int GetIRProximity(SensorPort port);
int GetIRRemote(SensorPort port, int channel = 1);

inline int ReadColorLight(SensorPort port) { return GetColorReflected(port); }
inline int ReadAmbientLight(SensorPort port) { return GetColorAmbient(port); }
inline int ReadColor(SensorPort port) { return GetColor(port); }
inline bool ReadTouch(SensorPort port) { return GetTouch(port); }
inline double ReadUltrasonic(SensorPort port) { return GetUltrasonicDistance(port); }
inline double ReadGyro(SensorPort port) { return GetGyroAngle(port); }
inline double ReadGyroRate(SensorPort port) { return GetGyroRate(port); }
inline int ReadIR(SensorPort port) { return GetIRProximity(port); }

// --- brick ----------------------------------------------------------------
void Wait(double milliseconds);
int Time();
double GetBatteryVoltage();
double GetBatteryCurrent();
void SetLED(LEDColor pattern);
bool ButtonPressed(BrickButton buttons);
void ClearScreen();
void ScreenText(int x, int y, const std::string &text);
void PlayTone(int frequency, int milliseconds, int volume = -1);
inline void PlayImmediateTone(int frequency, int milliseconds, int volume = -1) { PlayTone(frequency, milliseconds, volume); }
void StopSound();
inline void ClearSounds() { StopSound(); }

namespace pellamy::detail {
void printLine(const std::string &line);
void checkCancelledNow();
}

// Print("speed ", 42): one line on the program's output.
template <typename... Parts>
void Print(const Parts &...parts)
{
    std::ostringstream out;
    (out << ... << parts);
    pellamy::detail::printLine(out.str());
}

// --- tasks ----------------------------------------------------------------

// A value that tasks share; every access holds its lock.
template <typename T>
class SharedValue
{
public:
    explicit SharedValue(T value = T()) : m_value(std::move(value)) {}
    T Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }
    void Set(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }
    operator T() const { return Get(); }
    SharedValue &operator=(T value)
    {
        Set(std::move(value));
        return *this;
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

namespace pellamy {

struct TaskState;
using Task = std::shared_ptr<TaskState>;

namespace detail {
Task startTask(std::function<void()> body, const void *key);
void stopTask(const Task &task);
void waitTask(const Task &task);
bool taskRunning(const Task &task);
Task findTask(const void *key);
// Ends the current task at its next loop pass once it is being stopped.
inline void CheckCancelled() { checkCancelledNow(); }
} // namespace detail

} // namespace pellamy

// The handle of a running task, as the command reference writes it: Task t = StartTask(...).
using Task = pellamy::Task;

// Tasks as values: auto t = StartTask([&] { ... }); WaitTask(t);
inline pellamy::Task StartTask(std::function<void()> body) { return pellamy::detail::startTask(std::move(body), nullptr); }
inline void StopTask(const pellamy::Task &task) { pellamy::detail::stopTask(task); }
inline void WaitTask(const pellamy::Task &task) { pellamy::detail::waitTask(task); }
inline bool TaskRunning(const pellamy::Task &task) { return pellamy::detail::taskRunning(task); }

// Tasks by name, as the studio's task syntax writes them: task blink() { ... }
// becomes a function blink that startTask(blink) runs beside the program.
inline void startTask(void (*task)())
{
    pellamy::detail::startTask(task, reinterpret_cast<const void *>(task));
}
inline void stopTask(void (*task)()) { pellamy::detail::stopTask(pellamy::detail::findTask(reinterpret_cast<const void *>(task))); }
inline void waitTask(void (*task)()) { pellamy::detail::waitTask(pellamy::detail::findTask(reinterpret_cast<const void *>(task))); }
inline bool taskRunning(void (*task)())
{
    return pellamy::detail::taskRunning(pellamy::detail::findTask(reinterpret_cast<const void *>(task)));
}

// The user's main, renamed by the studio's wrapper.
int ev3_user_main();
