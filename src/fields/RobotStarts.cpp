/*
 * Separates where robots start from the robots themselves. collectRobotStarts reduces a scene to
 * its start positions and empties the robot list; applyRobotStarts puts given robots onto such
 * positions, matched by index. Both return a changed copy and leave the scene passed in alone.
 */
#include "fields/RobotStarts.h"

#include <QString>

#include <cmath>
#include <limits>

namespace studio {

// Existing starts are preferred; the robots serve as source when that list is missing or empty.
QJsonObject collectRobotStarts(const QJsonObject &scene)
{
    QJsonArray source = scene.value(QStringLiteral("robotStarts")).toArray();
    if (source.isEmpty())
        source = scene.value(QStringLiteral("robots")).toArray();
    QJsonArray starts;
    for (const QJsonValue &value : std::as_const(source)) {
        const QJsonObject entry = value.toObject();
        // An entry without a numeric x and y is dropped, which moves later starts up one place.
        if (!entry.value(QStringLiteral("x")).isDouble() || !entry.value(QStringLiteral("y")).isDouble())
            continue;
        QJsonObject start{{QStringLiteral("x"), entry.value(QStringLiteral("x"))},
                          {QStringLiteral("y"), entry.value(QStringLiteral("y"))},
                          {QStringLiteral("angle"), entry.value(QStringLiteral("angle")).toDouble(0)}};
        const QString sourceId = entry.value(QStringLiteral("sourceId")).toString();
        if (!sourceId.isEmpty()) {
            start.insert(QStringLiteral("sourceId"), sourceId);
        } else if (entry.value(QStringLiteral("id")).isDouble()) {
            const double id = entry.value(QStringLiteral("id")).toDouble();
            // The check guards the cast. Id 3 gives r4; a fraction such as 2.5 counts as 0 and
            // gives r1.
            const bool whole = std::isfinite(id) && id == std::floor(id)
                               && id >= double(std::numeric_limits<int>::min())
                               && id <= double(std::numeric_limits<int>::max());
            start.insert(QStringLiteral("sourceId"), QStringLiteral("r%1").arg(qint64(whole ? id : 0) + 1));
        }
        starts.append(start);
    }
    QJsonObject result = scene;
    result.insert(QStringLiteral("robotStarts"), starts);
    result.insert(QStringLiteral("robots"), QJsonArray());
    result.remove(QStringLiteral("importedPrograms"));
    result.remove(QStringLiteral("programs"));
    return result;
}

QJsonObject applyRobotStarts(const QJsonObject &scene, QJsonArray robots)
{
    const QJsonValue startsValue = scene.value(QStringLiteral("robotStarts"));
    // Here an empty robotStarts array still counts, and then no robot is moved.
    const QJsonArray starts =
        startsValue.isArray() ? startsValue.toArray() : scene.value(QStringLiteral("robots")).toArray();
    QJsonObject result = scene;
    result.insert(QStringLiteral("robotStarts"), starts);
    // Robots beyond the last start keep their own position, and a key the start lacks leaves the
    // robot's value alone.
    for (qsizetype i = 0; i < robots.size() && i < starts.size(); ++i) {
        const QJsonObject start = starts.at(i).toObject();
        QJsonObject robot = robots.at(i).toObject();
        for (const char *key : {"x", "y", "angle", "sourceId"}) {
            const QString name = QString::fromLatin1(key);
            if (start.contains(name))
                robot.insert(name, start.value(name));
        }
        robots.replace(i, robot);
    }
    result.insert(QStringLiteral("robots"), robots);
    result.remove(QStringLiteral("importedPrograms"));
    return result;
}

} // namespace studio
