#pragma once

// The EV3 robot library of Kelvaris programs (C++17).
//
// The same API builds for the 2D simulation (runtime.cpp and launcher.cpp
// over the command server's line protocol, sim-client/) and for the brick
// (brick/CMakeLists.txt, the back-end over the firmware's device files).
// The studio's wrapper renames the user's main to ev3_user_main, which the
// launcher calls.

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

enum MotorPort : int { A = 0, B = 1, C = 2, D = 3 };
enum SensorPort : int { S1 = 1, S2 = 2, S3 = 3, S4 = 4, IN1 = 1, IN2 = 2, IN3 = 3, IN4 = 4 };

// Status light patterns of the brick (firmware numbering), by both spellings.
enum LEDColor : int {
    Off = 0,
    Green = 1,
    Red = 2,
    Orange = 3,
    GreenFlash = 4,
    RedFlash = 5,
    OrangeFlash = 6,
    GreenPulse = 7,
    RedPulse = 8,
    OrangePulse = 9,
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

enum ColorSensorMode : int { Reflected = 0, Ambient = 1, Color = 2, ReflectedRaw = 3, RGBRaw = 4, ColorId = 2, RgbRaw = 4 };

// Colour numbers of GetColor. Green and Red are the lights; a colour compared
// with a light (GetColor(S1) == Green) is a comparison of two enumerations,
// which the compiler warns about.
enum ColorValue : int { NoColor = 0, Black = 1, Blue = 2, GreenColor = 3, Yellow = 4, RedColor = 5, White = 6, Brown = 7 };
namespace ColorID {
constexpr int NoColor = 0, Black = 1, Blue = 2, GreenColor = 3, Yellow = 4, RedColor = 5, White = 6, Brown = 7;
}

// Readings that come as several values at once.
struct RGB { int r = 0, g = 0, b = 0; };
struct RawReflection { int reflection = 0, background = 0; };
// Hue in degrees (0 to 360), saturation and value in percent.
struct HSV { double h = 0, s = 0, v = 0; };
struct GyroReading { double angle = 0, rate = 0; };
// Heading -25 to 25, distance 0 to 100 (128: no beacon seen).
struct IRBeacon { int heading = 0, distance = 0; };
struct ScreenSize { int width = 0, height = 0; };

// The brick's four fonts: text lines are 10, 9, 16 and 8 pixels high.
enum ScreenFont : int { Normal = 0, Small = 1, Large = 2, Tiny = 3 };
enum class ScreenIcon : int {
    Info = 0, Warning, Error, Check, Cross, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Question, Heart, Robot
};

// --- motors ---------------------------------------------------------------
void SetMotorPower(MotorPort port, double percent);
void SetMotorPower(MotorPort first, MotorPort second, double percent);
void SetMotorSpeed(MotorPort port, double percent);
void SetMotorSpeed(MotorPort first, MotorPort second, double percent);
void SetMotorSpeedPair(MotorPort first, double firstPercent, MotorPort second, double secondPercent);
// The direction goes with the sign of the angle; the speed's sign is not used.
// The motors brake at the end unless brake is false, and the call waits for
// them unless wait is false.
void SetMotorDegrees(MotorPort port, double percent, double degrees, bool brake = true, bool wait = true);
void SetMotorDegrees(MotorPort first, MotorPort second, double percent, double degrees, bool brake = true,
                     bool wait = true);
void SetMotorTime(MotorPort port, double percent, double milliseconds, bool brake = true);
void StopMotor(MotorPort port, bool brake = true);
void StopAllMotors(bool brake = true);
void ResetMotorEncoder(MotorPort port);
double GetMotorEncoder(MotorPort port);
bool IsMotorBusy(MotorPort port);
void WaitUntilMotorStop(MotorPort port);

inline void Motor(MotorPort port, double percent) { SetMotorPower(port, percent); }
inline void MotorSpeed(MotorPort port, double percent) { SetMotorSpeed(port, percent); }
inline void MotorDegrees(MotorPort port, double percent, double degrees, bool brake = true, bool wait = true)
{
    SetMotorDegrees(port, percent, degrees, brake, wait);
}
// A run at a power (not a regulated speed) for the time, then a stop.
void MotorTime(MotorPort port, double power, double milliseconds, bool brake = true);
inline void ResetEncoder(MotorPort port) { ResetMotorEncoder(port); }
inline double Encoder(MotorPort port) { return GetMotorEncoder(port); }
inline bool MotorBusy(MotorPort port) { return IsMotorBusy(port); }
// Up to four motors at one speed or power.
void SetMotorSpeed(MotorPort first, MotorPort second, MotorPort third, double percent);
void SetMotorSpeed(MotorPort first, MotorPort second, MotorPort third, MotorPort fourth, double percent);
void SetMotorPower(MotorPort first, MotorPort second, MotorPort third, double percent);
void SetMotorPower(MotorPort first, MotorPort second, MotorPort third, MotorPort fourth, double percent);
double GetMotorPower(MotorPort port);
// Turns to a position counted from the encoder's zero; the speed's sign is not used.
void SetMotorTarget(MotorPort port, double position, double speed, bool wait = false);
double GetMotorTarget(MotorPort port);
// How the motor stops when a command does not say: braking or coasting.
void SetMotorBrakeMode(MotorPort port, bool brake);
bool GetMotorBrakeMode(MotorPort port);
double GetMotorRPM(MotorPort port);

// --- sensors --------------------------------------------------------------
int GetColorReflected(SensorPort port);
int GetColorAmbient(SensorPort port);
ColorValue GetColor(SensorPort port);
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
inline ColorValue ReadColor(SensorPort port) { return GetColor(port); }
inline bool ReadTouch(SensorPort port) { return GetTouch(port); }
inline double ReadUltrasonic(SensorPort port) { return GetUltrasonicDistance(port); }
inline double ReadGyro(SensorPort port) { return GetGyroAngle(port); }
inline double ReadGyroRate(SensorPort port) { return GetGyroRate(port); }
inline int ReadIR(SensorPort port) { return GetIRProximity(port); }

int GetColorReflectionRaw(SensorPort port);
RGB GetColorRGBRaw(SensorPort port);
inline RGB ReadRGB(SensorPort port) { return GetColorRGBRaw(port); }
HSV GetColorHSV(SensorPort port);
inline double GetColorHue(SensorPort port) { return GetColorHSV(port).h; }
inline double GetColorSaturation(SensorPort port) { return GetColorHSV(port).s; }
inline double GetColorValue(SensorPort port) { return GetColorHSV(port).v; }
// Readings on black and on white: GetColorReflected then gives 0 to 100 between them.
void SetColorCalibration(SensorPort port, double black, double white);
void ResetColorCalibration(SensorPort port);
double GetUltrasonicSingleDistance(SensorPort port);
double GetUltrasonicSingleDistanceInches(SensorPort port);
GyroReading GetGyroAngleAndRate(SensorPort port);
IRBeacon GetIRBeacon(SensorPort port, int channel = 1);
int GetIRRemoteAdvanced(SensorPort port, int channel = 1);
// Presses of a touch sensor counted since the last reset.
int GetTouchBumps(SensorPort port);
void ResetTouchBumps(SensorPort port);

// The colour sensor's mode, as the mode names of the robot's sensor kinds.
void SetColorSensorMode(SensorPort port, ColorSensorMode mode);
ColorSensorMode GetColorSensorMode(SensorPort port);

// --- numbers --------------------------------------------------------------
inline int Sign(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }
inline double DegreesToRadians(double degrees) { return degrees * 0.017453292519943295; }
inline double RadiansToDegrees(double radians) { return radians * 57.295779513082323; }
inline double SinDegrees(double degrees) { return std::sin(DegreesToRadians(degrees)); }
inline double CosDegrees(double degrees) { return std::cos(DegreesToRadians(degrees)); }

// --- brick ----------------------------------------------------------------
void Wait(double milliseconds);
// Minutes of idleness before the brick switches itself off (0 to 120; 0 never).
int GetPowerDownTimer();
void SetPowerDownTimer(int minutes);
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
// Tones one after another: a queued tone starts when the one before it ends.
void QueueTone(int frequency, int milliseconds, int volume = -1);

// --- further motor commands -------------------------------------------
// A reversed motor turns the other way for every later command.
void SetMotorReversed(MotorPort port, bool reversed);
bool GetMotorReversed(MotorPort port);
// The motor's measured speed in percent (of a large motor's 1050 degrees a second).
double GetMotorSpeed(MotorPort port);
// Two motors in step: ratio -100 … 100 slows the second (positive) or the
// first (negative) motor; at ±50 one of them stands.
void SetMotorSync(MotorPort first, MotorPort second, double ratio, double speed);
// The pair in step for the time, then a stop by each motor's brake mode.
void SetMotorSyncTime(MotorPort first, MotorPort second, double ratio, double milliseconds, double speed);
void SetMotorSyncEncoder(MotorPort first, MotorPort second, double ratio, double degrees, double speed,
                         bool wait = true);
// A turn in three stretches (speed up, steady, slow down, in degrees) at a
// regulated speed or a plain power, backwards for a negative percent; does
// not wait.
void SetMotorSteps(MotorPort port, double percent, double rampUp, double steady, double rampDown, bool brake,
                   bool regulated);

// --- any sensor by its current mode ---------------------------------------
// The mode names are those of the robot's sensor kinds ("reflected", "bump" …).
std::vector<double> GetSensorValues(SensorPort port);
double GetSensorValue(SensorPort port, int index = 0);
bool SetSensorModeName(SensorPort port, const std::string &mode);
std::string GetSensorModeName(SensorPort port);
// The mode by the sensor's own mode number (a colour sensor: 0 reflected …
// 4 RGB raw; an ultrasonic one: 0 cm, 1 inches, 2 listen, 3 and 4 one
// measurement) or by its name ("rgbRaw").
void SetSensorMode(SensorPort port, int mode);
void SetSensorMode(SensorPort port, const std::string &mode);
// The current mode's number; -1 when the port has no such sensor.
int GetSensorMode(SensorPort port);

// --- drawing on the screen --------------------------------------------------
// The first drawing turns the screen into one picture (the text shown so far
// is drawn into it); ClearScreen returns to text lines. With auto update
// off, changes show at the next UpdateScreen.
void SetPixel(int x, int y, bool black = true);
void DrawLine(int x1, int y1, int x2, int y2);
void EraseLine(int x1, int y1, int x2, int y2);
void DrawRect(int x, int y, int width, int height);
void FillRect(int x, int y, int width, int height);
void EraseRect(int x, int y, int width, int height);
void InvertRect(int x, int y, int width, int height);
void DrawCircle(int x, int y, int radius);
void FillCircle(int x, int y, int radius);
void EraseCircle(int x, int y, int radius);
void EraseFilledCircle(int x, int y, int radius);
// A monochrome picture (".ev3img", BMP or PBM); false when it cannot be read.
bool DrawImage(int x, int y, const std::string &path, bool inverted = false);
// Text in one of the four fonts (0 normal, 1 small, 2 large, 3 tiny), black or white.
void ScreenTextInFont(int x, int y, const std::string &text, int font, bool black);
void SetScreenAutoUpdate(bool enabled);
void UpdateScreen();
inline void BeginScreenUpdate() { SetScreenAutoUpdate(false); }
inline void EndScreenUpdate() { SetScreenAutoUpdate(true); }
void ClearPixel(int x, int y);
void InvertPixel(int x, int y);
// True for a black point; points off the screen are white.
bool GetPixel(int x, int y);
void InvertLine(int x1, int y1, int x2, int y2);
// x and y: the top left corner of the rectangle around the ellipse.
void DrawEllipse(int x, int y, int width, int height);
void FillEllipse(int x, int y, int width, int height);
void EraseEllipse(int x, int y, int width, int height);
void InvertEllipse(int x, int y, int width, int height);
void InvertCircle(int x, int y, int radius);
void DrawIcon(int x, int y, ScreenIcon icon, int size = 16);
// Moves the picture up; the strip freed at the bottom turns white.
void ScrollScreen(int pixels);
inline ScreenSize GetScreenSize() { return ScreenSize{178, 128}; }
// The font of the text commands that follow.
void SelectFont(ScreenFont font);
ScreenFont GetScreenFont();
// Text lines of the selected font (line 0 at the top); a line's old text goes.
void ScreenTextLine(int line, const std::string &text);
void ScreenCenteredTextLine(int line, const std::string &text);
void ScreenBigTextLine(int line, const std::string &text);
void ScreenCenteredBigTextLine(int line, const std::string &text);
void ScreenInverseTextLine(int line, const std::string &text);
void ScreenInverseText(int x, int y, const std::string &text);
void ClearScreenLine(int line);
// Shows the question with two answers; Left and Right choose, Enter
// confirms. True for the right answer.
bool ScreenQuestion(const std::string &question, const std::string &left = "Нет", const std::string &right = "Да");

namespace pellamy::detail {
// NaN without its sign, which differs between machines (0.0 / 0.0 is -nan on
// the desktop, nan on the brick): "nan" everywhere.
template <typename T>
decltype(auto) printable(const T &value)
{
    if constexpr (std::is_floating_point_v<T>)
        return T(std::isnan(value) ? std::fabs(value) : value);
    else
        return (value);
}
// printf's formatting; at most 1023 bytes.
std::string formatText(const char *format, ...);
template <typename T>
auto formatArgument(const T &value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return value.c_str();
    else if constexpr (std::is_enum_v<T>)
        return static_cast<int>(value);
    else if constexpr (std::is_floating_point_v<T>)
        return printable(static_cast<double>(value));
    else
        return value;
}
template <typename... Values>
std::string formatted(const char *format, const Values &...values)
{
    if constexpr (sizeof...(Values) == 0)
        return format ? std::string(format) : std::string();
    else
        return formatText(format, formatArgument(values)...);
}
} // namespace pellamy::detail

// The text commands also take a printf format and its values:
// ScreenTextLine(0, "%d cm", distance).
template <typename... Values>
void ScreenText(int x, int y, const char *format, const Values &...values)
{
    ScreenText(x, y, pellamy::detail::formatted(format, values...));
}
template <typename... Values>
void ScreenInverseText(int x, int y, const char *format, const Values &...values)
{
    ScreenInverseText(x, y, pellamy::detail::formatted(format, values...));
}
template <typename... Values>
void ScreenTextLine(int line, const char *format, const Values &...values)
{
    ScreenTextLine(line, pellamy::detail::formatted(format, values...));
}
template <typename... Values>
void ScreenCenteredTextLine(int line, const char *format, const Values &...values)
{
    ScreenCenteredTextLine(line, pellamy::detail::formatted(format, values...));
}
template <typename... Values>
void ScreenBigTextLine(int line, const char *format, const Values &...values)
{
    ScreenBigTextLine(line, pellamy::detail::formatted(format, values...));
}
template <typename... Values>
void ScreenCenteredBigTextLine(int line, const char *format, const Values &...values)
{
    ScreenCenteredBigTextLine(line, pellamy::detail::formatted(format, values...));
}
template <typename... Values>
void ScreenInverseTextLine(int line, const char *format, const Values &...values)
{
    ScreenInverseTextLine(line, pellamy::detail::formatted(format, values...));
}

// A number on the screen as a pupil writes it: a whole number without a
// fraction ("70", "0"), any other one with six significant digits ("3.5").
namespace pellamy::detail {
inline std::string numberText(double value)
{
    char buffer[64];
    if (value == 0)
        return "0";
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}
template <typename T>
constexpr bool screenNumber = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;
} // namespace pellamy::detail

template <typename Number, typename = std::enable_if_t<pellamy::detail::screenNumber<Number>>>
void ScreenText(int x, int y, Number value)
{
    ScreenText(x, y, pellamy::detail::numberText(double(value)));
}
template <typename Number, typename = std::enable_if_t<pellamy::detail::screenNumber<Number>>>
void ScreenTextLine(int line, Number value)
{
    ScreenTextLine(line, pellamy::detail::numberText(double(value)));
}

// --- button clicks, sound state, mailboxes ----------------------------------
// Presses counted since the last reset or ClearButtonEvents.
int GetButtonPressCount(BrickButton button, bool reset = false);
// Releases: the presses of the button that are over.
int GetButtonReleaseCount(BrickButton button, bool reset = false);
// Waits until one of the buttons of the mask (63: any) is down; that button.
BrickButton WaitForButtonPress(int mask = 63);
void WaitForButtonRelease(BrickButton button);
void ClearButtonEvents();
// Presses and releases as if a user made them (the 2D brick's buttons).
void GenerateButtonPress(BrickButton button);
void GenerateButtonRelease(BrickButton button);
bool IsSoundPlaying();
// The volume (0 … 100) of tones and sounds played with volume -1; 50 at start.
void SetSoundVolume(int volume);
int GetSoundVolume();
// A WAV or EV3 sound file; volume 0 … 100, -1 for the brick's volume.
bool PlaySoundFile(const std::string &path, bool wait = false, int volume = -1);
// Files: the program's data folder (the studio's data folder in 2D, the
// program's folder on the brick) and its resources.
std::string FileDataPath(const std::string &name);
std::string RuntimeResourcePath(const std::string &relativePath);
bool FileExists(const std::string &path);
// The whole file; "" when it cannot be read.
std::string ReadTextFile(const std::string &path);
bool WriteTextFile(const std::string &path, const std::string &text, bool append = false);

// Mailboxes: messages go to the robot ConnectRobot named last.
bool ConnectRobot(const std::string &peer);
void SendMessage(const std::string &mailbox, const std::string &text);
void SendMessage(const std::string &mailbox, const char *text);
void SendMessage(const std::string &mailbox, double number);
void SendMessage(const std::string &mailbox, bool flag);
// Any other number (42, 7u, 2.5f) goes as a number, not as a truth value.
template <typename Number, typename = std::enable_if_t<std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>
                                                       && !std::is_same_v<Number, double>>>
void SendMessage(const std::string &mailbox, Number number)
{
    SendMessage(mailbox, double(number));
}
bool MessageAvailable(const std::string &mailbox);
// Take the next message of the mailbox: "" or 0 when there is none.
std::string ReadMessage(const std::string &mailbox);
double ReadNumber(const std::string &mailbox);
// "true" or "1" is true.
bool ReadBoolean(const std::string &mailbox);
// Waits until another robot connects to this one.
void WaitForRobot();
// A named value on the 2D simulation's debugging panel; nothing on the brick.
void Watch(const std::string &name, double value);

namespace pellamy::detail {
void printLine(const std::string &line);
void checkCancelledNow();
}

// --- run-time errors --------------------------------------------------------
// A run-time error ends the program with one line on standard error,
//   "Ошибка выполнения: <message> (строка <line>)"
// (without the part in brackets when line <= 0) and exit status 1; the
// motors stop as at any end. <message> is a short Russian text naming the
// error ("Деление на ноль", "Переполнение стека", "Индекс вне границ
// массива" …); the studio's 2D run shows the line in its output and, with
// the message translated, in its status bar. Code that checks its own errors
// (translated programs) calls runtimeError with the source line.
// In the program's own code the build's checks report integer division and
// remainder by zero, the one quotient that does not fit (the smallest value
// divided by -1: "Целочисленное переполнение при делении") and indexes past
// the end of a fixed-size array with the line; other arithmetic wraps.
// Exhausting the stack is reported with programLine, the line that a
// translator that tracks its lines last stored; without one (C++, NXC) the
// build finds the line of the innermost call under way in the program's own
// source: in 2D through addr2line, on the brick in the program's own table of
// lines (brick/line_table.h).
namespace pellamy::detail {
[[noreturn]] void runtimeError(const char *message, int line);
// The same at the line of the program's call under way: programLine when a
// translator stored one, else the innermost call in the program's own source.
[[noreturn]] void runtimeErrorAtCall(const char *message);
inline thread_local int programLine = 0;
// Gives the calling thread a stack of its own for the fault handler.
void prepareFaultStack();
} // namespace pellamy::detail

// Print("speed ", 42): one line on the program's output.
template <typename... Parts>
void Print(const Parts &...parts)
{
    std::ostringstream out;
    (out << ... << pellamy::detail::printable(parts));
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
// True in a task once StopTask asked it to end; false outside tasks.
bool TaskShouldStop();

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

// The user's main, renamed by the studio's wrapper: either form of main.
int ev3_user_main();
int ev3_user_main(int argc, char **argv);
