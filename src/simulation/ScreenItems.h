#pragma once

// Shared by the brick view and the controller console: the screen's text
// items drawn into an EV3 frame, and whole numbers read from telemetry.

#include "screen/Ev3Screen.h"

#include <QJsonArray>
#include <QJsonValue>

namespace studio {

// A JSON number with an integral value inside int's range, else the fallback.
int wholeNumber(const QJsonValue &value, int fallback = 0);

// Draws "screen" items in order: the text at index k at (0, k * lineStep) in
// font 0, an object at its "x"/"y" in its "font" (0 when outside 0..3) and
// "inverse". An item the screen model refuses (coordinates beyond its
// range) is skipped, so the rest still shows.
void drawScreenItems(Ev3ScreenFrame &frame, const QJsonArray &items, int lineStep);

} // namespace studio
