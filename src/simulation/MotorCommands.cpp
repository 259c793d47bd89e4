// Program services ("time", "watch", "stop_all") and the motor commands.

#include "simulation/RobotCommands.h"
#include "core/RobotKinds.h"
#include "simulation/WorldAccess.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <cmath>

namespace studio {

using Localization::tr;
using namespace worldaccess;

namespace {

double clampTo(double v, double low, double high)
{
    return std::max(low, std::min(high, v));
}

// The maximum rate of the motor on a port, from the world's motor table; the
// motor type is looked up under the port as written.
double portRate(const QJsonObject &robot, const QString &port)
{
    return motorMaxRate(robot, port);
}

// commandMotor: the addressed motor, or null with the port message.
MotorState *commandMotor(CommandCall &c)
{
    const QString port = c.text(0);
    // The index counts from zero. It is checked against the robot's own port count and against the
    // size of the motor array before it is used.
    const int index = motorPortIndex(port);
    const int count = motorPorts(c.runtime);
    if (index < 0 || index >= count || index >= kMotorSlots) {
        // Character 64 precedes "A", so a robot with 3 ports gets 67, the letter "C".
        c.error = tr("Моторный порт должен быть от A до %1.").arg(QChar(64 + count));
        return nullptr;
    }
    // A stop is accepted on a port without a motor; the other commands that come through here need
    // one connected.
    if (c.name != QLatin1String("motor_stop") && !motorConnected(c.runtime, index)) {
        c.error = tr("К порту %1 не подключён мотор. Настрой подключение порта.").arg(port);
        return nullptr;
    }
    return &c.runtime.motors[index];
}

// Starts an open-ended run and drops whatever the motor was doing: pair synchronisation, time
// limit and target move. The command name decides how the value is read, so callers may pass a
// name other than their own. motorDegrees builds its move on top of the result.
void applyMotorSpeed(CommandCall &c, MotorState &m, const QString &port, const QString &name, double value)
{
    c.runtime.motorSync.active = false;
    m.until = -1;
    setSpeedControl(m, name != QLatin1String("motor"));
    m.commandedSpeed = clampTo(value, -1500, 1500);
    m.power = clampTo(value, -100, 100);
    // The value is a speed here, and power is derived from it: 525 / 10.5 gives power 50, while
    // commandedSpeed stays 525.
    if (name == QLatin1String("motor_speed"))
        m.power = clampTo(value / 10.5, -100, 100);
    // The value is a percentage here, so the speed comes from the clamped power: 50 on a motor
    // with a rate of 900 gives 450.
    if (name == QLatin1String("motor_speed_percent") || name == QLatin1String("motor_degrees"))
        m.commandedSpeed = m.power * portRate(c.runtime.robot, port) / 100;
    m.busy = false;
    setBrakeAtStop(m, m.brake);
    // The flip comes last because the steps above derive power and speed from the unflipped value.
    if (m.reversed) {
        m.power = -m.power;
        m.commandedSpeed = -m.commandedSpeed;
    }
}

// Cancels the drive of a move that has nothing to do, such as one of zero degrees. Without it the
// motor would keep the power just set with no target to end it. With braking the speed drops to
// zero at once; otherwise the present speed is left alone.
void settleIfIdle(MotorState &m)
{
    if (m.busy)
        return;
    m.commandedSpeed = 0;
    m.power = 0;
    if (brakeAtStop(m))
        m.speed = 0;
}

// Simulated time in milliseconds, not the wall clock.
QVariant timeCommand(CommandCall &c)
{
    return c.world.simulationTime * 1000.0;
}

// Stores a named value as a number if it parses as a finite one, otherwise as text. "inf"
// therefore stays text. Names are cut to 100 characters and texts to 1024.
QVariant watchCommand(CommandCall &c)
{
    const QString key = c.text(0).left(100);
    c.runtime.ownSeries.removeAll(key);
    bool ok = false;
    const double v = c.text(1).toDouble(&ok);
    if (ok && std::isfinite(v))
        c.runtime.variables.insert(key, v);
    else
        c.runtime.variables.insert(key, c.text(1).left(1024));
    return true;
}

// Zeroes the actual speed too, so the motors halt at once whatever their brake setting.
QVariant stopAll(CommandCall &c)
{
    c.runtime.motorSync.active = false;
    for (MotorState &m : c.runtime.motors) {
        m.power = 0;
        m.commandedSpeed = 0;
        m.speed = 0;
        m.busy = false;
    }
    return true;
}

// Only stores the flag. A running motor keeps its direction and stop mode until a later command
// reads the flag.
QVariant flagSet(CommandCall &c)
{
    MotorState *m = commandMotor(c);
    if (!m)
        return {};
    const bool on = c.number(1, 0) != 0;
    if (c.name == QLatin1String("motor_reverse_set"))
        m->reversed = on;
    else
        m->brake = on;
    return true;
}

// One handler for all the read names. A name without a branch of its own falls through to the
// encoder, so a new read command needs a branch here as well as an entry in the table.
QVariant motorRead(CommandCall &c)
{
    MotorState *m = commandMotor(c);
    if (!m)
        return {};
    const QString &n = c.name;
    if (n == QLatin1String("motor_reverse_get"))
        return m->reversed;
    if (n == QLatin1String("motor_brake_get"))
        return m->brake;
    if (n == QLatin1String("motor_target_get"))
        return m->targetPosition;
    if (n == QLatin1String("motor_busy"))
        return m->busy;
    if (n == QLatin1String("motor_actual_speed"))
        return m->speed;
    if (n == QLatin1String("motor_power"))
        return m->power;
    return m->encoder; // "encoder"
}

QVariant motorSpeed(CommandCall &c)
{
    MotorState *m = commandMotor(c);
    if (!m)
        return {};
    const double v = c.number(1, 0);
    // A bad number leaves the motor and any pair synchronisation untouched.
    if (!c.error.isEmpty())
        return {};
    applyMotorSpeed(c, *m, c.text(0), c.name, v);
    return true;
}

// Turns by an angle relative to the present encoder value. The sign of the angle alone sets the
// direction and the speed gives only its size: from encoder 10, speed -50 and 90 degrees give
// target 100 and power 50.
QVariant motorDegrees(CommandCall &c)
{
    MotorState *m = commandMotor(c);
    if (!m)
        return {};
    const double speed = c.number(1, 0);
    if (!c.error.isEmpty())
        return {};
    double degrees = c.number(2, 0);
    if (!c.error.isEmpty())
        return {}; // checked before anything changes: the speed is not applied
    applyMotorSpeed(c, *m, c.text(0), c.name, speed);
    // applyMotorSpeed has already flipped the power of a reversed motor, but that sign is
    // discarded below, so the angle has to carry the reversal.
    if (m->reversed)
        degrees = -degrees;
    m->targetPosition = m->encoder + degrees;
    const double sign = degrees < 0 ? -1 : 1;
    m->power = sign * std::abs(m->power);
    m->commandedSpeed = sign * std::abs(m->commandedSpeed);
    // With zero power the target could not be reached, so the move counts as finished instead of
    // staying busy.
    m->busy = std::abs(degrees) > 0.001 && m->power != 0;
    // Replaces the stop mode that applyMotorSpeed took from the motor's brake flag; any text but
    // "0" means braking.
    setBrakeAtStop(*m, c.text(3) != QLatin1String("0"));
    settleIfIdle(*m);
    return true;
}

// Moves to an absolute encoder value. The sign of the speed is ignored, since the direction
// follows from where the goal lies: from encoder 300 to 120 at 40 percent with a rate of 1000
// gives power -40 and speed -400.
QVariant motorTarget(CommandCall &c)
{
    MotorState *m = commandMotor(c);
    if (!m)
        return {};
    c.runtime.motorSync.active = false;
    const double goal = c.number(1, 0);
    const double percent = std::abs(c.number(2, 0));
    if (!c.error.isEmpty())
        return {};
    const double rate = portRate(c.runtime.robot, c.text(0));
    const double direction = m->encoder > goal ? -1 : 1;
    m->targetPosition = goal;
    m->power = clampTo(percent, 0, 100) * direction;
    m->commandedSpeed = m->power * rate / 100;
    setSpeedControl(*m, true);
    setBrakeAtStop(*m, c.text(3) != QLatin1String("0"));
    m->busy = std::abs(goal - m->encoder) > 0.001 && percent > 0;
    m->until = -1;
    settleIfIdle(*m);
    return true;
}

// Takes port, speed, port, speed. Both ports and both numbers are checked before either motor
// changes, so a bad argument never starts just one of them.
QVariant motorSpeedPair(CommandCall &c)
{
    const int a = motorPortIndex(c.text(0));
    const int b = motorPortIndex(c.text(2));
    const int count = motorPorts(c.runtime);
    if (c.args.size() != 4 || a == b || a < 0 || b < 0 || a >= count || b >= count || !motorConnected(c.runtime, a)
        || !motorConnected(c.runtime, b))
        return c.fail(tr("Выбери два разных порта с подключёнными моторами."));
    bool okA = false, okB = false;
    const double va = c.args.at(1).toDouble(&okA);
    const double vb = c.args.at(3).toDouble(&okB);
    if (!okA || !okB || !std::isfinite(va) || !std::isfinite(vb))
        return c.fail(tr("Для скорости моторов нужны конечные числа."));
    // The fixed name makes applyMotorSpeed read both values as percentages.
    const QString percent = QStringLiteral("motor_speed_percent");
    applyMotorSpeed(c, c.runtime.motors[a], c.text(0), percent, va);
    applyMotorSpeed(c, c.runtime.motors[b], c.text(2), percent, vb);
    return true;
}

QVariant motorSync(CommandCall &c)
{
    const QJsonObject &robot = c.runtime.robot;
    const int a = motorPortIndex(c.text(0));
    const int b = motorPortIndex(c.text(1));
    const double turn = c.number(2, 0);
    double s = c.number(3, 0);
    const double value = c.number(5, 0);
    const QString mode = c.text(4);
    const bool modeOk =
        mode == QLatin1String("continuous") || mode == QLatin1String("time") || mode == QLatin1String("encoder");
    if (a < 0 || b < 0 || a == b || a >= kMotorSlots || b >= kMotorSlots || !motorConnected(c.runtime, a)
        || !motorConnected(c.runtime, b) || turn < -100 || turn > 100 || !modeOk
        || (mode == QLatin1String("time") && value < 0))
        return c.fail(tr("Некорректные параметры синхронизации моторов."));
    if (!c.error.isEmpty())
        return {};
    // Steering slows one side: turn 25 gives the second motor ratio 0.5, turn 50 stops it, and
    // turn 100 runs it backwards at full ratio. Negative values do the same to the first motor.
    const double firstRatio = turn < 0 ? 1 + turn / 50 : 1;
    const double secondRatio = turn > 0 ? 1 - turn / 50 : 1;
    // The pair runs at the slower motor's rate.
    const double rate = std::min(portRate(robot, c.text(0)), portRate(robot, c.text(1)));
    // A negative encoder distance reverses the drive, so a negative speed with a negative distance
    // runs forwards.
    const double sign = mode == QLatin1String("encoder") && value < 0 ? -1 : 1;
    s = clampTo(s, -100, 100) * sign;
    MotorSync &sync = c.runtime.motorSync;
    sync.active = true;
    sync.firstMotor = a;
    sync.secondMotor = b;
    sync.firstRatio = firstRatio;
    sync.secondRatio = secondRatio;
    // The present encoder values are kept as the pair's starting point, so earlier travel does not
    // count.
    sync.firstStart = c.runtime.motors[a].encoder;
    sync.secondStart = c.runtime.motors[b].encoder;
    sync.extra = s * rate / 100;
    sync.flag = mode == QLatin1String("encoder");
    const int ports[2] = {a, b};
    const double ratios[2] = {firstRatio, secondRatio};
    for (int i = 0; i < 2; ++i) {
        MotorState &m = c.runtime.motors[ports[i]];
        const double r = m.reversed ? -ratios[i] : ratios[i];
        setSpeedControl(m, true);
        m.power = s * r;
        m.commandedSpeed = m.power * rate / 100;
        setBrakeAtStop(m, m.brake);
        // A motor whose ratio is zero has no distance to cover and is not marked busy.
        m.busy = mode == QLatin1String("encoder") && std::abs(value * r) > 0.001 && s != 0;
        // The speed already carries the sign of the distance, so only the size of the value is
        // used. Speed 50 and value -360 with ratio 1 put the target 360 below the present encoder.
        m.targetPosition = std::abs(value) * r * (s < 0 ? -1 : 1) + m.encoder;
        // The duration is in milliseconds and the simulation clock in seconds: 1500 at time 2 ends
        // at 3.5. The other modes store -1 for no time limit.
        m.until = mode == QLatin1String("time") ? c.world.simulationTime + value / 1000 : -1;
    }
    return true;
}

QVariant motorStop(CommandCall &c)
{
    // Stopping one motor ends the synchronisation of the pair, before the port is even checked.
    c.runtime.motorSync.active = false;
    MotorState *m = commandMotor(c);
    if (!m)
        return true;
    m->until = -1;
    m->power = 0;
    m->commandedSpeed = 0;
    m->busy = false;
    setBrakeAtStop(*m, c.text(1) != QLatin1String("0"));
    // With braking the motor halts at once; without it the present speed is kept and only the
    // drive is gone.
    if (brakeAtStop(*m))
        m->speed = 0;
    return true;
}

QVariant encoderReset(CommandCall &c)
{
    MotorState *m = commandMotor(c);
    if (!m)
        return true;
    const double p = m->encoder;
    // On SPIKE the removed count is added to relativeZero, so the sum of relativeZero and encoder
    // is the same before and after the reset.
    if (robotController(c.runtime.robot) == Controller::Spike)
        m->relativeZero += p;
    m->encoder = 0;
    // A running move keeps its remaining distance: encoder 200 with target 500 becomes 0 with
    // target 300.
    if (m->busy)
        m->targetPosition -= p;
    return true;
}

} // namespace

// Several names share a handler, which tells them apart by c.name, so the spelling here must match
// the comparisons in the handlers.
void addMotorCommands(CommandTable &t)
{
    t.insert(QStringLiteral("time"), timeCommand);
    t.insert(QStringLiteral("watch"), watchCommand);
    t.insert(QStringLiteral("stop_all"), stopAll);
    t.insert(QStringLiteral("motor_reverse_set"), flagSet);
    t.insert(QStringLiteral("motor_brake_set"), flagSet);
    for (const char *n : {"motor_reverse_get", "motor_brake_get", "motor_target_get", "motor_busy",
                          "motor_actual_speed", "motor_power", "encoder"})
        t.insert(QString::fromLatin1(n), motorRead);
    for (const char *n : {"motor", "motor_speed", "motor_speed_percent"})
        t.insert(QString::fromLatin1(n), motorSpeed);
    t.insert(QStringLiteral("motor_degrees"), motorDegrees);
    t.insert(QStringLiteral("motor_target"), motorTarget);
    t.insert(QStringLiteral("motor_speed_pair"), motorSpeedPair);
    t.insert(QStringLiteral("motor_sync"), motorSync);
    t.insert(QStringLiteral("motor_stop"), motorStop);
    t.insert(QStringLiteral("encoder_reset"), encoderReset);
}

} // namespace studio
