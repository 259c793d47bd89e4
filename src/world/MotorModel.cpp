#include "world/MotorModel.h"

#include "core/PlatformCatalog.h"
#include "devices/ArduinoPresets.h"
#include "devices/QueltaPresets.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

double sign(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// A finished command: the motor stops, at once when it brakes.
void endCommand(MotorState &m, bool keep)
{
    if (keep)
        return;
    m.power = 0;
    m.commandedSpeed = 0;
    if (m.ramped)
        m.speed = 0;
}

} // namespace

bool World::isMotorConnected(const QJsonObject &robot, int port)
{
    return studio::isMotorConnected(robot, port);
}

double World::motorMaxRate(const QJsonObject &robot, int port)
{
    return studio::motorMaxRate(robot, port);
}

void motorSyncStep(RobotRuntime &r, double t)
{
    MotorSync &s = r.motorSync;
    if (!s.active || s.firstMotor < 0 || s.firstMotor >= kMotorSlots || s.secondMotor < 0
        || s.secondMotor >= kMotorSlots)
        return;
    MotorState &l = r.motors[size_t(s.firstMotor)];
    MotorState &q = r.motors[size_t(s.secondMotor)];
    const double dl = s.firstRatio * (l.reversed ? -1 : 1);
    const double dq = s.secondRatio * (q.reversed ? -1 : 1);
    const double error = (l.encoder - s.firstStart) * dq - (q.encoder - s.secondStart) * dl;
    const double c = clampValue(8 * error, -200, 200);
    const double n = std::max(0.1, dl * dl + dq * dq);
    l.commandedSpeed = (!s.flag || l.busy) ? s.extra * dl - c * dq / n : 0;
    q.commandedSpeed = (!s.flag || q.busy) ? c * dl / n + s.extra * dq : 0;
    const bool ended =
        (l.until >= 0 && t >= l.until) || (q.until >= 0 && t >= q.until) || (s.flag && !l.busy && !q.busy);
    if (ended) {
        for (MotorState *m : {&l, &q}) {
            m->commandedSpeed = 0;
            m->power = 0;
            m->busy = false;
            m->until = -1;
        }
        s.active = false;
    }
}

namespace {

// What the parts of one motor's sub-step share.
struct MotorTick
{
    double t = 0; // the sub-step's start
    int id = 0;   // the robot's "id"
    bool spike = false, quelta = false;
    bool keep = false;    // a Spike "continue" stop: the command runs on
    bool endsNow = false; // a Spike timed command ends within this sub-step
    bool ramp = false;    // a Spike motor with acceleration or deceleration
    double hm = 0;        // the part of the sub-step the motor runs
};

// A timed command whose time is up ends before the step.
void endTimedCommand(MotorState &s, double t, bool keep)
{
    if (s.until >= 0 && s.until <= t) {
        if (!keep) {
            s.power = 0;
            s.commandedSpeed = 0;
        }
        s.busy = false;
        s.until = -1;
    }
}

// The rate the command asks for (a worn motor wobbles), held by a ramp to
// what still stops at the target or in time.
double wantedRate(const MotorState &s, int m, const MotorStepContext &cx, const MotorTick &k)
{
    const double maxRate = cx.maxRate[m];
    double rate = s.speedControl ? clampValue(s.commandedSpeed, -maxRate, maxRate) : s.power * maxRate / 100;
    if (cx.realistic && !k.quelta)
        rate *= 1 + (0.008 + 0.07 * cx.wear) * std::sin(7.0 * k.id + 2.3 * m + 1);
    if (k.ramp && s.ramped && !k.keep) {
        const double a = s.deceleration > 0 ? s.deceleration : s.acceleration;
        if (s.busy)
            rate = sign(rate) * std::min(std::abs(rate), std::sqrt(2 * a * std::abs(s.targetPosition - s.encoder)));
        if (s.until >= 0) {
            const double remaining = std::max(0.0, s.until - k.t - k.hm);
            rate = sign(rate) * std::min(std::abs(rate), a * remaining);
        }
    }
    return rate;
}

// The speed moves toward the rate: by the ramp's acceleration, at once for
// an ideal Quelta motor, else by the motor's time constant.
void approachRate(MotorState &s, double rate, const MotorStepContext &cx, const MotorTick &k)
{
    const double hm = k.hm;
    if (k.ramp) {
        const bool slowing = std::abs(rate) < std::abs(s.speed) || s.speed * rate < 0;
        const double a = slowing ? (s.deceleration > 0 ? s.deceleration : s.acceleration)
                                 : (s.acceleration > 0 ? s.acceleration : s.deceleration);
        s.speed += clampValue(rate - s.speed, -a * hm, a * hm);
    } else if (k.quelta && !cx.realistic) {
        s.speed = rate;
    } else if (k.quelta) {
        s.speed += (1 - std::exp(-hm / (0.025 + 0.15 * cx.wear))) * (rate - s.speed);
    } else {
        const double c = (rate == 0 && s.ramped) ? 100 : (cx.realistic ? 14 : 40);
        s.speed += (1 - std::exp(-c * hm)) * (rate - s.speed);
    }
}

// The speed the wheel turns at: a realistic Quelta motor wobbles with wear.
double deliveredSpeed(const MotorState &s, int m, const MotorStepContext &cx, const MotorTick &k)
{
    if (!(k.quelta && cx.realistic))
        return s.speed;
    const double p = 2.391 * (m + 1) + 1.731 * (k.id + 1);
    const bool drive = cx.t2Drive[m];
    const double g = drive ? 0.002 + 0.012 * cx.wear : 0.01 + 0.11 * cx.wear;
    const double rr = drive ? 0.001 + 0.006 * cx.wear : 0.003 + 0.037 * cx.wear;
    return s.speed * (1 + g * std::sin(4.327 * p) + rr * std::sin(11 * k.t + p));
}

// The encoder takes the travel; a move that reaches its target stops there.
void advanceEncoder(MotorState &s, double &tr, const MotorTick &k)
{
    const double toGo = s.targetPosition - s.encoder;
    if (s.busy && tr * toGo >= 0 && std::abs(tr) >= std::abs(toGo)) {
        tr = toGo;
        s.encoder = s.targetPosition;
        s.busy = false;
        endCommand(s, k.keep);
    } else {
        s.encoder += tr;
    }
    if (k.endsNow) {
        s.until = -1;
        endCommand(s, k.keep);
    }
}

} // namespace

void motorStep(RobotRuntime &r, const MotorStepContext &cx, MotorTravel &travel)
{
    MotorTick k;
    k.spike = cx.platform == RobotPlatform::Spike;
    k.quelta = cx.platform == RobotPlatform::Quelta;
    k.t = cx.time;
    k.id = cx.id;
    const double t = k.t;
    const double h = cx.h;
    for (int m = 0; m < kMotorSlots; ++m) {
        MotorState &s = r.motors[size_t(m)];
        if (!cx.connected[m]) {
            s = MotorState();
            travel[size_t(m)] = 0;
            continue;
        }
        k.keep = k.spike && s.stopAction == QLatin1String("continue");
        if (s.power == 0 && s.commandedSpeed == 0 && s.speed == 0 && !s.busy && s.until < 0 && !cx.realistic) {
            // An idle motor: every rule below leaves it as it is.
            travel[size_t(m)] = 0;
            continue;
        }
        endTimedCommand(s, t, k.keep);
        k.endsNow = k.spike && s.until >= 0 && s.until <= t + h + 1e-9;
        k.hm = (k.endsNow && !k.keep) ? clampValue(s.until - t, 0, h) : h;
        k.ramp = k.spike && (s.acceleration > 0 || s.deceleration > 0);
        const double rate = wantedRate(s, m, cx, k);
        const double previous = s.speed;
        approachRate(s, rate, cx, k);
        const double v = deliveredSpeed(s, m, cx, k);
        double &tr = travel[size_t(m)];
        tr = (k.ramp ? (s.speed + previous) / 2 : v) * k.hm;
        advanceEncoder(s, tr, k);
    }
}

void motorTravelCorrection(MotorState &m, const MotorState &before, double &travel, double planned, double executed)
{
    m.encoder += executed - planned;
    travel = executed;
    if (std::abs(executed - planned) > 1e-8) {
        m.speed = 0;
        if (before.busy) {
            m.busy = true;
            m.targetPosition = before.targetPosition;
            m.power = before.power;
            m.commandedSpeed = before.commandedSpeed;
        }
    }
}

} // namespace studio
