#pragma once

// Whole EV3 screens drawn by a robot program with the screen library of
// runtime/screen/ and shown on its simulated brick.

#include "SimClient.h"
#include "../screen/Ev3Screen.h"

namespace pellamy {

// Sends the frame as the robot's screen ("screen_frame"): it replaces the
// text items until the next clear. Fails on robots without an EV3 brick.
Reply showScreenFrame(Client &link, const studio::Ev3ScreenFrame &frame);
Reply showScreenFrame(const studio::Ev3ScreenFrame &frame);

} // namespace pellamy
