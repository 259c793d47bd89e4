#include "tasks/WorldJudge.h"

#include "devices/CarGeometry.h"
#include "devices/RobotGeometry.h"
#include "tasks/CourseReferee.h"
#include "tasks/TaskEngineContext.h"
#include "tasks/TaskJudge.h"
#include "world/SnapshotParts.h"
#include "world/WorldHelpers.h"
#include "world/SensorGeometry.h"
#include "world/World.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace studio {

namespace {

// Robot outlines are a pure function of the robot's description, steering,
// mechanism and lift angles (and, placed, of the pose); a robot that has not
// moved since the last judging call gets the outline computed then. Keys hold
// the whole input, so an entry can never answer for a different robot.
struct OutlineKey
{
    QJsonObject robot;
    double steering = 0;
    double mechanismAngle = 0;
    double liftAngle = 0;
    QPointF position;
    double heading = 0;
    // Only for the rules-engine outline: what it reads of the engine's record.
    QJsonValue platform;
    QJsonValue sensors;

    static bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

    bool operator==(const OutlineKey &other) const
    {
        // Bit-for-bit doubles (QPointF compares fuzzily): the cache must never round.
        return same(steering, other.steering) && same(mechanismAngle, other.mechanismAngle)
               && same(liftAngle, other.liftAngle) && same(position.x(), other.position.x())
               && same(position.y(), other.position.y()) && same(heading, other.heading) && platform == other.platform
               && sensors == other.sensors && (taskengine::sharesData(robot, other.robot) || robot == other.robot);
    }
};

class OutlineCache
{
public:
    template <typename Make> QPainterPath get(const OutlineKey &key, Make make)
    {
        for (Entry &entry : m_entries)
            if (entry.valid && entry.key == key)
                return entry.path;
        Entry &slot = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        slot.key = key;
        slot.path = make();
        slot.valid = true;
        return slot.path;
    }
    void clear() { m_entries = {}; }

private:
    struct Entry
    {
        OutlineKey key;
        QPainterPath path;
        bool valid = false;
    };
    std::array<Entry, 8> m_entries;
    size_t m_next = 0;
};

// The snapshot's items as last built, with what they were built from.
struct ItemsMemo
{
    struct State
    {
        int index = -1;
        int heldBy = -1;
        QPointF position;
        QPointF velocity;
        double radius = 0;
        bool travelObstacle = false;
        bool inactive = false;

        bool operator==(const State &o) const
        {
            return index == o.index && heldBy == o.heldBy && OutlineKey::same(position.x(), o.position.x())
                   && OutlineKey::same(position.y(), o.position.y()) && OutlineKey::same(velocity.x(), o.velocity.x())
                   && OutlineKey::same(velocity.y(), o.velocity.y()) && OutlineKey::same(radius, o.radius)
                   && travelObstacle == o.travelObstacle && inactive == o.inactive;
        }
    };
    QJsonArray sceneItems;
    QList<State> states;
    QJsonArray built;
    bool distinct = false; // no two items at one scene index
};

// A robot of the referee snapshot with the run-time pose it was made at.
struct RefereeMemo
{
    std::optional<RefereeRobot> robot;
    bool car = false; // whether the description is a car drive
    QPointF position;
    double angle = 0;
};

ItemsMemo::State stateOf(const CourseItemState &item)
{
    return {item.index, item.heldBy, item.position, item.velocity, item.radius, item.travelObstacle, item.inactive};
}

// The scene's items with the movable ones as World::snapshot writes them;
// the same array as last time when neither the scene's items nor the
// movable items' state changed, the last one written again where they did
// when the world's last edit of the scene names the items it changed.
QJsonArray keptSnapshotItems(const World &world, const QJsonObject &scene, ItemsMemo &memo,
                             RefereeSnapshot *hint = nullptr)
{
    const QJsonArray source = scene.value(QLatin1String("items")).toArray();
    const World::SceneItemsEdit &edit = world.sceneItemsEdit();
    const bool sameCount = memo.states.size() == world.items.size() && memo.built.size() == source.size();
    const bool sameScene = taskengine::sharesData(memo.sceneItems, source) && sameCount;
    // The scene changed at one item only: the movable items' indices stay.
    const bool editedScene = !sameScene && sameCount && memo.distinct && edit.index >= 0 && edit.index < source.size()
                             && taskengine::sharesData(memo.sceneItems, edit.before)
                             && taskengine::sharesData(source, edit.after);
    // Items whose state changed since, each at the scene index it had then.
    std::vector<qsizetype> changed;
    bool rebuild = !sameScene && !editedScene;
    bool editedWritten = false;
    for (qsizetype i = 0; !rebuild && i < world.items.size(); ++i) {
        const ItemsMemo::State now = stateOf(world.items.at(i));
        const bool atEdit = editedScene && now.index == edit.index;
        editedWritten = editedWritten || atEdit;
        if (memo.states.at(i) == now && !atEdit)
            continue;
        rebuild = now.index != memo.states.at(i).index || !memo.distinct;
        changed.push_back(i);
    }
    if (!rebuild) {
        if (changed.empty() && !editedScene)
            return memo.built;
        // The last array with the changed items written again, each from its
        // scene item as snapshotItems writes it (the indices are distinct,
        // so no other item writes the same entry).
        QJsonArray built = memo.built;
        if (hint)
            hint->itemsBase = memo.built;
        if (editedScene && !editedWritten) {
            built.replace(edit.index, source.at(edit.index));
            if (hint)
                hint->itemsChanged.push_back(edit.index);
        }
        for (const qsizetype i : changed) {
            CourseItemState item = world.items.at(i);
            const qsizetype index = item.index;
            memo.states[i] = stateOf(item);
            if (index < 0 || index >= source.size())
                continue;
            item.index = 0;
            built.replace(index, snapshotItems(QJsonArray{source.at(index)}, {item}).at(0));
            if (hint)
                hint->itemsChanged.push_back(index);
        }
        if (hint)
            std::sort(hint->itemsChanged.begin(), hint->itemsChanged.end());
        memo.sceneItems = source;
        memo.built = built;
        return built;
    }
    QList<ItemsMemo::State> states;
    for (const CourseItemState &item : world.items)
        states.append(stateOf(item));
    const QJsonArray sceneItems = snapshotItems(source, world.items);
    QSet<int> indices;
    for (const CourseItemState &item : world.items)
        indices.insert(item.index);
    memo = ItemsMemo{source, states, sceneItems, indices.size() == world.items.size()};
    return sceneItems;
}

OutlineKey keyOf(const RobotRuntime &runtime)
{
    OutlineKey key;
    key.robot = runtime.robot;
    key.steering = runtime.steering;
    key.mechanismAngle = runtime.mechanismAngle;
    key.liftAngle = runtime.liftAngle;
    return key;
}

// What a robot's description gives the engine's typed record, kept with
// the description it was read from.
struct DriveMemo
{
    QJsonObject description;
    bool car = false;
    int motors = 0;
};

} // namespace

// The outlines of one world's robots, kept between its judging calls.
struct WorldJudgeCaches
{
    QList<DriveMemo> drives;
    OutlineCache placed;
    OutlineCache engine;
    std::shared_ptr<TaskEngine::Memo> rules = TaskEngine::makeMemo();
    CourseCaches course;
    ItemsMemo items;
    QList<RefereeMemo> referee;
    SceneZones zones;
};

std::shared_ptr<WorldJudgeCaches> makeWorldJudgeCaches()
{
    return std::make_shared<WorldJudgeCaches>();
}

TaskEngine::Memo *WorldJudgeView::engineMemo() const
{
    return m_caches.rules.get();
}

WorldJudgeView::WorldJudgeView(World &world, WorldJudgeCaches &caches)
    : m_world(world)
    , m_caches(caches)
    , m_scene(world.scene())
{
    m_members = world.judgeMembers();
}

void WorldJudgeView::commit()
{
    m_world.judgeMembers() = m_members;
}

const QJsonObject &WorldJudgeView::scene() const
{
    return m_scene;
}

double WorldJudgeView::time() const
{
    return m_world.time();
}

QJsonObject WorldJudgeView::snapshot() const
{
    // Taken before the judge writes anything back, so its `taskResult` is
    // the one the judge started from.
    return m_world.snapshot();
}

QJsonObject WorldJudgeView::engineSnapshot(const QJsonObject &task) const
{
    if (TaskEngine::readsObjectRecords(task, m_caches.rules.get()))
        return m_world.snapshot();
    // The members below are those World::telemetry and World::snapshot
    // write, with the same values; the engine reads nothing else of them
    // unless the tree has objectState nodes.
    QJsonArray robots;
    for (const RobotRuntime &r : m_world.robots) {
        QJsonObject t = r.robot;
        t.insert(QLatin1String("x"), r.position.x());
        t.insert(QLatin1String("y"), r.position.y());
        t.insert(QLatin1String("angle"), r.angle);
        const int n = std::min(motorPortCount(r.robot), kMotorSlots);
        QJsonArray motors;
        for (int i = 0; i < n; ++i)
            motors.append(r.motors[i].power);
        t.insert(QLatin1String("motors"), motors);
        t.insert(QLatin1String("mechanismAngle"), r.mechanismAngle);
        if (isCarDrive(r.robot))
            t.insert(QLatin1String("car"), QJsonObject{{QStringLiteral("steering"), r.steering}});
        robots.append(t);
    }
    QJsonObject s;
    s.insert(QLatin1String("items"), keptSnapshotItems(m_world, m_scene, m_caches.items));
    s.insert(QLatin1String("robots"), robots);
    s.insert(QLatin1String("time"), m_world.simulationTime * 1000);
    return s;
}

RefereeSnapshot WorldJudgeView::refereeSnapshot() const
{
    // What World::telemetry writes of a robot that the referees or the
    // footprint geometry read, with the same values. mechanismState is left
    // out: mechanismAngle is always there and read first.
    RefereeSnapshot s;
    s.robots.reserve(m_world.robots.size());
    QList<RefereeMemo> &memos = m_caches.referee;
    for (qsizetype i = 0; i < m_world.robots.size(); ++i) {
        const RobotRuntime &r = m_world.robots.at(i);
        if (i >= memos.size())
            memos.append(RefereeMemo{});
        RefereeMemo &memo = memos[i];
        const bool sameRobot = memo.robot && taskengine::sharesData(memo.robot->description(), r.robot);
        const bool car = sameRobot ? memo.car : isCarDrive(r.robot);
        const QJsonObject telemetry = car ? carTelemetry(r) : QJsonObject();
        const bool sameState = sameRobot && memo.robot->blocked() == r.blocked
                               && OutlineKey::same(memo.robot->mechanismAngle(), r.mechanismAngle)
                               && memo.robot->car() == telemetry;
        if (!sameState) {
            memo = RefereeMemo{
                RefereeRobot(r.robot, r.position.x(), r.position.y(), r.angle, r.blocked, r.mechanismAngle, telemetry),
                car, r.position, r.angle};
        } else if (!OutlineKey::same(memo.position.x(), r.position.x())
                   || !OutlineKey::same(memo.position.y(), r.position.y()) || !OutlineKey::same(memo.angle, r.angle)) {
            // The robot of the last call at its new pose (its key kept).
            memo.robot = memo.robot->moved(r.position.x(), r.position.y(), r.angle);
            memo.position = r.position;
            memo.angle = r.angle;
        }
        s.robots.append(*memo.robot);
    }
    memos.resize(m_world.robots.size());
    s.items = keptSnapshotItems(m_world, m_scene, m_caches.items, &s);
    s.time = QJsonValue(m_world.simulationTime * 1000).toDouble();
    return s;
}

SceneZones *WorldJudgeView::sceneZones() const
{
    // The scene's items are the model's item sources, in order; its zones
    // are the items of that kind, so an edit that left every zone as it was
    // keeps them, and one that did not reads only the zones again.
    SceneZones &zones = m_caches.zones;
    const QJsonArray items = m_scene.value(QLatin1String("items")).toArray();
    if (zones.valid && taskengine::sharesData(zones.items, items))
        return &zones;
    const std::vector<FieldItem> &model = m_world.model().items();
    if (qsizetype(model.size()) != items.size())
        return &zones; // not the model's document: read by the judge
    bool same = zones.valid;
    qsizetype k = 0;
    for (size_t i = 0; same && i < model.size(); ++i) {
        if (model[i].kind != ItemKind::Zone)
            continue;
        const FieldItem &item = model[i];
        same =
            k < zones.zones.size() && zones.zones.at(k).index == qsizetype(i)
            && (taskengine::sharesData(zones.zones.at(k).item, item.source) || zones.zones.at(k).item == item.source);
        ++k;
    }
    if (same && k == zones.zones.size()) {
        zones.items = items;
        return &zones;
    }
    zones = SceneZones{true, items, {}};
    for (size_t i = 0; i < model.size(); ++i)
        if (model[i].kind == ItemKind::Zone)
            zones.zones.append(SceneZones::read(qsizetype(i), model[i].source));
    return &zones;
}

CourseCaches *WorldJudgeView::courseCaches() const
{
    return &m_caches.course;
}

int WorldJudgeView::robotCount() const
{
    return int(m_world.robots.size());
}

JudgeRobot WorldJudgeView::robot(int index) const
{
    const RobotRuntime &runtime = m_world.robots.at(index);
    JudgeRobot r;
    r.description = runtime.robot;
    r.position = runtime.position;
    r.heading = runtime.angle;
    for (int i = 0; i < kMotorSlots && i < int(r.motorSpeeds.size()); ++i)
        r.motorSpeeds[i] = runtime.motors[i].speed;
    QList<DriveMemo> &drives = m_caches.drives;
    while (drives.size() <= index)
        drives.append(DriveMemo{});
    DriveMemo &drive = drives[index];
    if (drive.description.isEmpty() || !taskengine::sharesData(drive.description, runtime.robot))
        drive =
            DriveMemo{runtime.robot, isCarDrive(runtime.robot), std::min(motorPortCount(runtime.robot), kMotorSlots)};
    r.motorPowers.reserve(drive.motors);
    for (int i = 0; i < drive.motors; ++i)
        r.motorPowers.append(runtime.motors[i].power);
    r.mechanismAngle = runtime.mechanismAngle;
    if (drive.car)
        r.steering = runtime.steering;
    return r;
}

QPainterPath WorldJudgeView::robotPath(int index, const QPointF &position, double heading) const
{
    const RobotRuntime &runtime = m_world.robots.at(index);
    OutlineKey key = keyOf(runtime);
    key.position = position;
    key.heading = heading;
    const World &world = m_world;
    return m_caches.placed.get(key, [&] { return world.robotPath(runtime, position, heading); });
}

QPainterPath WorldJudgeView::mountedSensorShape(const QJsonObject &sensor) const
{
    return studio::mountedSensorShape(sensor);
}

TaskEngine::RobotOutline WorldJudgeView::robotOutline() const
{
    World *world = &m_world;
    WorldJudgeCaches *caches = &m_caches;
    return [world, caches](const QJsonObject &robot, int index, double, double) {
        if (index < 0 || index >= world->robots.size())
            return QPainterPath();
        const RobotRuntime &runtime = world->robots.at(index);
        OutlineKey key = keyOf(runtime);
        key.platform = robot.value(QLatin1String("platform"));
        key.sensors = robot.value(QLatin1String("sensors"));
        return caches->engine.get(key, [&] {
            QPainterPath path = world->robotPath(runtime, QPointF(0, 0), 0);
            // The world leaves the sensors of Quelta robots out of their
            // outline; the rules engine counts them for every robot.
            if (usesQueltaGeometry(robot)) {
                const QJsonArray sensors = robot.value(QStringLiteral("sensors")).toArray();
                for (const QJsonValue &sensor : sensors)
                    path = path.united(studio::mountedSensorShape(sensor.toObject()));
            }
            return path;
        });
    };
}

int WorldJudgeView::propCount() const
{
    return int(m_world.items.size());
}

JudgeProp WorldJudgeView::prop(int index) const
{
    const CourseItemState &item = m_world.items.at(index);
    JudgeProp p;
    p.itemIndex = item.index;
    p.heldBy = item.heldBy;
    p.position = item.position;
    p.velocity = item.velocity;
    p.radius = item.radius;
    p.inactive = item.inactive;
    p.radiusSet = item.travelObstacle;
    return p;
}

void WorldJudgeView::deactivateProp(int index)
{
    CourseItemState &item = m_world.items[index];
    item.inactive = true;
    item.velocity = QPointF(0, 0);
    item.heldBy = -1;
}

JudgeMembers &WorldJudgeView::members()
{
    return m_members;
}

void judgeWorld(World &world, const TaskJudge &judge, WorldJudgeCaches &caches)
{
    WorldJudgeView view(world, caches);
    // The items the world's last edit of its scene changed, for the caches
    // of the rules engine.
    const World::SceneItemsEdit &edit = world.sceneItemsEdit();
    TaskEngine::Memo::ItemsEdit &hint = caches.rules->itemsEdit;
    if (edit.index >= 0)
        hint = {edit.before, edit.after, {edit.index}};
    else
        hint = {};
    // The view holds the course and engine states until commit() and nothing
    // reads the world's copies meanwhile: dropped, the judges write them in
    // place.
    world.courseState = QJsonObject();
    world.taskEngineState = TaskEngineState();
    judge.evaluate(view);
    view.commit();
    world.judgeReadsRecords =
        TaskEngine::readsObjectRecords(view.scene().value(QLatin1String("task")).toObject(), caches.rules.get());
}

std::function<Services::Judge()> makeWorldJudgeFactory(std::shared_ptr<const TaskJudge> judge)
{
    Q_ASSERT(judge);
    return [judge] {
        return Services::Judge([judge, caches = makeWorldJudgeCaches()](World &w) { judgeWorld(w, *judge, *caches); });
    };
}

} // namespace studio
