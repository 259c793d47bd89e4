// Run control: stopping every robot and the relay restart that keeps the
// judged time and the judge's memory.

#include "world/World.h"

namespace studio {

// Halts each robot where it stands: drive, motor, claw, lift and tone state is cleared, while
// position and angle are left alone.
void World::stopRobots()
{
    ++m_stateSerial;
    for (RobotRuntime &r : robots) {
        r.toneUntil = 0;
        r.motorSync.active = false;
        r.unoLiftTarget = -1;
        r.unoClawTarget = -1;
        // The lineFollow entry is removed outright, while soundChannels stays present as an empty
        // object.
        r.devices.remove(QStringLiteral("lineFollow"));
        r.devices.insert(QStringLiteral("soundChannels"), QJsonObject());
        r.carYaw = 0;
        r.carSpeed = 0;
        r.velocity = QPointF();
        r.wheelSpeeds = {};
        r.slip = {};
        for (MotorState &m : r.motors) {
            m.power = 0;
            m.commandedSpeed = 0;
            m.speed = 0;
            m.busy = false;
            m.until = -1;
            m.ramped = true;
        }
    }
    // A second pass, so a directly connected slot finds all robots already halted; std::as_const
    // keeps the loop from detaching the list.
    for (const RobotRuntime &r : std::as_const(robots))
        emit soundStopped(r.robot.value(QStringLiteral("id")).toInt(0));
    emit advanced();
}

bool World::restartRequired() const
{
    return taskResult.value(QStringLiteral("restartRequired")).toBool(false);
}

bool World::relayFinished() const
{
    // The version must be the string "5.3"; a JSON number 5.3 does not match.
    return taskResult.value(QStringLiteral("relayVersion")) == QJsonValue(QStringLiteral("5.3"))
           && taskResult.value(QStringLiteral("finished")).toBool(false);
}

bool World::stopRelayByOperator()
{
    ++m_stateSerial;
    if (taskResult.value(QStringLiteral("relayVersion")) != QJsonValue(QStringLiteral("5.3"))
        || taskResult.value(QStringLiteral("status")) != QJsonValue(QStringLiteral("running")))
        return false;
    // Set before evaluateTask so that this same evaluation can already see the stop.
    courseState.insert(QStringLiteral("relayOperatorStop"), true);
    evaluateTask();
    emit advanced();
    return true;
}

void World::restartRelay()
{
    ++m_stateSerial;
    if (!restartRequired())
        return;
    // Read before resetRobots and written back after it. Offsets add up over restarts: offset 25
    // with the clock at 40 carries 65.
    const double carried = simulationTime + relayTimeOffset;
    QJsonObject kept = courseState;
    kept.remove(QStringLiteral("relayRestartRequired"));
    kept.remove(QStringLiteral("reason"));
    kept.remove(QStringLiteral("previous"));
    resetRobots(true, {});
    relayTimeOffset = carried;
    courseState = kept;
    evaluateTask();
    emit advanced();
}

} // namespace studio
