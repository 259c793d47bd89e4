/*
 * Judges the current moment of an attempt and leaves a result record and a small memory in the
 * view's members. The judges are tried in a fixed order: training, the rules engine for tasks with
 * nodes, an installed course referee, and last the built-in geometric checks, which a registered
 * discipline can extend. The built-in path fills one JudgeContext step by step, later steps
 * reading what earlier ones set, so their order matters. Visited zones, the start of the finish
 * hold, previous positions and the memory link one call to the next.
 */
#include "tasks/TaskJudge.h"

#include "core/Localization.h"
#include "tasks/TaskEngineContext.h"

#include <cmath>
#include <memory>

namespace studio {

namespace {

// A robot without a numeric id gets 0, so several such robots share one key in the previous
// positions.
int robotId(const JudgeRobot &robot)
{
    return taskengine::clampToInt(robot.description.value(QStringLiteral("id")).toDouble());
}

// Makes the two-key memory used after the rules engine or a referee has judged. The size check
// means that a memory with further keys, such as the penalties the built-in path writes, is
// replaced and those keys go.
QJsonObject memoryOf(bool terminated, const QString &reason, const QJsonObject &previous)
{
    // The memory of the last call when it says the same (most calls).
    if (previous.size() == 2 && previous.value(QStringLiteral("terminated")) == QJsonValue(terminated)
        && previous.value(QStringLiteral("reason")) == QJsonValue(reason))
        return previous;
    return QJsonObject{{QStringLiteral("terminated"), terminated}, {QStringLiteral("reason"), reason}};
}

// Either end, finished or failed, counts as terminated; a result without these keys counts as
// still running.
QJsonObject memoryFrom(const QJsonObject &result, const QJsonObject &previous = {})
{
    const bool terminated =
        result.value(QStringLiteral("finished")).toBool() || result.value(QStringLiteral("failed")).toBool();
    return memoryOf(terminated, result.value(QStringLiteral("reason")).toString(), previous);
}

// The kind and the time limit, from the task or else the course rules.
void resolveKind(JudgeContext &c, const QJsonObject &task, const QJsonObject &courseRules)
{
    // Kind and limit are settled separately, so a task can name the kind while the limit comes
    // from the course rules. When neither source has a value of the right type, the context keeps
    // its default.
    if (task.value(QStringLiteral("kind")).isString())
        c.kind = task.value(QStringLiteral("kind")).toString();
    else if (courseRules.value(QStringLiteral("type")).isString())
        c.kind = courseRules.value(QStringLiteral("type")).toString();
    if (task.value(QStringLiteral("limitSeconds")).isDouble())
        c.limit = task.value(QStringLiteral("limitSeconds")).toDouble();
    else if (courseRules.value(QStringLiteral("limit")).isDouble())
        c.limit = courseRules.value(QStringLiteral("limit")).toDouble();
}

// The scene's zones, read again only when its items changed.
const SceneZones &sceneZones(TaskJudgeView &view, const QJsonArray &items, SceneZones &scratch)
{
    // Uses the view's own store when it offers one, else the caller's `scratch`, which must then
    // outlive the returned reference.
    SceneZones &zones = view.sceneZones() ? *view.sceneZones() : scratch;
    // Only shared data counts as unchanged. An equal array built separately is read again, which
    // costs time but gives the same zones.
    if (!zones.valid || !taskengine::sharesData(zones.items, items)) {
        // Keeping the items here holds on to their data: a later write elsewhere detaches, so the
        // sharing test cannot mistake changed items for these.
        zones = SceneZones{true, items, {}};
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            if (item.value(QLatin1String("type")).toString() == QLatin1String("zone"))
                zones.zones.append(SceneZones::read(i, item));
        }
    }
    return zones;
}

// The zones' paths, the zones visited so far, the finish zone and the ring.
void measureZones(JudgeContext &c, JudgeMembers &m, const SceneZones &zones, const QList<JudgeRobot> &robots,
                  const QJsonObject &task, const QJsonObject &courseRules)
{
    // The finish zone is looked for in the task, then in the course rules' checking section, and
    // failing both is the first zone with the role "finish".
    c.finishZoneId = task.value(QStringLiteral("finishZone")).toString();
    if (c.finishZoneId.isEmpty())
        c.finishZoneId =
            courseRules.value(QStringLiteral("checking")).toObject().value(QStringLiteral("finishZone")).toString();
    const QString ringBinding =
        courseRules.value(QStringLiteral("zoneBindings")).toObject().value(QStringLiteral("ring")).toString();
    for (const SceneZones::Zone &zone : std::as_const(zones.zones)) {
        const QString &id = zone.id;
        const QPainterPath &path = zone.path;
        c.zonePaths.insert(id, path);
        // A visit needs only the robot's position point in the zone, not its whole outline as
        // robotInZone does. The mark is not taken back here when the robot leaves.
        for (const JudgeRobot &robot : std::as_const(robots))
            if (path.contains(robot.position))
                m.visitedZones.insert(id, true);
        // Includes zones visited in earlier calls. The list follows the order of the zones in the
        // scene, not the order of the visits.
        if (m.visitedZones.value(id))
            c.visited.append(id);
        const QString &role = zone.role;
        // Once an id is set the test on emptiness fails, so later finish zones do not replace it.
        if (c.finishZoneId.isEmpty() && role == QLatin1String("finish"))
            c.finishZoneId = id;
        // A zone is the ring by its id, by the rules' binding or by its role; if several match,
        // the last one wins. The binding must really be a text, since a missing one reads as empty
        // and would match a zone without an id.
        if (id == QLatin1String("ring")
            || (courseRules.value(QStringLiteral("zoneBindings")).toObject().value(QStringLiteral("ring")).isString()
                && id == ringBinding)
            || role == QLatin1String("ring"))
            c.ringPath = path;
    }
    // Without a ring zone the circle from the course rules is used, scaled by 10: a radius of 50
    // becomes 500.
    if (c.ringPath.isEmpty() && courseRules.value(QStringLiteral("ring")).isObject()) {
        const QJsonObject ring = courseRules.value(QStringLiteral("ring")).toObject();
        const double r = ring.value(QStringLiteral("radius")).toDouble() * 10;
        c.ringPath.addEllipse(
            QPointF(ring.value(QStringLiteral("cx")).toDouble() * 10, ring.value(QStringLiteral("cy")).toDouble() * 10),
            r, r);
    }
}

// The props wholly outside the ring, and the white and black ones among them.
void countOutside(JudgeContext &c, TaskJudgeView &view, const QJsonArray &items, const QJsonObject &courseRules)
{
    // The colour lists are filled before the ring is checked, so they are available in the context
    // even for a course without a ring.
    for (const QJsonValue &value : courseRules.value(QStringLiteral("white")).toArray())
        c.whiteIds.insert(value.toString());
    for (const QJsonValue &value : courseRules.value(QStringLiteral("black")).toArray())
        c.blackIds.insert(value.toString());
    if (c.ringPath.isEmpty())
        return;
    for (int i = 0; i < view.propCount(); ++i) {
        const JudgeProp prop = view.prop(i);
        QPainterPath circle;
        circle.addEllipse(prop.position, prop.radius, prop.radius);
        // The paths are treated as areas, so a prop inside the ring or merely overlapping its edge
        // is not outside.
        if (c.ringPath.intersects(circle))
            continue;
        ++c.objectsOutside;
        // A prop with no item in the scene is still counted as outside, with an empty id for the
        // colour lists.
        const QString id = prop.itemIndex >= 0 && prop.itemIndex < items.size()
                               ? items.at(prop.itemIndex).toObject().value(QStringLiteral("id")).toString()
                               : QString();
        if (c.whiteIds.contains(id))
            ++c.whiteOutside;
        if (c.blackIds.contains(id))
            ++c.blackOutside;
    }
}

// The outcome before the rules speak: running, with the last reason and penalties.
void startOutcome(JudgeContext &c, const JudgeMembers &m, double now)
{
    // The reason and penalties come from the previous call's memory, so a recorded reason stays in
    // force on later calls even if what caused it has passed.
    c.reason = m.judgeMemory.value(QStringLiteral("reason")).toString();
    c.phase = Localization::tr("Выполняется");
    c.penalties = taskengine::clampToInt(m.judgeMemory.value(QStringLiteral("penalties")).toDouble());
    c.score = 0;
    c.adjustedTime = now;
    // The default meaning of finishing, for which the finish and stop tests must already have been
    // made. The hold time of 2 seconds is likewise set before a discipline's judge runs.
    c.finished = c.finish && c.allStopped;
    c.holdSeconds = 2;
}

// A robot with its sensors larger than the rules' size ends the attempt.
void checkSize(JudgeContext &c, TaskJudgeView &view, const QList<JudgeRobot> &robots, const QJsonObject &courseRules)
{
    const double maxSize = courseRules.value(QStringLiteral("maxSize")).toDouble() * 10;
    // A missing, zero or negative size means that there is no limit.
    if (!(maxSize > 0))
        return;
    for (int i = 0; i < robots.size(); ++i) {
        // Measured at the origin with heading 0, so the box does not grow when the robot turns on
        // the field.
        QRectF bounds = view.robotPath(i, QPointF(0, 0), 0).boundingRect();
        for (const QJsonValue &sensor : robots.at(i).description.value(QStringLiteral("sensors")).toArray())
            bounds = bounds.united(view.mountedSensorShape(sensor.toObject()).boundingRect());
        // Either side alone can break the limit, with 0.1 of tolerance: for a maxSize of 25 the
        // limit is 250, so 250.05 passes and 250.2 does not. The message replaces any earlier
        // reason.
        if (bounds.width() > maxSize + 0.1 || bounds.height() > maxSize + 0.1)
            c.reason =
                Localization::tr("Превышен габарит: не более %1 × %1 см.").arg(QString::number(maxSize / 10, 'g', 6));
    }
}

// Whether the robots have stood finished, with no reason against them, for
// the hold time; the time they began to is kept in the members.
bool heldFinish(const JudgeContext &c, JudgeMembers &m, double now)
{
    if (c.finished && c.reason.isEmpty()) {
        // Set only when the hold begins; writing it at each call would keep the elapsed time at
        // zero. A value of -1 means no hold is running.
        if (m.finishSinceMs < 0)
            m.finishSinceMs = taskengine::clampToInt(now * 1000);
    } else {
        // Any interruption, or a reason against the robots, discards the time gathered so far.
        m.finishSinceMs = -1;
    }
    // With a start at 3 seconds and a hold of 2, this becomes true at 5 seconds: 5000 - 3000
    // reaches 2000. The small addition absorbs rounding, and an unsupported kind never succeeds.
    return c.supported && m.finishSinceMs >= 0 && (now * 1000 - m.finishSinceMs + 0.000001) >= c.holdSeconds * 1000;
}

// Only changed values are written: an unchanged memory stays shared with the
// world's copy instead of being copied at every call.
void rememberOutcome(JudgeMembers &m, const JudgeContext &c, bool terminated)
{
    const auto remember = [&m](const QString &key, const QJsonValue &value) {
        const auto known = m.judgeMemory.constFind(key);
        // The type is compared along with the value, so a key whose type has changed is written
        // again.
        if (known == m.judgeMemory.constEnd() || *known != value || known->type() != value.type())
            m.judgeMemory.insert(key, value);
    };
    remember(QStringLiteral("reason"), c.reason);
    remember(QStringLiteral("penalties"), c.penalties);
    // Only ever set, not cleared: evaluate stops before the built-in rules once it is there, which
    // keeps the last result.
    if (terminated)
        remember(QStringLiteral("terminated"), true);
}

// The order of the tests is the order of precedence: success hides a failure or timeout, and a
// failure hides a timeout. At time 0 with none of these, the attempt is shown as ready to start.
QString statusText(const JudgeContext &c, bool success, bool failed, double now)
{
    if (success)
        return Localization::tr("Задание выполнено");
    if (failed)
        return Localization::tr("Попытка завершена");
    if (c.timedOut)
        return Localization::tr("Время истекло");
    if (now != 0)
        return c.supported ? c.phase : Localization::tr("Тренировочный заезд");
    return Localization::tr("Готов к запуску");
}

// What the automatic judging leaves out for this kind.
QString noteText(const JudgeContext &c)
{
    // Tested before the general cases, so this kind gets the partial-check note whether or not it
    // is supported.
    if (c.kind == QLatin1String("twins"))
        return Localization::tr("Частичная проверка: первые контрольные точки, банки и финиши обоих роботов. "
                                "Непрерывное следование по коридорам пока не оценивается.");
    if (!c.supported && !c.kind.isEmpty())
        return Localization::tr("Геометрия перенесена из Quelta. Полный судейский регламент этой дисциплины "
                                "в первой версии не реализован.");
    if (c.supported)
        return Localization::tr(
            "Плоская геометрическая проверка: высота, масса и допуск команды проверяются вне модели.");
    return QString();
}

// The task's title goes before the scene's. An empty text still counts as a title; only a missing
// or non-text one is passed over.
QString taskTitle(const QJsonObject &task, const QJsonObject &scene)
{
    if (task.value(QStringLiteral("title")).isString())
        return task.value(QStringLiteral("title")).toString();
    if (scene.value(QStringLiteral("title")).isString())
        return scene.value(QStringLiteral("title")).toString();
    return QString();
}

QJsonObject resultRecord(const JudgeContext &c, const QString &status, const QString &title, double now, int propCount,
                         bool success, bool failed)
{
    // Keys in ascending order: each insert then appends.
    QJsonObject result;
    result.insert(QLatin1String("adjustedTime"), c.adjustedTime);
    result.insert(QLatin1String("automaticPartial"), c.kind == QLatin1String("twins"));
    result.insert(QLatin1String("automaticSupported"), c.supported);
    result.insert(QLatin1String("blackOutside"), c.blackOutside);
    result.insert(QLatin1String("elapsed"), now);
    result.insert(QLatin1String("failed"), failed);
    result.insert(QLatin1String("finished"), success);
    result.insert(QLatin1String("kind"), c.kind);
    result.insert(QLatin1String("limit"), c.limit);
    result.insert(QLatin1String("note"), noteText(c));
    result.insert(QLatin1String("objectsOutside"), c.objectsOutside);
    result.insert(QLatin1String("objectsTotal"), propCount);
    result.insert(QLatin1String("penalties"), c.penalties);
    result.insert(QLatin1String("phase"), c.phase);
    result.insert(QLatin1String("reason"), c.reason);
    result.insert(QLatin1String("score"), c.score);
    result.insert(QLatin1String("status"), status);
    result.insert(QLatin1String("timedOut"), c.timedOut);
    result.insert(QLatin1String("title"), title);
    result.insert(QLatin1String("visited"), QJsonArray::fromStringList(c.visited));
    result.insert(QLatin1String("visitedCount"), c.visited.size());
    result.insert(QLatin1String("whiteOutside"), c.whiteOutside);
    return result;
}

} // namespace

// Converts the view's robots and props into the engine's typed objects, keeping their order, so
// that no JSON snapshot has to be built for them.
TaskEngine::Objects TaskJudgeView::engineObjects() const
{
    TaskEngine::Objects objects;
    // The view counts seconds, the engine's objects carry milliseconds.
    objects.time = time() * 1000;
    const int robots = robotCount();
    objects.robots.reserve(robots);
    for (int i = 0; i < robots; ++i) {
        const JudgeRobot r = robot(i);
        objects.robots.append(TaskEngine::Robot{r.description, r.position.x(), r.position.y(), r.heading, r.motorPowers,
                                                r.mechanismAngle, r.steering});
    }
    const int props = propCount();
    objects.props.reserve(props);
    for (int i = 0; i < props; ++i) {
        const JudgeProp p = prop(i);
        // The radius is passed only when it was set, so an unset radius stays distinct from a
        // radius of 0.
        objects.props.append(TaskEngine::Prop{p.itemIndex, p.position.x(), p.position.y(),
                                              p.radiusSet ? std::optional<double>(p.radius) : std::nullopt});
    }
    return objects;
}

RefereeSnapshot TaskJudgeView::refereeSnapshot() const
{
    return RefereeSnapshot::fromJson(snapshot());
}

void TaskJudge::setCourseReferee(CourseReferee referee)
{
    m_referee = std::move(referee);
}

// Adapts a referee that works on JSON snapshots to the typed interface: each call converts the
// snapshot to JSON, and the course caches are not handed on.
void TaskJudge::setCourseReferee(PlainCourseReferee referee)
{
    // An empty referee uninstalls the current one. Wrapped in the lambda it would look installed,
    // and judgeByReferee would go on to call it.
    if (!referee) {
        m_referee = {};
        return;
    }
    m_referee = [referee = std::move(referee)](const QJsonObject &scene, const RefereeSnapshot &snapshot,
                                               QJsonObject &courseState, CourseCaches *) {
        return referee(scene, snapshot.toJson(), courseState);
    };
}

// Registering a kind again replaces its earlier rules.
void TaskJudge::setDiscipline(const QString &kind, Discipline discipline)
{
    m_disciplines.insert(kind, std::move(discipline));
}

bool TaskJudge::hasDiscipline(const QString &kind) const
{
    return m_disciplines.contains(kind);
}

// Tells whether a kind belongs to the built-in list, which alone does not make it supported:
// builtIn also asks for registered rules.
bool TaskJudge::isDisciplineKind(const QString &kind)
{
    static const QSet<QString> kinds{QStringLiteral("wide"),         QStringLiteral("narrow"),
                                     QStringLiteral("inverse"),      QStringLiteral("profi"),
                                     QStringLiteral("mazeBeginner"), QStringLiteral("mazeReturn"),
                                     QStringLiteral("ringBeginner"), QStringLiteral("ringMacro"),
                                     QStringLiteral("slalom"),       QStringLiteral("twins")};
    return kinds.contains(kind);
}

bool TaskJudge::allWheelsStopped(const JudgeRobot &robot)
{
    // The negated comparison makes a speed that is not a number count as moving. Exactly 5 in
    // either direction still counts as stopped, and so does a robot without motors.
    for (double speed : robot.motorSpeeds)
        if (!(std::fabs(speed) <= 5.0))
            return false;
    return true;
}

bool TaskJudge::robotInZone(const JudgeContext &context, TaskJudgeView &view, const QString &zoneId, int index)
{
    const auto zone = context.zonePaths.constFind(zoneId);
    if (zone == context.zonePaths.constEnd())
        return false;
    const JudgeRobot robot = view.robot(index);
    // The robot's whole outline at its current place and heading must lie in the zone. An unknown
    // zone id has already given false.
    return zone.value().contains(view.robotPath(index, robot.position, robot.heading));
}

QString TaskJudge::propObjectId(const QJsonObject &scene, int itemIndex)
{
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    if (itemIndex < 0 || itemIndex >= items.size())
        return {};
    // Counts cans and balls up to and including this item, those with an id of their own too. For
    // a zone, a can and a ball without ids, index 2 gives "prop2".
    int count = 0;
    for (int i = 0; i <= itemIndex; ++i) {
        const QString type = items.at(i).toObject().value(QStringLiteral("type")).toString();
        if (type == QLatin1String("can") || type == QLatin1String("ball"))
            ++count;
    }
    const QJsonValue id = items.at(itemIndex).toObject().value(QStringLiteral("id"));
    return id.isString() ? id.toString() : QStringLiteral("prop%1").arg(count);
}

SceneZones::Zone SceneZones::read(qsizetype index, const QJsonObject &item)
{
    // Zone ids read as the rules engine reads them: a string, else empty.
    return Zone{index, item, item.value(QLatin1String("id")).toString(), item.value(QLatin1String("role")).toString(),
                taskengine::zonePath(item)};
}

namespace {

// The memory is emptied as well, so an end recorded earlier does not freeze a later attempt.
void judgeTraining(JudgeMembers &m)
{
    m.taskResult = QJsonObject{{QStringLiteral("status"), Localization::tr("Тренировка без ограничений")},
                               {QStringLiteral("score"), 0},
                               {QStringLiteral("automaticSupported"), false},
                               {QStringLiteral("kind"), QStringLiteral("training")}};
    m.judgeMemory = QJsonObject();
}

// A task with rule nodes: the rules engine judges, from object records where it reads them.
void judgeByRules(TaskJudgeView &view, const QJsonObject &scene, const QJsonObject &task)
{
    JudgeMembers &m = view.members();
    TaskEngine::Memo *memo = view.engineMemo();
    // The JSON snapshot is built only for tasks whose rules read object records; others are
    // evaluated from the typed objects. Both ways step the same engine state.
    if (TaskEngine::readsObjectRecords(task, memo)) {
        const QJsonObject snapshot = view.engineSnapshot(task);
        m.taskResult = TaskEngine::evaluate(scene, snapshot, m.taskEngineState, view.robotOutline(), memo);
    } else {
        m.taskResult = TaskEngine::evaluate(scene, view.engineObjects(), m.taskEngineState, view.robotOutline(), memo);
    }
    // What the result says of the end, read from the state it was made of.
    const QString &status = m.taskEngineState.status;
    m.judgeMemory = memoryOf(status == QLatin1String("success") || status == QLatin1String("failed"),
                             m.taskEngineState.reason, m.judgeMemory);
}

// The props a referee's result lists as inactive are taken off the field.
void deactivateListedProps(TaskJudgeView &view, const QJsonObject &scene, const QJsonObject &result)
{
    QSet<QString> inactive;
    const QJsonArray listed = result.value(QStringLiteral("inactiveProps")).toArray();
    for (const QJsonValue &value : listed)
        inactive.insert(value.toString());
    // With nothing listed, the walk over the props and the scan of the items for each identifier
    // are spared.
    if (!inactive.isEmpty()) {
        // Props are named by the shared identifier: their item id, else "prop" + their place.
        for (int i = 0; i < view.propCount(); ++i)
            if (inactive.contains(TaskJudge::propObjectId(scene, view.prop(i).itemIndex)))
                view.deactivateProp(i);
    }
}

// No rule nodes, no course rules and no built-in kind.
bool nothingToJudge(const QJsonObject &scene, const QJsonObject &task)
{
    // Any course rules are enough to go on judging. Without them a kind that is missing, not a
    // text, empty or "custom" means there is nothing to check.
    const QJsonObject courseRules = scene.value(QStringLiteral("courseRules")).toObject();
    const QJsonValue kindValue = task.value(QStringLiteral("kind"));
    return courseRules.isEmpty()
           && (!kindValue.isString() || kindValue.toString().isEmpty()
               || kindValue.toString() == QLatin1String("custom"));
}

} // namespace

// Picks the one judge that decides this call; the first that applies ends the search. Training
// comes before everything, so a scene marked so is not judged even if it has rule nodes.
void TaskJudge::evaluate(TaskJudgeView &view) const
{
    const QJsonObject &scene = view.scene();
    JudgeMembers &m = view.members();
    if (scene.value(QStringLiteral("training")).toBool()) {
        judgeTraining(m);
        return;
    }
    const QJsonObject task = scene.value(QStringLiteral("task")).toObject();
    if (!task.value(QStringLiteral("nodes")).toArray().isEmpty()) {
        judgeByRules(view, scene, task);
        return;
    }
    // Asked before the tests for an empty task and a finished attempt, so a referee can judge a
    // scene without a kind and is still called after the end.
    if (judgeByReferee(view))
        return;
    if (nothingToJudge(scene, task)) {
        // Clears both, so that no result or ending from an earlier task stays visible.
        m.taskResult = QJsonObject();
        m.judgeMemory = QJsonObject();
        return;
    }
    // Frozen after the end of an attempt.
    if (m.judgeMemory.value(QStringLiteral("terminated")).toBool())
        return;
    builtIn(view);
}

// The course referee's result, when one is installed and it answers.
bool TaskJudge::judgeByReferee(TaskJudgeView &view) const
{
    if (!m_referee)
        return false;
    const QJsonObject &scene = view.scene();
    JudgeMembers &m = view.members();
    RefereeSnapshot snapshot = view.refereeSnapshot();
    // The time as a JSON snapshot holds it (no negative zero).
    snapshot.time = QJsonValue((view.time() + m.relayTimeOffset) * 1000.0).toDouble();
    // The referee receives the course state as changeable and can keep its progress there between
    // calls. An empty result means it does not judge this scene, and the search goes on.
    const QJsonObject result = m_referee(scene, snapshot, m.courseState, view.courseCaches());
    if (result.isEmpty())
        return false;
    m.taskResult = result;
    // The old memory is passed in so that an unchanged outcome keeps sharing its data.
    m.judgeMemory = memoryFrom(result, m.judgeMemory);
    deactivateListedProps(view, scene, result);
    return true;
}

// Runs the built-in checks: measure the field, set the default outcome, let the discipline speak,
// then decide. Robot positions are stored last, so during judging the members still hold those of
// the previous call.
void TaskJudge::builtIn(TaskJudgeView &view) const
{
    const QJsonObject &scene = view.scene();
    JudgeMembers &m = view.members();
    const QJsonObject task = scene.value(QStringLiteral("task")).toObject();
    const QJsonObject courseRules = scene.value(QStringLiteral("courseRules")).toObject();
    const double now = view.time();
    const int robotCount = view.robotCount();

    JudgeContext c;
    // The kind must be settled first, since the discipline is looked up by it.
    resolveKind(c, task, courseRules);
    const auto discipline = m_disciplines.constFind(c.kind);
    const bool hasRules = discipline != m_disciplines.constEnd();
    // Finish and parking kinds are judged without a registered discipline; the listed kinds need
    // one. Rules registered for another kind still run, but the attempt remains unsupported and
    // can neither succeed nor fail.
    c.supported = c.kind == QLatin1String("finish") || c.kind.startsWith(QLatin1String("parking"))
                  || (isDisciplineKind(c.kind) && hasRules);

    QList<JudgeRobot> robots;
    robots.reserve(robotCount);
    for (int i = 0; i < robotCount; ++i)
        robots.append(view.robot(i));
    const QJsonArray items = scene.value(QStringLiteral("items")).toArray();
    // Declared here so that the zones live through measureZones when the view has no store of its
    // own.
    SceneZones scratch;
    measureZones(c, m, sceneZones(view, items, scratch), robots, task, courseRules);
    for (const JudgeRobot &robot : std::as_const(robots))
        c.allStopped = c.allStopped && allWheelsStopped(robot);
    // Only the first robot decides this, and measureZones must have found the finish zone and the
    // paths before.
    c.finish = robotCount > 0 && robotInZone(c, view, c.finishZoneId, 0);
    countOutside(c, view, items, courseRules);
    const int propCount = view.propCount();

    startOutcome(c, m, now);
    if (c.supported && robotCount > 0)
        checkSize(c, view, robots, courseRules);
    // Twins rules are called even without robots, so they have to cope with an empty field.
    if (hasRules && discipline->judge && (robotCount > 0 || c.kind == QLatin1String("twins")))
        discipline->judge(c, view);
    // A limit of 0 or less means no limit; reaching it exactly already counts as timed out. It is
    // set before the limit rule runs, so that rule can take it into account.
    c.timedOut = c.limit > 0 && now >= c.limit;
    if (hasRules && discipline->limitRule)
        discipline->limitRule(c, view);

    // Taken after the discipline has spoken, since a reason it sets must stop the hold.
    const bool success = heldFinish(c, m, now);
    // A failure takes effect at once, without the hold time that success needs.
    const bool failed = c.supported && !c.reason.isEmpty();
    // A timeout also marks the attempt as terminated, so the next call returns before reaching
    // these rules and the result stays as it is.
    rememberOutcome(m, c, success || failed || c.timedOut);
    m.taskResult =
        resultRecord(c, statusText(c, success, failed, now), taskTitle(task, scene), now, propCount, success, failed);
    // Positions for the next evaluation.
    for (const JudgeRobot &robot : std::as_const(robots))
        m.previousPositions.insert(robotId(robot), robot.position);
}

} // namespace studio
