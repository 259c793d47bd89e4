/*
 * Sets a world up from its services, hands out its scene document and robots, and drives model
 * time. Construction makes the judge and the command set, then loads the built-in line scene, so a
 * world holds a field from the start. Each advance cuts its time into physics sub-steps, judges
 * once and then signals. Calls that may change state bump m_stateSerial, which tells the shared
 * sensor readings to be taken anew. The built-in scenes are plain JSON documents that go through
 * the same loading as any other scene.
 */
#include "world/World.h"

#include "world/CommandSet.h"
#include "world/SensorModels.h"
#include "world/model/FieldCodec.h"
#include "core/JsonRead.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

// The record's id from its typed description; a record built by hand is
// read from its JSON.
int robotIdOf(const RobotRuntime &r)
{
    return r.desc ? r.desc->id : idOf(r.robot);
}

} // namespace

World::World(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // These checks vanish in release builds, where calling an empty std::function throws and a
    // null sensor model is dereferenced, so callers must fill the members.
    Q_ASSERT_X(m_services.judgeFactory, "World", "no judge in the services");
    Q_ASSERT_X(m_services.sensorModels, "World", "no sensor models in the services");
    Q_ASSERT_X(m_services.queltaLineReader, "World", "no Quelta line reader in the services");
    Q_ASSERT_X(m_services.unoPinResolver, "World", "no Uno pin resolver in the services");
    m_judge = m_services.judgeFactory();
    Q_ASSERT_X(m_judge, "World", "the judge factory gave no judge");
    // The factory receives the world before any scene is loaded, so a command set must not count
    // on robots being there while it is constructed.
    if (m_services.commandSetFactory)
        m_commandSet = m_services.commandSetFactory(*this);
    // Loading comes last so that the judge and the command set already exist for whatever the load
    // sets off.
    loadScene(builtInScene(QStringLiteral("line")));
}

// Defaulted here rather than in the header because the unique_ptr member needs the complete
// CommandSet type to delete it.
World::~World() = default;

QJsonObject World::scene() const
{
    // m_sceneRevision is the model revision the cached document was written from; 0 means none has
    // been written yet, which leads to the full write below.
    if (m_sceneRevision != m_model.revision()) {
        // After an edit of the robots only, the items (and their array,
        // shared with whoever holds the last document) stay.
        const int edited = m_model.lastSetItem();
        // The items last changed no later than the cached document. With the cache at 5, the items
        // at 4 and the model at 7, only the robots are written again.
        if (m_sceneRevision > 0 && m_sceneRevision >= m_model.itemsRevision()) {
            // m_sceneItemsEdit stays as it is, since its `after` array is still the one in the
            // document.
            m_sceneCache.insert(QLatin1String("robots"), m_model.robotsJson());
        } else if (m_sceneRevision > 0 && edited >= 0 && m_sceneRevision == m_model.lastSetItemFrom()
                   && size_t(edited) < m_model.items().size()) {
            // One item replaced since the last document: only its element
            // is written again.
            QJsonArray sceneItems = m_sceneCache.take(QLatin1String("items")).toArray();
            // The take above has already removed the items from the cache, so an index outside the
            // array must end in a full write.
            if (edited < sceneItems.size()) {
                // This shared copy makes the replace below detach, so `before` keeps the old
                // element for caches that compare the two.
                const QJsonArray before = sceneItems;
                sceneItems.replace(edited, m_model.items()[size_t(edited)].toJson());
                m_sceneCache.insert(QLatin1String("items"), sceneItems);
                m_sceneItemsEdit = {before, sceneItems, edited};
                // The model has moved on since the item edit, so the robots may differ from the
                // cached ones too.
                if (m_model.revision() != m_model.itemsRevision())
                    m_sceneCache.insert(QLatin1String("robots"), m_model.robotsJson());
            } else {
                m_sceneCache = writeFieldDocument(m_model);
                m_sceneItemsEdit = {};
            }
        } else {
            m_sceneCache = writeFieldDocument(m_model);
            // A full write has no single changed element; the index goes back to -1 so that caches
            // do not reuse an older edit.
            m_sceneItemsEdit = {};
        }
        m_sceneRevision = m_model.revision();
    }
    return m_sceneCache;
}

bool World::loadScene(const QJsonObject &scene, QString *error)
{
    return applyScene(scene, error, false, -1);
}

bool World::updateScene(const QJsonObject &scene, QString *error, int editedRobotId)
{
    return applyScene(scene, error, true, editedRobotId);
}

double World::time() const
{
    return simulationTime;
}

RobotRuntime *World::mutableRobot(int id)
{
    // The caller may write through the pointer, which the world cannot see, so the serial is
    // bumped on every call, even when no robot matches. Code that only reads should use findRobot.
    ++m_stateSerial;
    for (RobotRuntime &r : robots)
        if (robotIdOf(r) == id)
            return &r;
    return nullptr;
}

const RobotRuntime *World::findRobot(int id) const
{
    for (const RobotRuntime &r : robots)
        if (robotIdOf(r) == id)
            return &r;
    return nullptr;
}

QJsonObject World::robot(int id) const
{
    const RobotRuntime *r = findRobot(id);
    // An unknown id gives an empty object, not an error.
    return r ? r->robot : QJsonObject();
}

QImage World::robotScreen(int id) const
{
    const RobotRuntime *r = findRobot(id);
    return r ? r->screenImage : QImage();
}

void World::reset()
{
    ++m_stateSerial;
    resetRobots(true, {});
    // resetRobots emits nothing itself, so listeners learn of the reset here.
    emit advanced();
}

void World::advance(double dt)
{
    ++m_stateSerial;
    // NaN, infinite, zero and negative times end here: nothing moves, nothing is judged and no
    // signal goes out.
    if (!std::isfinite(dt) || dt <= 0)
        return;
    // Time beyond one second is dropped, not carried over: a dt of 2.5 moves the model by 1.0. A
    // dt of 0.025 runs as 0.01, 0.01 and 0.005.
    double remaining = std::min(dt, 1.0);
    // Repeated subtraction can leave a tiny rounding remainder; the threshold keeps it from
    // becoming an extra sub-step.
    while (remaining > 1e-9) {
        const double step = std::min(remaining, 0.01);
        stepPhysics(step);
        remaining -= step;
    }
    evaluateTask();
    emit advanced();
}

void World::evaluateTask()
{
    m_judge(*this);
}

const Services &World::services() const
{
    return m_services;
}

const SensorModels &World::sensorModels() const
{
    return *m_services.sensorModels;
}

QJsonObject World::defaultEv3Robot(int id)
{
    auto sensor = [](int port, const char *type, double x) {
        return QJsonObject{{QStringLiteral("port"), port},
                           {QStringLiteral("type"), QString::fromLatin1(type)},
                           {QStringLiteral("x"), x},
                           {QStringLiteral("y"), 0},
                           {QStringLiteral("angle"), 0}};
    };
    // Robots are set side by side, 250 apart: id 0 is "EV3 1" at x 400, id 2 is "EV3 3" at x 900.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), QStringLiteral("EV3 %1").arg(id + 1)},
        {QStringLiteral("x"), 400 + 250 * id},
        {QStringLiteral("y"), 800},
        {QStringLiteral("angle"), 0},
        {QStringLiteral("wheelDiameter"), 56},
        {QStringLiteral("track"), 120},
        {QStringLiteral("bodyWidth"), 164},
        {QStringLiteral("bodyLength"), 124},
        {QStringLiteral("leftPort"), QStringLiteral("B")},
        {QStringLiteral("rightPort"), QStringLiteral("C")},
        {QStringLiteral("reverseLeft"), false},
        {QStringLiteral("reverseRight"), false},
        {QStringLiteral("sensors"), QJsonArray{sensor(1, "color", 75), sensor(2, "ultrasonic", 90),
                                               sensor(3, "gyro", 0), sensor(4, "touch", 100)}},
    };
}

namespace {

// What a built-in scene's kind sets: its title, background, items and where
// the robot starts (the default robot's place when not placed).
struct SceneLayout
{
    // These defaults are what an unrecognised kind gets: an empty light field under this title.
    QString title = QStringLiteral("Свободный полигон");
    QString background = QStringLiteral("#fafaf8");
    bool placed = false;
    double x = 0, y = 0;
    QJsonArray items;
    void place(double atX, double atY)
    {
        placed = true;
        x = atX;
        y = atY;
    }
};

QJsonArray pointList(std::initializer_list<std::pair<double, double>> list)
{
    QJsonArray a;
    for (const auto &p : list)
        a.append(QJsonArray{p.first, p.second});
    return a;
}

// The pieces join into a closed loop: each curve starts where a straight ends, and the last one
// ends at (550, 500), on the first straight. The robot starts at (500, 500), also on that
// straight.
void lineScene(SceneLayout &scene)
{
    scene.title = QStringLiteral("Линия");
    scene.place(500, 500);
    auto line = [](double x, double y, double x2, double y2) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("line")},
                           {QStringLiteral("x"), x},
                           {QStringLiteral("y"), y},
                           {QStringLiteral("x2"), x2},
                           {QStringLiteral("y2"), y2},
                           {QStringLiteral("strokeWidth"), 25},
                           {QStringLiteral("color"), QStringLiteral("#141414")}};
    };
    auto curve = [](const QJsonArray &points) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("curve")},
                           {QStringLiteral("points"), points},
                           {QStringLiteral("strokeWidth"), 25},
                           {QStringLiteral("color"), QStringLiteral("#141414")}};
    };
    QJsonArray &items = scene.items;
    items.append(line(350, 500, 1850, 500));
    items.append(curve(pointList({{1850, 500}, {2200, 500}, {2200, 1150}, {1850, 1150}})));
    items.append(line(1850, 1150, 550, 1150));
    items.append(curve(pointList({{550, 1150}, {150, 1150}, {150, 500}, {550, 500}})));
}

void mazeScene(SceneLayout &scene)
{
    scene.title = QStringLiteral("Лабиринт");
    scene.place(250, 250);
    // Each row is x, y, width, height. The first four rows enclose the field; the other three
    // leave gaps of 430 at alternating ends (y 1050 to 1480, then 120 to 550, then 1050 to 1480),
    // so the way winds from the start at (250, 250) to the finish zone behind the last wall.
    const double walls[7][4] = {{100, 100, 2200, 20},  {100, 100, 20, 1400}, {100, 1480, 2200, 20},
                                {2280, 100, 20, 1400}, {600, 100, 20, 950},  {1100, 550, 20, 950},
                                {1600, 100, 20, 950}};
    QJsonArray &items = scene.items;
    for (const auto &w : walls)
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("wall")},
                                 {QStringLiteral("x"), w[0]},
                                 {QStringLiteral("y"), w[1]},
                                 {QStringLiteral("width"), w[2]},
                                 {QStringLiteral("height"), w[3]},
                                 {QStringLiteral("color"), QStringLiteral("#b6bdc9")}});
    items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("zone")},
                             {QStringLiteral("id"), QStringLiteral("finish")},
                             {QStringLiteral("x"), 1900},
                             {QStringLiteral("y"), 1200},
                             {QStringLiteral("width"), 300},
                             {QStringLiteral("height"), 250},
                             {QStringLiteral("color"), QStringLiteral("#64bd7b")},
                             {QStringLiteral("role"), QStringLiteral("finish")}});
}

void ringScene(SceneLayout &scene)
{
    scene.title = QStringLiteral("Кегельринг");
    scene.background = QStringLiteral("#333844");
    scene.place(1200, 800);
    QJsonArray &items = scene.items;
    items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("circle")},
                             {QStringLiteral("x"), 650},
                             {QStringLiteral("y"), 250},
                             {QStringLiteral("width"), 1100},
                             {QStringLiteral("height"), 1100},
                             {QStringLiteral("fill"), QStringLiteral("#ffffff")},
                             {QStringLiteral("stroke"), QStringLiteral("#121212")},
                             {QStringLiteral("strokeWidth"), 30}});
    // Eight cans stand 45 degrees apart, 450 from the robot's start at (1200, 800), which is also
    // the middle of the circle's 1100-wide box. Even k is dark and odd k light, four of each: k =
    // 0 is a dark can at (1650, 800).
    for (int k = 0; k < 8; ++k)
        items.append(
            QJsonObject{{QStringLiteral("type"), QStringLiteral("can")},
                        {QStringLiteral("x"), 1200 + 450 * std::cos(k * M_PI / 4)},
                        {QStringLiteral("y"), 800 + 450 * std::sin(k * M_PI / 4)},
                        {QStringLiteral("radius"), 33},
                        {QStringLiteral("color"), (k % 2) ? QStringLiteral("#eeeeee") : QStringLiteral("#262c34")}});
}

} // namespace

QJsonObject World::builtInScene(const QString &kind)
{
    QJsonObject robot = defaultEv3Robot(0);
    SceneLayout scene;
    if (kind == QLatin1String("line"))
        lineScene(scene);
    else if (kind == QLatin1String("maze"))
        mazeScene(scene);
    else if (kind == QLatin1String("ring"))
        ringScene(scene);
    // Without this test an unplaced scene would move the robot to (0, 0); instead it keeps the
    // default (400, 800).
    if (scene.placed) {
        robot.insert(QStringLiteral("x"), scene.x);
        robot.insert(QStringLiteral("y"), scene.y);
    }
    return QJsonObject{
        {QStringLiteral("format"), QStringLiteral("pellamy-field")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("width"), 2400},
        {QStringLiteral("height"), 1600},
        {QStringLiteral("title"), scene.title},
        {QStringLiteral("backgroundColor"), scene.background},
        {QStringLiteral("items"), scene.items},
        {QStringLiteral("robots"), QJsonArray{robot}},
        {QStringLiteral("realistic"), false},
        {QStringLiteral("wear"), 25},
    };
}

} // namespace studio
