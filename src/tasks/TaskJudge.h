#pragma once

// The automatic judge of the 2D simulation: picks training mode, the rules
// engine, the course referee or the built-in disciplines, runs it and stores
// the outcome in the judge members. The studio makes one in its services
// (makeWorldJudgeFactory); the course referee and the discipline rules are
// set on it before it is shared; a kind whose discipline is not
// installed is judged as an unsupported kind, a scene without an installed
// referee falls through to the built-in judge.

#include "tasks/TaskJudgeView.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QPainterPath>
#include <QSet>
#include <QString>

#include <functional>

namespace studio {

// The zones of a scene's items in item order, read again only when the items
// array is another one (an edit gives a new one) and the view has not
// brought them up to date (WorldJudgeView::sceneZones).
struct SceneZones
{
    struct Zone
    {
        qsizetype index = -1; // in the items array
        QJsonObject item;
        QString id;
        QString role;
        QPainterPath path;
    };
    // The zone as the built-in judging reads it.
    static Zone read(qsizetype index, const QJsonObject &item);
    bool valid = false;
    QJsonArray items; // the array they were read from
    QList<Zone> zones;
};

// Working values of one built-in evaluation, shared with the disciplines.
struct JudgeContext
{
    QString kind;
    double limit = 0;
    bool supported = false;

    QMap<QString, QPainterPath> zonePaths;
    QString finishZoneId;
    QPainterPath ringPath;
    QStringList visited;
    int objectsOutside = 0;
    int whiteOutside = 0;
    int blackOutside = 0;
    QSet<QString> whiteIds;
    QSet<QString> blackIds;
    bool allStopped = true;
    bool finish = false;

    QString reason;
    QString phase;
    int score = 0;
    int penalties = 0;
    double adjustedTime = 0;
    bool finished = false;
    double holdSeconds = 2;
    bool timedOut = false;
};

class TaskJudge
{
public:
    // evaluateCourse: scene, snapshot (time including earlier relay attempts),
    // the course state and the world's referee caches (may be null); returns
    // {} when no course applies.
    using CourseReferee = std::function<QJsonObject(const QJsonObject &scene, const RefereeSnapshot &snapshot,
                                                    QJsonObject &courseState, CourseCaches *caches)>;
    // The same over the JSON form of the snapshot (RefereeSnapshot::toJson).
    using PlainCourseReferee =
        std::function<QJsonObject(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &courseState)>;
    struct Discipline
    {
        // Runs after the size check; may set the outcome values.
        std::function<void(JudgeContext &, TaskJudgeView &)> judge;
        // Optional: runs after the time limit is resolved (may change timedOut).
        std::function<void(JudgeContext &, TaskJudgeView &)> limitRule;
    };

    void setCourseReferee(CourseReferee referee);
    // A referee that keeps nothing between calls and reads the JSON snapshot.
    void setCourseReferee(PlainCourseReferee referee);
    void setDiscipline(const QString &kind, Discipline discipline);
    bool hasDiscipline(const QString &kind) const;

    // One judging call (what the world's evaluateTask does).
    void evaluate(TaskJudgeView &view) const;

    // Kinds of the built-in disciplines (supported once their rules exist).
    static bool isDisciplineKind(const QString &kind);
    // The robot's inside test of the built-in judge (whole outline in zone).
    static bool robotInZone(const JudgeContext &context, TaskJudgeView &view, const QString &zoneId, int robot);
    static bool allWheelsStopped(const JudgeRobot &robot);
    // The shared identifier of a prop: its item id, else "prop" + its place
    // among the scene's cans and balls.
    static QString propObjectId(const QJsonObject &scene, int itemIndex);

private:
    bool judgeByReferee(TaskJudgeView &view) const;
    void builtIn(TaskJudgeView &view) const;

    CourseReferee m_referee;
    QHash<QString, Discipline> m_disciplines;
};

} // namespace studio
