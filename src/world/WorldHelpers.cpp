/*
 * Stateless helpers that turn loosely typed JSON settings into bounded numbers, colours and port
 * indexes, and do the plane geometry behind contacts. Unusable input mostly yields a fallback, a
 * clamped value or -1 instead of an error. The vector functions and clampValue feed
 * circlePolygonContact, whose normal and depth tell callers which way and how far to push a disc.
 */
#include "world/WorldHelpers.h"

#include "core/PlatformCatalog.h"
#include "devices/QueltaPresets.h"

#include <QPolygonF>

#include <cmath>
#include <limits>

namespace studio {

double radiansToDegrees(double a)
{
    return 180.0 * a / M_PI;
}

double clampValue(double v, double low, double high)
{
    if (std::isnan(v))
        return high;
    return std::max(low, std::min(high, v));
}

// A positive angle turns +x towards +y: (1, 0) at 90 degrees gives (0, 1).
QPointF rotatePoint(const QPointF &p, double angle)
{
    const double a = degreesToRadians(angle);
    const double c = std::cos(a), s = std::sin(a);
    return QPointF(p.x() * c - p.y() * s, p.x() * s + p.y() * c);
}

double pointLength(const QPointF &p)
{
    return std::hypot(p.x(), p.y());
}
double dotProduct(const QPointF &p, const QPointF &q)
{
    return p.x() * q.x() + p.y() * q.y();
}

// Missing or non-numeric elements read as 0, so a short array still gives a point.
QPointF pointFromArray(const QJsonArray &a)
{
    return QPointF(a.at(0).toDouble(0), a.at(1).toDouble(0));
}

QColor colorValue(const QJsonObject &object, const QString &key, const QColor &fallback)
{
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return fallback;
    const QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c : fallback;
}

double blindZoneReading(std::int64_t robotId, std::int64_t port, double time, double range)
{
    // The small offset keeps a time on a slot boundary from rounding down: 0.15 / 0.05 comes out
    // just under 3 in doubles, yet must be slot 3.
    const std::uint64_t slot = std::uint64_t(std::floor((1e-9 + time) / 0.05));
    std::uint64_t z =
        (std::uint64_t(robotId + 1) * 0x9E3779B97F4A7C15ULL) ^ (std::uint64_t(port) * 0xBF58476D1CE4E5B9ULL) ^ slot;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    // The top 53 bits over 2^53 fill a double exactly, giving a share from 0 to just below 1.
    return double(z >> 11) / 9007199254740992.0 * range;
}

// In the two modes tested first, a Quelta robot gets a fixed wear whatever its settings say.
// Otherwise the robot's number wins over the scene's, then 25; percent becomes a share, so 40
// gives 0.4 and 140 gives 1.
double effectiveWear(const QJsonObject &robot, const QJsonObject &scene)
{
    if (isQueltaRobot(robot)) {
        const QString mode =
            scene.value(QStringLiteral("fieldProfile")).toObject().value(QStringLiteral("mode")).toString();
        if (mode == QLatin1String("tasks") || mode == QLatin1String("competitions"))
            return 0.75;
    }
    double w = 25;
    if (robot.value(QStringLiteral("wear")).isDouble())
        w = robot.value(QStringLiteral("wear")).toDouble();
    else if (scene.value(QStringLiteral("wear")).isDouble())
        w = scene.value(QStringLiteral("wear")).toDouble();
    return clampValue(w / 100.0, 0, 1);
}

// Letters A to L in either case give 0 to 11, and numbers 0 to 7 give themselves: "c" is 2, "7" is
// 7, "8" is -1.
int motorPortIndex(const QString &port)
{
    if (port.size() == 1) {
        const QChar c = port.at(0).toUpper();
        if (c >= QLatin1Char('A') && c <= QLatin1Char('L'))
            return c.unicode() - 'A';
    }
    bool ok = false;
    const int n = port.toInt(&ok, 10);
    if (ok && n >= 0 && n <= 7)
        return n;
    return -1;
}

PolygonContact circlePolygonContact(const QList<QPointF> &p, const QPointF &c, double r)
{
    PolygonContact out;
    if (p.size() < 3)
        return out;
    double best = std::numeric_limits<double>::infinity();
    QPointF bestQ;
    for (int i = 0; i < p.size(); ++i) {
        const QPointF a = p[i];
        const QPointF e = p[(i + 1) % p.size()] - a;
        const double ee = dotProduct(e, e);
        // Clamping keeps the nearest point on the edge, so corners are covered too; an edge of
        // almost no length uses its start point and avoids dividing by zero.
        const double t = ee > 1e-12 ? clampValue(dotProduct(c - a, e) / ee, 0, 1) : 0;
        const QPointF q = a + t * e;
        const double d = pointLength(c - q);
        if (d < best) {
            best = d;
            bestQ = q;
        }
    }
    const bool inside = QPolygonF(p).containsPoint(c, Qt::OddEvenFill);
    if (!inside && best > r + 1e-7)
        return out;
    // Either way the normal points out of the polygon: from inside, towards the nearest edge.
    QPointF n = inside ? bestQ - c : c - bestQ;
    // A centre on the boundary gives no direction, so the normal runs from the mean of the
    // corners, or along x if that coincides too.
    if (pointLength(n) < 1e-9) {
        QPointF mean;
        for (const QPointF &v : p)
            mean += v;
        mean /= p.size();
        n = c - mean;
        if (pointLength(n) < 1e-9)
            n = QPointF(1, 0);
    }
    out.hit = true;
    out.normal = n / pointLength(n);
    out.closest = bestQ;
    // From inside, the centre must first reach the edge and then clear it by a radius: with r = 5
    // and the edge 2 away, depth is 7 inside and 3 outside.
    out.depth = inside ? r + best : std::max(0.0, r - best);
    return out;
}

QJsonValue argumentAt(const QJsonArray &arguments, int index)
{
    if (index < 0 || index >= arguments.size())
        return QJsonValue(QJsonValue::Null);
    return arguments.at(index);
}

bool setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QColor screenColor(const QJsonValue &value, int fallback)
{
    const int v = std::max(0, std::min(65535, value.toInt(fallback)));
    const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    // Repeating the high bits in the low ones stretches each channel to the full 0 to 255: 31
    // becomes 248 | 7 = 255.
    return QColor((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255);
}

int screenCoordinate(const QJsonObject &object, const QString &key)
{
    double v = object.value(key).toDouble(0);
    if (std::isnan(v))
        v = 0;
    // Bounded before the cast, since converting a double beyond int's range is undefined.
    v = std::max(-131072.0, std::min(131072.0, v));
    return int(std::round(v)); // halves away from zero
}

bool isNumberInRangeIfPresent(const QJsonObject &object, const QString &key, double low, double high)
{
    if (!object.contains(key))
        return true;
    const QJsonValue v = object.value(key);
    return isFiniteNumber(v) && v.toDouble() >= low && v.toDouble() <= high;
}

// An empty port string passes even though motorPortIndex gives -1 for it, so a motor may be left
// unassigned.
bool isUsableMotorPort(const QJsonObject &robot, int index, const QJsonValue &port)
{
    if (index >= 0 && index < motorPortCount(robot))
        return true;
    return port.isString() && port.toString().isEmpty();
}

bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range tests must come before the int cast; 3.0 passes and 3.5 fails.
    return std::isfinite(d) && d >= double(std::numeric_limits<int>::min())
           && d <= double(std::numeric_limits<int>::max()) && double(int(d)) == d;
}

} // namespace studio
