#pragma once

// The rules engine of rule-tree tasks. A task's `nodes` array holds nodes of
// the shape {tag, attrs, children}; evaluate() advances the caller's engine
// state by one step and returns the 15-key result. validate() checks a tree
// before it runs, buildFromSteps() turns a builder record into a tree.
//
// Everything is a pure function of its JSON arguments; the only thing the
// engine cannot compute from JSON alone is a robot's outline, which the
// caller may supply as a geometry function (a default rectangle otherwise).

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace studio {

struct TaskEngineState;

class TaskEngine
{
public:
    // Outline of a robot in its own frame (mm, origin at the reference point,
    // heading 0): body for the steering angle, mechanism for its angle, and
    // the mounted sensors. `robotIndex` is the robot's place in the snapshot.
    using RobotOutline =
        std::function<QPainterPath(const QJsonObject &robot, int robotIndex, double steering, double mechanismAngle)>;

    // What the engine keeps between the evaluations of one judge: compiled
    // condition trees, event plans, zone outlines. Each entry answers only
    // while its input is the same, so a memo never changes a result; without
    // one an evaluation keeps nothing for the next.
    struct Memo;
    static std::shared_ptr<Memo> makeMemo();

    // A robot as the engine reads it: its description, pose (mm, degrees),
    // the power of each motor port, the mechanism angle and, for a car
    // drive, the steering angle.
    struct Robot
    {
        QJsonObject description;
        double x = 0;
        double y = 0;
        double angle = 0;
        QList<double> motors;
        double mechanismAngle = 0;
        std::optional<double> steering;
    };
    // A can or ball at its run-time place; its type and id are those of its
    // item in the scene. `radius` is set where the world sets it.
    struct Prop
    {
        int itemIndex = -1;
        double x = 0;
        double y = 0;
        std::optional<double> radius;
    };
    // What a step reads of a running world, typed: the same as a snapshot
    // whose robot records are the descriptions with these members written
    // over them and whose items are the scene's with the props' places.
    struct Objects
    {
        double time = 0; // milliseconds
        QList<Robot> robots;
        QList<Prop> props;
    };

    // One step of a rule-tree task. Returns {} when the task has no tree.
    // The JSON state is the reference form: a typed state steps the same
    // way, and its toJson() equals the JSON state after every step.
    static QJsonObject evaluate(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                                const RobotOutline &outline = {}, Memo *memo = nullptr);
    static QJsonObject evaluate(const QJsonObject &scene, const QJsonObject &snapshot, TaskEngineState &state,
                                const RobotOutline &outline = {}, Memo *memo = nullptr);
    // The same step over typed objects. A tree that reads object records
    // (readsObjectRecords) needs a snapshot: over objects it reads the
    // members above and the description's for the rest.
    static QJsonObject evaluate(const QJsonObject &scene, const Objects &objects, QJsonObject &state,
                                const RobotOutline &outline = {}, Memo *memo = nullptr);
    static QJsonObject evaluate(const QJsonObject &scene, const Objects &objects, TaskEngineState &state,
                                const RobotOutline &outline = {}, Memo *memo = nullptr);

    // Whether a rule tree reads object records beyond their pose, motors,
    // mechanism angle, steering and description: an objectState node that
    // reads a whole record or a member other than x, y, angle, rotation,
    // time, motors and mechanismAngle. Without one the engine needs only
    // those of the snapshot.
    static bool readsObjectRecords(const QJsonObject &task, Memo *memo = nullptr);

    // Problems of a rule tree checked against a scene (Russian texts; empty
    // when the task may run).
    static QStringList validate(const QJsonObject &task, const QJsonObject &scene);

    // Builder record -> task; {} when the record has errors (listed in
    // *errors when given).
    static QJsonObject buildFromSteps(const QJsonObject &builder, const QJsonObject &field,
                                      QStringList *errors = nullptr);
    static QJsonObject defaultTask();

    // Attribute readings shared by every reader of rule trees.
    static QString valueText(const QJsonValue &value);
    static bool attrFlag(const QJsonObject &attrs, const QString &key, bool fallback);
    static double valueNumber(const QJsonValue &value, double fallback);
    static bool isTruthy(const QJsonValue &value);

    // Node constructors.
    static QJsonObject makeNode(const QString &tag, const QJsonObject &attrs = {}, const QJsonArray &children = {});
    static QJsonObject numberNode(double value);
    static QJsonObject variableNode(const QString &name);
    static QJsonObject allOfNode(const QJsonArray &children);
    static QJsonObject notNode(const QJsonObject &node);
    static QJsonObject insideNode(const QString &objectId, const QString &regionId);
    static QJsonObject doneTestNode(const QString &name);
    static QJsonObject addScoreNode(double points);

    // Limits of a rule tree.
    static constexpr int kMaxNodes = 6000;
    static constexpr int kMaxDepth = 30;
    static constexpr int kMaxMessages = 200;
    static constexpr int kMaxMessageLength = 1000;
    static constexpr int kMaxFired = 500;
    static constexpr int kMaxSteps = 60;
};

} // namespace studio
