// What the workspace does with the paper's input: painting the sheet, the
// gestures that select, connect, rewire and move, drops from the catalogue,
// and the undo steps that record every change.
#include "arduino/schematic/SchematicWorkspaceImpl.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/circuit/PinKey.h"
#include "core/Localization.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace studio::arduino {

namespace {

// Turns input on the paper into changes of one document, asking the current layout what lies under
// the pointer. A press records what was grabbed, moves change the document provisionally once
// beginDrag() has saved a copy, and the release hands the states before and after to edit() as one
// undo step. Wiring runs beside this: pendingPin outlives the release, so a wire can be made by
// two clicks or by one drag. Applying an undo snapshot cancels the gesture and clears the
// selection, so methods that want something selected set it after edit().
bool isEmptyPin(const PinRef &pin)
{
    return pin.component.isEmpty();
}

} // namespace

// Reads linked once, so the flag must be set before this call. The closures hold a bare this, so
// the paper must not call them after the Impl is gone.
void SchematicWorkspace::Impl::installCallbacks()
{
    paper->onPaint = [this](QPainter &p) { paintSheet(p); };
    paper->onPress = [this](const QPointF &q, const QPoint &v) {
        // Runs the queued refresh first, so that the hit tests in pressAt() see a layout that
        // matches the document.
        flushRefresh();
        pressAt(q, v);
    };
    paper->onContextMenu = [this](const QPointF &q, const QPoint &g) {
        flushRefresh();
        showContextMenu(q, g);
    };
    // There is no flush here because moveAt() flushes only on its hovering path; a drag may leave
    // its refresh queued from one move to the next.
    paper->onMove = [this](const QPointF &q) { moveAt(q); };
    paper->onRelease = [this](const QPointF &q) {
        flushRefresh();
        releaseAt(q);
    };
    paper->toolTipAt = [this](const QPointF &q) {
        flushRefresh();
        return toolTipText(q);
    };
    paper->onPointer = [this](const QPointF &q) { pointerAt(q); };
    // A linked sheet can be viewed, selected on and queried, but it gets no handler for double
    // click, deletion or catalogue drops.
    if (linked)
        return;
    paper->onDoubleClick = [this](const QPointF &q) {
        flushRefresh();
        doubleClickAt(q);
    };
    paper->onDelete = [this] {
        flushRefresh();
        deleteSelection();
    };
    paper->onDragOver = [this](const QString &type, const QPointF &q) { return updatePreview(type, q); };
    paper->onDrop = [this](const QString &type, const QPointF &q) { return dropComponent(type, q); };
    paper->onDragEnd = [this] { clearPreview(); };
}

void SchematicWorkspace::Impl::repaint()
{
    if (paper)
        paper->viewport()->update();
}

// Expects the document to hold the new state already and before to hold the old one. Both are kept
// whole, so undo and redo replace the complete document instead of reversing single operations.
void SchematicWorkspace::Impl::edit(const SchematicDocument &before, const QString &text)
{
    undoStack.push(new Edit(
        before, document,
        [this](const SchematicDocument &snapshot) {
            document = snapshot;
            cancelGesture();
            refresh(true);
        },
        text));
}

// The pointer leads into document.parts, so it holds only until the list changes or the document
// is replaced, as edit() and cancelGesture() can do. Null means that no part has this id.
SchematicPart *SchematicWorkspace::Impl::findPart(const QString &id)
{
    for (SchematicPart &part : document.parts)
        if (part.id == id)
            return &part;
    return nullptr;
}

SchematicNet *SchematicWorkspace::Impl::findNet(const QString &id)
{
    for (SchematicNet &net : document.nets)
        if (net.id == id)
            return &net;
    return nullptr;
}

// Gives the route as laid out on screen, which can exist even when the net's own route is empty.
// An unknown net or a missing layout gives an empty route.
SchematicRoute SchematicWorkspace::Impl::drawnRoute(const QString &net) const
{
    return layout ? layout->routes.value(net) : SchematicRoute();
}

// Converts screen pixels to scene units so that grab tolerances feel the same at each zoom: at
// scale 2, 9 pixels become 4.5 units. It reads only the horizontal scale, so it relies on a view
// scaled evenly and not rotated.
double SchematicWorkspace::Impl::sceneDistance(double pixels) const
{
    return pixels / paper->transform().m11();
}

// Also turns away NaN and infinity, since neither compares as less than the bound.
bool SchematicWorkspace::Impl::isUsablePoint(const QPointF &p)
{
    return std::abs(p.x()) < 1e8 && std::abs(p.y()) < 1e8;
}

// Measures in view pixels, so zoom does not change how far the hand must travel. With a start
// distance of 10, a move of 6 across and 5 down counts as a drag, because 6 + 5 = 11.
bool SchematicWorkspace::Impl::movedPastDragDistance(const QPointF &scenePoint) const
{
    return (paper->mapFromScene(scenePoint) - pressViewPos).manhattanLength() >= QApplication::startDragDistance();
}

// Must run before the first provisional change, since the copy taken here is what cancelling
// restores and what the undo step starts from. Later calls in the same drag do nothing, which
// keeps that copy intact.
void SchematicWorkspace::Impl::beginDrag()
{
    if (dragging)
        return;
    dragBackup = document;
    dragging = true;
}

void SchematicWorkspace::Impl::clearPendingConnection()
{
    pendingPin = PinRef();
    pressedPin = PinRef();
    corners.clear();
}

void SchematicWorkspace::Impl::cancelGesture()
{
    if (restTimer)
        restTimer->stop();
    // An unfinished drag has already altered the document, so the saved copy goes back before the
    // rest of the gesture state is cleared.
    if (dragging) {
        document = dragBackup;
        dragging = false;
        refresh(true);
    }
    clearPreview();
    clearPendingConnection();
    draggedPart.clear();
    pressedRoutePoint = SchematicHit();
    pressedSegment = SchematicHit();
    routeAtPress = SchematicRoute();
    selectedPart.clear();
    selectedNet.clear();
    routePointIndex = -1;
    if (paper) {
        paper->viewport()->unsetCursor();
        repaint();
    }
    updateStatus();
}

void SchematicWorkspace::Impl::paintSheet(QPainter &painter)
{
    if (!layout)
        return;
    const bool light = paper->light;
    const QColor ink(light ? "#14262b" : "#ececf0");
    const QPalette palette = paper->palette();
    // The palette's link colour is used only when the palette and the sheet are both light or both
    // dark. A dark palette around a light sheet would give a link colour chosen for the wrong
    // background, so a fixed accent is used then.
    QColor accent;
    if ((palette.color(QPalette::Base).lightness() > 127) == light)
        accent = palette.color(QPalette::Link);
    else
        accent = QColor(light ? "#21685e" : "#c1e86b");
    layout->paint(painter, ink, accent, selectedNet);
    if (const SchematicPart *part = findPart(selectedPart)) {
        // Width 0 is a cosmetic pen in Qt: the line stays one pixel wide at each zoom.
        QPen pen(accent, 0, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(part->position, partBodySize(*part)).adjusted(-6, -6, 6, 6), 5, 5);
    }
    if (!linked && isEmptyPin(pendingPin) && !selectedNet.isEmpty()) {
        const double r = sceneDistance(3);
        painter.setPen(QPen(accent, 0));
        const SchematicRoute route = drawnRoute(selectedNet);
        for (int i = 0; i < route.points.size(); ++i) {
            // Points that sit on a pin get no handle; only bends and junctions do. The index i
            // still counts them, so that it can be compared with routePointIndex.
            if (!route.points.at(i).terminal.component.isEmpty())
                continue;
            painter.setBrush(i == routePointIndex ? accent : palette.color(QPalette::Base));
            painter.drawEllipse(route.points.at(i).position, r, r);
        }
    }
    if (!isEmptyPin(pendingPin)) {
        const QPointF start = layout->pinPosition(pendingPin);
        painter.setPen(QPen(accent, 0, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        QPointF current = start;
        QList<QPointF> points = corners;
        points.append(pointer);
        for (const QPointF &p : points) {
            // Each leg runs horizontally first and then vertically: from (0, 0) to (40, 30) it
            // bends at (40, 0).
            const QPointF bend(p.x(), current.y());
            painter.drawLine(current, bend);
            painter.drawLine(bend, p);
            current = p;
        }
        painter.setPen(QPen(accent, 0));
        painter.drawEllipse(start, 5, 5);
        for (const QPointF &c : corners)
            painter.drawEllipse(c, 3, 3);
    }
    if (previewLayout) {
        painter.save();
        // The preview's part was laid out at the origin of its own small document, so the painter
        // is shifted instead of the layout being rebuilt on each move.
        painter.translate(previewPosition);
        painter.setOpacity(0.7);
        previewLayout->paint(painter, accent, accent, QString());
        painter.restore();
    }
}

void SchematicWorkspace::Impl::pressAt(const QPointF &q, const QPoint &v)
{
    paper->setFocus();
    pressViewPos = v;
    // Pins are tested before parts and wires, so a pin wins where they overlap.
    const SchematicPinPlacement h = layout->pinAt(q, sceneDistance(9));
    if (!isEmptyPin(h.pin)) {
        selectedPart.clear();
        routePointIndex = -1;
        if (linked) {
            selectedNet = layout->netOfPin(h.pin);
        } else if (isEmptyPin(pendingPin)) {
            // Both are set because the release decides between two ways of wiring: pressedPin
            // serves a drag from this pin and is cleared on release, while pendingPin stays and
            // waits for a second click.
            pressedPin = h.pin;
            pendingPin = h.pin;
            pointer = q;
            selectedNet = layout->netOfPin(h.pin);
            statusLabel->setText(
                Localization::tr("Щёлкни по второму выводу или добавь угол щелчком по листу. Esc — отмена."));
        } else {
            wirePins(pendingPin, h.pin);
            clearPendingConnection();
            updateStatus();
        }
        repaint();
        return;
    }
    const QString id = layout->partAt(q);
    // With a wire pending, a press outside all parts adds a corner, up to 2048 of them; further
    // presses only move the pointer. A press on a part body abandons the wire and goes on to
    // select the part.
    if (!isEmptyPin(pendingPin) && id.isEmpty()) {
        if (isUsablePoint(q) && corners.size() <= 2047)
            corners.append(q);
        pointer = q;
        repaint();
        return;
    }
    clearPendingConnection();
    // Reads the selected net from before this press, so it must come before selectedNet is
    // reassigned below.
    const SchematicHit hit = layout->routePointAt(selectedNet, q, sceneDistance(6));
    routePointIndex = -1;
    selectedPart = id;
    if (!linked && id.isEmpty()) {
        pressedRoutePoint = hit;
        if (hit.index < 0)
            pressedSegment = layout->routeSegmentAt(selectedNet, q, sceneDistance(6));
        else
            routePointIndex = hit.index;
        const SchematicHit g = hit.index >= 0 ? hit : pressedSegment;
        if (!g.net.isEmpty()) {
            selectedNet = g.net;
            // dragRoute() starts from this copy on each move, so offsets are measured from the
            // press and never add up. For a wire, dragOrigin is the pressed point itself.
            routeAtPress = drawnRoute(g.net);
            dragOrigin = q;
        } else {
            selectedNet = layout->netAt(q, sceneDistance(6));
        }
    } else {
        selectedNet = id.isEmpty() ? layout->netAt(q, sceneDistance(6)) : QString();
    }
    draggedPart = linked ? QString() : selectedPart;
    if (const SchematicPart *part = findPart(draggedPart))
        dragOrigin = q - part->position;
    repaint();
    updateStatus();
}

void SchematicWorkspace::Impl::moveAt(const QPointF &q)
{
    if (!draggedPart.isEmpty()) {
        if (!dragging && !movedPastDragDistance(q))
            return;
        const QPointF p = q - dragOrigin;
        if (!isUsablePoint(p))
            return;
        beginDrag();
        if (SchematicPart *part = findPart(draggedPart))
            part->position = p;
        previewSoon();
        restTimer->start();
        return;
    }
    // Nothing movable is held, so this is hovering or pulling a new wire from a pin.
    if (pressedRoutePoint.index < 0 && pressedSegment.index < 0) {
        flushRefresh();
        if (!isEmptyPin(pendingPin)) {
            const SchematicPinPlacement h = layout->pinAt(q, sceneDistance(9));
            // The free end of the pending wire snaps to a pin within reach, showing where a click
            // would connect.
            pointer = isEmptyPin(h.pin) ? q : h.position;
            repaint();
        } else {
            const SchematicPinPlacement h = layout->pinAt(q, sceneDistance(6));
            const Qt::CursorShape wanted = isEmptyPin(h.pin) ? Qt::ArrowCursor : Qt::CrossCursor;
            if (paper->viewport()->cursor().shape() != wanted)
                paper->viewport()->setCursor(wanted);
        }
        return;
    }
    dragRoute(q);
}

void SchematicWorkspace::Impl::dragRoute(const QPointF &q)
{
    if (!dragging && !movedPastDragDistance(q))
        return;
    const QPointF d = q - dragOrigin;
    SchematicRoute route = routeAtPress;
    if (pressedRoutePoint.index < 0) {
        const int s = pressedSegment.index;
        if (s < 0 || s >= route.segments.size())
            return;
        const auto [i, j] = route.segments.at(s);
        const QPointF a = route.points.at(i).position;
        const QPointF b = route.points.at(j).position;
        // A segment moves only across its own direction: a horizontal one up or down, and one that
        // is not horizontal sideways.
        const bool horizontal = qFuzzyCompare(a.y(), b.y());
        const QPointF offset = horizontal ? QPointF(0, d.y()) : QPointF(d.x(), 0);
        const QPointF a2 = a + offset;
        const QPointF b2 = b + offset;
        if (!isUsablePoint(a2) || !isUsablePoint(b2))
            return;
        if (!offset.isNull()) {
            const int n = int(route.points.size());
            // The old ends i and j stay put, since pins or other segments may hang on them. Two
            // new points carry the moved segment and two more segments tie it back. Moving (0,
            // 0)-(100, 0) down by 20 in a route of two points adds points 2 and 3 at (0, 20) and
            // (100, 20), and {0, 1} becomes {2, 3}, {0, 2} and {3, 1}.
            route.points.append({a2, PinRef()});
            route.points.append({b2, PinRef()});
            route.segments[s] = {n, n + 1};
            route.segments.append({i, n});
            route.segments.append({n + 1, j});
        } else if (!dragging) {
            return;
        }
    } else {
        const QPointF p = pressedRoutePoint.point + d;
        if (!isUsablePoint(p) || pressedRoutePoint.index >= route.points.size())
            return;
        route.points[pressedRoutePoint.index].position = p;
    }
    beginDrag();
    if (SchematicNet *net = findNet(selectedNet))
        net->route = route;
    refreshSoon();
}

void SchematicWorkspace::Impl::releaseAt(const QPointF &q)
{
    // Copied and cleared first, so that each path below leaves no pressed pin behind. A release
    // close to the press falls through with pendingPin still set, and wiring goes on by clicks.
    const PinRef from = pressedPin;
    pressedPin = PinRef();
    if (!isEmptyPin(from) && movedPastDragDistance(q)) {
        const PinRef target = layout->pinAt(q, sceneDistance(10)).pin;
        const QString net = layout->netOfPin(from);
        if (!net.isEmpty()) {
            // Taken before the route is touched, so that both undo and the failure path also bring
            // back the earlier route.
            const SchematicDocument before = document;
            // Only a net with a stored route takes over the drawn one; an empty route is left
            // empty.
            if (SchematicNet *n = findNet(net); n && !n->route.isEmpty())
                n->route = drawnRoute(net);
            if (document.reconnectPin(from, target)) {
                edit(before, QStringLiteral("Переподключение провода"));
                selectedNet = layout->netOfPin(target);
            } else {
                document = before;
            }
            clearPendingConnection();
        } else if (!isEmptyPin(target) && wirePins(from, target)) {
            clearPendingConnection();
        }
        updateStatus();
        repaint();
    }
    const bool wasPartDrag = !draggedPart.isEmpty();
    const QString keep = selectedNet;
    restTimer->stop();
    draggedPart.clear();
    pressedRoutePoint = SchematicHit();
    pressedSegment = SchematicHit();
    routeAtPress = SchematicRoute();
    if (dragging) {
        // Must be cleared before edit(): a snapshot is applied through cancelGesture(), which
        // would otherwise put dragBackup back over it.
        dragging = false;
        const SchematicDocument before = dragBackup;
        dragBackup = SchematicDocument();
        // A drag that ends where it began leaves both states equal and adds no undo step.
        if (before.toJson() != document.toJson()) {
            edit(before, wasPartDrag ? QStringLiteral("Перемещение компонента") : QStringLiteral("Маршрут провода"));
            if (!wasPartDrag)
                selectedNet = keep;
            repaint();
        }
    }
    // a preview never outlasts the drag
    if (layout != exactLayout || refreshQueued)
        refresh(false);
}

void SchematicWorkspace::Impl::doubleClickAt(const QPointF &q)
{
    const QString id = layout->partAt(q);
    if (!id.isEmpty()) {
        // Clears the selection and whatever the preceding press had begun, so the part is selected
        // only afterwards.
        cancelGesture();
        selectedPart = id;
        editPartProperties();
        repaint();
        return;
    }
    if (isEmptyPin(pendingPin))
        insertRoutePoint(layout->routeSegmentAt(selectedNet, q, sceneDistance(6)));
}

void SchematicWorkspace::Impl::pointerAt(const QPointF &q)
{
    if (!isEmptyPin(pendingPin))
        pointer = q;
    repaint();
}

QString SchematicWorkspace::Impl::toolTipText(const QPointF &q)
{
    if (!layout || !isEmptyPin(pendingPin) || dragging)
        return {};
    const SchematicPart *part = findPart(layout->partAt(q));
    if (!part)
        return {};
    QStringList lines{Localization::translate(part->label)};
    if (part->symbol != QLatin1String("module"))
        for (const SchematicPin &pin : part->pins) {
            if (part->symbol == QLatin1String("led") && pin.id == QLatin1String("p"))
                lines << Localization::tr("Анод (+)");
            else if (part->symbol == QLatin1String("led") && pin.id == QLatin1String("n"))
                lines << Localization::tr("Катод (−)");
            else
                lines << Localization::translate(pin.label);
        }
    // Parts and pins without a label would otherwise leave blank lines.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

// Joins two pins as one undo step and, if corners were clicked, leads the new wire through them.
// On refusal the document is put back as it was. The caller may pass pendingPin itself as from,
// and applying the snapshot empties it, so from must not be read after edit().
bool SchematicWorkspace::Impl::wirePins(const PinRef &from, const PinRef &to)
{
    const SchematicDocument before = document;
    // Fixing the drawn routes of both nets before joining them keeps their present shape as the
    // base into which the corners are worked.
    if (!corners.isEmpty())
        for (const PinRef &pin : {from, to})
            if (SchematicNet *n = findNet(layout->netOfPin(pin)); n && n->route.isEmpty())
                n->route = drawnRoute(n->id);
    if (!document.connectPins(from, to)) {
        document = before;
        return false;
    }
    if (!corners.isEmpty()) {
        for (SchematicNet &net : document.nets) {
            if (!net.pins.contains(from))
                continue;
            SchematicRoute &r = net.route;
            // With no route to build on, a star is made: from becomes point 0 and each other pin
            // of the net gets a segment to it. The layout still predates the connection, but it
            // already knows where the pins are.
            if (r.isEmpty()) {
                r = SchematicRoute();
                r.points.append({layout->pinPosition(from), from});
                for (const PinRef &p : net.pins) {
                    if (p == from)
                        continue;
                    r.segments.append({0, int(r.points.size())});
                    r.points.append({layout->pinPosition(p), p});
                }
            }
            const int a = r.indexOfTerminal(from);
            const int b = r.indexOfTerminal(to);
            for (int s = 0; s < r.segments.size(); ++s) {
                const auto seg = r.segments.at(s);
                // Only a direct segment between the two pins is replaced by the chain of corners;
                // without one the corners are dropped. With from at 0, to at 1 and two corners,
                // {0, 1} gives way to {0, 2}, {2, 3} and {3, 1}. The corners follow the order of
                // clicking because the chain starts at from.
                if ((seg.first == a && seg.second == b) || (seg.first == b && seg.second == a)) {
                    r.segments.removeAt(s);
                    int prev = a;
                    for (const QPointF &c : std::as_const(corners)) {
                        const int n = int(r.points.size());
                        r.points.append({c, PinRef()});
                        r.segments.append({prev, n});
                        prev = n;
                    }
                    r.segments.append({prev, b});
                    break;
                }
            }
            break;
        }
    }
    edit(before, QStringLiteral("Соединение выводов"));
    selectedNet = layout->netOfPin(to);
    repaint();
    return true;
}

bool SchematicWorkspace::Impl::updatePreview(const QString &payload, const QPointF &q)
{
    // The layout is built once for each dragged type, and later moves only shift it. A refused
    // type has already cleared the old preview, so no ghost of another part remains.
    if (payload.isEmpty() || payload != previewType) {
        clearPreview();
        const ComponentDefinition *def = componentDefinition(payload);
        if (!def || !def->listed || def->pins.isEmpty())
            return false;
        SchematicDocument doc;
        if (!doc.addPart(payload, QPointF(0, 0)))
            return false;
        previewSize = partBodySize(doc.parts.last());
        previewLayout = std::make_unique<SchematicLayout>(doc);
        previewType = payload;
    }
    // Centres the part on the pointer and rounds its corner to a grid of 10: with x at 123 and a
    // width of 60, 93 becomes 90.
    previewPosition = QPointF(std::round((q.x() - previewSize.width() / 2) / 10) * 10,
                              std::round((q.y() - previewSize.height() / 2) / 10) * 10);
    repaint();
    return true;
}

bool SchematicWorkspace::Impl::dropComponent(const QString &payload, const QPointF &q)
{
    // Repeats the check of the type and works out the position again, so the part lands exactly
    // where the preview would show it.
    if (!updatePreview(payload, q))
        return false;
    const SchematicDocument before = document;
    if (!document.addPart(payload, previewPosition))
        return false;
    // Relies on addPart() putting the new part last. The id is copied because edit() can replace
    // the document, and it is needed afterwards to select the part.
    const QString id = document.parts.last().id;
    edit(before, QStringLiteral("Добавление компонента"));
    selectedPart = id;
    paper->setFocus();
    repaint();
    return true;
}

void SchematicWorkspace::Impl::clearPreview()
{
    if (!previewLayout)
        return;
    previewLayout.reset();
    previewType.clear();
    repaint();
}

bool SchematicWorkspace::Impl::showReference(const QString &type)
{
    // An unknown type leaves the panel and its present content as they are.
    if (!componentDefinition(type))
        return false;
    referenceType = type;
    updateReference();
    referencePanel->show();
    return true;
}

} // namespace studio::arduino
