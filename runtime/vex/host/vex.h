// The VEX IQ C++ SDK names that programs use, for the desktop host: the live
// syntax check compiles against it. The bodies are inert (no devices move):
// the 2D route for VEX programs binds them to the simulation when it exists.
#pragma once

#include <cstdint>
#include <cstdio>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vex {

enum class percentUnits { pct };
enum class timeUnits { sec, msec };
enum class rotationUnits { deg, rev, raw };
enum class velocityUnits { pct, rpm, dps };
enum class directionType { fwd, rev };
enum class brakeType { coast, brake, hold };
enum class turnType { left, right };
enum class distanceUnits { mm, in, cm };
enum class colorType { none, red, green, blue, yellow, orange, purple, white, black };

constexpr percentUnits percent = percentUnits::pct;
constexpr timeUnits seconds = timeUnits::sec;
constexpr timeUnits msec = timeUnits::msec;
constexpr rotationUnits degrees = rotationUnits::deg;
constexpr rotationUnits turns = rotationUnits::rev;
constexpr velocityUnits rpm = velocityUnits::rpm;
constexpr directionType forward = directionType::fwd;
constexpr directionType reverse = directionType::rev;
constexpr brakeType coast = brakeType::coast;
constexpr brakeType brake = brakeType::brake;
constexpr brakeType hold = brakeType::hold;
constexpr turnType left = turnType::left;
constexpr turnType right = turnType::right;
constexpr distanceUnits mm = distanceUnits::mm;
constexpr distanceUnits inches = distanceUnits::in;

enum { PORT1 = 0, PORT2, PORT3, PORT4, PORT5, PORT6, PORT7, PORT8, PORT9, PORT10, PORT11, PORT12 };

class brain
{
public:
    class lcd
    {
    public:
        void print(const char *format, ...) {}
        void print(double value) {}
        void clearScreen() {}
        void setCursor(int row, int column) {}
        void newLine() {}
    } Screen;
    class timer
    {
    public:
        double time(timeUnits units = timeUnits::msec) const { return {}; }
        void clear() {}
    } Timer;
    double timer(timeUnits units) const { return {}; }
};

class motor
{
public:
    explicit motor(int port, bool reversed = false) {}
    motor(int port, double gearRatio, bool reversed) {}
    void spin(directionType direction) {}
    void spin(directionType direction, double velocity, percentUnits units) {}
    void spin(directionType direction, double velocity, velocityUnits units) {}
    bool spinFor(directionType direction, double angle, rotationUnits units, bool waitForCompletion = true) { return {}; }
    bool spinFor(double angle, rotationUnits units, bool waitForCompletion = true) { return {}; }
    bool spinToPosition(double angle, rotationUnits units, bool waitForCompletion = true) { return {}; }
    void stop() {}
    void stop(brakeType mode) {}
    void setVelocity(double velocity, percentUnits units) {}
    void setStopping(brakeType mode) {}
    void setPosition(double value, rotationUnits units) {}
    double position(rotationUnits units) const { return {}; }
    double velocity(percentUnits units) const { return {}; }
    bool isDone() const { return {}; }
};

class motor_group
{
public:
    template <class... Motors>
    explicit motor_group(Motors &...motors) {}
    void spin(directionType direction) {}
    void spin(directionType direction, double velocity, percentUnits units) {}
    bool spinFor(directionType direction, double angle, rotationUnits units, bool waitForCompletion = true) { return {}; }
    void stop() {}
    void setVelocity(double velocity, percentUnits units) {}
};

class drivetrain
{
public:
    drivetrain(motor_group &left, motor_group &right, double wheelTravel = 200, double trackWidth = 176,
               double wheelBase = 130, distanceUnits units = distanceUnits::mm, double gearRatio = 1.0);
    void drive(directionType direction) {}
    bool driveFor(directionType direction, double distance, distanceUnits units, bool waitForCompletion = true) { return {}; }
    bool turnFor(turnType direction, double angle, rotationUnits units, bool waitForCompletion = true) { return {}; }
    void turn(turnType direction) {}
    void stop() {}
    void setDriveVelocity(double velocity, percentUnits units) {}
    void setTurnVelocity(double velocity, percentUnits units) {}
};

class touchled
{
public:
    explicit touchled(int port) {}
    bool pressing() const { return {}; }
    void setColor(colorType color) {}
};

class distance
{
public:
    explicit distance(int port) {}
    double objectDistance(distanceUnits units) const { return {}; }
    bool isObjectDetected() const { return {}; }
};

class optical
{
public:
    explicit optical(int port) {}
    colorType color() const { return {}; }
    double brightness() const { return {}; }
    double hue() const { return {}; }
    bool isNearObject() const { return {}; }
};

class inertial
{
public:
    explicit inertial(int port = -1) {}
    void calibrate() {}
    bool isCalibrating() const { return {}; }
    double heading(rotationUnits units = rotationUnits::deg) const { return {}; }
    double rotation(rotationUnits units = rotationUnits::deg) const { return {}; }
    void setHeading(double value, rotationUnits units) {}
    void resetHeading() {}
};

class bumper
{
public:
    explicit bumper(int port) {}
    bool pressing() const { return {}; }
};

inline void wait(double time, timeUnits units) {}
inline void sleepMs(uint32_t ms) { wait(double(ms), timeUnits::msec); }

} // namespace vex

#pragma GCC diagnostic pop

using namespace vex;
