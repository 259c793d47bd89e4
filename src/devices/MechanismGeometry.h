#pragma once
// Mechanism outlines (gripper, kicker, claw, fork) in the robot frame, the
// gripper's jaw angles and the built-in claw and beam artwork tables.

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

namespace studio {

// What a robot's mechanism outline needs of its record, built once per record:
// the parts that stay put, the kicker parts that turn with the joint, the
// gripper jaw outline, the jaw span and the mount. Outlines at any joint
// angle then only place these.
struct MechanismShape
{
    enum Kind { Fixed, Gripper, Kicker };
    bool present = false;
    Kind kind = Fixed;
    QJsonObject mechanism; // as the outline reads it (platform set for Quelta robots)
    QList<QPolygonF> fixedParts;
    QList<QPolygonF> placedFixedParts; // fixedParts on the mount
    QList<QPolygonF> turningParts;
    bool quelta = false;
    QPolygonF jaw, mirroredJaw;
    double jawWidth = 0;
    double jawSpan = 0;
    QPointF mount;
    double mountAngle = 0;
    bool uno = false;
};
MechanismShape mechanismShape(const QJsonObject &robot);

// Builds the shape for this one call; holders of a robot record keep its
// shape and call the second form.
QList<QPolygonF> mechanismPolygons(const QJsonObject &robot, double mechanismAngle, double liftAngle);
QList<QPolygonF> mechanismShapePolygons(const MechanismShape &shape, double mechanismAngle, double liftAngle);
double gripperJawOffset(const QJsonObject &mechanism, double mechanismAngle);
// The same with the mechanism's jaw span already known.
double gripperJawOffset(const QJsonObject &mechanism, double mechanismAngle, double jawSpan);
// Opening between the jaws (degrees) at which they touch: a bisection of 32
// jaw tests, kept per thread by jaw geometry (width, jawSeparation, jawWidth,
// jawPoints, length); the table is emptied when a new geometry finds it
// holding more than 64.
double gripperJawSpan(const QJsonObject &mechanism);
// Entries of this thread's jaw-span table (for tests).
qsizetype gripperJawSpanCacheSize();
// Right jaw, then left jaw.
QList<QPolygonF> gripperJawPolygons(const QJsonObject &mechanism, double jawAngle);
bool gripperJawsTouch(const QJsonObject &mechanism, double jawAngle);
QList<QPointF> gripperJawLine(const QJsonObject &mechanism);
QList<QPointF> kickerLine(const QJsonObject &mechanism);
QString normalizeBeamLength(const QString &name);
QList<QPointF> beamOutline(const QString &name);
bool usesClawArtwork(const QJsonObject &robot);
const QJsonObject &mechanismArtworkPresets();
const QJsonObject &beamArtworkPresets();

} // namespace studio
