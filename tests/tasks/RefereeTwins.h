#pragma once

// The course and tennis referees stepped twice on each snapshot: the
// reference way (nothing kept) and the way a world's judge steps them (one
// set of caches kept across the calls, each robot record handed over with
// its source and pose as WorldJudgeView hands them). From the same state,
// the results and the course states must agree bit for bit.

#include "SeededRuns.h"
#include "tasks/CourseReferee.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace twins {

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
        QList<studio::CourseCaches::RecordSource> sources;
        for (const QJsonValue &value : snapshot.value("robots").toArray()) {
            const QJsonObject record = value.toObject();
            QJsonObject description = record;
            for (const char *key : {"x", "y", "angle", "blocked", "mechanismAngle", "car"})
                description.remove(QLatin1String(key));
            sources.append({record, description, record.value("blocked").toBool(),
                            record.value("mechanismAngle").toDouble(), record.value("car").toObject(),
                            studio::course::detail::robotPose(record)});
        }
        caches->setRecordSources(sources);
        const QJsonObject twin = studio::evaluateCourse(scene, snapshot, kept, caches.get());
        caches->setRecordSources({});
        if (!seeded::same(twin, result) || !seeded::same(kept, state))
            QTest::qFail(qPrintable(QStringLiteral("the kept referee parts:\n")
                                    + seeded::difference(0, result, twin, state, kept)),
                         file, line);
        return result;
    }
};

} // namespace twins
