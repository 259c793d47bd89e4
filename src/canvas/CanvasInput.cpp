// Pointer and keyboard input, the turnable frames of a selection and the
// start-pose markers as handles.

#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "canvas/CanvasInternal.h"
#include "devices/CarGeometry.h"
#include "devices/CurvedWalls.h"
#include "devices/MechanismGeometry.h"
#include "devices/RobotGeometry.h"
#include "world/SensorGeometry.h"
#include "world/World.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace studio {

using namespace canvasdetail;
using namespace canvasinternal;

// An item selection has no turn handle, so the result is false while one is selected. Otherwise
// the work is left to rotationFrameOf, which takes the robot record as an argument.
bool Canvas::rotationFrame(RotationFrame *frame) const
{
    if (m_selectedItem >= 0)
        return false;
    // The selected robot as currently shown (its run-time record).
    return rotationFrameOf(m_world->robotTelemetry(m_selectedRobot), frame);
}

// Yields the pivot in field coordinates, the angle that a turn will edit, and the handle's
// distance from the pivot. m_selectedSensorPort picks the case: -1 is the robot body, -2 its
// mechanism, and 0 or more a sensor port. The angle is a field heading for the body but relative
// to the robot for a sensor or mechanism, so rotationHandlePosOf has to add the heading for those
// two.
bool Canvas::rotationFrameOf(const QJsonObject &robot, RotationFrame *frame) const
{
    if (m_selectedItem >= 0 || robot.isEmpty())
        return false;
    const bool car = isCarDrive(robot);
    const double length = num(robot, "bodyLength", car ? 311.6 : 124);
    const double width = num(robot, "bodyWidth", car ? 180 : 164);
    const QPointF pos(num(robot, "x", 0), num(robot, "y", 0));
    const double heading = num(robot, "angle", 0);
    // Sizes are in field units and the margin in pixels, hence the division by the zoom. With the
    // default 124 by 164 body at zoom 1, the larger of 80.6 and 82 is taken, giving a radius of 82
    // + 24 = 106.
    RotationFrame f{pos, heading, std::max(0.65 * length, 0.5 * width) + 24 / m_zoom};
    if (m_selectedSensorPort >= 0) {
        bool found = false;
        for (const QJsonValue &v : robot.value(QLatin1String("sensors")).toArray()) {
            const QJsonObject s = v.toObject();
            if (s.value(QLatin1String("port")).toInt(0) != m_selectedSensorPort)
                continue;
            const QRectF r = sensorBoundingRect(s);
            // The sensor's offset is stored in the robot's frame, so it is turned by the heading
            // before the robot's position is added. Half the diagonal of the bounding rectangle
            // keeps the handle outside the sensor whichever way it points.
            f = {pos + rotateVector(QPointF(num(s, "x", 0), num(s, "y", 0)), heading), num(s, "angle", 0),
                 std::hypot(r.width(), r.height()) / 2 + 22 / m_zoom};
            found = true;
            break;
        }
        // The selected port may no longer exist on this robot. Without this exit the frame of the
        // body would be returned, and a turn would start from the wrong pivot.
        if (!found)
            return false;
    } else if (m_selectedSensorPort == -2) {
        const QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        if (mech.isEmpty())
            return false;
        // A mechanism without a stored x sits at the front edge of the body: half the length plus
        // the body's offset, so 62 for a length of 124 and no offset.
        const QPointF m(num(mech, "x", length / 2 + num(robot, "bodyOffsetX", 0)), num(mech, "y", 0));
        const double opening = num(robot, "mechanismAngle", num(mech, "initialAngle", 0));
        const RobotRuntime *runtime = m_world->findRobot(m_selectedRobot);
        const QRectF outline =
            polygonsToPath(runtime && runtime->desc ? mechanismShapePolygons(runtime->desc->mechanismShape, opening, 0)
                                                    : mechanismPolygons(robot, opening, 0))
                .boundingRect();
        // The outline is in the robot's frame, like the mount point, so the farthest corner of its
        // bounding box can be measured directly from that point. An open mechanism therefore
        // pushes the handle further out than a closed one.
        double reach = 0;
        for (const QPointF &c : {outline.topLeft(), outline.topRight(), outline.bottomLeft(), outline.bottomRight()})
            reach = std::max(reach, vectorLength(c - m));
        f = {pos + rotateVector(m, heading), num(mech, "angle", 0), reach + 22 / m_zoom};
    }
    // A null pointer is accepted, for a caller that only wants to know whether a frame exists.
    if (frame)
        *frame = f;
    return true;
}

// Returns widget pixels. When there is no handle the result is a point far off the widget, so the
// hover test in mouseMoveEvent can measure the distance to it without first asking whether a frame
// exists.
QPointF Canvas::rotationHandlePos() const
{
    if (m_selectedItem >= 0)
        return QPointF(-1000, -1000);
    return rotationHandlePosOf(m_world->robotTelemetry(m_selectedRobot));
}

QPointF Canvas::rotationHandlePosOf(const QJsonObject &robot) const
{
    RotationFrame frame;
    if (!rotationFrameOf(robot, &frame))
        return QPointF(-1000, -1000);
    // A body angle is already a field heading. Sensor and mechanism angles count from the robot's
    // own axis: a sensor at 30 on a robot heading 90 puts the handle in direction 120.
    double direction = frame.angle;
    if (m_selectedSensorPort != -1)
        direction += num(robot, "angle", 0);
    return toWidget(frame.pivot + rotateVector(QPointF(frame.radius, 0), direction));
}

// Returns an edited copy of the scene and leaves the world alone. The position is used only when
// the whole robot turns, as sensors and mechanisms keep their place. The angle is stored reduced,
// so 270 becomes -90. If the selected robot is not in the scene, the scene comes back unchanged.
QJsonObject Canvas::rotateSelectionTo(QJsonObject scene, const QPointF &position, double angle) const
{
    const double a = reduceAngle(angle);
    QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, m_selectedRobot);
    if (i < 0)
        return scene;
    QJsonObject robot = robots.at(i).toObject();
    if (m_selectedSensorPort >= 0) {
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            QJsonObject s = sensors.at(k).toObject();
            if (s.value(QLatin1String("port")).toInt(0) == m_selectedSensorPort) {
                s.insert(QStringLiteral("angle"), a);
                sensors.replace(k, s);
            }
        }
        // The JSON getters return values, not references into the scene, so each edited level must
        // be written back into its parent: sensors into the robot, the robot into the array, and
        // the array into the scene.
        robot.insert(QStringLiteral("sensors"), sensors);
    } else if (m_selectedSensorPort == -2) {
        QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        mech.insert(QStringLiteral("angle"), a);
        robot.insert(QStringLiteral("mechanism"), mech);
    } else {
        // startPoseOf is called before x, y and angle are overwritten, so it still sees the
        // robot's record as it was before the turn.
        robot.insert(QStringLiteral("startPose"), startPoseOf(robot));
        robot.insert(QStringLiteral("x"), position.x());
        robot.insert(QStringLiteral("y"), position.y());
        robot.insert(QStringLiteral("angle"), a);
    }
    robots.replace(i, robot);
    scene.insert(QStringLiteral("robots"), robots);
    return scene;
}

// Takes widget pixels, not field units, and reads m_sceneAtPress, which the press handler must
// have set beforehand. On a hit it selects the robot and arms the marker drag that mouseMoveEvent
// and mouseReleaseEvent carry on. Robots are searched from last to first, so the later one wins
// where markers overlap.
bool Canvas::startPoseMarkerHit(const QPointF &w)
{
    const QJsonArray robots = m_sceneAtPress.value(QLatin1String("robots")).toArray();
    for (qsizetype i = robots.size() - 1; i >= 0; --i) {
        const QJsonObject robot = robots.at(i).toObject();
        const QJsonObject pose = startPoseOf(robot);
        // Undoing the pose's angle lays the marker's arrow along the local x axis, so the tests
        // below need no trigonometry of their own.
        const QPointF local =
            rotateVector(w - toWidget(QPointF(num(pose, "x", 0), num(pose, "y", 0))), -num(pose, "angle", 0));
        const double length = startMarkerLength(robot, m_zoom);
        // The tip is a circle of 10 pixels centred 3 pixels short of the arrow's end. For a length
        // of 40 it spans 27 to 47 along the axis, while the shaft below ends at 30. In the shared
        // stretch the tip wins, so the marker turns instead of moving.
        const bool tip = vectorLength(local - QPointF(length - 3, 0)) <= 10;
        const double ax = std::abs(local.x()), ay = std::abs(local.y());
        const bool body =
            (ax <= 13 && ay <= 6) || (ay <= 13 && ax <= 6) || (local.x() >= 0 && local.x() < length - 10 && ay <= 6);
        if (!tip && !body)
            continue;
        const int id = robot.value(QLatin1String("id")).toInt(0);
        setSelectedRobot(id);
        m_selectedSensorPort = -1;
        m_startPoseDragRobot = id;
        m_startPoseRotating = tip;
        // One copy stays as the reference for the whole drag and the other takes the changes. The
        // release compares them to tell a real move from a plain click.
        m_startPoseAtPress = m_startPoseDragged = pose;
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    return false;
}

// Returns the index of the first handle nearer than 8 pixels, or -1. The limit is converted to
// field units, so at zoom 0.5 it is 16. The index becomes m_selectedPoint, which movedItem uses to
// choose the point to edit.
int Canvas::handleAt(const QJsonObject &item, const QPointF &fieldPoint) const
{
    const QList<QPointF> handles = itemHandles(item);
    for (qsizetype i = 0; i < handles.size(); ++i) {
        if (vectorLength(handles[i] - fieldPoint) < 8 / m_zoom)
            return int(i);
    }
    return -1;
}

// Returns the index of the hit item, or -1. The search runs backwards, so an item later in the
// array wins over an earlier one it overlaps. Zones cannot be hit while regions are hidden.
int Canvas::itemAt(const QJsonObject &scene, const QPointF &p) const
{
    const QJsonArray items = scene.value(QLatin1String("items")).toArray();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QJsonObject item = items.at(i).toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (type == QLatin1String("zone") && !m_showRegions)
            continue;
        // Handles are tested before the shape because a handle can be grabbed slightly outside the
        // outline, where the shape test might miss it.
        if (handleAt(item, p) >= 0)
            return int(i);
        const bool curvedWall = type == QLatin1String("curvedWall");
        const QPainterPath path = curvedWall ? curvedWallStroke(item) : itemShapePath(item);
        // Thin outlines get a width of at least 8 pixels on screen, so a line stays clickable when
        // zoomed out. At zoom 0.25 that is 32 field units, and an item with a wider stroke keeps
        // its own width.
        const double width = curvedWall ? 8 / m_zoom : std::max(itemStrokeWidth(item), 8 / m_zoom);
        if (path.contains(p) || strokedContains(path, width, p))
            return int(i);
    }
    return -1;
}

// Takes an unsnapped field point. Robots are tried before items, and within a robot the sensors
// come first, then the mechanism, then the body, so that small parts lying on the body can be
// reached. A click on an item or on empty field leaves m_selectedRobot as it was; m_robotHit tells
// whether a robot was really hit.
void Canvas::selectAt(const QPointF &p)
{
    m_selectedItem = -1;
    m_selectedSensorPort = -1;
    m_selectedPoint = -1;
    m_robotHit = false;
    // Robots are read from the snapshot and items further down from the scene, because a robot's
    // current pose can differ from its described one.
    const QJsonArray robots = m_world->snapshot().value(QLatin1String("robots")).toArray();
    const double tol = 10 / m_zoom;
    for (qsizetype r = robots.size() - 1; r >= 0; --r) {
        const QJsonObject robot = robots.at(r).toObject();
        // The click is brought into the robot's frame, and then into each sensor's frame, so
        // shapes can be tested unrotated.
        const QPointF q = rotateVector(p - QPointF(num(robot, "x", 0), num(robot, "y", 0)), -num(robot, "angle", 0));
        int bestPort = 0;
        double best = -1;
        bool any = false;
        for (const QJsonValue &sv : robot.value(QLatin1String("sensors")).toArray()) {
            const QJsonObject s = sv.toObject();
            const QPointF sp = rotateVector(q - QPointF(num(s, "x", 0), num(s, "y", 0)), -num(s, "angle", 0));
            const double d = vectorLength(sp);
            const QPainterPath shape = sensorShape(s);
            if (!(shape.contains(sp) || strokedContains(shape, tol, sp) || d <= 14 / m_zoom))
                continue;
            // Where sensors overlap, the one whose origin is nearest to the click wins, not the
            // first listed: with distances 12 and 5 the second is taken.
            if (!any || d < best) {
                any = true;
                best = d;
                bestPort = s.value(QLatin1String("port")).toInt(0);
            }
        }
        bool hit = false;
        // Ports below 1 are not selectable, since -1 and -2 already stand for body and mechanism,
        // and a missing port reads as 0. Such a click goes on to the mechanism and body tests.
        if (any && bestPort >= 1) {
            hit = true;
            m_selectedSensorPort = bestPort;
        }
        const QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        if (!hit && !mech.isEmpty()) {
            const RobotRuntime *runtime = m_world->findRobot(robot.value(QLatin1String("id")).toInt(0));
            // The outline is tested at the current opening, falling back to the initial angle when
            // the record holds no current one.
            const double opening = num(robot, "mechanismAngle", num(mech, "initialAngle", 0));
            const double lift = num(robot, "unoLiftAngle", 0);
            const QPainterPath path = polygonsToPath(
                runtime && runtime->desc ? mechanismShapePolygons(runtime->desc->mechanismShape, opening, lift)
                                         : mechanismPolygons(robot, opening, lift));
            if (path.contains(q) || strokedContains(path, tol, q)) {
                hit = true;
                m_selectedSensorPort = -2;
            }
        }
        if (!hit) {
            const double steering = num(robot.value(QLatin1String("car")).toObject(), "steering", 0);
            hit = polygonsToPath(robotBodyPolygons(robot, steering)).contains(q);
        }
        if (hit) {
            m_selectedRobot = robot.value(QLatin1String("id")).toInt(0);
            m_robotHit = true;
            emit selectedRobotChanged(m_selectedRobot);
            emit selectionChanged();
            update();
            return;
        }
    }
    const QJsonObject scene = m_world->scene();
    const int item = itemAt(scene, p);
    if (item >= 0) {
        m_selectedItem = item;
        // Becomes -1 when the click lies on the shape but on no handle; movedItem then shifts the
        // whole item instead of one point.
        m_selectedPoint = handleAt(scene.value(QLatin1String("items")).toArray().at(item).toObject(), p);
        emit selectionChanged();
        update();
        return;
    }
    emit selectionChanged();
    update();
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
    // A move still waiting from an earlier drag must reach the world first. Otherwise
    // m_sceneAtPress would be taken without it, and the next edit, built on that copy, would lose
    // it.
    applyPendingDrag();
    hidePropertyPopup();
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    m_pressPos = m_lastPos = pos;
    // Drag distances are measured between snapped points, while the hit tests below use the raw
    // position, so snapping cannot shift a click off its target.
    m_pressFieldPos = m_currentFieldPos = snapPoint(toField(pos));
    // Panning is decided before the running check, so the view can be moved during a run while
    // selection and editing cannot start.
    if (event->button() == Qt::MiddleButton || event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier))) {
        m_panning = true;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || m_running)
        return;
    m_sceneAtPress = m_world->scene();
    if (m_tool == QLatin1String("select")) {
        RotationFrame frame;
        // The handle is tested before selectAt, which clears the selected part. A handle lying
        // over empty field would otherwise deselect the very thing it turns.
        if (rotationFrame(&frame) && vectorLength(pos - rotationHandlePos()) <= 14) {
            m_rotating = true;
            m_rotationPivot = frame.pivot;
            m_rotationStartAngle = frame.angle;
            // The direction of the grab is remembered so that the turn follows the pointer's
            // change of direction. The selection does not jump when the handle is caught off
            // centre.
            m_rotationGrabAngle = directionDegrees(frame.pivot, toField(pos));
            setCursor(Qt::ClosedHandCursor);
            event->accept();
            return;
        }
        selectAt(toField(pos));
        if (!m_robotHit && startPoseMarkerHit(pos)) {
            event->accept();
            return;
        }
        if (m_robotHit) {
            // The pose comes from telemetry because the robot may have driven away from the pose
            // in the scene. It is the base of the drag and the pose that undo returns to.
            const QJsonObject t = m_world->robotTelemetry(m_selectedRobot);
            m_robotPosAtPress = QPointF(num(t, "x", 0), num(t, "y", 0));
            m_robotAngleAtPress = num(t, "angle", 0);
        }
        const QJsonArray items = m_sceneAtPress.value(QLatin1String("items")).toArray();
        if (m_selectedItem >= 0 && m_selectedItem < items.size())
            m_draggingSelection = canEditItem(items.at(m_selectedItem).toObject());
        else
            m_draggingSelection = m_robotHit;
    } else if (!m_locked) {
        m_drawing = true;
        // Cans and balls are placed by the press alone, with the same point for both ends.
        // m_drawing is cleared again so that the release does not add a second item.
        if (m_tool == QLatin1String("can") || m_tool == QLatin1String("ball")) {
            QJsonObject after = m_sceneAtPress;
            QJsonArray items = after.value(QLatin1String("items")).toArray();
            items.append(newItemFromDrag(m_pressFieldPos, m_pressFieldPos));
            after.insert(QStringLiteral("items"), items);
            commitScene(after, -1);
            recordUndo(m_sceneAtPress);
            m_selectedItem = int(items.size() - 1);
            m_selectedSensorPort = -1;
            m_drawing = false;
            emit selectionChanged();
        }
    }
    update();
}

// Expects the item as it was at the press and the total movement since then, so repeated moves do
// not add up. With no handle selected the shape shifts by that movement; with one, the point goes
// to m_currentFieldPos.
QJsonObject Canvas::movedItem(const QJsonObject &source, const QPointF &d) const
{
    QJsonObject item = source;
    const QString type = item.value(QLatin1String("type")).toString();
    const QJsonArray points = item.value(QLatin1String("points")).toArray();
    if (!points.isEmpty()) {
        QJsonArray moved = points;
        if (m_selectedPoint < 0) {
            for (qsizetype i = 0; i < moved.size(); ++i)
                moved.replace(i, pointArray(jsonArrayPoint(points.at(i)) + d));
        } else if (m_selectedPoint < moved.size()) {
            moved.replace(m_selectedPoint, pointArray(m_currentFieldPos));
        }
        item.insert(QStringLiteral("points"), moved);
        return item;
    }
    if (m_selectedPoint < 0) {
        setPair(item, 0, pairOf(item, 0) + d);
        // The first pair is always shifted, while the further ones are touched only if present, so
        // no new coordinates are added to simpler items.
        for (int k = 1; k < 4; ++k) {
            if (hasPair(item, k))
                setPair(item, k, pairOf(item, k) + d);
        }
        return item;
    }
    if (type == QLatin1String("line") || type == QLatin1String("curve") || type == QLatin1String("curvedWall")
        || (type == QLatin1String("wall") && item.contains(QLatin1String("x2")))) {
        if (m_selectedPoint < 4)
            setPair(item, m_selectedPoint, m_currentFieldPos);
        return item;
    }
    const QRectF b = itemBounds(item);
    // The corner opposite the dragged one stays fixed, and normalizing lets the pointer cross it.
    // For a box from x 100 to 200, pulling the lower right handle to x 40 gives x 40 and width 60.
    const QRectF r =
        (m_selectedPoint == 0 ? QRectF(m_currentFieldPos, b.bottomRight()) : QRectF(b.topLeft(), m_currentFieldPos))
            .normalized();
    item.insert(QStringLiteral("x"), r.x());
    item.insert(QStringLiteral("y"), r.y());
    // Neither side can shrink below 10, which keeps a box from collapsing when its handle is
    // dragged onto the opposite corner.
    item.insert(QStringLiteral("width"), std::max(r.width(), 10.0));
    item.insert(QStringLiteral("height"), std::max(r.height(), 10.0));
    return item;
}

void Canvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const QPointF f = toField(pos);
    // Sent before the early returns below, so the position display also follows the pointer during
    // pans and drags.
    emit cursorPositionChanged(f.x(), f.y());
    if (m_panning) {
        m_autoFit = false;
        m_pan += pos - m_lastPos;
        m_lastPos = pos;
        update();
        return;
    }
    if (m_startPoseDragRobot >= 0 && !m_running && (event->buttons() & Qt::LeftButton)) {
        dragStartPose(f, event->modifiers());
        return;
    }
    if (m_tool == QLatin1String("select") && !m_running && !m_rotating && !m_draggingSelection && !m_drawing)
        setCursor(vectorLength(pos - rotationHandlePos()) <= 14 ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // Must be updated before the drawing and dragging branches, since movedItem and the release
    // handler read this member.
    m_currentFieldPos = snapPoint(f);
    if (m_rotating) {
        if (m_running || !(event->buttons() & Qt::LeftButton))
            return;
        // Reducing the difference keeps the turn short where directions wrap. With a start angle
        // of 30, a grab at 170 and the pointer now at -170, the raw difference of -340 becomes 20
        // and the result is 50.
        double angle = m_rotationStartAngle + reduceAngle(directionDegrees(m_rotationPivot, f) - m_rotationGrabAngle);
        const double step = angleStep(event->modifiers());
        if (step > 0)
            angle = std::round(angle / step) * step;
        // The edited robot is named only for a turn of the whole robot, which has to change its
        // run-time pose too. Sensor and mechanism turns pass -1 and leave that pose alone.
        setPendingRobot(rotateSelectionTo(m_sceneAtPress, m_rotationPivot, angle),
                        m_selectedSensorPort == -1 ? m_selectedRobot : -1);
        return;
    }
    if (m_drawing) {
        update();
        return;
    }
    if (!m_draggingSelection || !(event->buttons() & Qt::LeftButton) || m_running)
        return;
    if (m_selectedItem < 0)
        dragSelectedRobot(m_currentFieldPos - m_pressFieldPos);
    else
        dragSelectedItem(m_currentFieldPos - m_pressFieldPos);
}

// The start marker moved or turned about its pose at the press.
void Canvas::dragStartPose(const QPointF &f, Qt::KeyboardModifiers modifiers)
{
    const QPointF c(num(m_startPoseAtPress, "x", 0), num(m_startPoseAtPress, "y", 0));
    if (m_startPoseRotating) {
        double angle =
            num(m_startPoseAtPress, "angle", 0) + directionDegrees(c, f) - directionDegrees(c, toField(m_pressPos));
        const double step = angleStep(modifiers);
        if (step > 0)
            angle = std::round(angle / step) * step;
        m_startPoseDragged.insert(QStringLiteral("angle"), reduceAngle(angle));
    } else {
        const QRectF field = fieldRect(m_sceneAtPress);
        // Adding the movement since the press keeps the grabbed spot under the pointer: a pose at
        // x 100, pressed at 110 and dragged to 130, lands on 120. The world is not touched here;
        // the release places the robot.
        const QPointF n = c + snapPoint(f) - m_pressFieldPos;
        m_startPoseDragged.insert(QStringLiteral("x"), std::clamp(n.x(), field.left(), field.left() + field.width()));
        m_startPoseDragged.insert(QStringLiteral("y"), std::clamp(n.y(), field.top(), field.top() + field.height()));
    }
    update();
}

// The selected robot's part moved by `d` from the press: its mechanism,
// the robot itself (within the field) or the selected sensor.
void Canvas::dragSelectedRobot(const QPointF &d)
{
    // Each move starts again from the scene at the press, because the distance passed in is the
    // total one.
    QJsonObject after = m_sceneAtPress;
    QJsonArray robots = after.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, m_selectedRobot);
    if (i < 0)
        return;
    QJsonObject robot = robots.at(i).toObject();
    // Sensor and mechanism offsets live in the robot's frame, so the field movement is turned back
    // by the heading. On a robot heading 90, a drag along field x changes only the part's y.
    const QPointF ld = rotateVector(d, -m_robotAngleAtPress);
    if (m_selectedSensorPort == -2) {
        QJsonObject mech = robot.value(QLatin1String("mechanism")).toObject();
        mech.insert(QStringLiteral("x"),
                    num(mech, "x", num(robot, "bodyLength", 124) / 2 + num(robot, "bodyOffsetX", 0)) + ld.x());
        mech.insert(QStringLiteral("y"), num(mech, "y", 0) + ld.y());
        robot.insert(QStringLiteral("mechanism"), mech);
    } else if (m_selectedSensorPort == -1) {
        const QRectF field = fieldRect(m_sceneAtPress);
        robot.insert(QStringLiteral("startPose"), startPoseOf(robot));
        // The base is the run-time position at the press, not the x in the scene. Only the robot's
        // reference point is held within the field, so its body may reach over the edge: in a
        // field from 0 to 1000, a robot at 950 dragged by 100 stops at 1000.
        robot.insert(QStringLiteral("x"),
                     std::clamp(m_robotPosAtPress.x() + d.x(), field.left(), field.left() + field.width()));
        robot.insert(QStringLiteral("y"),
                     std::clamp(m_robotPosAtPress.y() + d.y(), field.top(), field.top() + field.height()));
        // The run-time heading is written with the position, so a robot that turned during a run
        // is not swung back to its described angle by a move.
        robot.insert(QStringLiteral("angle"), m_robotAngleAtPress);
    } else {
        QJsonArray sensors = robot.value(QLatin1String("sensors")).toArray();
        for (qsizetype k = 0; k < sensors.size(); ++k) {
            QJsonObject s = sensors.at(k).toObject();
            if (s.value(QLatin1String("port")).toInt(0) != m_selectedSensorPort)
                continue;
            s.insert(QStringLiteral("x"), num(s, "x", 0) + ld.x());
            s.insert(QStringLiteral("y"), num(s, "y", 0) + ld.y());
            sensors.replace(k, s);
        }
        robot.insert(QStringLiteral("sensors"), sensors);
    }
    robots.replace(i, robot);
    after.insert(QStringLiteral("robots"), robots);
    setPendingRobot(after, m_selectedSensorPort == -1 ? m_selectedRobot : -1);
}

void Canvas::dragSelectedItem(const QPointF &d)
{
    const QJsonArray items = m_sceneAtPress.value(QLatin1String("items")).toArray();
    if (m_selectedItem >= items.size())
        return;
    // The move is applied before the next paint (or the release), so moves
    // that come faster than frames cost one edit per frame; the last wins.
    m_pendingDragIndex = m_selectedItem;
    // A negative id marks the pending object as an item, which applyPendingDrag then replaces by
    // index rather than by robot id.
    m_pendingRobotId = -1;
    m_pendingDragItem = movedItem(items.at(m_selectedItem).toObject(), d);
    m_dragPending = true;
    update();
}

void Canvas::setPendingRobot(const QJsonObject &scene, int editedRobotId)
{
    // Only the selected robot's description differs from the press's scene.
    const QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
    const int i = robotIndex(robots, m_selectedRobot);
    if (i < 0)
        return;
    // Only the robot's record is queued, not the scene. A later move before the next paint simply
    // overwrites it.
    m_pendingRobotId = m_selectedRobot;
    m_pendingEditedRobot = editedRobotId;
    m_pendingDragItem = robots.at(i).toObject();
    m_dragPending = true;
    update();
}

// Discards only the move not yet applied. Moves that already reached the world stay there, so the
// Escape branch also commits the scene of the press.
void Canvas::dropPendingDrag()
{
    m_dragPending = false;
    m_pendingDragItem = QJsonObject();
}

void Canvas::applyPendingDrag()
{
    if (!m_dragPending)
        return;
    // The flag and the object are cleared before the world is called, so a nested call during the
    // update finds nothing pending and cannot apply the move twice.
    m_dragPending = false;
    const QJsonObject object = std::exchange(m_pendingDragItem, QJsonObject());
    // One typed edit of the dragged item or robot, so a move stays cheap on a
    // large field; the pictures stay decoded, as the drag changes none of them.
    m_keepPictures = true;
    FieldEditResult result;
    if (m_pendingRobotId < 0) {
        result = m_world->apply(FieldEdit::replaceItem(m_pendingDragIndex, object));
    } else {
        result = m_world->apply(FieldEdit::replaceRobot(m_pendingRobotId, object));
        // The typed edit commits as a whole scene with no robot edited, which
        // keeps a robot's run-time pose while its described pose stays; the
        // edited robot is placed at its described pose, as commitScene does.
        const RobotRuntime *runtime = m_world->findRobot(m_pendingRobotId);
        // The second commit is needed only if the whole robot was edited and its run-time pose
        // still differs from the described one. Sensor and mechanism edits carry -1 here and are
        // done after the typed edit.
        if (result.ok && m_pendingEditedRobot >= 0 && runtime) {
            const QJsonObject &d = runtime->robot;
            const QPointF pos(d.value(QLatin1String("x")).toDouble(0), d.value(QLatin1String("y")).toDouble(0));
            if (runtime->position != pos || runtime->angle != d.value(QLatin1String("angle")).toDouble(0)) {
                QJsonObject scene = m_sceneAtPress;
                QJsonArray robots = scene.value(QLatin1String("robots")).toArray();
                const int i = robotIndex(robots, m_pendingRobotId);
                if (i >= 0) {
                    robots.replace(i, object);
                    scene.insert(QStringLiteral("robots"), robots);
                    // The outcome replaces that of the typed edit, so a failure of this second
                    // step is also reported below.
                    result.ok = m_world->updateScene(scene, &result.error, m_pendingEditedRobot);
                }
            }
        }
    }
    m_keepPictures = false;
    if (!result.ok)
        emit statusMessage(result.error);
}

// The pending move is applied first so that the comparison sees the final scene. A click without
// movement leaves the scene equal and records no undo step.
void Canvas::finishDrag()
{
    applyPendingDrag();
    m_draggingSelection = false;
    if (m_world->scene() != m_sceneAtPress) {
        const bool body = m_selectedItem < 0 && m_selectedSensorPort == -1;
        // For a moved body, the undo scene gets the run-time pose from the press. Undoing then
        // brings the robot back to where it was picked up rather than to its older described pose.
        recordUndo(body ? withRobotPose(m_sceneAtPress, m_selectedRobot, m_robotPosAtPress, m_robotAngleAtPress)
                        : m_sceneAtPress);
    }
    emit selectionChanged();
}

void Canvas::mouseReleaseEvent(QMouseEvent *event)
{
    // Kept before the flag is cleared, so that the release of a pan returns early and is not taken
    // for a click or the end of a drawing.
    const bool panned = m_panning;
    m_panning = false;
    setCursor(m_tool == QLatin1String("select") ? Qt::ArrowCursor : Qt::CrossCursor);
    if (panned) {
        event->accept();
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    if (m_startPoseDragRobot >= 0 && left) {
        const int robot = m_startPoseDragRobot;
        m_startPoseDragRobot = -1;
        // An unchanged pose skips placeRobot altogether, and an undo step is recorded only if the
        // placement succeeds.
        if (m_startPoseDragged != m_startPoseAtPress
            && m_world->placeRobot(robot, QPointF(num(m_startPoseDragged, "x", 0), num(m_startPoseDragged, "y", 0)),
                                   num(m_startPoseDragged, "angle", 0)))
            recordUndo(m_sceneAtPress);
        update();
        event->accept();
        return;
    }
    if (m_rotating && left) {
        applyPendingDrag();
        m_rotating = false;
        if (m_world->scene() != m_sceneAtPress)
            recordUndo(m_selectedSensorPort == -1
                           ? withRobotPose(m_sceneAtPress, m_selectedRobot, m_rotationPivot, m_rotationStartAngle)
                           : m_sceneAtPress);
        emit selectionChanged();
    }
    if (m_draggingSelection)
        finishDrag();
    if (m_drawing && left) {
        m_drawing = false;
        // A drag of 4 pixels or less creates nothing, which stops a stray click with a drawing
        // tool from leaving a tiny item. At zoom 0.5 the limit is 8 field units.
        if (vectorLength(m_currentFieldPos - m_pressFieldPos) > 4 / m_zoom) {
            QJsonObject after = m_sceneAtPress;
            QJsonArray items = after.value(QLatin1String("items")).toArray();
            items.append(newItemFromDrag(m_pressFieldPos, m_currentFieldPos));
            after.insert(QStringLiteral("items"), items);
            commitScene(after, -1);
            recordUndo(m_sceneAtPress);
            m_selectedItem = int(items.size() - 1);
            m_selectedSensorPort = -1;
            emit selectionChanged();
        }
    }
    // Under 4 pixels of travel counts as a click and opens the settings of the selected sensor or
    // the properties of the selected item. Pans and start marker drags have returned before this
    // point.
    if (left && !m_running && vectorLength(event->position() - m_pressPos) < 4) {
        if (m_selectedSensorPort > 0 && m_selectedItem < 0)
            emit sensorSettingsRequested(m_selectedRobot, m_selectedSensorPort, event->globalPosition().toPoint());
        else if (m_selectedItem >= 0)
            showSelectionProperties();
    }
    update();
}

void Canvas::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl the event is left unaccepted, so Qt can offer it to the parent widget.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // An exponential factor makes equal steps up and down cancel out. An angle delta of 120 zooms
    // by about 1.2, and one of -120 by the inverse.
    zoomAt(event->position(), std::pow(1.0015, event->angleDelta().y()));
    event->accept();
}

void Canvas::keyPressEvent(QKeyEvent *event)
{
    // Keys act on the scene the drag shows; Escape takes a drag back instead.
    if (event->key() != Qt::Key_Escape)
        applyPendingDrag();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift is checked first, so it wins when both modifiers are held. The value is used only by
    // the rotation keys.
    const double step = (mods & Qt::ShiftModifier) ? 90 : (mods & Qt::ControlModifier) ? 45 : 1;
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        deleteSelection();
    } else if (event->key() == Qt::Key_Escape) {
        // A drag in progress goes back to the scene of its press, unrecorded.
        if (m_draggingSelection) {
            // The waiting move is dropped before the scene is restored; left pending, it would be
            // applied again at the next paint. The commit is still needed because earlier moves of
            // the same drag may already be in the world.
            dropPendingDrag();
            if (!m_running && m_world->scene() != m_sceneAtPress)
                commitScene(m_sceneAtPress, -1);
        }
        m_drawing = false;
        m_draggingSelection = false;
        setTool(QStringLiteral("select"));
    } else if (event->key() == Qt::Key_R || event->key() == Qt::Key_Right) {
        rotateSelection(step);
    } else if (event->key() == Qt::Key_Left) {
        rotateSelection(-step);
    } else if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
        zoomIn();
    } else if (event->key() == Qt::Key_Minus) {
        zoomOut();
    } else if (event->key() == Qt::Key_0) {
        fitToView();
    } else if (event->key() == Qt::Key_D && (mods & Qt::ControlModifier)) {
        duplicateSelection();
    } else {
        // Keys without a meaning here, including D without Ctrl, go to the base class and skip the
        // accept below, so they stay available to parent widgets.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace studio
