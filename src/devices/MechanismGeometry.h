#pragma once
// Mechanism outlines (gripper, kicker, claw, fork) in the robot frame, the
// gripper's jaw angles and the built-in claw and beam artwork tables.

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QString>

namespace studio {

QList<QPolygonF> mechanismPolygons(const QJsonObject &robot, double mechanismAngle,
                                   double liftAngle);
double gripperJawOffset(const QJsonObject &mechanism, double mechanismAngle);
// Opening between the jaws (degrees) at which they touch; cached per thread.
double gripperJawSpan(const QJsonObject &mechanism);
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

// Test hooks for the per-thread jaw-span cache.
int gripperJawSpanCacheSize();
void resetGripperJawSpanCache();

} // namespace studio
