// The VEX IQ C++ SDK names that programs use, for the desktop host: the live
// syntax check compiles against it, and the 2D build links it with the
// desktop back-end, so every device call becomes a "vex_" command of the
// studio's command server (ports 1-12, velocities in percent).
#pragma once

#include "../../sim_command.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace vex {

// Each kind of unit is a type of its own, so overloads are chosen by the unit's type and a
// distance unit cannot be passed where an angle unit is expected.
enum class percentUnits { pct };
enum class timeUnits { sec, msec };
enum class rotationUnits { deg, rev, raw };
enum class velocityUnits { pct, rpm, dps };
enum class directionType { fwd, rev };
enum class brakeType { coast, brake, hold };
enum class turnType { left, right };
enum class distanceUnits { mm, in, cm };
// Plain enumerators: the colours are names of their own (touchled.setColor(green))
// and compare with numbers as on the brain.
enum colorType : int { none, red, green, blue, yellow, orange, purple, white, black };
enum class cylinderType { cylinder1, cylinder2, cylinderAll };

// The short names programs write. "percent" is a percentUnits and "rpm" a velocityUnits, so
// spin(forward, 50, percent) and spin(forward, 60, rpm) pick different overloads; both end in the
// same percent value.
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
constexpr cylinderType cylinder1 = cylinderType::cylinder1;
constexpr cylinderType cylinder2 = cylinderType::cylinder2;
constexpr cylinderType cylinderAll = cylinderType::cylinderAll;

enum { PORT1 = 0, PORT2, PORT3, PORT4, PORT5, PORT6, PORT7, PORT8, PORT9, PORT10, PORT11, PORT12 };

namespace host {

inline std::string number(double value)
{
    // 17 significant digits are enough for a double to read back exactly, so no precision is lost
    // when a value crosses as text.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// KV_VEX_INERT (the brain image stand-in): no command server, calls do nothing.
inline pellamy::detail::Answer call(const std::string &name, const std::vector<std::string> &arguments = {})
{
#ifdef KV_VEX_INERT
    // The empty answer reads as 0 through number() and is not "1", so busy() is false and the
    // loops that wait for a motor end at once.
    return {};
#else
    // Checked before each command, so a program that loops over sensor reads without ever waiting
    // still meets the cancel check.
    pellamy::detail::checkCancelledNow();
    return pellamy::detail::command(name, arguments);
#endif
}

// The SDK's PORTn constants count from 0, the command server's ports from 1.
inline std::string port(int index) { return std::to_string(index + 1); }

inline const char *stopping(brakeType mode)
{
    // Whatever is neither coast nor hold is sent as "brake".
    return mode == brakeType::coast ? "coast" : mode == brakeType::hold ? "hold" : "brake";
}

// Only turns are scaled: 1.5 rev becomes 540 and back. Both deg and raw pass through unchanged, so
// raw counts as degrees here.
inline double toDegrees(double value, rotationUnits units) { return units == rotationUnits::rev ? value * 360 : value; }
inline double fromDegrees(double value, rotationUnits units) { return units == rotationUnits::rev ? value / 360 : value; }
inline double toMillimetres(double value, distanceUnits units)
{
    // Millimetres are the common length: 2 in gives 50.8 and 3 cm gives 30. fromMillimetres must
    // stay its exact inverse, since drivetrain sizes go in through one and sensor distances come
    // out through the other.
    return units == distanceUnits::in ? value * 25.4 : units == distanceUnits::cm ? value * 10 : value;
}
inline double fromMillimetres(double value, distanceUnits units)
{
    return units == distanceUnits::in ? value / 25.4 : units == distanceUnits::cm ? value / 10 : value;
}
// 100 % is 120 rpm for the IQ smart motor.
inline double percentOf(double velocity, velocityUnits units)
{
    // 120 rpm is 720 degrees a second, hence the 7.2: 60 rpm and 360 dps both give 50.
    // motor::velocity multiplies by the same two factors, so they must change together.
    return units == velocityUnits::rpm ? velocity / 1.2 : units == velocityUnits::dps ? velocity / 7.2 : velocity;
}

inline void waitMs(double milliseconds)
{
#ifndef KV_VEX_INERT
    // The check stands on both sides of the wait, so a cancel that arrives while waiting is looked
    // at before the program goes on. A time of zero or less skips the wait but not the checks.
    pellamy::detail::checkCancelledNow();
    if (milliseconds > 0)
        pellamy::detail::waitMilliseconds(milliseconds);
    pellamy::detail::checkCancelledNow();
#endif
}

// What a drivetrain side can be: one motor or a group.
// No virtual destructor: device objects stay trivially destructible, so
// globals of them need no exit handlers on the brain.
class side
{
public:
    // Positive values mean forward as the program sees it; each motor applies its own reversal and
    // mounting further down. Callers therefore never correct signs for a mirrored side.
    virtual void spinAt(double signedPercent) = 0;
    virtual void spinDegrees(double percent, double signedDegrees) = 0;
    virtual void halt() = 0;
    virtual bool busy() const = 0;

protected:
    // Protected because it is not virtual: nobody can delete a motor or group through a side
    // pointer, which would skip the derived destructor.
    ~side() = default;
};

} // namespace host

class brain
{
public:
    class lcd
    {
    public:
        void print(const char *format, ...)
        {
            // Holds 160 characters and the closing null; vsnprintf cuts longer text there instead
            // of overrunning.
            char buffer[161];
            va_list arguments;
            va_start(arguments, format);
            std::vsnprintf(buffer, sizeof buffer, format, arguments);
            va_end(arguments);
            host::call("vex_screen_print", {buffer});
        }
        // A number as the brain shows it: whole types in full, real ones to two places.
        template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
        void print(T value)
        {
            // Integers, bool and enumerators go through long long, so print(true) shows 1 and
            // print(red) shows 1, while print(2.5) shows 2.50. The template also matches a literal
            // 0 exactly, which keeps it from being taken for a null format string.
            char buffer[64];
            if constexpr (std::is_floating_point_v<T>)
                std::snprintf(buffer, sizeof buffer, "%.2f", double(value));
            else
                std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
            host::call("vex_screen_print", {buffer});
        }
        void clearScreen() { host::call("vex_screen_clear"); }
        void setCursor(int row, int column) { host::call("vex_screen_cursor", {std::to_string(row), std::to_string(column)}); }
        void newLine() { host::call("vex_screen_next"); }
    } Screen;
    class timer
    {
    public:
        double time(timeUnits units = timeUnits::msec) const
        {
            // The studio's clock is only read, never reset: clear() remembers its reading and
            // time() subtracts it. Cleared at 1500 and read at 4000, it gives 2500 ms or 2.5 s.
            // Before the first clear the clock's own value is returned.
            const double ms = host::call("vex_time").number() - start;
            return units == timeUnits::sec ? ms / 1000 : ms;
        }
        void clear() { start = host::call("vex_time").number(); }
        void reset() { clear(); }

    private:
        double start = 0;
    } Timer;
    double timer(timeUnits units) const { return Timer.time(units); }
    // The note's sound starts; the program goes on at once.
    void playNote(int octave, int note, int durationMs = 500)
    {
        host::call("vex_play_note", {std::to_string(octave), std::to_string(note), std::to_string(durationMs)});
    }
};

// One motor on a port. Its public calls turn direction, velocity and units into a signed percent
// or signed degrees, then go through spinAt or spinDegrees, the two places where direction() is
// applied to a movement. Velocity, stopping mode and position offset live here and not in the
// studio, so the setters send no movement command.
class motor : public host::side
{
public:
    explicit motor(int port, bool reversed = false) : index(port), reversed(reversed) {}
    motor(int port, double gearRatio, bool reversed) : index(port), reversed(reversed) {}

    // Uses the stored velocity as it is at this moment; a later setVelocity does not alter a motor
    // that is already turning until the next spin.
    void spin(directionType direction) { spinAt(signOf(direction) * speed); }
    void spin(directionType direction, double velocity, percentUnits) { spinAt(signOf(direction) * velocity); }
    void spin(directionType direction, double velocity, velocityUnits units)
    {
        spinAt(signOf(direction) * host::percentOf(velocity, units));
    }
    bool spinFor(directionType direction, double angle, rotationUnits units, bool waitForCompletion = true)
    {
        // Reverse and a negative angle cancel out: spinFor(reverse, -90, degrees) turns 90 degrees
        // forward.
        spinDegrees(speed, signOf(direction) * host::toDegrees(angle, units));
        return finish(waitForCompletion);
    }
    bool spinFor(double angle, rotationUnits units, bool waitForCompletion = true)
    {
        return spinFor(directionType::fwd, angle, units, waitForCompletion);
    }
    bool spinToPosition(double angle, rotationUnits units, bool waitForCompletion = true)
    {
        // An absolute target becomes a relative turn: at position 30 a target of 90 turns +60, and
        // a target of 0 turns -30. Both values are in program direction, so the mounting sign must
        // not be applied here; spinDegrees does it.
        spinDegrees(speed, host::toDegrees(angle, units) - position(rotationUnits::deg));
        return finish(waitForCompletion);
    }
    void stop() { stop(mode); }
    void stop(brakeType how) { host::call("vex_motor_stop", {host::port(index), host::stopping(how)}); }
    void setVelocity(double velocity, percentUnits) { speed = velocity; }
    void setVelocity(double velocity, velocityUnits units) { speed = host::percentOf(velocity, units); }
    void setStopping(brakeType how) { mode = how; }
    void resetPosition() { setPosition(0, rotationUnits::deg); }
    void setPosition(double value, rotationUnits units)
    {
        // The encoder is never written; the offset is chosen so that position() gives the wanted
        // value. With raw 500 on a reversed motor, setPosition(90) stores 590, and position() then
        // gives -(500 - 590) = 90.
        offset = raw() - direction() * host::toDegrees(value, units);
    }
    double position(rotationUnits units) const
    {
        return host::fromDegrees(direction() * (raw() - offset), units);
    }
    double velocity(percentUnits) const
    {
        // The studio reports the shaft's own velocity; direction() turns it back into the sense
        // the program uses, the counterpart of the sign in spinAt.
        return direction() * host::call("vex_motor_velocity", {host::port(index)}).number();
    }
    double velocity(velocityUnits units) const
    {
        const double value = velocity(percentUnits::pct);
        return units == velocityUnits::rpm ? value * 1.2 : units == velocityUnits::dps ? value * 7.2 : value;
    }
    bool isDone() const { return !busy(); }
    bool isSpinning() const
    {
        // A busy answer saves the second query. Otherwise any velocity beyond 0.01 percent, in
        // either sense, counts as spinning, so a tiny rest of motion does not.
        return busy() || std::fabs(host::call("vex_motor_velocity", {host::port(index)}).number()) > 0.01;
    }

    void spinAt(double signedPercent) override
    {
        host::call("vex_motor", {host::port(index), host::number(direction() * signedPercent)});
    }
    void spinDegrees(double percent, double signedDegrees) override
    {
        // The way round comes from the degrees alone, so the percent is sent without its sign: a
        // stored velocity of -30 still turns forward for positive degrees, unlike in spinAt, where
        // it would reverse. The stopping mode goes along for the end of the turn.
        host::call("vex_motor_for", {host::port(index), host::number(std::fabs(percent)),
                                     host::number(direction() * signedDegrees), host::stopping(mode)});
    }
    void halt() override { stop(); }
    bool busy() const override { return host::call("vex_motor_busy", {host::port(index)}).value == "1"; }

private:
    static double signOf(directionType d) { return d == directionType::rev ? -1 : 1; }
    // A right drivetrain motor is mounted mirrored: "reversed" (as programs
    // declare it) makes it drive forward.
    double direction() const
    {
        // Asked on first need and then kept, so constructing a global motor sends no command and
        // later calls save the round trip. The member is mutable because position() and velocity()
        // are const and may be the first to ask.
        if (mounted < 0)
            mounted = host::call("vex_motor_mount_reverse", {host::port(index)}).value == "1" ? 1 : 0;
        // Two reversals cancel: a motor declared reversed on a mirrored mount gets +1, and exactly
        // one of the two gives -1.
        return (reversed != (mounted == 1)) ? -1 : 1;
    }
    double raw() const { return host::call("vex_encoder", {host::port(index)}).number(); }
    bool finish(bool waitForCompletion)
    {
        // Without waiting the answer is true at once, although the turn may still be running;
        // isDone() tells when it ends.
        if (!waitForCompletion)
            return true;
        // Polls every 10 ms. waitMs lets time pass between the queries and holds the cancel check,
        // so the loop must not be turned into a bare busy loop.
        while (busy())
            host::waitMs(10);
        return true;
    }

    int index;
    bool reversed;
    double speed = 50;
    double offset = 0;
    brakeType mode = brakeType::brake;
    // -1 is not yet asked, 0 a plain mount, 1 a mirrored one.
    mutable int mounted = -1;
};

// Hands each movement to its motors one after the other. The group has its own velocity, but
// reversal, mounting and stopping mode stay with each motor. It keeps pointers only, so the motors
// must outlive the group.
class motor_group : public host::side
{
public:
    template <class... Motors>
    explicit motor_group(Motors &...motors) : members{&motors...}, count(sizeof...(Motors))
    {
        static_assert(sizeof...(Motors) <= 12, "a motor group holds at most 12 motors");
    }
    void spin(directionType direction) { spinAt(signOf(direction) * speed); }
    void spin(directionType direction, double velocity, percentUnits) { spinAt(signOf(direction) * velocity); }
    bool spinFor(directionType direction, double angle, rotationUnits units, bool waitForCompletion = true)
    {
        // The group's velocity is passed on, so what the single motors were given through
        // setVelocity plays no part.
        spinDegrees(speed, signOf(direction) * host::toDegrees(angle, units));
        while (waitForCompletion && busy())
            host::waitMs(10);
        return true;
    }
    void stop() { halt(); }
    void setVelocity(double velocity, percentUnits) { speed = velocity; }

    void spinAt(double signedPercent) override
    {
        for (int i = 0; i < count; ++i)
            members[i]->spinAt(signedPercent);
    }
    void spinDegrees(double percent, double signedDegrees) override
    {
        for (int i = 0; i < count; ++i)
            members[i]->spinDegrees(percent, signedDegrees);
    }
    void halt() override
    {
        for (int i = 0; i < count; ++i)
            members[i]->halt();
    }
    bool busy() const override
    {
        // One busy motor keeps the whole group busy, so a waiting spinFor lasts until the slowest
        // is done.
        for (int i = 0; i < count; ++i)
            if (members[i]->busy())
                return true;
        return false;
    }

private:
    static double signOf(directionType d) { return d == directionType::rev ? -1 : 1; }
    motor *members[12] = {};
    int count;
    double speed = 50;
};

// Drives two sides through the host::side interface, so a single motor and a group work alike.
// Distances and turns are worked out from wheel travel and track width and sent as motor degrees;
// no heading is measured here. The sides are held by pointer and must outlive the drivetrain, and
// wheelTravel must not be zero because it is a divisor.
class drivetrain
{
public:
    // Each side is a motor or a motor_group.
    template <class Left, class Right>
    drivetrain(Left &left, Right &right, double wheelTravel = 200, double trackWidth = 176, double wheelBase = 130,
               distanceUnits units = distanceUnits::mm, double gearRatio = 1.0)
        : leftSide(&left), rightSide(&right), travel(host::toMillimetres(wheelTravel, units)),
          track(host::toMillimetres(trackWidth, units)), ratio(gearRatio > 0 ? gearRatio : 1.0)
    {
    }
    void drive(directionType direction)
    {
        // The drivetrain's own velocity is used, not the one set on the motors. Both sides get the
        // same sign because a mirrored motor corrects itself in direction().
        const double v = direction == directionType::rev ? -driveSpeed : driveSpeed;
        leftSide->spinAt(v);
        rightSide->spinAt(v);
    }
    bool driveFor(directionType direction, double distance, distanceUnits units, bool waitForCompletion = true)
    {
        // Distance over travel per wheel turn gives turns, times 360 gives degrees: 100 mm at 200
        // mm travel is 180 degrees, and 360 with a gear ratio of 2.
        const double wheel = host::toMillimetres(distance, units) / travel * 360 * ratio;
        const double signedDegrees = direction == directionType::rev ? -wheel : wheel;
        leftSide->spinDegrees(driveSpeed, signedDegrees);
        rightSide->spinDegrees(driveSpeed, signedDegrees);
        return finish(waitForCompletion);
    }
    bool turnFor(turnType direction, double angle, rotationUnits units, bool waitForCompletion = true)
    {
        // Turning on the spot, each wheel runs along a circle whose diameter is the track width.
        // For 90 degrees with a 176 mm track that is about 138.2 mm, or about 249 wheel degrees at
        // 200 mm travel.
        const double arc = 3.14159265358979323846 * track * host::toDegrees(angle, units) / 360;
        const double wheel = arc / travel * 360 * ratio;
        // A right turn drives the left side forward and the right side back; a left turn swaps the
        // signs. A negative angle reverses either.
        const double sign = direction == turnType::right ? 1 : -1;
        leftSide->spinDegrees(turnSpeed, sign * wheel);
        rightSide->spinDegrees(turnSpeed, -sign * wheel);
        return finish(waitForCompletion);
    }
    void turn(turnType direction)
    {
        const double sign = direction == turnType::right ? 1 : -1;
        leftSide->spinAt(sign * turnSpeed);
        rightSide->spinAt(-sign * turnSpeed);
    }
    void stop()
    {
        leftSide->halt();
        rightSide->halt();
    }
    void setDriveVelocity(double velocity, percentUnits) { driveSpeed = velocity; }
    void setTurnVelocity(double velocity, percentUnits) { turnSpeed = velocity; }

protected:
    bool finish(bool waitForCompletion)
    {
        // Both sides must be done: leaving when the first one stops would let the next command cut
        // off the other.
        while (waitForCompletion && (leftSide->busy() || rightSide->busy()))
            host::waitMs(10);
        return true;
    }

    host::side *leftSide;
    host::side *rightSide;
    double travel;
    double track;
    double ratio;
    double driveSpeed = 50;
    double turnSpeed = 50;
};

// A smart-port sensor read through "vex_sensor" with a mode.
class sensorPort
{
protected:
    explicit sensorPort(int port) : index(port) {}
    // Answers that are no number read as 0, which the yes-or-no sensors below take as "not
    // pressed" or "not detected".
    double read(const char *mode) const { return host::call("vex_sensor", {host::port(index), mode}).number(); }
    void output(const char *key, const std::string &value)
    {
        host::call("vex_device_output", {host::port(index), key, value});
    }

public:
    bool installed() const { return host::call("vex_sensor_installed", {host::port(index)}).value == "1"; }

protected:
    int index;
};

namespace host {
// The colour as the brain's 24-bit RGB.
inline long rgbOf(colorType colour)
{
    // The case names are the plain colorType enumerators. Both none and black end in the default,
    // 0, which is no light at all.
    switch (colour) {
    case red: return 0xFF0000;
    case green: return 0x00FF00;
    case blue: return 0x0000FF;
    case yellow: return 0xFFFF00;
    case orange: return 0xFF8000;
    case purple: return 0xFF00FF;
    case white: return 0xFFFFFF;
    default: return 0;
    }
}

inline colorType colourOf(double brightness, double h)
{
    // Brightness comes first because the hue of a nearly dark surface says little; below 5
    // everything is black.
    if (brightness < 5)
        return colorType::black;
    // Red lies across the end of the hue circle, so it needs two tests: 345 and 10 are both red.
    // The later tests rely on their order, each only giving its upper bound: 50 fails at 45 and is
    // yellow, 300 falls through to purple.
    if (h < 20 || h >= 330)
        return colorType::red;
    if (h < 45)
        return colorType::orange;
    if (h < 70)
        return colorType::yellow;
    if (h < 170)
        return colorType::green;
    if (h < 260)
        return colorType::blue;
    return colorType::purple;
}
} // namespace host

class touchled : public sensorPort
{
public:
    explicit touchled(int port) : sensorPort(port) {}
    bool pressing() const { return read("touch") != 0; }
    void setColor(colorType colour) { output("color", std::to_string(host::rgbOf(colour))); }
    void setBrightness(double value) { output("brightness", host::number(value)); }
};

class distance : public sensorPort
{
public:
    explicit distance(int port) : sensorPort(port) {}
    double objectDistance(distanceUnits units) const { return host::fromMillimetres(read("distance"), units); }
    bool isObjectDetected() const { return read("detected") != 0; }
};

class optical : public sensorPort
{
public:
    explicit optical(int port) : sensorPort(port) {}
    // Two separate queries, brightness and hue, so the pair may come from slightly different
    // moments.
    colorType color() const { return host::colourOf(brightness(), hue()); }
    double brightness() const { return read("brightness"); }
    double hue() const { return read("hue"); }
    bool isNearObject() const { return read("detected") != 0; }
    void setLightPower(double value, percentUnits)
    {
        // Held to 0 to 100 before sending: -5 goes out as 0 and 250 as 100.
        output("light", host::number(value < 0 ? 0 : value > 100 ? 100 : value));
    }
};

// The first-generation colour sensor reads as the optical sensor.
class colorsensor : public optical
{
public:
    explicit colorsensor(int port) : optical(port) {}
};

// The first-generation distance sensor.
class sonar : public sensorPort
{
public:
    explicit sonar(int port) : sensorPort(port) {}
    double distance(distanceUnits units) const { return host::fromMillimetres(read("distance"), units); }
    bool foundObject() const { return read("detected") != 0; }
};

// The first-generation gyro on a Smart Port.
class gyro : public sensorPort
{
public:
    explicit gyro(int port) : sensorPort(port) {}
    void calibrate() {}
    // Never calibrating, so a program's usual loop that waits for the end of calibration is left
    // at once.
    bool isCalibrating() const { return false; }
    double rotation(rotationUnits units = rotationUnits::deg) const
    {
        // The studio's gyro value stays untouched; zero is the value that counts as 0 for the
        // program. It may run past 360 or below 0.
        return host::fromDegrees(read("gyro") - zero, units);
    }
    double heading(rotationUnits units = rotationUnits::deg) const
    {
        // fmod keeps the sign of its first value, so -90 stays -90 and needs 360 added to become
        // 270. The fold is done in degrees before the unit change, so a heading in turns runs from
        // 0 up to, but not including, 1.
        const double turned = std::fmod(rotation(rotationUnits::deg), 360.0);
        return host::fromDegrees(turned < 0 ? turned + 360 : turned, units);
    }
    // Reading 100 and setting 30 stores 70, so the next rotation is 100 - 70 = 30.
    void setRotation(double value, rotationUnits units) { zero = read("gyro") - host::toDegrees(value, units); }
    void setHeading(double value, rotationUnits units) { setRotation(value, units); }
    void resetHeading() { setRotation(0, rotationUnits::deg); }
    void resetRotation() { resetHeading(); }

private:
    double zero = 0;
};

// The cameras: a snapshot counts the objects of a signature (a number) or
// of a kind ("tags"; "" for every coloured object).
class vision : public sensorPort
{
public:
    explicit vision(int port) : sensorPort(port) {}
    int takeSnapshot(int signature) { return snapshot(std::to_string(signature)); }
    // A null kind is replaced before it reaches std::string, which must not be built from a null
    // pointer; it then selects every coloured object.
    int takeSnapshot(const char *kind) { return snapshot(kind ? kind : ""); }
    int objectCount = 0;

private:
    int snapshot(const std::string &selection)
    {
        // Each snapshot overwrites the count, so objectCount belongs to the latest snapshot only
        // and is 0 before the first.
        objectCount = int(host::call("vex_camera_snapshot", {host::port(index), selection, "true"}).number());
        return objectCount;
    }
};

class aivision : public vision
{
public:
    explicit aivision(int port) : vision(port) {}
    static constexpr const char *ALL_TAGS = "tags";
    static constexpr const char *ALL_AIOBJS = "ai";
};

class pneumatic : public sensorPort
{
public:
    explicit pneumatic(int port) : sensorPort(port) {}
    void extend(cylinderType cylinder = cylinderType::cylinderAll) { set(cylinder, "true"); }
    void retract(cylinderType cylinder = cylinderType::cylinderAll) { set(cylinder, "false"); }
    void pumpOn() { output("pump", "true"); }
    void pumpOff() { output("pump", "false"); }

private:
    void set(cylinderType cylinder, const char *out)
    {
        // Each test excludes only the other cylinder, so cylinderAll passes both and sends two
        // commands, cylinder1 first.
        if (cylinder != cylinderType::cylinder2)
            output("cylinder1", out);
        if (cylinder != cylinderType::cylinder1)
            output("cylinder2", out);
    }
};

// Heading and rotation both come from the robot's heading, "vex_heading", which takes no port,
// less a zero kept in this object. Two inertial objects thus share the source but can have
// different zeros.
class inertial
{
public:
    explicit inertial(int port = -1) {}
    explicit inertial(turnType positiveTurn) {}
    void calibrate() {}
    bool isCalibrating() const { return false; }
    double heading(rotationUnits units = rotationUnits::deg) const
    {
        const double turned = std::fmod(rotation(rotationUnits::deg), 360.0);
        return host::fromDegrees(turned < 0 ? turned + 360 : turned, units);
    }
    double rotation(rotationUnits units = rotationUnits::deg) const
    {
        return host::fromDegrees(host::call("vex_heading").number() - zero, units);
    }
    void setHeading(double value, rotationUnits units)
    {
        // The zero is moved instead of the robot's heading: at 200, setHeading(90) stores 110.
        // rotation() uses the same zero and shifts with it.
        zero = host::call("vex_heading").number() - host::toDegrees(value, units);
    }
    void resetHeading() { setHeading(0, rotationUnits::deg); }

private:
    double zero = 0;
};

class bumper : public sensorPort
{
public:
    explicit bumper(int port) : sensorPort(port) {}
    bool pressing() const { return read("touch") != 0; }
};

// A drivetrain that can turn to an absolute heading. It reads the inertial sensor once to find the
// angle and then turns by wheel degrees like turnFor, without correcting on the way. The sensor is
// held by pointer and must outlive the drive.
class smartdrive : public drivetrain
{
public:
    template <class Left, class Right>
    smartdrive(Left &left, Right &right, inertial &gyro, double wheelTravel = 200, double trackWidth = 176,
               double wheelBase = 130, distanceUnits units = distanceUnits::mm, double gearRatio = 1.0)
        : drivetrain(left, right, wheelTravel, trackWidth, wheelBase, units, gearRatio), gyro(&gyro)
    {
    }
    bool turnToHeading(double angle, rotationUnits units, bool waitForCompletion = true)
    {
        // Takes the shorter way round. From heading 10 to 350 the difference is 340, which becomes
        // -20 and so a left turn of 20; from 350 to 10 it is -340, which becomes a right turn of
        // 20.
        double delta = std::fmod(host::toDegrees(angle, units) - gyro->heading(rotationUnits::deg), 360.0);
        if (delta > 180)
            delta -= 360;
        if (delta < -180)
            delta += 360;
        // turnFor expects the side and a size, so the sign is split off here. Differences of
        // exactly 180 or -180 are left as they are and turn right or left by 180.
        return turnFor(delta >= 0 ? turnType::right : turnType::left, std::fabs(delta), rotationUnits::deg,
                       waitForCompletion);
    }

private:
    inertial *gyro;
};

// Reads as a controller nobody touches: axes rest at 0 and no button is pressed, so programs that
// use one still build and run.
class controller
{
public:
    class axis
    {
    public:
        int position() const { return 0; }
    } AxisA, AxisB, AxisC, AxisD;
    class button
    {
    public:
        bool pressing() const { return false; }
    } ButtonEUp, ButtonEDown, ButtonFUp, ButtonFDown, ButtonLUp, ButtonLDown, ButtonRUp, ButtonRDown;
};

// All waits end in milliseconds: wait(0.5, seconds) waits 500. Through waitMs it also meets the
// cancel checks.
inline void wait(double time, timeUnits units) { host::waitMs(units == timeUnits::sec ? time * 1000 : time); }
inline void sleepMs(uint32_t ms) { wait(double(ms), timeUnits::msec); }

} // namespace vex

#pragma GCC diagnostic pop

using namespace vex;
