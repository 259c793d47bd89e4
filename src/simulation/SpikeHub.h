#pragma once

// The SPIKE hub services of the SPIKE vocabulary: status light, buttons,
// motion sensor, the 5 x 5 light matrix and the beeper. Each reads its
// arguments through the SPIKE readers and changes nothing when one fails.

#include "simulation/SpikeArguments.h"

#include <QJsonValue>
#include <QString>

namespace studio {

class World;
struct RobotRuntime;

QJsonValue spikeHubLight(RobotRuntime &runtime, SpikeArguments &args);
QJsonValue spikeHubButton(const World &world, const RobotRuntime &runtime, const QString &name, SpikeArguments &args);
QJsonValue spikeHubMotion(RobotRuntime &runtime, SpikeArguments &args);
QJsonValue spikeHubDisplay(RobotRuntime &runtime, SpikeArguments &args);
QJsonValue spikeHubSound(World &world, int robotId, RobotRuntime &runtime, SpikeArguments &args);

// The 25-digit pattern ("01110 10001 ...") of the matrix font's glyph for a
// character; the question mark's for one the font lacks.
QString spikeGlyph(QChar character);

} // namespace studio
