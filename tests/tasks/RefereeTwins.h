#pragma once

// The course and tennis referees stepped twice on each snapshot: the
// reference way (the JSON snapshot, nothing kept) and the way a world's
// judge steps them (the robots typed as WorldJudgeView types them, one set of
// caches kept across the calls). From the same state, the results and the
// course states must agree bit for bit.

#include "SeededRuns.h"
#include "tasks/CourseReferee.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace twins {

// A snapshot's robot record as a world holds that robot: the description
// apart from the pose and state, which are typed. A world always holds a
// mechanism angle; a record without one stands at the angle its footprint
// reads.
inline studio::RefereeRobot typedRobot(const QJsonObject &record)
{
    QJsonObject description = record;
    for (const char *key : {"x", "y", "angle", "blocked", "mechanismAngle", "car"})
        description.remove(QLatin1String(key));
    const QJsonValue direct = record.value("mechanismAngle");
    const QJsonValue held = record.value("mechanismState").toObject().value("angle");
    const double mechanismAngle = direct.isDouble() ? direct.toDouble()
                                  : held.isDouble()
                                      ? held.toDouble()
                                      : record.value("mechanism").toObject().value("initialAngle").toDouble();
    return studio::RefereeRobot(description, record.value("x").toDouble(), record.value("y").toDouble(),
                                record.value("angle").toDouble(), record.value("blocked").toBool(), mechanismAngle,
                                record.value("car").toObject());
}

inline studio::RefereeSnapshot typedSnapshot(const QJsonObject &snapshot)
{
    studio::RefereeSnapshot typed;
    typed.time = snapshot.value("time").toDouble();
    typed.items = snapshot.value("items").toArray();
    for (const QJsonValue &value : snapshot.value("robots").toArray())
        typed.robots.append(typedRobot(value.toObject()));
    return typed;
}

struct RefereeTwin
{
    std::shared_ptr<studio::CourseCaches> caches = std::make_shared<studio::CourseCaches>();

    // One step both ways from `state`, which the reference step advances;
    // a difference fails the running test.
    QJsonObject step(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state, const char *file,
                     int line)
    {
        QJsonObject kept = state;
        const QJsonObject result = studio::evaluateCourse(scene, snapshot, state);
        const QJsonObject twin = studio::evaluateCourse(scene, typedSnapshot(snapshot), kept, caches.get());
        if (!seeded::same(twin, result) || !seeded::same(kept, state))
            QTest::qFail(qPrintable(QStringLiteral("the typed referee with kept parts:\n")
                                    + seeded::difference(0, result, twin, state, kept)),
                         file, line);
        return result;
    }
};

} // namespace twins
