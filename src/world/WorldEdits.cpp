// Scene options, robot edits, buttons and the touch debounce.

#include "world/World.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "devices/ArduinoPresets.h"
#include "devices/QueltaPresets.h"
#include "world/PhysicsCache.h"
#include "world/WorldHelpers.h"

#include <QJsonArray>

#include <cmath>

namespace studio {

namespace {

// Changes the world's scene options and robots, and follows buttons and touch sensors while a
// simulation runs. Option setters write one key to the model and emit signals. Wear, start pose
// and memory cells are written both to the robot's run-time record and to its model entry, with
// the parsed description rebuilt between. Adding, removing or reconstructing a robot instead edits
// a copy of the scene's JSON and passes it to updateScene, which accepts or refuses it whole. The
// World methods raise m_stateSerial first, even when they then return without a change. This
// lookup finds a robot's place in that JSON by id and gives -1 when it is absent.
int sceneRobotIndex(const QJsonArray &robots, int id)
{
    for (int i = 0; i < robots.size(); ++i)
        if (idOf(robots.at(i).toObject()) == id)
            return i;
    return -1;
}

} // namespace

void World::setRealistic(bool on)
{
    ++m_stateSerial;
    m_model.setValue(QStringLiteral("realistic"), on);
    emit sceneChanged();
}

void World::setFieldLocked(bool on)
{
    ++m_stateSerial;
    m_model.setValue(QStringLiteral("fieldLocked"), on);
    emit sceneChanged();
}

void World::setWear(double percent)
{
    ++m_stateSerial;
    // Limited to 0..100, so 130 is stored as 100.
    m_model.setValue(QStringLiteral("wear"), clampValue(percent, 0, 100));
    // Dropped before listeners run, so that they don't meet results computed with the old wear.
    invalidatePhysicsCache();
    emit sceneChanged();
}

void World::setFieldDirt(double percent)
{
    ++m_stateSerial;
    if (!std::isfinite(percent))
        return;
    const double v = clampValue(percent, 0, 100);
    // Compared after clamping: 120 on a field already at 100 changes nothing and costs no repaint.
    if (v == m_model.dirt)
        return;
    m_model.setValue(QStringLiteral("fieldDirt"), v);
    // Must follow setValue: the repaint compares the model's dirt with that of the last texture to
    // decide whether to make a new one.
    renderFloor();
    emit sceneChanged();
    emit advanced();
}

void World::setRobotWear(int robotId, double percent)
{
    ++m_stateSerial;
    RobotRuntime *r = mutableRobot(robotId);
    if (!std::isfinite(percent) || !r)
        return;
    const double v = clampValue(percent, 0, 100);
    r->robot.insert(QStringLiteral("wear"), v);
    // The parsed description is shared and const, so a new one replaces it. A holder of the old
    // pointer goes on seeing the old values.
    r->desc = std::make_shared<const RobotSpec>(RobotSpec::fromJson(r->robot));
    const int i = m_model.robotIndex(robotId);
    if (i >= 0) {
        // Edits the model's own source rather than copying r->robot over it, so nothing but the
        // wear passes from the run-time record to the model.
        QJsonObject entry = m_model.robots()[size_t(i)]->source;
        entry.insert(QStringLiteral("wear"), v);
        m_model.setRobot(i, entry);
    }
    invalidatePhysicsCache();
    emit sceneChanged();
}

void World::setButtonState(int robotId, int mask, bool pressed)
{
    ++m_stateSerial;
    RobotRuntime *r = mutableRobot(robotId);
    if (!r)
        return;
    const int old = r->buttons;
    r->buttons = pressed ? old | mask : old & ~mask;
    // Only bits that really flipped are set here. With old = 5, releasing mask 4 leaves 1 and
    // gives changed = 4; releasing it again gives 0, so repeated events are not counted twice.
    const int changed = old ^ r->buttons;
    if (robotController(r->robot) == Controller::Spike) {
        // Holds the simulation time at which the press began, or -1 while the button is up.
        if (changed & 16)
            r->leftButtonSince = (r->buttons & 16) ? simulationTime : -1;
        if (changed & 8)
            r->rightButtonSince = (r->buttons & 8) ? simulationTime : -1;
    }
    // Counts bits 0 to 5 separately, so one mask may press several buttons at once.
    for (int j = 0; j < 6; ++j) {
        if (!(changed & (1 << j)))
            continue;
        if (r->buttons & (1 << j))
            ++r->buttonPressCounts[size_t(j)];
        else
            ++r->buttonReleaseCounts[size_t(j)];
    }
    emit advanced();
}

// A sensor's accepted state follows its raw contact only after the contact has stayed the same for
// the debounce time. With a debounce of 0.05, contact made at 1.00, lost at 1.03 and made again at
// 1.04 is accepted at 1.09.
void World::updateTouchDebounce(RobotRuntime &r)
{
    ++m_stateSerial;
    // The touch sensors and their tips, read with the description.
    const RobotSpec &desc = descOf(r);
    for (const RobotSpec::Touch &t : desc.touches) {
        const size_t i = size_t(t.port);
        // The tip is given in the robot's own frame, so it is turned by the robot's angle before
        // its position is added.
        const bool raw = touchContactAt(r, r.position + rotatePoint(t.tip, r.angle));
        // Each flip restarts the wait, including one back to the accepted state.
        if (raw != r.touchRaw[i]) {
            r.touchRaw[i] = raw;
            r.touchChangedAt[i] = simulationTime;
        }
        // The 1e-9 keeps rounding in the time difference from delaying acceptance by another call.
        if (r.touchPressed[i] != raw && t.debounce <= simulationTime - r.touchChangedAt[i] + 1e-9) {
            r.touchPressed[i] = raw;
            if (raw) {
                r.touchHeld[i] = true;
            } else if (r.touchHeld[i]) {
                // A bump is a completed press: it is counted on the accepted release, not on
                // contact.
                ++r.touchBumps[i];
                r.touchHeld[i] = false;
            }
        }
    }
}

int World::addRobot(const QJsonObject &description)
{
    ++m_stateSerial;
    if (robots.size() >= 8)
        return -1;
    int id = 0;
    // Takes one more than the largest id, so ids 0 and 3 give 4 and gaps are not refilled. An
    // empty field starts at 0.
    if (!robots.isEmpty()) {
        int largest = idOf(robots.first().robot);
        for (const RobotRuntime &r : std::as_const(robots))
            largest = std::max(largest, idOf(r.robot));
        id = largest + 1;
    }
    QJsonObject robot = defaultEv3Robot(id);
    // Keys are laid over the default robot at the top level only: a nested object in the
    // description replaces the default one whole.
    for (auto it = description.begin(); it != description.end(); ++it)
        robot.insert(it.key(), it.value());
    // Set after the merge, so that an id in the description cannot clash with a robot already
    // there.
    robot.insert(QStringLiteral("id"), id);
    robot.remove(QStringLiteral("startPose"));
    if (isArduinoUnoRobot(robot))
        robot.insert(QStringLiteral("name"), createArduinoUnoRobot(id).value(QStringLiteral("name")));
    const double ox = m_model.originX;
    const double oy = m_model.originY;
    // Spreads robots on a grid five wide with a step of 300. Id 7 gets x = 300 + 2 * 300 = 900 and
    // y = 300 + 1 * 300 = 600 from the origin; on a field 1000 wide, x is held at 850.
    robot.insert(QStringLiteral("x"), ox + std::min(300.0 + (id % 5) * 300, 0.85 * m_model.width));
    robot.insert(QStringLiteral("y"), oy + std::min(300.0 + (id / 5) * 300, 0.85 * m_model.height));
    const int n = int(robots.size());
    const QJsonArray starts = m_model.rest().value(QStringLiteral("robotStarts")).toArray();
    // The field's own start places win over the grid. With n robots present the new one takes
    // entry n, and a key that is not a number leaves the grid value.
    if (starts.size() > n) {
        const QJsonObject start = starts.at(n).toObject();
        for (const char *key : {"x", "y", "angle"})
            if (start.value(QLatin1String(key)).isDouble())
                robot.insert(QLatin1String(key), start.value(QLatin1String(key)));
        const QString source = start.value(QStringLiteral("sourceId")).toString();
        bool taken = false;
        for (const RobotRuntime &r : std::as_const(robots))
            taken = taken || r.robot.value(QStringLiteral("sourceId")).toString() == source;
        // A sourceId belongs to one robot at a time, so one already in use is not given again.
        if (!source.isEmpty() && !taken)
            robot.insert(QStringLiteral("sourceId"), source);
    }
    QJsonObject scene = this->scene();
    QJsonArray list = scene.value(QStringLiteral("robots")).toArray();
    list.append(robot);
    scene.insert(QStringLiteral("robots"), list);
    return updateScene(scene, nullptr, -1) ? id : -1;
}

bool World::removeRobot(int robotId)
{
    ++m_stateSerial;
    QJsonObject scene = this->scene();
    QJsonArray list = scene.value(QStringLiteral("robots")).toArray();
    const int i = sceneRobotIndex(list, robotId);
    if (i < 0)
        return false;
    list.removeAt(i);
    scene.insert(QStringLiteral("robots"), list);
    return updateScene(scene, nullptr, -1);
}

bool World::applyRobotConstruction(int robotId, const QJsonObject &construction, QString *error)
{
    ++m_stateSerial;
    QJsonObject scene = this->scene();
    QJsonArray list = scene.value(QStringLiteral("robots")).toArray();
    const int i = sceneRobotIndex(list, robotId);
    if (i < 0)
        return setError(error, Localization::tr("Робот не найден."));
    QJsonObject entry = list.at(i).toObject();
    // Keys the construction doesn't name keep their values, and the saved start pose stays with
    // the robot.
    for (auto it = construction.begin(); it != construction.end(); ++it)
        if (it.key() != QLatin1String("startPose"))
            entry.insert(it.key(), it.value());
    entry.insert(QStringLiteral("id"), robotId);
    list.replace(i, entry);
    scene.insert(QStringLiteral("robots"), list);
    return updateScene(scene, error, -1);
}

// Records where the robot starts, leaving its run-time position alone. False means either a
// refused pose or one equal to the stored pose.
bool World::placeRobot(int robotId, const QPointF &position, double angle)
{
    ++m_stateSerial;
    RobotRuntime *r = mutableRobot(robotId);
    if (!r || !std::isfinite(position.x()) || !std::isfinite(position.y()) || !std::isfinite(angle)
        || std::abs(position.x()) > 1e6 || std::abs(position.y()) > 1e6)
        return false;
    const QJsonObject pose{{QStringLiteral("x"), position.x()},
                           {QStringLiteral("y"), position.y()},
                           {QStringLiteral("angle"), std::remainder(angle, 360.0)}};
    const int i = m_model.robotIndex(robotId);
    if (i < 0)
        return false;
    QJsonObject entry = m_model.robots()[size_t(i)]->source;
    if (entry.value(QStringLiteral("startPose")).toObject() == pose)
        return false;
    entry.insert(QStringLiteral("startPose"), pose);
    m_model.setRobot(i, entry);
    r->robot.insert(QStringLiteral("startPose"), pose);
    r->desc = std::make_shared<const RobotSpec>(RobotSpec::fromJson(r->robot));
    emit sceneChanged();
    emit advanced();
    return true;
}

void World::setMemoryCells(int robotId, const QJsonObject &cells, bool applyToRunning)
{
    ++m_stateSerial;
    RobotRuntime *r = mutableRobot(robotId);
    if (!r || !isQueltaRobot(r->robot) || r->robot.value(QStringLiteral("cells")).toObject() == cells)
        return;
    // Without this flag only the description changes and the live cells stay as they are.
    if (applyToRunning)
        r->cells = cells;
    r->robot.insert(QStringLiteral("cells"), cells);
    r->desc = std::make_shared<const RobotSpec>(RobotSpec::fromJson(r->robot));
    const int i = m_model.robotIndex(robotId);
    if (i >= 0) {
        QJsonObject entry = m_model.robots()[size_t(i)]->source;
        entry.insert(QStringLiteral("cells"), cells);
        m_model.setRobot(i, entry);
    }
}

} // namespace studio
