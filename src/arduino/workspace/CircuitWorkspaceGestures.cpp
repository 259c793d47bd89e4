// The pointer dispatch of the circuit view: turning a part with the handle,
// holding a part's own control, editing a wire's route or ends, drawing
// wires, dragging route points and moving parts.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <numbers>

namespace studio::arduino {

namespace {

// Turns presses, moves, releases and double clicks, given in scene coordinates, into edits of the
// circuit document. A press picks one gesture and leaves its mark in shared state: controlPartId,
// wireEdit.mode, rotatingPartId, draggedWaypoint or moveStartPositions. The move and release
// handlers test those marks in that same order, so a new gesture needs its mark set, tested and
// cleared in all three. Wire drawing differs: it lives in wireStart and goes on across several
// clicks. Control, rotation and wire edits are recorded against a snapshot taken before the
// document changed, and the handlers return true when they used the event.
constexpr double kDegrees = 180.0 / std::numbers::pi;
// Counts the stored route points alone; a polyline also carries the two pin ends, hence the + 2
// where a dragged route is checked.
constexpr qsizetype kRouteLimit = 1000;

// Gives 1 for a horizontal step, 2 for a vertical one and 0 for a slanted or zero-length one: (40,
// 0) gives 1, (3, 4) and (0, 0) give 0.
int segmentOrientation(QPointF d)
{
    if (std::abs(d.y()) < 0.001 && std::abs(d.x()) >= 0.001)
        return 1;
    if (std::abs(d.x()) < 0.001 && std::abs(d.y()) >= 0.001)
        return 2;
    return 0;
}

// A junction is a part item too. pressOnCircuit skips it, so a press there can reach the wire
// instead of starting a part move.
bool isJunction(const PartItem *item)
{
    return item->type == QLatin1String("wire-junction");
}

} // namespace

// The order of the tests is the priority of the targets: the rotation handle, then controls and
// the selected wire's ends, then pins, then the rest of the circuit. While a wire is drawn,
// controls and wire ends are left out and a click off pins either finishes the wire or bends it.
bool CircuitWorkspace::Impl::handlePress(QPointF scenePos, Qt::MouseButton button)
{
    const bool drawing = !wireStart.component.isEmpty();
    // The right button only cancels here; with nothing to cancel it falls through to the
    // left-button test and stays unhandled.
    if (button == Qt::RightButton && drawing) {
        cancelWireDrawing(true);
        return true;
    }
    if (button == Qt::RightButton && wireEdit.mode != 0) {
        cancelWireEdit();
        return true;
    }
    if (button != Qt::LeftButton || !scene)
        return false;
    if (view)
        view->setFocus();

    if (rotationHandle && rotationHandle->shape().contains(rotationHandle->mapFromScene(scenePos))) {
        beginRotation(scenePos);
        return true;
    }

    const QList<QGraphicsItem *> under = scene->items(scenePos);
    // The ends of the selected wire lie on pins, so they must be tried before pinAt, or a press
    // there would always count as a pin click. A press that never becomes a drag is handed back to
    // pinClicked by finishWireEdit.
    if (!drawing && (pressControlAt(under, scenePos) || beginWireEdit(scenePos)))
        return true;

    if (PinItem *pin = pinAt(scenePos)) {
        pinClicked(pin->ref());
        return true;
    }

    if (!drawing)
        return pressOnCircuit(under, scenePos);

    // The empty id excludes no wire: a click on any of them ends the drawn wire there.
    const WireHit hit = wireAt(scenePos, QString());
    if (!hit.wireId.isEmpty()) {
        finishWireAt(PinRef(), hit);
        return true;
    }
    // A click on free space adds a bend. One that snaps to the same grid point as the last bend
    // adds nothing, so a double click makes no zero-length segment; at the point limit the click
    // is still consumed.
    const QPointF bend = snapToGrid(scenePos);
    if ((wireRoute.isEmpty() || wireRoute.last() != bend) && wireRoute.size() < kCircuitRoutePointLimit)
        wireRoute.append(bend);
    wireCursor = scenePos;
    updateWirePreview();
    return true;
}

// A press on the rotation handle: the selected part turns about its centre.
void CircuitWorkspace::Impl::beginRotation(QPointF scenePos)
{
    rotatingPartId = selectedPartId();
    PartItem *item = partItems.value(rotatingPartId);
    const CircuitComponent *component = document.component(rotatingPartId);
    if (item && component) {
        beginGesture();
        // The centre is kept twice: in the part's own coordinates, to find its offset at each new
        // angle, and in the scene, as the point that must stay still.
        rotationPivotLocal = item->outline.boundingRect().center();
        rotationPivot = item->mapToScene(rotationPivotLocal);
        rotationStart = component->rotation;
        // Only the change from this angle turns the part, so it does not jump to the pointer when
        // grabbed.
        rotationGrabAngle = std::atan2(scenePos.y() - rotationPivot.y(), scenePos.x() - rotationPivot.x()) * kDegrees;
        if (componentPopover)
            componentPopover->hide();
    } else {
        rotatingPartId.clear();
    }
}

// A press on a part's control (a button, a slider): false for none there.
bool CircuitWorkspace::Impl::pressControlAt(const QList<QGraphicsItem *> &under, QPointF scenePos)
{
    // Parts without a control at the point are passed over, so a control on a part further down is
    // still found.
    for (QGraphicsItem *graphic : under) {
        auto *part = dynamic_cast<PartItem *>(graphic);
        if (!part || part == dragPreview)
            continue;
        const QPointF local = part->mapFromScene(scenePos);
        const int index = controlAt(part->controls, local);
        if (index < 0)
            continue;
        // Taken before the press changes any parameter; endControlGesture records the whole
        // gesture against it.
        controlStartState = snapshot();
        controlPartId = part->id;
        // Kept as a copy because applyControlParameters rebuilds the part's control list during
        // the gesture.
        pressedControl = part->controls.at(index);
        propertiesKey.clear();
        scene->clearSelection();
        part->setSelected(true);
        updateRotationHandle();
        if (componentPopover)
            componentPopover->hide();
        applyControlParameters(part->id, pressControl(pressedControl, part->parameters, local));
        return true;
    }
    return false;
}

// A press off pins while no wire is drawn: a waypoint, a small part, a
// wire, then any other part (a breadboard), in that order.
bool CircuitWorkspace::Impl::pressOnCircuit(const QList<QGraphicsItem *> &under, QPointF scenePos)
{
    // Route handles come first, so one lying on a wire is dragged rather than the segment below
    // it.
    for (QGraphicsItem *graphic : under) {
        if (auto *handle = dynamic_cast<WaypointItem *>(graphic)) {
            draggedWaypoint = handle;
            draggedWaypointWire = handle->data(ItemIdentity).toString();
            beginGesture();
            return true;
        }
    }
    for (QGraphicsItem *graphic : under) {
        auto *part = dynamic_cast<PartItem *>(graphic);
        if (!part || part == dragPreview || !part->definition || isJunction(part)
            || part->definition->model == QLatin1String("breadboard"))
            continue;
        const QRectF outline = part->outline.boundingRect();
        // Both sides must be under 120, measured in the part's own coordinates, so rotation does
        // not matter. A 100 by 100 part wins over a wire crossing it; a 130 by 20 part is tried
        // only after the wires.
        if (outline.width() < 120 && outline.height() < 120) {
            beginPartMove(part, scenePos);
            return true;
        }
    }
    const WireHit hit = wireAt(scenePos, QString());
    if (!hit.wireId.isEmpty()) {
        pressOnWire(hit, scenePos);
        return true;
    }
    // Takes what the first pass left out: breadboards, large parts and parts without a definition.
    for (QGraphicsItem *graphic : under) {
        auto *part = dynamic_cast<PartItem *>(graphic);
        if (part && part != dragPreview && !isJunction(part)) {
            beginPartMove(part, scenePos);
            return true;
        }
    }
    return false;
}

// A press on a part that is already selected keeps the selection, so the whole group moves; any
// other part becomes the only one selected.
void CircuitWorkspace::Impl::beginPartMove(PartItem *item, QPointF scenePos)
{
    if (!item->isSelected()) {
        scene->clearSelection();
        item->setSelected(true);
    }
    pressedPartId = item->id;
    pressScenePos = scenePos;
    moveStartPositions.clear();
    // Read after the selection is settled. Ids that have no part item are left out.
    for (const QString &id : selectedIds())
        if (PartItem *selected = partItems.value(id))
            moveStartPositions.insert(id, selected->pos());
    beginGesture();
    updateProperties();
}

// Shows the gesture in progress, or tracks the hovered pin when there is none. With a control, a
// wire edit or a rotation active the move is consumed even if its part or wire can no longer be
// found.
bool CircuitWorkspace::Impl::handleMove(QPointF scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!controlPartId.isEmpty()) {
        if (PartItem *item = partItems.value(controlPartId))
            applyControlParameters(controlPartId,
                                   dragControl(pressedControl, item->parameters, item->mapFromScene(scenePos)));
        return true;
    }
    if (wireEdit.mode != 0) {
        moveWireEdit(scenePos);
        return true;
    }
    if (!rotatingPartId.isEmpty()) {
        PartItem *item = partItems.value(rotatingPartId);
        CircuitComponent *component = document.mutableComponent(rotatingPartId);
        if (item && component) {
            // The starting rotation plus the pointer's turn about the pivot. Starting at 90,
            // grabbed at -90 and moved to 0, the part stands at 90 + 0 + 90 = 180.
            double angle = rotationStart
                           + std::atan2(scenePos.y() - rotationPivot.y(), scenePos.x() - rotationPivot.x()) * kDegrees
                           - rotationGrabAngle;
            // Shift wins when both keys are held. The resulting angle is rounded, not the change:
            // 100 with Ctrl becomes 90, whatever the start was.
            const double step = (modifiers & Qt::ShiftModifier) ? 90 : (modifiers & Qt::ControlModifier) ? 45 : 0;
            if (step > 0)
                angle = std::round(angle / step) * step;
            // fmod keeps the sign of its argument, so 720 is added first to bring negative angles
            // into range: -30 becomes 690 and then 330.
            angle = std::fmod(angle + 720, 360);
            const double radians = angle / kDegrees;
            // The centre's offset from the part's origin at the new angle. Taking it from the
            // pivot gives the position that holds the centre still: a local centre (20, 10) at 90
            // degrees turns to (-10, 20), so with the pivot at (100, 100) the part goes to (110,
            // 80).
            const QPointF turned(
                rotationPivotLocal.x() * std::cos(radians) - rotationPivotLocal.y() * std::sin(radians),
                rotationPivotLocal.x() * std::sin(radians) + rotationPivotLocal.y() * std::cos(radians));
            // The document is written on every move, not just the item, so the release has only to
            // record the result.
            component->rotation = angle;
            component->position = rotationPivot - turned;
            item->setRotation(angle);
            item->setPos(component->position);
            refreshWirePaths();
            updateRotationHandle();
            refreshPinStates();
        }
        return true;
    }
    if (draggedWaypoint) {
        draggedWaypoint->setPos(snapToGrid(scenePos));
        return true;
    }
    // No part is being moved, so this is hovering or wire drawing. Pin states are refreshed only
    // when the hovered pin changes, and the event is consumed only while a wire is drawn.
    if (moveStartPositions.isEmpty()) {
        wireCursor = scenePos;
        PinItem *pin = pinAt(scenePos);
        const PinRef hovered = pin ? pin->ref() : PinRef();
        if (!(hovered == hoveredPin)) {
            hoveredPin = hovered;
            refreshPinStates();
        }
        updateWirePreview();
        return !wireStart.component.isEmpty();
    }
    // Positions come from the start plus the whole distance, never from the previous move, so
    // errors do not add up.
    const QPointF delta = scenePos - pressScenePos;
    for (auto it = moveStartPositions.cbegin(); it != moveStartPositions.cend(); ++it)
        if (PartItem *item = partItems.value(it.key()))
            item->setPos(it.value() + delta);
    positionComponentPopover();
    return true;
}

// Ends the gesture that handlePress began, testing the marks in the same order as handleMove.
bool CircuitWorkspace::Impl::handleRelease(QPointF scenePos, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return false;
    if (!controlPartId.isEmpty()) {
        endControlGesture();
        return true;
    }
    if (wireEdit.mode != 0) {
        finishWireEdit(scenePos);
        return true;
    }
    if (!rotatingPartId.isEmpty()) {
        rotatingPartId.clear();
        // The scene already shows the turned part, so no rebuild is asked for, but the run is
        // reset.
        record(gestureStartState, QStringLiteral("Поворот"), false, true);
        positionComponentPopover();
        refreshPinStates();
        updateProperties();
        return true;
    }
    if (pressedPartId.isEmpty() && !draggedWaypoint)
        return !wireStart.component.isEmpty();
    // The marks are cleared before finishMove, which therefore runs with no part or waypoint drag
    // in progress.
    pressedPartId.clear();
    draggedWaypointWire.clear();
    moveStartPositions.clear();
    draggedWaypoint = nullptr;
    finishMove();
    return true;
}

// Opens the graph of a scope probe, or else adds a route point to the wire under the pointer.
bool CircuitWorkspace::Impl::handleDoubleClick(QPointF scenePos)
{
    const bool drawing = !wireStart.component.isEmpty();
    if (scene) {
        for (QGraphicsItem *graphic : scene->items(scenePos)) {
            auto *part = dynamic_cast<PartItem *>(graphic);
            if (!part || part == dragPreview)
                continue;
            // The topmost part decides: if it has no probe, parts below it are not asked and the
            // wire is tried instead.
            if (part->probeIndex < 0)
                break;
            if (drawing)
                cancelWireDrawing(false);
            showOutputPage(scope);
            scope->openProbeGraph(part->id);
            return true;
        }
    }
    if (drawing || pinAt(scenePos))
        return false;
    const WireHit hit = wireAt(scenePos, QString());
    const CircuitWire *found = findWire(hit.wireId);
    if (!found)
        return false;
    // A wire that is already full is left as it is, yet the double click still counts as handled.
    if (found->route.size() < kRouteLimit) {
        const QList<QPointF> poly = wirePolyline(*found);
        const int i = hit.segmentIndex;
        // A point equal to either end of the segment would only duplicate it.
        if (i >= 0 && i + 1 < poly.size() && hit.point != poly.at(i) && hit.point != poly.at(i + 1)) {
            const GraphState before = snapshot();
            for (CircuitWire &wire : document.wires) {
                if (wire.id == hit.wireId) {
                    // The polyline starts with the pin, so segment i lies just before route point
                    // i. With route A, B the polyline is from, A, B, to; a hit on segment 1
                    // inserts at 1 and gives A, P, B.
                    wire.route.insert(i, hit.point);
                    break;
                }
            }
            record(before, QStringLiteral("Маршрут провода"), true, true);
        }
    }
    return true;
}

// Only the selected wire can be taken by its ends. On a wire so short that both ends are in reach
// the nearer one is taken, and a tie goes to the from end.
bool CircuitWorkspace::Impl::beginWireEdit(QPointF scenePos)
{
    const CircuitWire *wire = findWire(selectedWireId());
    if (!wire)
        return false;
    const double tolerance = hitTolerance(11);
    const double dFrom = QLineF(scenePos, document.pinPosition(wire->from)).length();
    const double dTo = QLineF(scenePos, document.pinPosition(wire->to)).length();
    if (std::min(dFrom, dTo) > tolerance)
        return false;
    // Modes: 0 is no edit, 1 a segment drag, 2 the from end, 3 the to end. The last field stays
    // false until the pointer has moved far enough to count as a drag.
    wireEdit = WireEdit{wire->id, scenePos, -1, dFrom <= dTo ? 2 : 3, false};
    return true;
}

void CircuitWorkspace::Impl::pressOnWire(const WireHit &hit, QPointF scenePos)
{
    WireItem *item = wireItems.value(hit.wireId);
    const CircuitWire *wire = findWire(hit.wireId);
    if (!item || !wire)
        return;
    if (!item->isSelected()) {
        scene->clearSelection();
        item->setSelected(true);
    }
    const QList<QPointF> poly = wirePolyline(*wire);
    const int i = hit.segmentIndex;
    // A slanted or zero-length segment has no direction to slide in, so the press only selects the
    // wire.
    if (i >= 0 && i + 1 < poly.size() && segmentOrientation(poly.at(i + 1) - poly.at(i)) != 0)
        wireEdit = WireEdit{wire->id, scenePos, i, 1, false};
    updateProperties();
}

// Returns the full polyline, pin ends included, worked out from the stored wire and the whole
// drag, so preview and release share it and repeated calls do not add up. A straight wire from (0,
// 0) to (100, 0) dragged down by 20 becomes (0, 0), (0, 20), (100, 20), (100, 0).
QList<QPointF> CircuitWorkspace::Impl::draggedSegmentRoute(const CircuitWire &wire, QPointF scenePos) const
{
    QList<QPointF> poly = wirePolyline(wire);
    const int i = wireEdit.segmentIndex;
    if (i < 0 || i + 1 >= poly.size())
        return poly;
    const int o = segmentOrientation(poly.at(i + 1) - poly.at(i));
    // The distance is snapped, not the position, so a segment off the grid keeps its offset. A
    // horizontal segment then moves only up and down, a vertical one only sideways.
    const QPointF delta = snapToGrid(scenePos - wireEdit.grabPoint);
    const QPointF shift = o == 1 ? QPointF(0, delta.y()) : QPointF(delta.x(), 0);
    if (shift.x() == 0 && shift.y() == 0)
        return poly;
    const QPointF a = poly.at(i);
    const QPointF b = poly.at(i + 1);
    // The old corner must stay when it is a pin end, which cannot move, or when the neighbour runs
    // the same way and would be pulled slanted. Otherwise the corner itself moves and the
    // neighbour stretches.
    const bool keepBefore = i == 0 || segmentOrientation(poly.at(i) - poly.at(i - 1)) == o;
    const bool keepAfter = i + 2 == poly.size() || segmentOrientation(poly.at(i + 2) - poly.at(i + 1)) == o;
    // The far end goes first: an insertion for the near end would shift its index.
    if (keepAfter)
        poly.insert(i + 1, b + shift);
    else
        poly[i + 1] = b + shift;
    if (keepBefore)
        poly.insert(i + 1, a + shift);
    else
        poly[i] = a + shift;
    // Sliding a segment back into line can leave equal neighbours. Walking from the end keeps the
    // indices still to be visited valid.
    for (qsizetype k = poly.size() - 1; k >= 1; --k)
        if (poly.at(k) == poly.at(k - 1))
            poly.removeAt(k);
    return poly;
}

// Changes only the drawn path; the document keeps the old route until finishWireEdit.
void CircuitWorkspace::Impl::moveWireEdit(QPointF scenePos)
{
    const CircuitWire *wire = findWire(wireEdit.wireId);
    WireItem *item = wireItems.value(wireEdit.wireId);
    if (!wire || !item)
        return;
    if (!wireEdit.dragging) {
        // Scene distance times the zoom gives screen distance, so the drag threshold feels the
        // same at any zoom: 4 scene units at zoom 2 count as 8.
        const double scale = view ? view->transform().m11() : 1.0;
        if (QLineF(wireEdit.grabPoint, scenePos).length() * scale < QApplication::startDragDistance())
            return;
        wireEdit.dragging = true;
        if (componentPopover)
            componentPopover->hide();
    }
    if (wireEdit.mode == 1) {
        item->setPath(polylinePath(draggedSegmentRoute(*wire, scenePos)));
        return;
    }
    QList<QPointF> poly = wirePolyline(*wire);
    PinItem *pin = pinAt(scenePos);
    const PinRef hovered = pin ? pin->ref() : PinRef();
    if (!(hovered == hoveredPin)) {
        hoveredPin = hovered;
        refreshPinStates();
    }
    QPointF end;
    if (pin) {
        end = pin->scenePos();
    } else {
        // The wire's own id is excluded, so its end does not catch on itself. A pin is preferred
        // to a wire, and a wire to the grid.
        const WireHit hit = wireAt(scenePos, wire->id);
        end = hit.wireId.isEmpty() ? snapToGrid(scenePos) : hit.point;
    }
    if (wireEdit.mode == 2)
        poly.first() = end;
    else
        poly.last() = end;
    item->setPath(polylinePath(poly));
}

// Runs the move once more at the release point, so a jump straight to the release still passes the
// drag threshold, then commits or refuses the edit.
void CircuitWorkspace::Impl::finishWireEdit(QPointF scenePos)
{
    moveWireEdit(scenePos);
    const WireEdit edit = wireEdit;
    const CircuitWire *wire = findWire(edit.wireId);
    if (!wire) {
        cancelWireEdit();
        return;
    }
    // Must precede splitWireAt: it is both the undo state and what a refused end is restored from.
    const GraphState before = snapshot();
    if (edit.mode == 1) {
        if (!edit.dragging) {
            cancelWireEdit();
            return;
        }
        const QList<QPointF> poly = draggedSegmentRoute(*wire, scenePos);
        if (poly.size() < 2 || poly.size() > kRouteLimit + 2) {
            cancelWireEdit();
            return;
        }
        // The first and last points belong to the pins and are not stored in the route.
        for (CircuitWire &w : document.wires)
            if (w.id == edit.wireId)
                w.route = poly.mid(1, poly.size() - 2);
        cancelWireEdit();
        record(before, QStringLiteral("Маршрут провода"), true, true);
        return;
    }
    // Copied as values, since splitWireAt may change the wire list that the pointer leads into.
    const PinRef moving = edit.mode == 2 ? wire->from : wire->to;
    const PinRef fixed = edit.mode == 2 ? wire->to : wire->from;
    // A press without a drag is the pin click that beginWireEdit had intercepted.
    if (!edit.dragging) {
        cancelWireEdit();
        pinClicked(moving);
        return;
    }
    PinRef target;
    if (PinItem *pin = pinAt(scenePos))
        target = pin->ref();
    else
        target = splitWireAt(wireAt(scenePos, edit.wireId));
    // Refused are no target, the end's old pin, the wire's other end, and a pair that another wire
    // already joins.
    if (target.component.isEmpty() || target == moving || target == fixed || wireJoins(fixed, target, edit.wireId)) {
        // Nothing changes: a split made for the refused end goes as well.
        document.components = before.components;
        document.wires = before.wires;
        cancelWireEdit();
        return;
    }
    // The wire is looked up again by id because the split may have altered the list.
    for (CircuitWire &w : document.wires) {
        if (w.id != edit.wireId)
            continue;
        if (edit.mode == 2)
            w.from = target;
        else
            w.to = target;
        break;
    }
    // The end may have left a junction without use; removing it before the record keeps it in the
    // same undo step.
    removeOrphanJunctions();
    cancelWireEdit();
    record(before, QStringLiteral("Переподключение провода"), true, true);
}

// Also the normal end of an edit: it clears the state and draws the wires from the document again,
// which discards the preview.
void CircuitWorkspace::Impl::cancelWireEdit()
{
    wireEdit = WireEdit();
    hoveredPin = PinRef();
    refreshWirePaths();
    refreshPinStates();
    updateProperties();
}

// Merges the changes from a control's press, drag or release into the component, then brings its
// item, the popover and the readings into step. Empty changes or an unknown component do nothing.
void CircuitWorkspace::Impl::applyControlParameters(const QString &componentId, const QJsonObject &changes)
{
    CircuitComponent *component = document.mutableComponent(componentId);
    if (changes.isEmpty() || !component)
        return;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        component->parameters.insert(it.key(), it.value());
    if (PartItem *item = partItems.value(componentId)) {
        // The next dragControl or releaseControl reads the item's parameters, so they must follow
        // the document at once.
        item->parameters = component->parameters;
        if (item->definition)
            item->controls = componentControls(*item->definition, item->parameters);
        QJsonObject live = item->liveState;
        // With no run to measure again, a reading taken in the old mode no longer holds; it is
        // marked invalid both on the item and among the run's values.
        if (!simulationRunning && component->type == QLatin1String("multimeter")
            && changes.contains(QLatin1String("mode"))) {
            live.insert(QStringLiteral("_measurementInvalid"), true);
            run.markValue(componentId + QStringLiteral("/measurementInvalid"), 1);
        }
        // Likewise, a stopped source drops the output values that belonged to its earlier
        // settings.
        if (!simulationRunning && component->type == QLatin1String("voltage-source")) {
            for (const char *name : {"outputVolts", "currentAmperes", "currentLimited"}) {
                live.remove(QLatin1Char('_') + QLatin1String(name));
                run.removeValue(componentId + QLatin1Char('/') + QLatin1String(name));
            }
        }
        item->setLiveState(live);
    }
    if (componentId == selectedPartId() && componentPopover) {
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            const QString name = QStringLiteral("parameter_") + it.key();
            if (auto *number = componentPopover->findChild<QDoubleSpinBox *>(name)) {
                auto *unit = componentPopover->findChild<QComboBox *>(QStringLiteral("unit_") + it.key());
                // The field shows the value in the chosen unit: 4700 with a factor of 1000 shows
                // 4.7. A missing unit or a zero factor counts as 1.
                const double factor = unit ? unit->currentData().toDouble() : 1.0;
                // Blocks the field's signals, so this update does not come back as an edit by the
                // user.
                const QSignalBlocker blocker(number);
                number->setValue(it.value().toDouble() / (factor != 0 ? factor : 1.0));
            } else if (auto *check = componentPopover->findChild<QCheckBox *>(name)) {
                const QSignalBlocker blocker(check);
                check->setChecked(it.value().toBool(false));
            } else if (auto *line = componentPopover->findChild<QLineEdit *>(name)) {
                const QSignalBlocker blocker(line);
                line->setText(it.value().toString());
            } else if (auto *choice = componentPopover->findChild<QComboBox *>(name)) {
                const int row =
                    choice->findData(it.value().toVariant(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
                // A value that is not among the choices leaves the box as it was.
                if (row >= 0) {
                    const QSignalBlocker blocker(choice);
                    choice->setCurrentIndex(row);
                }
            }
        }
    }
    updateModified();
    if (outputTabs && outputTabs->isVisible() && outputTabs->currentWidget() == readingsTable)
        updateReadings();
}

void CircuitWorkspace::Impl::endControlGesture()
{
    if (controlPartId.isEmpty())
        return;
    // The mark is cleared first, and the release may change parameters once more. Recording after
    // that makes press, drag and release one undo step, without resetting the run, so controls can
    // be worked while it goes on.
    const QString id = controlPartId;
    controlPartId.clear();
    if (PartItem *item = partItems.value(id))
        applyControlParameters(id, releaseControl(pressedControl, item->parameters));
    record(controlStartState, QStringLiteral("Управление компонентом"), false, false);
    updateRotationHandle();
}

} // namespace studio::arduino
