/*
 * Holds robots and whole referee snapshots as typed values and converts them to and from JSON. A
 * RefereeRobot is built either from a complete record, which it keeps as its description, or from
 * a description with pose and state given separately; m_isRecord selects how moving, exporting and
 * comparing work. RefereeSnapshot keeps the JSON it was read from as its source and reuses it on
 * export.
 */
#include "tasks/RefereeSnapshot.h"

#include "tasks/CourseReferee.h"
#include "tasks/TaskEngineContext.h"
#include "world/CollisionGeometry.h"

#include <QJsonValue>

#include <cmath>

namespace studio {

namespace {

bool sameObject(const QJsonObject &a, const QJsonObject &b)
{
    // The sharing test comes first, so the deep comparison runs only when it fails.
    return taskengine::sharesData(a, b) || a == b;
}

// Equal records apart from the pose; numbers at the top compared bit for bit.
bool sameApartFromPose(const QJsonObject &a, const QJsonObject &b)
{
    if (a.size() != b.size())
        return false;
    // QJsonObject iterates its keys in sorted order, so equal key sets line up pairwise; the size
    // check above keeps j from running past its end.
    for (auto i = a.constBegin(), j = b.constBegin(); i != a.constEnd(); ++i, ++j) {
        if (i.key() != j.key())
            return false;
        if (i.key() == QLatin1String("x") || i.key() == QLatin1String("y") || i.key() == QLatin1String("angle"))
            continue;
        const QJsonValue u = i.value();
        const QJsonValue v = j.value();
        if (u.isDouble() && v.isDouble() ? !sameBits(u.toDouble(), v.toDouble()) : u != v)
            return false;
    }
    return true;
}

} // namespace

// Missing fields read as 0, false or an empty object. The pose is copied out of the record, so
// both hold it and moved() has to update both.
RefereeRobot::RefereeRobot(const QJsonObject &record)
    : m_description(record)
    , m_isRecord(true)
    , m_blocked(record.value(QLatin1String("blocked")).toBool())
    , m_mechanismAngle(record.value(QLatin1String("mechanismAngle")).toDouble())
    , m_car(record.value(QLatin1String("car")).toObject())
{
    setPose(record.value(QLatin1String("x")).toDouble(), record.value(QLatin1String("y")).toDouble(),
            record.value(QLatin1String("angle")).toDouble());
    m_pose.key = course::detail::robotKey(record);
}

RefereeRobot::RefereeRobot(const QJsonObject &description, double x, double y, double angle, bool blocked,
                           double mechanismAngle, const QJsonObject &car)
    : m_description(description)
    , m_blocked(blocked)
    , m_mechanismAngle(mechanismAngle)
    , m_car(car)
{
    setPose(x, y, angle);
    m_pose.key = course::detail::robotKey(description);
}

void RefereeRobot::setPose(double x, double y, double angle)
{
    // As a record holds them: a JSON number keeps no negative zero.
    m_x = QJsonValue(x).toDouble();
    m_y = QJsonValue(y).toDouble();
    m_angle = QJsonValue(angle).toDouble();
    // The pose used for geometry is a tenth of the record's units, with the angle in degrees and
    // radians: x = 250 gives 25, and 180 degrees gives pi.
    m_pose.point = QPointF(m_x / 10, m_y / 10);
    m_pose.degrees = m_angle;
    m_pose.radians = m_angle * M_PI / 180;
}

RefereeRobot RefereeRobot::moved(double x, double y, double angle) const
{
    RefereeRobot robot = *this;
    // record() returns a record's description as it is, so the new pose must be written there too.
    // The insert detaches the copy and leaves this robot unchanged. Without a record the
    // description stays shared, which keeps later comparisons short.
    if (robot.m_isRecord) {
        robot.m_description.insert(QLatin1String("x"), x);
        robot.m_description.insert(QLatin1String("y"), y);
        robot.m_description.insert(QLatin1String("angle"), angle);
    }
    robot.setPose(x, y, angle);
    return robot;
}

QJsonObject RefereeRobot::record() const
{
    if (m_isRecord)
        return m_description;
    QJsonObject record = m_description;
    // These inserts replace fields of the same name in the description. An empty car adds no key.
    record.insert(QLatin1String("x"), m_x);
    record.insert(QLatin1String("y"), m_y);
    record.insert(QLatin1String("angle"), m_angle);
    record.insert(QLatin1String("blocked"), m_blocked);
    record.insert(QLatin1String("mechanismAngle"), m_mechanismAngle);
    if (!m_car.isEmpty())
        record.insert(QLatin1String("car"), m_car);
    return record;
}

bool RefereeRobot::sameAs(const RefereeRobot &other) const
{
    // A quick test without deep comparison: equal descriptions that do not share data give false,
    // so false does not prove a difference.
    if (m_isRecord != other.m_isRecord || !taskengine::sharesData(m_description, other.m_description))
        return false;
    // For a record the shared description already contains pose and state, so nothing else needs
    // comparing.
    if (m_isRecord)
        return true;
    return sameBits(m_x, other.m_x) && sameBits(m_y, other.m_y) && sameBits(m_angle, other.m_angle)
           && m_blocked == other.m_blocked && sameBits(m_mechanismAngle, other.m_mechanismAngle)
           && sameObject(m_car, other.m_car);
}

bool RefereeRobot::sameShape(const RefereeRobot &other) const
{
    if (m_isRecord != other.m_isRecord)
        return false;
    // Two records that differ only in x, y or angle have the same shape; a change in any other
    // field, such as blocked, does not pass.
    if (m_isRecord)
        return taskengine::sharesData(m_description, other.m_description)
               || sameApartFromPose(m_description, other.m_description);
    return m_blocked == other.m_blocked && sameBits(m_mechanismAngle, other.m_mechanismAngle)
           && sameObject(m_description, other.m_description) && sameObject(m_car, other.m_car);
}

RefereeSnapshot RefereeSnapshot::fromJson(const QJsonObject &snapshot)
{
    RefereeSnapshot s;
    s.time = snapshot.value(QLatin1String("time")).toDouble();
    s.items = snapshot.value(QLatin1String("items")).toArray();
    const QJsonArray robots = snapshot.value(QLatin1String("robots")).toArray();
    s.robots.reserve(robots.size());
    for (const QJsonValue &value : robots)
        s.robots.append(RefereeRobot(value.toObject()));
    // Keeping the whole object lets toJson() return keys that have no member here.
    s.source = snapshot;
    return s;
}

QJsonObject RefereeSnapshot::toJson() const
{
    QJsonObject s = source;
    // Items and robots are written only when there is no source. Otherwise they come from the
    // source, and changes to the two lists do not appear in the result.
    if (s.isEmpty()) {
        QJsonArray records;
        for (const RefereeRobot &robot : robots)
            records.append(robot.record());
        s.insert(QLatin1String("items"), items);
        s.insert(QLatin1String("robots"), records);
    }
    // The time is written in both cases, so a changed time replaces the one in the source.
    s.insert(QLatin1String("time"), time);
    return s;
}

} // namespace studio
