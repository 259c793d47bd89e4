#pragma once

// The motor model of one physics sub-step: the synchronised pair, the shaft
// speed and travel of every port, and the correction when a mechanism or the
// steering followed the motor only in part.

#include "core/RobotKinds.h"
#include "world/RobotRuntime.h"

#include <array>

namespace studio {

using MotorTravel = std::array<double, kMotorSlots>;

struct MotorStepContext
{
    double time = 0; // model time at the start of the sub-step
    double h = 0;    // sub-step length
    bool realistic = false;
    double wear = 0; // effective wear 0..1
    RobotPlatform platform = RobotPlatform::Other;
    int id = 0;                     // the robot's "id"
    bool t2Drive[kMotorSlots] = {}; // drive motors of a T2 robot that is not a car
    bool connected[kMotorSlots] = {};
    double maxRate[kMotorSlots] = {};
};

void motorSyncStep(RobotRuntime &runtime, double time);
void motorStep(RobotRuntime &runtime, const MotorStepContext &context, MotorTravel &travel);
void motorTravelCorrection(MotorState &motor, const MotorState &before, double &travel, double planned,
                           double executed);

} // namespace studio
