#pragma once

// The VEX IQ vision camera: snapshots of the coloured items and AprilTags in
// view, kept per port on the robot, and the argument readers of the VEX set.

#include <QColor>
#include <QJsonArray>
#include <QJsonValue>
#include <QPointF>
#include <QString>

namespace studio {

class World;
struct RobotRuntime;

// Argument i as a whole number in the int range, else the fallback.
int vexWholeArgument(const QJsonArray &args, int i, int fallback);
// Argument i as a number, else 0.
double vexNumberArgument(const QJsonArray &args, int i);
// Argument i as a string, else empty.
QString vexTextArgument(const QJsonArray &args, int i);
// Hue in whole degrees 0..359; -1 for a colour without hue or none.
int vexHueDegrees(const QColor &colour);
// Colour class of a hue: 1 red, 2 green, 3 blue, 4 other.
int vexColourClass(int hue);

// "vex_camera_snapshot": records of the objects in view, widest first (at
// most 24), or their number; null with the error when the port has no camera.
QJsonValue vexCameraSnapshot(const World &world, RobotRuntime &runtime, int port, const QJsonValue &selection,
                             bool countOnly, QString &error);
// "vex_camera_property": a key of one record of the port's last snapshot;
// undefined when there is none.
QJsonValue vexCameraProperty(const RobotRuntime &runtime, int port, const QJsonValue &index, const QString &key);

// The view test of one candidate at a camera pose: false when it is out of
// view, else its width and centre in the camera's pixel frame.
bool vexCameraView(const QPointF &camera, double direction, const QPointF &object, double halfSize, int *width,
                   int *centreX);

} // namespace studio
