// The brick back-end of the EV3 API: the commands of ev3_api.inc become
// reads and writes of the EV3 firmware's device files (lms_pwm, lms_motor,
// lms_analog, lms_uart, lms_ui, lms_sound under /dev). Screen text goes to
// the program's standard output.
//
// Built with -DPELLAMY_DEVICE_ROOT_FROM_ENV (tests only), the folder of the
// device files comes from PELLAMY_DEVICE_ROOT, so the program can run under
// qemu against plain files.

#include "../ev3_api.inc"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace pellamy::detail {

namespace {

// These opcodes are the first byte of a command to lms_pwm. In the motor commands a port mask
// follows, with one bit a port: A is 1, B 2, C 4 and D 8.
constexpr unsigned char opOutputStop = 0xA3;
constexpr unsigned char opOutputPower = 0xA4;
constexpr unsigned char opOutputSpeed = 0xA5;
constexpr unsigned char opOutputStart = 0xA6;
constexpr unsigned char opOutputPolarity = 0xA7;
constexpr unsigned char opOutputStepPower = 0xAC;
constexpr unsigned char opOutputStepSpeed = 0xAE;
constexpr unsigned char opOutputStepSync = 0xB0;
constexpr unsigned char opOutputClearCount = 0xB2;
constexpr unsigned char opProgramStart = 0x03;

// Three padding bytes follow Speed, so TachoSensor starts at byte 8 and the record takes 12 bytes.
constexpr long kMotorRecord = 12;           // SLONG TachoCounts; SBYTE Speed; SLONG TachoSensor
// Each port has a log of 300 slots of 32 bytes. The index of each port's newest slot is read from
// behind all four logs, at 4 * 300 * 32 = 38400.
constexpr long kUartLog = 300;
constexpr long kUartData = 32;
constexpr long kUartActual = 4 * kUartLog * kUartData;

// One lock covers the shared Devices state and the standard output, so commands from several
// threads run one at a time.
std::mutex &deviceMutex()
{
    static std::mutex m;
    return m;
}

std::string deviceRoot()
{
#ifdef PELLAMY_DEVICE_ROOT_FROM_ENV
    if (const char *root = std::getenv("PELLAMY_DEVICE_ROOT"))
        return root;
#endif
    return "/dev";
}

struct Devices
{
    // Device files, opened on first use (-2 until then), so a program that
    // uses none of them runs where they are missing.
    int pwm = -2, motor = -2, analog = -2, uart = -2, ui = -2, sound = -2;
    // The tacho count that encoder and motor_target_get subtract, so both report positions
    // relative to the last reset.
    int32_t encoderZero[4] = {0, 0, 0, 0};
    // Where the last limited turn ends, as a raw tacho count and not relative to encoderZero.
    int32_t target[4] = {0, 0, 0, 0};
    // True from the start of a limited turn until a motor_busy query finds it over or another
    // command such as a stop clears it.
    bool moving[4] = {false, false, false, false};
    double power[4] = {0, 0, 0, 0};   // as last commanded
    bool brake[4] = {true, true, true, true};
    // The reading at the last gyro_reset, subtracted from later angles; the sensor itself is not
    // touched.
    double gyroZero[4] = {0, 0, 0, 0};
    // Only remembered by sensor_mode_set; it selects how sensor_values converts the reading.
    std::string sensorMode[4];
    int buttonsDown = 0;          // at the last look
    int generated = 0;            // buttons the program holds down itself
    int pressCount[6] = {0, 0, 0, 0, 0, 0};
    std::chrono::steady_clock::time_point toneUntil = std::chrono::steady_clock::now();
    // Set when the first command creates this object, so the time command counts from then.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

Devices &devices()
{
    static Devices d;
    return d;
}

// O_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
int openDevice(const char *name, int flags)
{
    return ::open((deviceRoot() + "/" + name).c_str(), flags | O_CLOEXEC);
}

bool writeBytes(int fd, const unsigned char *bytes, size_t size);

// A failed open leaves -1 in fd, which is no longer -2, so it is not tried again; later reads and
// writes on it fail through the checks in readAt and writeBytes.
int opened(int &fd, const char *name, int flags)
{
    if (fd == -2)
        fd = openDevice(name, flags);
    return fd;
}

// The output file; its first opening tells the firmware a program starts.
int pwmFile(Devices &d)
{
    // Has to be taken before opened() replaces the -2, or the program start would not be sent.
    const bool first = d.pwm == -2;
    opened(d.pwm, "lms_pwm", O_WRONLY);
    if (first && d.pwm >= 0) {
        const unsigned char start[] = {opProgramStart};
        writeBytes(d.pwm, start, sizeof start);
    }
    return d.pwm;
}
int motorFile(Devices &d) { return opened(d.motor, "lms_motor", O_RDONLY); }
int analogFile(Devices &d) { return opened(d.analog, "lms_analog", O_RDONLY); }
int uartFile(Devices &d) { return opened(d.uart, "lms_uart", O_RDONLY); }
// Opened for both directions, because buttons are read from this file and the LED pattern is
// written to it.
int uiFile(Devices &d) { return opened(d.ui, "lms_ui", O_RDWR); }
int soundFile(Devices &d) { return opened(d.sound, "lms_sound", O_WRONLY); }

// A short write counts as failure, since a command is only complete with all its bytes.
bool writeBytes(int fd, const unsigned char *bytes, size_t size)
{
    return fd >= 0 && ::write(fd, bytes, size) == ssize_t(size);
}

// Clears the target first, so callers that ignore the result see zeros when the device is missing.
// pread takes its own offset and leaves the file position alone.
bool readAt(int fd, long offset, void *into, size_t size)
{
    std::memset(into, 0, size);
    return fd >= 0 && ::pread(fd, into, size, offset) == ssize_t(size);
}

// Accepts exactly one capital letter, so "B" gives 1, while "b", "AB" and an empty text give -1.
int motorIndex(const std::string &port)
{
    return port.size() == 1 && port[0] >= 'A' && port[0] <= 'D' ? port[0] - 'A' : -1;
}

int sensorIndex(const std::string &port)
{
    return port.size() == 1 && port[0] >= '1' && port[0] <= '4' ? port[0] - '1' : -1;
}

// Clamps before rounding, so "250" gives 100 and the result fits a signed char. Text that is not a
// number gives 0.
signed char percent(const std::string &value)
{
    const double v = std::strtod(value.c_str(), nullptr);
    return static_cast<signed char>(std::lround(std::max(-100.0, std::min(100.0, v))));
}

// Returns the raw count, without encoderZero. An unreadable device gives count 0 and speed 0.
int32_t tacho(Devices &d, int port, signed char *speed = nullptr)
{
    unsigned char record[kMotorRecord];
    readAt(motorFile(d), port * kMotorRecord, record, sizeof record);
    int32_t sensor = 0;
    std::memcpy(&sensor, record + 8, 4);
    if (speed)
        *speed = static_cast<signed char>(record[4]);
    return sensor;
}

// The newest values of a UART sensor in its current mode, little-endian DATA16.
std::vector<int> uartWords(Devices &d, int port, int count)
{
    uint16_t actual = 0;
    readAt(uartFile(d), kUartActual + port * 2, &actual, 2);
    // An index outside the log would lead the read into other data, so slot 0 is used instead.
    if (actual >= kUartLog)
        actual = 0;
    unsigned char raw[kUartData] = {};
    readAt(uartFile(d), port * kUartLog * kUartData + actual * kUartData, raw, sizeof raw);
    std::vector<int> values;
    // At most 16 words fit the 32 bytes. Up to that limit the result has exactly count entries,
    // zeros after a failed read, so callers may index it without checking its size.
    for (int i = 0; i < count && 2 * i + 1 < int(kUartData); ++i)
        values.push_back(int(int16_t(raw[2 * i] | (raw[2 * i + 1] << 8))));
    return values;
}

// The newest value of a UART sensor, as DATA8 or little-endian DATA16.
int uartValue(Devices &d, int port, bool wide)
{
    uint16_t actual = 0;
    readAt(uartFile(d), kUartActual + port * 2, &actual, 2);
    if (actual >= kUartLog)
        actual = 0;
    unsigned char raw[2] = {0, 0};
    readAt(uartFile(d), port * kUartLog * kUartData + actual * kUartData, raw, 2);
    // Both widths are signed: a single byte 0xFF gives -1, and so do two bytes of 0xFF.
    return wide ? int(int16_t(raw[0] | (raw[1] << 8))) : int(static_cast<signed char>(raw[0]));
}

int16_t analogWord(Devices &d, long offset)
{
    int16_t v = 0;
    readAt(analogFile(d), offset, &v, 2);
    return v;
}

Answer ok(const std::string &value = "1")
{
    Answer a;
    a.ok = true;
    a.value = value;
    return a;
}

Answer fail(const std::string &error)
{
    Answer a;
    a.error = error;
    return a;
}

// 17 significant digits let a double survive the trip through text unchanged; 0.1 becomes
// 0.10000000000000001.
std::string number(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

} // namespace

// Runs one named command by comparing the name down a chain of tests, each of which returns its
// own answer. Arguments arrive as text. Errors name the bad argument or the device that failed.
Answer command(const std::string &name, const std::vector<std::string> &args)
{
    // A position from the encoder's zero: a turn by the difference.
    if (name == "motor_target") {
        const std::string port = args.empty() ? std::string() : args[0];
        // This branch stays above the lock because it calls command() twice, and each call locks
        // the mutex itself; a std::mutex locked again by the same thread would hang.
        const Answer now = command("encoder", {port});
        if (!now.ok)
            return now;
        const double goal = args.size() > 1 ? std::strtod(args[1].c_str(), nullptr) : 0;
        // With the encoder at 90 and a goal of 360 the turn is 270 degrees; a goal of 0 gives -90
        // and turns back.
        return command("motor_degrees", {port, args.size() > 2 ? args[2] : "0", number(goal - now.number()),
                                         args.size() > 3 ? args[3] : "1"});
    }
    std::lock_guard<std::mutex> lock(deviceMutex());
    Devices &d = devices();
    // A missing argument reads as an empty string, which atoi and strtod turn into 0.
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
    const int m = motorIndex(arg(0));
    // Stays 0 when the first argument is no motor port, as in the sensor and button commands.
    const unsigned char mask = m >= 0 ? static_cast<unsigned char>(1u << m) : 0;

    if (name == "motor" || name == "motor_speed_percent") {
        if (m < 0)
            return fail("motor port");
        const unsigned char cmd[] = {name == "motor" ? opOutputPower : opOutputSpeed, mask,
                                     static_cast<unsigned char>(percent(arg(1))), opOutputStart, mask};
        // Running without a limit has no target, so a motor_busy query must no longer wait for an
        // earlier one.
        d.moving[m] = false;
        d.power[m] = percent(arg(1));
        return writeBytes(pwmFile(d), cmd, sizeof cmd) ? ok() : fail("lms_pwm");
    }
    if (name == "motor_power")
        return m < 0 ? fail("motor port") : ok(number(d.power[m]));
    // The target is kept as a raw count, so the zero is taken off only here.
    if (name == "motor_target_get")
        return m < 0 ? fail("motor port") : ok(std::to_string(d.target[m] - d.encoderZero[m]));
    if (name == "motor_brake_set" || name == "motor_brake_get") {
        if (m < 0)
            return fail("motor port");
        if (name == "motor_brake_set")
            d.brake[m] = std::atoi(arg(1).c_str()) != 0;
        return ok(d.brake[m] ? "1" : "0");
    }
    if (name == "watch")   // the 2D debugging panel only
        return ok();
    if (name == "motor_speed_pair") {
        const int second = motorIndex(arg(2));
        if (m < 0 || second < 0 || second == m)
            return fail("motor ports");
        const unsigned char other = static_cast<unsigned char>(1u << second);
        // Both speeds are set before one start command names both motors; for A and C its mask is
        // 1 | 4 = 5.
        const unsigned char cmd[] = {opOutputSpeed, mask, static_cast<unsigned char>(percent(arg(1))),
                                     opOutputSpeed, other, static_cast<unsigned char>(percent(arg(3))),
                                     opOutputStart, static_cast<unsigned char>(mask | other)};
        return writeBytes(pwmFile(d), cmd, sizeof cmd) ? ok() : fail("lms_pwm");
    }
    if (name == "motor_degrees") {
        if (m < 0)
            return fail("motor port");
        // The direction goes with the angle's sign, as in the 2D simulation.
        double degrees = std::strtod(arg(2).c_str(), nullptr);
        // The sign of the speed argument is dropped, so speed -50 with 90 degrees still turns
        // forward.
        signed char speed = static_cast<signed char>(std::abs(percent(arg(1))));
        if (degrees < 0) {
            degrees = -degrees;
            speed = static_cast<signed char>(-speed);
        }
        // Optional stretches: speed-up and slow-down degrees, then 0 for plain power.
        const int32_t total = int32_t(std::lround(degrees));
        // The stretches never add up to more than the turn. With 360 degrees, up 90 and down 300,
        // down is cut to 270 and nothing is left for the steady part.
        const int32_t up = std::min(total, int32_t(std::lround(std::fabs(std::strtod(arg(4).c_str(), nullptr)))));
        const int32_t down = std::min(total - up, int32_t(std::lround(std::fabs(std::strtod(arg(5).c_str(), nullptr)))));
        const int32_t steady = total - up - down;
        unsigned char cmd[16] = {arg(6) == "0" ? opOutputStepPower : opOutputStepSpeed, mask,
                                 static_cast<unsigned char>(speed)};
        // The three 32-bit lengths lie at offsets 3, 7 and 11, which are not aligned, hence
        // memcpy. With the brake byte at 15 they fill the 16 bytes.
        std::memcpy(cmd + 3, &up, 4);
        std::memcpy(cmd + 7, &steady, 4);
        std::memcpy(cmd + 11, &down, 4);
        // Only "0" lets the motor coast; a missing argument brakes.
        cmd[15] = arg(3) == "0" ? 0 : 1;
        // Read before the command is written, so the target is measured from where the turn
        // starts.
        d.target[m] = tacho(d, m) + (speed < 0 ? -total : total);
        // A turn of no length or no speed would never arrive, so it does not count as moving.
        d.moving[m] = total > 0 && speed != 0;
        return writeBytes(pwmFile(d), cmd, sizeof cmd) ? ok() : fail("lms_pwm");
    }
    if (name == "motor_sync") {
        const int second = motorIndex(arg(1));
        if (m < 0 || second < 0 || second == m)
            return fail("motor ports");
        const unsigned char both = static_cast<unsigned char>(mask | (1u << second));
        // The steering value is doubled and limited to 200 either way: 50 becomes 100, and 150
        // becomes 200.
        const int16_t turn = int16_t(std::lround(std::max(-200.0, std::min(200.0, 2 * std::strtod(arg(2).c_str(), nullptr)))));
        // Stays 0 unless the limit is given as "encoder"; neither motor is then marked as moving.
        int32_t step = 0;
        if (arg(4) == "encoder")
            step = int32_t(std::lround(std::fabs(std::strtod(arg(5).c_str(), nullptr))));
        signed char speed = percent(arg(3));
        // A negative distance reverses the speed, since step itself is stored without a sign.
        if (arg(4) == "encoder" && std::strtod(arg(5).c_str(), nullptr) < 0)
            speed = static_cast<signed char>(-speed);
        unsigned char cmd[10] = {opOutputStepSync, both, static_cast<unsigned char>(speed)};
        std::memcpy(cmd + 3, &turn, 2);
        std::memcpy(cmd + 5, &step, 4);
        cmd[9] = 1;
        for (const int port : {m, second}) {
            d.target[port] = tacho(d, port) + (speed < 0 ? -step : step);
            d.moving[port] = step > 0 && speed != 0;
        }
        return writeBytes(pwmFile(d), cmd, sizeof cmd) ? ok() : fail("lms_pwm");
    }
    if (name == "motor_reverse_set") {
        if (m < 0)
            return fail("motor port");
        const unsigned char cmd[] = {opOutputPolarity, mask,
                                     static_cast<unsigned char>(std::atoi(arg(1).c_str()) != 0 ? -1 : 1)};
        // The polarity byte is -1, sent as 0xFF, for a reversed motor and 1 for a normal one.
        return writeBytes(pwmFile(d), cmd, sizeof cmd) ? ok() : fail("lms_pwm");
    }
    if (name == "motor_actual_speed") {
        if (m < 0)
            return fail("motor port");
        signed char speed = 0;
        tacho(d, m, &speed);
        // A reading of 50 gives 525.
        return ok(number(speed * 10.5));   // the firmware's percent of a large motor's top rate
    }
    if (name == "motor_stop" || name == "stop_all") {
        // stop_all takes all four bits and ignores the first argument; the brake flag is the
        // second argument for both commands.
        const unsigned char which = name == "stop_all" ? 0x0F : mask;
        const unsigned char cmd[] = {opOutputStop, which, static_cast<unsigned char>(arg(1) == "0" ? 0 : 1)};
        for (int i = 0; i < 4; ++i)
            if (which & (1u << i))
                d.moving[i] = false;
        return writeBytes(pwmFile(d), cmd, sizeof cmd) ? ok() : fail("lms_pwm");
    }
    if (name == "encoder_reset") {
        if (m < 0)
            return fail("motor port");
        d.encoderZero[m] = tacho(d, m);
        const unsigned char cmd[] = {opOutputClearCount, mask};
        writeBytes(pwmFile(d), cmd, sizeof cmd);
        return ok();
    }
    if (name == "encoder")
        return m < 0 ? fail("motor port") : ok(std::to_string(tacho(d, m) - d.encoderZero[m]));
    if (name == "motor_busy") {
        if (m < 0)
            return fail("motor port");
        signed char speed = 0;
        const int32_t now = tacho(d, m, &speed);
        // The turn is over when the motor stands still or is within one count of its target, such
        // as 359 for 360. The flag then stays off until a new turn, and an unreadable device reads
        // as standing still, so a waiting loop ends.
        if (d.moving[m] && (speed == 0 || (d.target[m] >= now ? d.target[m] - now : now - d.target[m]) <= 1))
            d.moving[m] = false;
        return ok(d.moving[m] ? "1" : "0");
    }

    // Sensor commands take their port from the same first argument, here "1" to "4" mapped to 0 to
    // 3.
    const int s = sensorIndex(arg(0));
    if (name == "touch")
        return s < 0 ? fail("sensor port") : ok(analogWord(d, 8 + 2 * s) > 2048 ? "1" : "0");
    if (name == "color_reflected" || name == "color_ambient" || name == "color_id" || name == "ir_proximity"
        || name == "ir_remote")
        return s < 0 ? fail("sensor port") : ok(std::to_string(uartValue(d, s, false)));
    // The sensor reports tenths, so a reading of 255 becomes 25.5.
    if (name == "ultrasonic" || name == "ultrasonic_inches" || name == "ultrasonic_single"
        || name == "ultrasonic_single_inches")
        return s < 0 ? fail("sensor port") : ok(number(uartValue(d, s, true) / 10.0));
    if (name == "ultrasonic_listen")
        return s < 0 ? fail("sensor port") : ok(uartValue(d, s, false) ? "1" : "0");
    if (name == "gyro_combined") {
        if (s < 0)
            return fail("sensor port");
        const std::vector<int> v = uartWords(d, s, 2);
        // Only the angle is taken relative to the last gyro_reset; the second value is passed on
        // as read.
        return ok(number(v[0] - d.gyroZero[s]) + "," + std::to_string(v[1]));
    }
    if (name == "color_rgb_raw" || name == "color_reflection_raw") {
        if (s < 0)
            return fail("sensor port");
        // The words are returned as one text separated by commas, such as "120,80,33".
        const std::vector<int> v = uartWords(d, s, name == "color_rgb_raw" ? 3 : 2);
        std::string text;
        for (const int value : v)
            text += (text.empty() ? "" : ",") + std::to_string(value);
        return ok(text);
    }
    if (name == "ir_beacon") {
        // Seeker mode: a heading byte and a distance byte for each of the four channels.
        if (s < 0)
            return fail("sensor port");
        // Clamped to 1 to 4, which keeps the index below within the four words requested.
        const int channel = std::max(1, std::min(4, args.size() > 1 ? std::atoi(arg(1).c_str()) : 1));
        const int pair = uartWords(d, s, 4)[std::size_t(channel - 1)];
        // The low byte comes first in the file. Bytes 0xF6 and 0x14 give heading -10 and distance
        // 20.
        const int heading = static_cast<signed char>(pair & 0xFF);
        const int distance = static_cast<signed char>((pair >> 8) & 0xFF);
        return ok(std::to_string(heading) + "," + std::to_string(distance));
    }
    if (name == "gyro_angle" || name == "gyro_rate" || name == "gyro_reset") {
        if (s < 0)
            return fail("sensor port");
        const double v = uartValue(d, s, true);
        // After a reset at 90, a reading of 95 gives angle 5; the rate is returned without an
        // offset.
        if (name == "gyro_reset") {
            d.gyroZero[s] = v;
            return ok();
        }
        return ok(number(name == "gyro_angle" ? v - d.gyroZero[s] : v));
    }

    if (name == "sensor_values") {
        if (s < 0)
            return fail("sensor port");
        // The newest value in the units of the 2D commands; the device's own
        // mode is left as the firmware set it up.
        const std::string &mode = d.sensorMode[s];
        if (mode == "touch")
            return ok(analogWord(d, 8 + 2 * s) > 2048 ? "1" : "0");
        // rfind with position 0 tests only the beginning, so it matches every mode name starting
        // with that word.
        if (mode.rfind("distance", 0) == 0 || mode.rfind("single", 0) == 0)
            return ok(number(uartValue(d, s, true) / 10.0));
        if (mode == "angle" || mode == "rate" || mode == "heading")
            return ok(std::to_string(uartValue(d, s, true)));
        return ok(std::to_string(uartValue(d, s, false)));
    }
    if (name == "sensor_mode")
        return s < 0 ? fail("sensor port") : ok(d.sensorMode[s]);
    if (name == "sensor_mode_set") {
        if (s < 0)
            return fail("sensor port");
        d.sensorMode[s] = arg(1);
        return ok();
    }

    if (name == "time") {
        const auto since = std::chrono::steady_clock::now() - d.started;
        return ok(number(std::chrono::duration<double, std::milli>(since).count()));
    }
    // A raw value of 3000 gives about 7.38.
    if (name == "battery_voltage")
        return ok(number(analogWord(d, 30) * 5.0 / 4095.0 / 0.5 + 0.05));
    if (name == "battery_current")
        return ok(number(analogWord(d, 28) * 5.0 / 4095.0 / 22.0 / 0.11));
    if (name == "buttons" || name == "button_press_count") {
        unsigned char pressed[6];
        // If the read fails the bytes are zero, and only buttons held by the program count as
        // down.
        readAt(uiFile(d), 0, pressed, sizeof pressed);
        int bits = 0;
        for (int i = 0; i < 6; ++i)
            if (pressed[i])
                bits |= 1 << i;
        // Merged before the counting, so presses made by the program are counted like real ones.
        bits |= d.generated;
        // Presses are counted where a look finds a button newly down.
        for (int i = 0; i < 6; ++i)
            if ((bits & (1 << i)) && !(d.buttonsDown & (1 << i)))
                ++d.pressCount[i];
        // Must follow the counting, which compares with the previous look.
        d.buttonsDown = bits;
        if (name == "buttons")
            return ok(std::to_string(bits));
        // Hides the motor mask above; this one has a single button's bit, and any other value ends
        // in the error below.
        const int mask = std::atoi(arg(0).c_str());
        for (int i = 0; i < 6; ++i) {
            if (mask == (1 << i)) {
                // Copied first, so a query that also resets still returns the count before the
                // reset.
                const int count = d.pressCount[i];
                if (arg(1) == "1")
                    d.pressCount[i] = 0;
                return ok(std::to_string(count));
            }
        }
        return fail("one button");
    }
    if (name == "button_generate") {
        const int mask = std::atoi(arg(0).c_str());
        // Accepts a single bit from 1 to 32. For 6 the test gives 6 & 5 = 4 and refuses it; 0 has
        // to be excluded separately, as it would pass that test.
        if (mask <= 0 || mask > 32 || (mask & (mask - 1)))
            return fail("one button");
        if (arg(1) == "0")
            d.generated &= ~mask;
        else
            d.generated |= mask;
        return ok();
    }
    if (name == "button_clear") {
        // buttonsDown is kept, so a button held during the clearing is not counted again until it
        // is released and pressed anew.
        std::fill(std::begin(d.pressCount), std::end(d.pressCount), 0);
        return ok();
    }
    if (name == "led") {
        // The pattern is sent as a digit character with a zero byte after it, so 3 becomes '3'.
        const unsigned char cmd[] = {static_cast<unsigned char>('0' + std::atoi(arg(0).c_str()) % 10), 0};
        return writeBytes(uiFile(d), cmd, sizeof cmd) ? ok() : fail("lms_ui");
    }
    if (name == "screen_clear")
        return ok();
    if (name == "screen_text") {
        std::printf("[%s,%s] %s\n", arg(0).c_str(), arg(1).c_str(), arg(2).c_str());
        // Flushed at once, so the text appears even while the program waits or if it ends
        // abruptly.
        std::fflush(stdout);
        return ok();
    }
    if (name == "screen_frame") {
        // The picture as the screen model's rows, 23 bytes a row, to the frame buffer.
        const std::string &hex = arg(0);
        std::string bytes;
        // Two hex digits make one byte, "0F" giving 15; a single digit left at the end is ignored.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
        // Opened anew for each picture, so writing starts at the first byte; a descriptor kept
        // open would continue behind the last picture.
        const int fb = openDevice("fb0", O_WRONLY);
        const bool written = writeBytes(fb, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
        if (fb >= 0)
            ::close(fb);
        return written ? ok() : fail("fb0");
    }
    if (name == "sound_file") {
        // Play a file: command 2, volume, then the file name ending in a zero byte.
        std::string cmd(1, char(2));
        // The volume is limited to 0 to 100 and is 50 when not given.
        cmd.push_back(char(std::max(0, std::min(100, args.size() > 1 ? std::atoi(arg(1).c_str()) : 50))));
        cmd += arg(0);
        cmd.push_back('\0');
        return writeBytes(soundFile(d), reinterpret_cast<const unsigned char *>(cmd.data()), cmd.size()) ? ok()
                                                                                                   : fail("lms_sound");
    }
    if (name == "sound_active")   // tones only: the driver does not tell
        return ok(std::chrono::steady_clock::now() < d.toneUntil ? "1" : "0");
    if (name == "tone" || name == "sound_stop") {
        const int frequency = std::atoi(arg(0).c_str());
        const int duration = std::atoi(arg(1).c_str());
        const int volume = std::atoi(arg(2).c_str());
        // Frequency and duration are split into low and high byte: 440 is 0x01B8 and goes out as
        // B8, 01.
        const unsigned char cmd[] = {static_cast<unsigned char>(name == "tone" ? 1 : 0),
                                     static_cast<unsigned char>(volume),
                                     static_cast<unsigned char>(frequency & 0xFF),
                                     static_cast<unsigned char>((frequency >> 8) & 0xFF),
                                     static_cast<unsigned char>(duration & 0xFF),
                                     static_cast<unsigned char>((duration >> 8) & 0xFF)};
        // The end is reckoned from the duration, as sound_active only compares the clock with it;
        // sound_stop sets it to now.
        d.toneUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(name == "tone" ? duration : 0);
        // Stopping sends just the first byte, the command 0.
        return writeBytes(soundFile(d), cmd, name == "tone" ? sizeof cmd : 1) ? ok() : fail("lms_sound");
    }
    return fail("unsupported command " + name);
}

// Takes no lock, so other threads can give commands during the wait. A negative time returns at
// once.
void waitMilliseconds(double milliseconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
}

void printLine(const std::string &line)
{
    // The same lock as in command(), so a line does not mix with the output of screen_text.
    std::lock_guard<std::mutex> lock(deviceMutex());
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// There is nothing to prepare, since each device file is opened by the first command that needs
// it; the error text is left untouched.
bool startBackend(std::string *)
{
    return true;
}

} // namespace pellamy::detail
