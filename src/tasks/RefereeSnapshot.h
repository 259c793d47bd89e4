#pragma once

// What the course and tennis referees read of a running world: the time,
// the items as snapshot records and the robots as typed records. A robot
// made from a snapshot's JSON record answers exactly as that record does,
// so the JSON snapshot stays the reference form.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

namespace studio {

namespace course::detail {

// What the referee reads of a robot's pose and identity: its key (the id as
// an int's text), its centre in centimetres, the stored angle (degrees) and
// the angle in radians.
struct RobotPose
{
    QString key;
    QPointF point;
    double degrees = 0;
    double radians = 0;
};

} // namespace course::detail

class RefereeRobot
{
public:
    // A robot of an empty record.
    RefereeRobot()
        : RefereeRobot(QJsonObject())
    {}
    // A snapshot's robot record, every member read as the record holds it.
    // Implicit, so a record serves wherever a referee robot is asked for.
    RefereeRobot(const QJsonObject &record); // NOLINT(google-explicit-constructor)
    // A robot's description and state: its pose (millimetres, degrees),
    // whether it is blocked, its mechanism angle and, for a car drive, its
    // car telemetry (empty for other drives). The numbers are kept as a JSON
    // record keeps them.
    RefereeRobot(const QJsonObject &description, double x, double y, double angle, bool blocked, double mechanismAngle,
                 const QJsonObject &car = {});

    // The same robot at another pose.
    RefereeRobot moved(double x, double y, double angle) const;

    // The description; a robot made from a record has the whole record.
    const QJsonObject &description() const { return m_description; }
    bool isRecord() const { return m_isRecord; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    double angle() const { return m_angle; }
    bool blocked() const { return m_blocked; }
    double mechanismAngle() const { return m_mechanismAngle; }
    const QJsonObject &car() const { return m_car; }
    const course::detail::RobotPose &pose() const { return m_pose; }

    // The snapshot record: the one it was made from, or the description
    // with the pose, `blocked`, `mechanismAngle` and a non-empty `car`
    // written over it.
    QJsonObject record() const;

    // This very robot: shared description and the same state, bit for bit.
    bool sameAs(const RefereeRobot &other) const;
    // The same footprint inputs: all but the pose (the local footprint does
    // not read it). Numbers compared bit for bit.
    bool sameShape(const RefereeRobot &other) const;

private:
    void setPose(double x, double y, double angle);

    QJsonObject m_description;
    bool m_isRecord = false;
    double m_x = 0;
    double m_y = 0;
    double m_angle = 0;
    bool m_blocked = false;
    double m_mechanismAngle = 0;
    QJsonObject m_car;
    course::detail::RobotPose m_pose;
};

struct RefereeSnapshot
{
    double time = 0; // milliseconds
    QJsonArray items;
    // When `itemsBase` is not empty: `items` equals it but at the indices
    // of `itemsChanged` (ascending), a hint that spares reading the rest.
    QJsonArray itemsBase;
    std::vector<qsizetype> itemsChanged;
    QList<RefereeRobot> robots;
    // The JSON snapshot it was read from, if any.
    QJsonObject source;

    // `time`, `items` and `robots` of a JSON snapshot, kept as its source.
    static RefereeSnapshot fromJson(const QJsonObject &snapshot);
    // The source with this `time`, or (without a source) `time`, `items`
    // and the robots' records.
    QJsonObject toJson() const;
};

} // namespace studio
