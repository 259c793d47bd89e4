// Recording edits, undo, the scene rebuild, hit tests, wire drawing and the
// selection commands of the circuit page.
#include "arduino/circuit/Contacts.h"
#include "arduino/circuit/Netlist.h"
#include "arduino/circuit/PinKey.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Localization.h"
#include "core/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QTableWidget>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

const QString kJunctionType = QStringLiteral("wire-junction");
const QString kSelectionMime = QStringLiteral("application/x-kelvaris-circuit-selection");
// Counted in bytes and equal to 32 MiB. copySelection and pasteSelection both test against it, so
// a selection that was small enough to copy is not refused for its size when it is pasted back.
constexpr qsizetype kClipboardLimit = 33554432;

// One undo step that holds the whole component and wire lists from before and after an edit, not a
// description of the change. Undo and redo both hand a complete state to the callback, so a step
// does not depend on what kind of edit made it.
class GraphCommand : public QUndoCommand
{
public:
    GraphCommand(GraphState before_, GraphState after_, std::function<void(const GraphState &)> apply_,
                 const QString &text)
        : before(std::move(before_))
        , after(std::move(after_))
        , apply(std::move(apply_))
    {
        // The text is translated once, when the command is created, so steps already on the stack
        // keep the language they were made in.
        setText(Localization::translate(text));
    }
    ~GraphCommand() override = default;
    void undo() override { apply(before); }
    void redo() override
    {
        // QUndoStack::push() calls redo() at once, but by then record() has already changed the
        // document and updated the scene. Without this skip every edit would be applied a second
        // time, with a full scene rebuild even where record() was asked not to do one. Later
        // redo() calls, which follow an undo, go through.
        if (skipNextRedo) {
            skipNextRedo = false;
            return;
        }
        apply(after);
    }

private:
    GraphState before;
    GraphState after;
    std::function<void(const GraphState &)> apply;
    bool skipNextRedo = true;
};

// Serialises the two lists so that record() can compare states as bytes. The other document fields
// keep their defaults on both sides, so a difference in them does not count as an edit here.
QByteArray graphJson(const GraphState &state)
{
    CircuitDocument document;
    document.components = state.components;
    document.wires = state.wires;
    return workspace::compactDocumentJson(document);
}

} // namespace

// Covers components and wires only. Document settings such as physicalContacts are outside the
// snapshot and therefore outside undo.
GraphState CircuitWorkspace::Impl::snapshot() const
{
    return GraphState{document.components, document.wires};
}

void CircuitWorkspace::Impl::clearRunDisplay()
{
    run.forgetSolution();
    runInputsCurrent = false;
    dropRunDisplay();
    if (readingsTable)
        readingsTable->setRowCount(0);
}

// Common end of the editing commands: the caller takes a snapshot, changes the document directly,
// then passes the old snapshot here. Pass rebuild when parts or wires were added, removed or
// turned, because the other path refreshes only parameters and colours on the items that already
// exist. Pass resetRun when the edit makes the shown results stale.
void CircuitWorkspace::Impl::record(const GraphState &before, const QString &text, bool rebuild, bool resetRun)
{
    // Has to come before the snapshot, so that the recoloured wires are part of the state that
    // redo restores.
    refreshAutomaticWireColors();
    const GraphState after = snapshot();
    // An edit that changes nothing, such as a drag that ends where it began or a rotation with no
    // part selected, leaves no undo step, does not stop the simulation and emits no signal.
    if (graphJson(before) == graphJson(after))
        return;
    if (resetRun) {
        stopSimulation();
        clearRunDisplay();
        // The items outlive this call when rebuild is false, so their live state must be wiped one
        // by one or they would go on showing the stopped run.
        for (PartItem *item : std::as_const(partItems)) {
            item->intensity = 0;
            item->setLiveState(QJsonObject());
        }
        updatePartReadings();
    }
    if (rebuild) {
        rebuildScene();
    } else {
        // Position and rotation are not copied to the items on this path. A moved part has already
        // reported its position through its own callback, so item and document agree by now.
        for (auto it = partItems.begin(); it != partItems.end(); ++it) {
            if (const CircuitComponent *component = document.component(it.key())) {
                it.value()->parameters = component->parameters;
                it.value()->update();
            }
        }
        for (const CircuitWire &wire : std::as_const(document.wires)) {
            if (WireItem *item = wireItems.value(wire.id)) {
                item->colour = wire.color;
                item->update();
            }
        }
    }
    // The command calls back into this object through the captured pointer, so it must not be
    // undone or redone after the object is gone.
    undoStack->push(new GraphCommand(
        before, after, [this](const GraphState &state) { applyState(state); }, text));
    updateModified();
    emit owner->circuitChanged();
}

// Target of undo and redo. It bypasses record(), since pushing a new command while the stack is
// stepping would destroy the history. The scene is always rebuilt because the restored state may
// differ from the current one in any way.
void CircuitWorkspace::Impl::applyState(const GraphState &state)
{
    stopSimulation();
    clearRunDisplay();
    document.components = state.components;
    document.wires = state.wires;
    rebuildScene();
    updateModified();
    emit owner->circuitChanged();
}

void CircuitWorkspace::Impl::refreshAutomaticWireColors()
{
    if (document.wires.isEmpty())
        return;
    // Only the start pin's own name decides, not the net it joins.
    auto isGround = [](const QString &name) {
        // The comparison ignores case. "gnd2" becomes "GND2" and matches by prefix, whereas
        // "AGND", "DGND" and "PGND" must match in full, so "AGND1" is not ground. A wire drawn
        // from GND to D13 turns black, and the same wire drawn from D13 to GND turns red.
        const QString upper = name.toUpper();
        return upper.startsWith(QLatin1String("GND")) || upper == QLatin1String("AGND")
               || upper == QLatin1String("DGND") || upper == QLatin1String("PGND");
    };
    for (CircuitWire &wire : document.wires) {
        // A wire with a colour of its own is left alone; record() would otherwise overwrite it on
        // the next edit of anything.
        if (!wire.automaticColor)
            continue;
        const CircuitComponent *start = document.component(wire.from.component);
        const bool ground = start && componentDefinition(start->type) && isGround(wire.from.pin);
        wire.color = ground ? QColor(Qt::black) : QColor(0xdd, 0x3c, 0x40);
    }
}

// Works out where a part would land without moving it: first the grid, then a pull towards
// contacts near that grid point. An id that is not in the document gets the grid point alone.
QPointF CircuitWorkspace::Impl::placementPosition(const QString &componentId, QPointF proposed)
{
    const QPointF grid = snapToGrid(proposed);
    CircuitComponent *component = document.mutableComponent(componentId);
    if (!component)
        return grid;
    // The contact search reads the part from the document, so the part is put at the grid point
    // for the length of the call and then put back. Leaving out the restore would change the
    // document behind the back of record().
    const QPointF kept = component->position;
    component->position = grid;
    const QPointF snapped = snapComponentToContacts(document, componentId, grid, 7.25);
    component->position = kept;
    return snapped;
}

// The press, drag, rotation and move under way end with the scene.
void CircuitWorkspace::Impl::dropGestureState()
{
    pressedPartId.clear();
    draggedWaypointWire.clear();
    draggedWaypoint = nullptr;
    rotatingPartId.clear();
    controlPartId.clear();
    rotationHandle = nullptr;
    moveStartPositions.clear();
}

// A wire being drawn ends with the scene; the view selects again.
void CircuitWorkspace::Impl::dropWireDrawing()
{
    // Only the pointer is dropped; the item itself is deleted by the scene->clear() that follows
    // in rebuildScene(). Where the scene stays, cancelWireDrawing() has to be used instead, as it
    // deletes the preview too.
    wirePreview = nullptr;
    wireStart = PinRef();
    wireRoute.clear();
    hoveredPin = PinRef();
    if (view) {
        view->setDragMode(QGraphicsView::RubberBandDrag);
        view->viewport()->unsetCursor();
    }
}

void CircuitWorkspace::Impl::addPartItem(const CircuitComponent &component, bool selected)
{
    auto *item = new PartItem(
        component, componentDefinition(component.type), [this](const PinRef &pin) { pinClicked(pin); },
        [this] { beginGesture(); },
        [this](const QString &id, QPointF position) {
            // Position changes reported while the scene is being filled are not user moves.
            // Letting them through would write to the document and refresh wires and pins from
            // half-filled item maps.
            if (rebuilding)
                return;
            // During a drag the document follows the part live and without an undo step.
            // finishMove() later records the whole drag as one step against the state saved by
            // beginGesture().
            if (CircuitComponent *moved = document.mutableComponent(id)) {
                moved->position = position;
                refreshWirePaths();
                refreshPinStates();
                positionComponentPopover();
            }
        },
        [this] { finishMove(); },
        [this](const QString &id, QPointF proposed) {
            // The part being rotated keeps the position it asks for; snapping it to the grid or to
            // contacts would make it jump while it turns.
            if (id == rotatingPartId)
                return proposed;
            return placementPosition(id, proposed);
        });
    item->lightTheme = lightTheme;
    item->imageCache = &partImages;
    scene->addItem(item);
    partItems.insert(component.id, item);
    item->setSelected(selected);
}

void CircuitWorkspace::Impl::addWireItem(const CircuitWire &wire, bool selected)
{
    auto *item = new WireItem(wire.id);
    item->colour = wire.color;
    item->lightTheme = lightTheme;
    scene->addItem(item);
    wireItems.insert(wire.id, item);
    item->setSelected(selected);
}

// Throws away every scene item and creates new ones from the document. Any PartItem, WireItem or
// PinItem pointer held across this call is dangling afterwards, so code running inside an item's
// callback must not reach it directly.
void CircuitWorkspace::Impl::rebuildScene()
{
    if (!scene)
        return;
    // The selection is kept as ids, because the selected items are about to be deleted. Ids that
    // no longer exist in the document simply select nothing.
    const QSet<QString> selected = selectedIds();
    clearDragPreview();
    failureAnimationTimer.stop();
    wireEdit = WireEdit();
    rebuilding = true;
    dropGestureState();
    // The rows go first with their signals blocked: hiding a focused editor
    // would otherwise commit it into the graph being replaced.
    clearPropertiesForm();
    if (componentPopover)
        componentPopover->hide();
    propertiesKey.clear();
    dropWireDrawing();
    scene->clear();
    partItems.clear();
    wireItems.clear();
    for (const CircuitComponent &component : std::as_const(document.components))
        addPartItem(component, selected.contains(component.id));
    for (const CircuitWire &wire : std::as_const(document.wires))
        addWireItem(wire, selected.contains(wire.id));
    refreshWirePaths();
    // The flag has to drop before the next call, since refreshPinStates() returns at once while a
    // rebuild is under way and the new pins would stay unmarked.
    rebuilding = false;
    refreshPinStates();
    QTimer::singleShot(0, owner, [this] { updateProperties(); });
    // The new items start without live state, so a solution that is still valid is shown on them
    // again.
    if (lastSolution.ok)
        owner->applySimulationState(lastSolution);
}

// Sets the numbering that wireAt() and splitWireAt() rely on: point 0 is the start pin, route
// entry i is point i + 1, and segment i joins points i and i + 1. A route of two waypoints gives
// four points and segments 0 to 2, so the highest segment index equals the route size.
QList<QPointF> CircuitWorkspace::Impl::wirePolyline(const CircuitWire &wire) const
{
    QList<QPointF> points;
    points.reserve(wire.route.size() + 2);
    points.append(document.pinPosition(wire.from));
    points.append(wire.route);
    points.append(document.pinPosition(wire.to));
    return points;
}

void CircuitWorkspace::Impl::refreshWirePaths()
{
    for (const CircuitWire &wire : std::as_const(document.wires))
        if (WireItem *item = wireItems.value(wire.id))
            item->setPath(polylinePath(wirePolyline(wire)));
}

// Returns part and wire ids mixed in one set. Filtering by kind keeps out other items on the
// scene, such as the wire preview and the drag preview.
QSet<QString> CircuitWorkspace::Impl::selectedIds() const
{
    QSet<QString> ids;
    if (!scene)
        return ids;
    for (QGraphicsItem *item : scene->selectedItems()) {
        const QString kind = item->data(ItemKind).toString();
        if (kind == QLatin1String("circuitPart") || kind == QLatin1String("circuitWire"))
            ids.insert(item->data(ItemIdentity).toString());
    }
    return ids;
}

void CircuitWorkspace::Impl::beginGesture()
{
    // finishMove() compares against this state, so it must be taken before the first position
    // change of the gesture reaches the document.
    gestureStartState = snapshot();
    QTimer::singleShot(0, owner, [this] { updateProperties(); });
}

void CircuitWorkspace::Impl::finishMove()
{
    // No rebuild here: the call comes from a callback of the moved part, and a rebuild would
    // delete that item while it is still running. The run is reset because a new position can make
    // or break physical contacts.
    record(gestureStartState, QStringLiteral("Перемещение"), false, true);
    positionComponentPopover();
    refreshPinStates();
}

// Converts a distance in screen pixels to scene units, so targets feel equally large at different
// zooms, within limits. For 11 pixels, scale 2 gives 5.5; scale 0.25 gives 44, cut to 24; scale 10
// gives 1.1, raised to 2. A zero, negative or non-finite scale leaves the pixel value as it is
// before the limits apply.
double CircuitWorkspace::Impl::hitTolerance(double pixels) const
{
    const double scale = view ? view->transform().m11() : 1.0;
    const double r = scale > 0 && std::isfinite(scale) ? pixels / scale : pixels;
    return std::clamp(r, 2.0, 24.0);
}

PinItem *CircuitWorkspace::Impl::pinAt(QPointF scenePos) const
{
    if (!scene)
        return nullptr;
    const double r = hitTolerance(11);
    QString owner_;
    // The scene lists items from the top down, so the first match is the uppermost part under the
    // cursor, and then only its pins compete. Breadboards are passed over: they lie under other
    // parts, and choosing one would hide the pins of parts plugged into it.
    for (QGraphicsItem *item : scene->items(scenePos)) {
        auto *part = dynamic_cast<PartItem *>(item);
        if (part && part->definition && part->definition->model != QLatin1String("breadboard")) {
            owner_ = part->id;
            break;
        }
    }
    PinItem *best = nullptr;
    double bestDistance = r;
    const QRectF square(scenePos.x() - r, scenePos.y() - r, 2 * r, 2 * r);
    for (QGraphicsItem *item : scene->items(square)) {
        auto *pin = dynamic_cast<PinItem *>(item);
        if (!pin || (!owner_.isEmpty() && pin->ref().component != owner_))
            continue;
        // The square query also returns pins near its corners, which are farther away than r. This
        // distance test rejects them and keeps the nearest of the rest.
        const double distance = QLineF(pin->scenePos(), scenePos).length();
        if (distance < bestDistance) {
            best = pin;
            bestDistance = distance;
        }
    }
    return best;
}

// Finds the closest point on any wire within the tolerance, comparing squared distances to avoid
// roots. An empty wireId in the result means that nothing was hit. excludedId lets a caller ignore
// one wire.
WireHit CircuitWorkspace::Impl::wireAt(QPointF scenePos, const QString &excludedId) const
{
    WireHit result;
    if (!scene)
        return result;
    const double r = hitTolerance(9);
    double best = r * r;
    const QRectF square(scenePos.x() - r, scenePos.y() - r, 2 * r, 2 * r);
    for (QGraphicsItem *item : scene->items(square)) {
        auto *wireItem = dynamic_cast<WireItem *>(item);
        if (!wireItem || wireItem->id == excludedId)
            continue;
        const auto wire = std::find_if(document.wires.begin(), document.wires.end(),
                                       [&](const CircuitWire &w) { return w.id == wireItem->id; });
        if (wire == document.wires.end())
            continue;
        const QList<QPointF> points = wirePolyline(*wire);
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            const QPointF a = points.at(i);
            const QPointF b = points.at(i + 1);
            const QPointF ab = b - a;
            const double length2 = QPointF::dotProduct(ab, ab);
            // Two equal neighbouring points make a segment without length, and the projection
            // below would divide by zero.
            if (length2 == 0)
                continue;
            // Projects the cursor on the segment. For a = (0,0), b = (100,0) and a cursor at
            // (30,4), t is 3000 / 10000 = 0.3, the nearest point is (30,0) and the squared
            // distance is 16, a hit at tolerance 9 because 16 < 81.
            const double t = std::clamp(QPointF::dotProduct(scenePos - a, ab) / length2, 0.0, 1.0);
            // At the ends the stored point itself is returned rather than a computed one, so that
            // splitWireAt() can recognise pins and waypoints by comparing positions without
            // rounding error.
            const QPointF nearest = t <= 0 ? a : (t >= 1 ? b : a + ab * t);
            const QPointF delta = nearest - scenePos;
            const double distance2 = QPointF::dotProduct(delta, delta);
            if (distance2 < best) {
                best = distance2;
                result = WireHit{wire->id, int(i), nearest};
            }
        }
    }
    return result;
}

// Cuts a wire in two at the hit and returns the pin of the new junction, or an empty reference if
// that is impossible. It changes the document without recording, so the caller needs a snapshot
// from before the call and must either record or restore.
PinRef CircuitWorkspace::Impl::splitWireAt(const WireHit &hit)
{
    const auto it = std::find_if(document.wires.begin(), document.wires.end(),
                                 [&](const CircuitWire &w) { return w.id == hit.wireId; });
    if (it == document.wires.end() || hit.segmentIndex < 0 || hit.segmentIndex > it->route.size())
        return {};
    // A hit right on an end of the wire uses the existing pin; a junction there would add a wire
    // half of no length.
    if (hit.point == document.pinPosition(it->from))
        return it->from;
    if (hit.point == document.pinPosition(it->to))
        return it->to;
    // Leaves room for one junction and two wires: the second half of the cut wire and the new wire
    // that the caller is about to attach to the junction.
    if (document.components.size() > kCircuitComponentLimit - 1 || document.wires.size() > kCircuitWireLimit - 2)
        return {};
    CircuitComponent junction;
    junction.id = newObjectId();
    junction.type = kJunctionType;
    junction.position = hit.point;
    const PinRef joint{junction.id, QStringLiteral("j")};
    CircuitWire second = *it;
    second.id = newObjectId();
    second.from = joint;
    // With a route p, q, r and a hit on segment 1, between p and q, the first half keeps p and the
    // second half gets q, r. If the hit lies exactly on a waypoint, that waypoint is dropped from
    // the half that holds it, since the junction now stands there.
    second.route = it->route.mid(hit.segmentIndex);
    if (!second.route.isEmpty() && second.route.first() == hit.point)
        second.route.removeFirst();
    it->to = joint;
    it->route = it->route.mid(0, hit.segmentIndex);
    if (!it->route.isEmpty() && it->route.last() == hit.point)
        it->route.removeLast();
    document.components.append(junction);
    // Appending can move the list in memory, so the iterator to the first half must not be used
    // after this point.
    document.wires.append(second);
    return joint;
}

// Direction does not matter: a wire from b to a counts as joining a and b. The wire with the id in
// except is left out of the search.
bool CircuitWorkspace::Impl::wireJoins(const PinRef &a, const PinRef &b, const QString &except) const
{
    return std::any_of(document.wires.begin(), document.wires.end(), [&](const CircuitWire &wire) {
        return wire.id != except && ((wire.from == a && wire.to == b) || (wire.from == b && wire.to == a));
    });
}

// The pointer leads into the document's own list and is good only until that list is next changed.
const CircuitWire *CircuitWorkspace::Impl::findWire(const QString &id) const
{
    for (const CircuitWire &wire : document.wires)
        if (wire.id == id)
            return &wire;
    return nullptr;
}

void CircuitWorkspace::Impl::finishWireAt(const PinRef &target, const WireHit &hit)
{
    // Both are copied first, because cancelWireDrawing() clears them.
    const PinRef start = wireStart;
    const QList<QPointF> route = wireRoute;
    cancelWireDrawing(false);
    // The work waits for the event loop because the call can come from a pin's click callback, and
    // record() rebuilds the scene, which deletes that pin. The document may change in between,
    // hence the fresh check of the start part and the wire limit inside.
    QTimer::singleShot(0, owner, [this, start, target, route, hit] {
        if (!document.component(start.component) || document.wires.size() >= kCircuitWireLimit)
            return;
        const GraphState before = snapshot();
        const PinRef end = hit.wireId.isEmpty() ? target : splitWireAt(hit);
        // A refused end leaves the document as it was, split or not.
        auto restore = [&] {
            document.components = before.components;
            document.wires = before.wires;
        };
        if (end.component.isEmpty() || !document.component(end.component)) {
            restore();
            return;
        }
        // Needed after the split as well: a hit on the end of a wire resolves to an existing pin,
        // which can be the start pin itself or one already wired to it.
        if (end == start || wireJoins(start, end)) {
            restore();
            if (statusLabel)
                statusLabel->setText(Localization::tr("Эти контакты уже соединены проводом"));
            return;
        }
        CircuitWire wire;
        wire.id = newObjectId();
        wire.from = start;
        wire.to = end;
        wire.route = route;
        wire.automaticColor = true;
        document.wires.append(wire);
        // The snapshot was taken before the split, so a single undo removes the new wire and also
        // joins the cut wire again.
        record(before, QStringLiteral("Провод"), true, true);
        if (statusLabel)
            statusLabel->setText(Localization::tr("Провод готов"));
    });
}

// The first click on a pin starts a wire and a click on another pin ends it. A second click on the
// start pin is ignored, so a double click does not end the drawing.
void CircuitWorkspace::Impl::pinClicked(const PinRef &pin)
{
    if (wireStart.component.isEmpty()) {
        if (componentPopover)
            componentPopover->hide();
        wireStart = pin;
        wireRoute.clear();
        wireCursor = document.pinPosition(pin);
        if (scene && !wirePreview) {
            auto *preview = new QGraphicsPathItem;
            preview->setZValue(100);
            preview->setData(ItemKind, QStringLiteral("wirePreview"));
            // The preview ends under the cursor and lies above other items, so it must not take
            // the clicks meant for the pins and wires below it.
            preview->setAcceptedMouseButtons(Qt::NoButton);
            scene->addItem(preview);
            wirePreview = preview;
        }
        if (view) {
            view->setDragMode(QGraphicsView::NoDrag);
            view->viewport()->setCursor(Qt::CrossCursor);
        }
        updateWirePreview();
        refreshPinStates();
        if (statusLabel)
            statusLabel->setText(
                Localization::tr("Веди провод мышью. Щелчок — поворот, контакт — завершение, Esc — отмена"));
        return;
    }
    if (pin == wireStart)
        return;
    finishWireAt(pin, WireHit());
}

void CircuitWorkspace::Impl::cancelWireDrawing(bool withMessage)
{
    // Read before the reset below, so the message appears only if a wire was really being drawn.
    // Other commands call this as a precaution when there may be nothing to cancel.
    const bool wasDrawing = !wireStart.component.isEmpty();
    wireStart = PinRef();
    wireRoute.clear();
    if (wirePreview) {
        // Taking an item off its scene hands ownership to the caller, which is why the delete
        // follows.
        if (wirePreview->scene())
            wirePreview->scene()->removeItem(wirePreview);
        delete wirePreview;
        wirePreview = nullptr;
    }
    if (view) {
        view->setDragMode(QGraphicsView::RubberBandDrag);
        view->viewport()->unsetCursor();
    }
    refreshPinStates();
    if (withMessage && wasDrawing && statusLabel)
        statusLabel->setText(Localization::tr("Рисование провода отменено"));
}

void CircuitWorkspace::Impl::updateWirePreview()
{
    if (!scene || wireStart.component.isEmpty() || !wirePreview)
        return;
    QList<QPointF> points;
    points.append(document.pinPosition(wireStart));
    points.append(wireRoute);
    // The loose end goes to a pin if one is near, otherwise to the nearest point of a wire,
    // otherwise to the grid. Pins come first because a wire usually ends at one, and its hit would
    // otherwise win there.
    if (PinItem *pin = pinAt(wireCursor)) {
        points.append(pin->scenePos());
    } else {
        const WireHit hit = wireAt(wireCursor, QString());
        points.append(hit.wireId.isEmpty() ? snapToGrid(wireCursor) : hit.point);
    }
    auto *preview = static_cast<QGraphicsPathItem *>(wirePreview);
    preview->setPen(QPen(accentColor(), 2.3, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
    preview->setPath(polylinePath(points));
}

void CircuitWorkspace::Impl::refreshPinStates()
{
    if (rebuilding || partItems.isEmpty())
        return;
    // A pin counts as connected if a wire ends on it or it touches another contact directly. The
    // highlight is wider: it takes in all pins that connectedPinKeys() reports for the hovered
    // one.
    QSet<QString> connected;
    for (const CircuitWire &wire : std::as_const(document.wires)) {
        connected.insert(pinKey(wire.from));
        connected.insert(pinKey(wire.to));
    }
    for (const PinConnection &pair : physicalContactPairs(document, 0.75)) {
        connected.insert(pinKey(pair.a));
        connected.insert(pinKey(pair.b));
    }
    QSet<QString> highlighted;
    if (!hoveredPin.component.isEmpty())
        highlighted = connectedPinKeys(document, {pinKey(hoveredPin)});
    const QString active = wireStart.component.isEmpty() ? QString() : pinKey(wireStart);
    for (PartItem *part : std::as_const(partItems)) {
        for (PinItem *pin : part->pins()) {
            const QString key = pinKey(pin->ref());
            pin->setState(connected.contains(key), highlighted.contains(key), key == active, lightTheme);
        }
    }
}

// Removes junctions on which no wire ends any more. Call it after the wires are removed and before
// record(), so the cleanup belongs to the same undo step. It runs from the back because removing
// an entry shifts those after it.
void CircuitWorkspace::Impl::removeOrphanJunctions()
{
    QSet<QString> used;
    for (const CircuitWire &wire : std::as_const(document.wires)) {
        used.insert(wire.from.component);
        used.insert(wire.to.component);
    }
    for (qsizetype i = document.components.size() - 1; i >= 0; --i) {
        const CircuitComponent &c = document.components.at(i);
        if (c.type == kJunctionType && !used.contains(c.id))
            document.components.removeAt(i);
    }
}

// --- Selection commands -----------------------------------------------------

void CircuitWorkspace::Impl::deleteSelection()
{
    const QSet<QString> ids = selectedIds();
    if (ids.isEmpty())
        return;
    const GraphState before = snapshot();
    for (qsizetype i = document.components.size() - 1; i >= 0; --i)
        if (ids.contains(document.components.at(i).id))
            document.components.removeAt(i);
    // A wire goes if it is selected itself or if a part at either end was selected, so no wire is
    // left pointing at a deleted part.
    for (qsizetype i = document.wires.size() - 1; i >= 0; --i) {
        const CircuitWire &wire = document.wires.at(i);
        if (ids.contains(wire.id) || ids.contains(wire.from.component) || ids.contains(wire.to.component))
            document.wires.removeAt(i);
    }
    removeOrphanJunctions();
    record(before, QStringLiteral("Удаление"), true, true);
}

void CircuitWorkspace::Impl::rotateSelection()
{
    const GraphState before = snapshot();
    // The set may also hold wire ids; they match no component and are passed over. Each part turns
    // about its own position, not about the centre of the group, and 270 + 90 wraps to 0.
    for (const QString &id : selectedIds())
        if (CircuitComponent *component = document.mutableComponent(id))
            component->rotation = std::fmod(component->rotation + 90, 360);
    record(before, QStringLiteral("Поворот"), true, true);
}

// Returns the selected parts with the wires between them, including connections that run through
// unselected junctions. Wires to unselected parts are left out, and so are junction branches that
// lead nowhere within the selection.
CircuitDocument CircuitWorkspace::Impl::selectionSubgraph() const
{
    CircuitDocument result;
    QSet<QString> sel;
    if (scene)
        for (QGraphicsItem *item : scene->selectedItems())
            if (item->data(ItemKind).toString() == QLatin1String("circuitPart"))
                sel.insert(item->data(ItemIdentity).toString());
    if (sel.isEmpty())
        return result;
    QMap<QString, QList<qsizetype>> nodes;
    for (const CircuitComponent &component : std::as_const(document.components))
        if (sel.contains(component.id) || component.type == kJunctionType)
            nodes.insert(component.id, {});
    for (qsizetype i = 0; i < document.wires.size(); ++i) {
        const CircuitWire &wire = document.wires.at(i);
        if (nodes.contains(wire.from.component) && nodes.contains(wire.to.component)) {
            nodes[wire.from.component].append(i);
            // A wire with both ends on the same component is listed once, so it is not counted
            // twice in the degree.
            if (wire.to.component != wire.from.component)
                nodes[wire.to.component].append(i);
        }
    }
    auto otherEnd = [this](qsizetype wireIndex, const QString &id) {
        const CircuitWire &wire = document.wires.at(wireIndex);
        return wire.from.component == id ? wire.to.component : wire.from.component;
    };
    QSet<QString> included = sel;
    QList<QString> queue(sel.begin(), sel.end());
    std::sort(queue.begin(), queue.end());
    QMap<QString, int> degree;
    QList<QString> prune;
    // Spreads out from the selected parts over candidate wires. The queue grows during the loop,
    // which is why it is walked by index. An unselected junction with at most one such wire is a
    // dead end and is noted for pruning.
    for (qsizetype q = 0; q < queue.size(); ++q) {
        const QString id = queue.at(q);
        const QList<qsizetype> wires = nodes.value(id);
        if (!sel.contains(id)) {
            degree[id] = int(wires.size());
            if (wires.size() <= 1)
                prune.append(id);
        }
        for (qsizetype w : wires) {
            const QString other = otherEnd(w, id);
            if (!included.contains(other)) {
                included.insert(other);
                queue.append(other);
            }
        }
    }
    // Strips dead ends inwards. With A and B selected, junction J wired to A, B and junction K,
    // and K leading on to an unselected part, K has degree 1 and goes. J falls from 3 to 2 and
    // stays, giving A, B, J and two wires. Selected junctions are not pruned.
    while (!prune.isEmpty()) {
        const QString id = prune.takeFirst();
        included.remove(id);
        for (qsizetype w : nodes.value(id)) {
            const QString other = otherEnd(w, id);
            if (included.contains(other) && !sel.contains(other)) {
                if (--degree[other] == 1)
                    prune.append(other);
            }
        }
    }
    for (const CircuitComponent &component : std::as_const(document.components))
        if (included.contains(component.id))
            result.components.append(component);
    for (const CircuitWire &wire : std::as_const(document.wires))
        if (included.contains(wire.from.component) && included.contains(wire.to.component))
            result.wires.append(wire);
    return result;
}

void CircuitWorkspace::Impl::insertSubgraph(const CircuitDocument &piece, QPointF offset, const QString &text)
{
    if (piece.components.isEmpty())
        return;
    // The result is assembled in a copy and sent through the JSON reader's checks, so a piece that
    // is refused leaves the document untouched and only shows the error.
    CircuitDocument trial;
    trial.components = document.components;
    trial.wires = document.wires;
    QMap<QString, QString> idMap;
    QStringList newIds;
    for (CircuitComponent component : piece.components) {
        const QString fresh = newObjectId();
        idMap.insert(component.id, fresh);
        newIds.append(fresh);
        component.id = fresh;
        component.position += offset;
        trial.components.append(component);
    }
    for (CircuitWire wire : piece.wires) {
        wire.id = newObjectId();
        // Wire ends must follow their parts to the new ids, otherwise the copied wires would
        // attach to the originals. An id that is not in the map is kept and left to the check
        // below.
        wire.from.component = idMap.value(wire.from.component, wire.from.component);
        wire.to.component = idMap.value(wire.to.component, wire.to.component);
        for (QPointF &point : wire.route)
            point += offset;
        trial.wires.append(wire);
    }
    CircuitDocument validated;
    QString error;
    if (!CircuitDocument::fromJson(trial.toJson(), &validated, &error)) {
        if (statusLabel)
            statusLabel->setText(Localization::translate(error));
        return;
    }
    const GraphState before = snapshot();
    document.components = validated.components;
    document.wires = validated.wires;
    record(before, text, true, true);
    // Has to follow record(), whose rebuild creates the items for the new ids and restores the old
    // selection.
    scene->clearSelection();
    for (const QString &id : std::as_const(newIds))
        if (PartItem *item = partItems.value(id))
            item->setSelected(true);
}

void CircuitWorkspace::Impl::duplicateSelection()
{
    // Goes around the clipboard, so whatever the user copied earlier is still there.
    insertSubgraph(selectionSubgraph(), QPointF(30, 30), QStringLiteral("Дублирование"));
}

void CircuitWorkspace::Impl::copySelection()
{
    const CircuitDocument piece = selectionSubgraph();
    if (piece.components.isEmpty())
        return;
    const QByteArray bytes = workspace::compactDocumentJson(piece);
    if (bytes.size() > kClipboardLimit)
        return;
    auto *mime = new QMimeData;
    mime->setData(kSelectionMime, bytes);
    // The clipboard takes ownership of the mime object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void CircuitWorkspace::Impl::pasteSelection()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !mime->hasFormat(kSelectionMime))
        return;
    const QByteArray bytes = mime->data(kSelectionMime);
    if (bytes.size() > kClipboardLimit)
        return;
    CircuitDocument piece;
    QString error;
    if (!CircuitDocument::fromData(bytes, &piece, &error) || piece.components.isEmpty()
        || piece.components.size() > kCircuitComponentLimit)
        return;
    // Step past occupied places so a repeated paste does not stack parts.
    QPointF offset(30, 30);
    auto occupied = [this](QPointF shift, const CircuitDocument &p) {
        return std::any_of(p.components.begin(), p.components.end(), [&](const CircuitComponent &c) {
            return std::any_of(document.components.begin(), document.components.end(),
                               [&](const CircuitComponent &e) { return e.position == c.position + shift; });
        });
    };
    int guard = 0;
    // With a part at (100,100), the first paste lands at (130,130). The next one finds that place
    // taken and moves on to (160,160). One taken place is enough to shift the whole piece, and
    // after 1000 steps it is inserted even if it overlaps.
    while (occupied(offset, piece) && guard++ < 1000)
        offset += QPointF(30, 30);
    insertSubgraph(piece, offset, QStringLiteral("Вставка"));
}

// --- Placement ---------------------------------------------------------------

namespace {

// A type without usable bounds gives (0,0), so the cursor point then serves directly as the part's
// position.
QPointF boundsCentre(const QString &type)
{
    const QRectF r = componentBounds(type);
    return r.width() > 0 && r.height() > 0 ? r.center() : QPointF();
}

bool placeable(const ComponentDefinition *definition)
{
    return definition && definition->available && definition->listed;
}

} // namespace

// Centres the part on the cursor: with a centre of (40,20) and the cursor at (200,100), the
// position before the grid is (160,80). The contact search needs the part in a document, so a
// probe is added to a copy under an id that no real component has.
QPointF CircuitWorkspace::Impl::dragPreviewPosition(const QString &type, QPointF scenePos) const
{
    const QPointF g = snapToGrid(scenePos - boundsCentre(type));
    CircuitDocument trial = document;
    QString id = QStringLiteral("__drag_preview__");
    while (trial.component(id))
        id += QLatin1Char('x');
    CircuitComponent probe;
    probe.id = id;
    probe.type = type;
    probe.position = g;
    trial.components.append(probe);
    return snapComponentToContacts(trial, id, g, 7.25);
}

void CircuitWorkspace::Impl::updateDragPreview(const QString &type, QPointF scenePos)
{
    if (!scene)
        return;
    const ComponentDefinition *definition = componentDefinition(type);
    if (!placeable(definition)) {
        clearDragPreview();
        return;
    }
    if (dragPreview && dragPreview->type != type)
        clearDragPreview();
    if (!dragPreview) {
        CircuitComponent component;
        component.id = QStringLiteral("__drag_preview__");
        component.type = type;
        // The preview gets empty callbacks and is not entered in partItems, so it cannot start
        // wires or write a position to the document.
        dragPreview = new PartItem(
            component, definition, [](const PinRef &) {}, [] {}, [](const QString &, QPointF) {}, [] {},
            [](const QString &, QPointF proposed) { return proposed; });
        dragPreview->setFlags({});
        dragPreview->setAcceptedMouseButtons(Qt::NoButton);
        // The pins are child items that take clicks on their own, so turning off the buttons on
        // the parent alone is not enough.
        for (QGraphicsItem *child : dragPreview->childItems())
            child->setAcceptedMouseButtons(Qt::NoButton);
        dragPreview->setData(ItemKind, QStringLiteral("circuitDragPreview"));
        dragPreview->setZValue(1500);
        dragPreview->setOpacity(0.78);
        scene->addItem(dragPreview);
    }
    dragPreview->lightTheme = lightTheme;
    dragPreview->setPos(dragPreviewPosition(type, scenePos));
    dragPreview->update();
}

// Does not go through record(), because the snapshots do not hold this setting, so undo does not
// bring it back. The modified state and the signal are therefore handled here.
void CircuitWorkspace::Impl::setPhysicalContacts(bool on)
{
    cancelWireDrawing(false);
    stopSimulation();
    document.physicalContacts = on;
    refreshPinStates();
    updateModified();
    emit owner->circuitChanged();
}

bool CircuitWorkspace::Impl::dropComponent(const QString &type, QPointF scenePos)
{
    const ComponentDefinition *definition = componentDefinition(type);
    // The same test as for the preview, so a type that shows no preview cannot be dropped either.
    if (!placeable(definition))
        return false;
    cancelWireDrawing(false);
    const QString id = owner->addComponent(type, snapToGrid(scenePos - boundsCentre(type)));
    if (id.isEmpty())
        return false;
    if (view)
        view->setFocus();
    if (statusLabel)
        statusLabel->setText(Localization::tr("Компонент добавлен: ") + Localization::translate(definition->title));
    return true;
}

} // namespace studio::arduino
