/*
 * Turns a schematic document into positioned shapes and texts, with bounds that grow as each is
 * added. The constructor's order matters: symbols are drawn first and become obstacles, stored
 * routes are laid on the router, the other nets are routed, and labels come last because they must
 * avoid every wire. Pin keys and net ids tie the pins, routes and drawn items together.
 * withPartMoved works on a copy of the finished layout, shifting one part and bending its wires
 * without running the router again.
 */
#include "arduino/schematic/SchematicLayout.h"

#include "arduino/circuit/PinKey.h"
#include "arduino/schematic/SchematicNetOrder.h"
#include "core/Localization.h"

#include <QFontMetricsF>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace studio::arduino {

namespace {

// Metrics are made once per pixel size. The shared pointer keeps each object at a fixed address,
// so a returned reference survives the table growing.
const QFontMetricsF &metrics(int pixelSize)
{
    static QHash<int, std::shared_ptr<QFontMetricsF>> cache;
    auto it = cache.find(pixelSize);
    if (it == cache.end())
        it = cache.insert(pixelSize, std::make_shared<QFontMetricsF>(schematicFont(pixelSize)));
    return **it;
}

// Repeated grounds count too: GND_2 matches, GNDA does not.
bool isGroundName(const QString &name)
{
    return name == QLatin1String("GND") || name.startsWith(QLatin1String("GND_"));
}

// A label or ground symbol to place once every net's wiring is drawn.
struct LabelRequest
{
    QString name;
    QString net;
    // The net's drawn wiring, whose segments are the candidate places.
    QList<SchematicPolyline> polylines;
    // A ground symbol is tried first and a plain label takes over where it finds no room.
    bool ground = false;
};

// What a net's label depends on: the ground parts, and each pin's label.
struct LabelContext
{
    QSet<QString> groundParts;
    QHash<QString, QString> pinLabels;

    // Collected once for the whole document, so that a net's pins are looked up by key instead of
    // by searching the parts.
    explicit LabelContext(const SchematicDocument &document)
    {
        for (const SchematicPart &part : document.parts) {
            if (part.symbol == QLatin1String("ground"))
                groundParts.insert(part.id);
            for (const SchematicPin &pin : part.pins)
                pinLabels.insert(pinKey(PinRef{part.id, pin.id}), pin.label);
        }
    }
};

// A ground symbol for a ground net without a ground part on it, a label for
// another named net whose name no pin on it shows.
std::optional<LabelRequest> labelRequest(const LabelContext &context, const SchematicNet &net,
                                         const QList<SchematicPolyline> &polylines)
{
    if (isGroundName(net.name)) {
        const bool onGroundPart = std::any_of(net.pins.begin(), net.pins.end(), [&](const PinRef &p) {
            return context.groundParts.contains(p.component);
        });
        if (onGroundPart)
            return std::nullopt;
        return LabelRequest{net.name, net.id, polylines, true};
    }
    if (net.name.isEmpty())
        return std::nullopt;
    // The separator is part of the comparison: a pin label "13 · LED" already shows the net LED,
    // while "13 · MYLED" does not.
    const QString suffix = QStringLiteral(" · ") + net.name;
    const bool labelled = std::any_of(net.pins.begin(), net.pins.end(), [&](const PinRef &p) {
        const auto it = context.pinLabels.constFind(pinKey(p));
        return it != context.pinLabels.constEnd() && (*it == net.name || it->endsWith(suffix));
    });
    if (labelled)
        return std::nullopt;
    return LabelRequest{net.name, net.id, polylines, false};
}
} // namespace

// Sized in pixels rather than points, so text keeps to drawing units whatever the resolution of
// the device.
QFont schematicFont(int pixelSize)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(pixelSize);
    return font;
}

QPainterPath pathThrough(const QList<QPointF> &points, bool closed)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    if (closed)
        path.closeSubpath();
    return path;
}

double schematicTextAdvance(const QString &text, int pixelSize)
{
    return metrics(pixelSize).horizontalAdvance(text);
}

// The position is the left end of the baseline, so the box starts one ascent higher: with an
// ascent of 11, text at y = 50 has its top at 39.
QRectF schematicTextBox(const QString &text, int pixelSize, const QPointF &position)
{
    const QFontMetricsF &m = metrics(pixelSize);
    return QRectF(position - QPointF(0, m.ascent()), QSizeF(m.horizontalAdvance(text), m.height()));
}

void SchematicLayout::addShape(const QPainterPath &path, const QString &net, bool filled, const QColor &fill)
{
    shapes.append({path, net, filled, fill});
    // A path's box ignores the pen, so two units are added on each side for the stroke.
    bounds = bounds.united(path.boundingRect().adjusted(-2, -2, 2, 2));
}

void SchematicLayout::addLine(const QString &net, const QPointF &from, const QPointF &to)
{
    addShape(pathThrough({from, to}, false), net, false, QColor());
}

// Empty text is dropped, so a missing title or note neither adds an item nor stretches the bounds.
void SchematicLayout::addText(const QString &text, int pixelSize, const QString &net, const QPointF &position)
{
    if (text.isEmpty())
        return;
    texts.append({position, text, pixelSize, net});
    bounds = bounds.united(schematicTextBox(text, pixelSize, position));
}

// Boxes that merely share an edge do not count as a hit, and a box without width or height hits
// nothing.
bool SchematicLayout::obstacleHits(const QRectF &box) const
{
    return std::any_of(obstacles.begin(), obstacles.end(), [&](const QRectF &r) { return r.intersects(box); });
}

// Moves the terminals onto the placed pins and splits any leg this leaves slanted into two
// straight ones. Free points stay where they were stored.
SchematicRoute SchematicLayout::snapRoute(const SchematicRoute &route) const
{
    SchematicRoute out;
    out.points = route.points;
    for (SchematicRoutePoint &p : out.points) {
        if (p.terminal.component.isEmpty())
            continue;
        const auto it = pins.constFind(pinKey(p.terminal));
        // A terminal whose pin was not placed keeps its stored position.
        if (it != pins.constEnd())
            p.position = it->position;
    }
    for (const auto &s : route.segments) {
        const SchematicRoutePoint &a = out.points.at(s.first);
        const SchematicRoutePoint &b = out.points.at(s.second);
        if (!qFuzzyCompare(a.position.x(), b.position.x()) && !qFuzzyCompare(a.position.y(), b.position.y())) {
            const bool aTerminal = !a.terminal.component.isEmpty();
            const bool bTerminal = !b.terminal.component.isEmpty();
            // The corner lies level with the terminal, so the leg leaves the pin sideways: from a
            // pin at (0, 0) to (30, 20) it turns at (30, 0). It is worked out before the append,
            // which may move the points that a and b refer to.
            const QPointF corner = (aTerminal || !bTerminal) ? QPointF(b.position.x(), a.position.y())
                                                             : QPointF(a.position.x(), b.position.y());
            const int c = int(out.points.size());
            out.points.append({corner, PinRef()});
            out.segments.append({s.first, c});
            out.segments.append({c, s.second});
        } else {
            out.segments.append(s);
        }
    }
    return out;
}

SchematicLayout::Wiring SchematicLayout::routePolylines(const SchematicRoute &route)
{
    Wiring w;
    QList<int> touches(route.points.size(), 0);
    for (const auto &s : route.segments) {
        const QPointF a = route.points.at(s.first).position;
        const QPointF b = route.points.at(s.second).position;
        // A leg of no length is neither drawn nor counted; otherwise a plain bend with such a leg
        // would reach three and get a dot.
        if (a == b)
            continue;
        w.polylines.append({a, b});
        ++touches[s.first];
        ++touches[s.second];
    }
    for (int i = 0; i < route.points.size(); ++i)
        if (touches.at(i) > 2)
            w.junctions.append(route.points.at(i).position);
    return w;
}

// Rebuilds a route from drawn lines, or answers an empty one when they do not form a tree with
// each pin on a point of its own.
SchematicRoute SchematicLayout::routeFromPolylines(const QList<SchematicPolyline> &polylines,
                                                   const QList<SchematicPinPlacement> &placements)
{
    SchematicRoute route;
    QMap<std::pair<double, double>, int> index;
    const auto pointIndex = [&](const QPointF &p) {
        // Points are shared only where both coordinates are exactly equal, so a line ending midway
        // along another's segment does not join it.
        const std::pair<double, double> key(p.x(), p.y());
        const auto it = index.constFind(key);
        if (it != index.constEnd())
            return *it;
        const int i = int(route.points.size());
        route.points.append({p, PinRef()});
        index.insert(key, i);
        return i;
    };
    for (const SchematicPolyline &line : polylines)
        for (int i = 0; i + 1 < line.size(); ++i) {
            if (line.at(i) == line.at(i + 1))
                continue;
            const int a = pointIndex(line.at(i));
            const int b = pointIndex(line.at(i + 1));
            route.segments.append({a, b});
        }
    // A tree has one segment fewer than points. A square, with four of each, is refused, and so
    // are lines that gave no points at all.
    if (route.segments.size() != route.points.size() - 1)
        return {};
    for (const SchematicPinPlacement &placement : placements) {
        const auto it = index.constFind({placement.position.x(), placement.position.y()});
        // A pin off every point, or on a point another pin has taken, makes the whole route empty
        // rather than partly labelled.
        if (it == index.constEnd() || !route.points.at(*it).terminal.component.isEmpty())
            return {};
        route.points[*it].terminal = placement.pin;
    }
    return route;
}

// Tries the middle and the quarter points of each segment, on both sides of the wire, and takes a
// free spot on the best-scoring segment.
void SchematicLayout::placeNetLabel(const QString &name, const QString &net, const QList<SchematicPolyline> &polylines)
{
    const QFontMetricsF &m = metrics(12);
    const double w = m.horizontalAdvance(name);
    const double h = m.height();
    const double a = m.ascent();
    double best = -1;
    QPointF anchor;
    bool taken = false;
    for (const SchematicPolyline &line : polylines)
        for (int i = 0; i + 1 < line.size(); ++i) {
            const QPointF p = line.at(i);
            const QPointF q = line.at(i + 1);
            const bool horizontal = std::abs(q.y() - p.y()) <= 1e-12;
            const double length = std::hypot(q.x() - p.x(), q.y() - p.y());
            // The segment must exceed the label by 8 along its own direction: the text width on a
            // horizontal one, the text height on a vertical one.
            if ((horizontal ? w : h) + 8 > length)
                continue;
            const QPointF offsets[2] = {horizontal ? QPointF(-w / 2, -5) : QPointF(6, 4),
                                        horizontal ? QPointF(-w / 2, a + 5) : QPointF(-w - 6, 4)};
            // Horizontal segments get a bonus of 30, so one of length 100 beats a vertical one of
            // 120.
            const double score = horizontal ? length + 30 : length;
            for (double t : {0.5, 0.25, 0.75})
                for (const QPointF &offset : offsets) {
                    const QPointF candidate = p + t * (q - p) + offset;
                    const QRectF box(candidate - QPointF(0, a), QSizeF(w, h));
                    // Spots on one segment score the same, so the strict comparison keeps the
                    // first free one; the middle is tried before the quarters.
                    if (score > best && !obstacleHits(box)) {
                        best = score;
                        anchor = candidate;
                        taken = true;
                    }
                }
        }
    // With no free spot the label goes by the centre of the first line, even if it overlaps
    // something there.
    if (!taken) {
        QRectF rect;
        if (!polylines.isEmpty())
            rect = QPolygonF(polylines.first()).boundingRect();
        anchor = rect.center() + QPointF(6, -5);
    }
    addText(name, 12, net, anchor);
    // The label becomes an obstacle itself, so those placed after it keep clear.
    obstacles.append(QRectF(anchor - QPointF(0, a), QSizeF(w, h)).adjusted(-3, -3, 3, 3));
}

// Answers false with nothing drawn when no segment has room, and the caller then places a plain
// label.
bool SchematicLayout::placeGroundSymbol(const QString &name, const QString &net,
                                        const QList<SchematicPolyline> &polylines)
{
    const QFontMetricsF &m = metrics(12);
    const double w = m.horizontalAdvance(name);
    // Half the width to keep free: a name 40 wide needs 24, a short one still gets 14 for the
    // bars.
    const double r = std::max(14.0, w / 2 + 4);
    double best = -1;
    QPointF bestAnchor;
    QPointF bestMid;
    QRectF bestBox;
    QRectF bestLead;
    bool taken = false;
    for (const SchematicPolyline &line : polylines)
        for (int i = 0; i + 1 < line.size(); ++i) {
            const QPointF p = line.at(i);
            const QPointF q = line.at(i + 1);
            const double length = std::hypot(q.x() - p.x(), q.y() - p.y());
            if (length < 36)
                continue;
            const bool horizontal = std::abs(q.y() - p.y()) <= 1e-12;
            const double score = horizontal ? length + 120 : length;
            QList<double> offsets;
            // Below a horizontal wire the symbol hangs straight down; beside a vertical one it
            // stands to the right or left on a short lead.
            if (horizontal)
                offsets = {0};
            else
                offsets = {r + 9, -r - 9};
            for (double t : {0.5, 0.25, 0.75}) {
                const QPointF mid = p + t * (q - p);
                for (double d : offsets) {
                    const QPointF anchor = mid + QPointF(d, 0);
                    // The box starts 4 below the anchor and the lead 4 from the wire, because the
                    // wire is itself an obstacle reaching 2 to each side and would otherwise block
                    // every spot.
                    const QRectF box(anchor + QPointF(-r, 4), QSizeF(2 * r, 32 + m.height()));
                    QRectF lead;
                    if (d > 0)
                        lead = QRectF(QPointF(mid.x() + 4, mid.y() - 3), QPointF(anchor.x(), mid.y() + 3));
                    else if (d < 0)
                        lead = QRectF(QPointF(anchor.x(), mid.y() - 3), QPointF(mid.x() - 4, mid.y() + 3));
                    // A symbol straight below its wire has no lead to test.
                    if (score > best && !obstacleHits(box) && (d == 0 || !obstacleHits(lead))) {
                        best = score;
                        bestAnchor = anchor;
                        bestMid = mid;
                        bestBox = box;
                        bestLead = lead;
                        taken = true;
                    }
                }
            }
        }
    if (!taken)
        return false;
    const QPointF &anchor = bestAnchor;
    if (bestMid != anchor)
        addLine(QString(), bestMid, anchor);
    addLine(QString(), anchor, anchor + QPointF(0, 14));
    // Three bars, each shorter and lower: half-widths 11, 7 and 3 at depths 14, 18 and 22.
    for (int i = 0; i < 3; ++i)
        addLine(QString(), anchor + QPointF(-(11 - 4 * i), 14 + 4 * i), anchor + QPointF(11 - 4 * i, 14 + 4 * i));
    addText(name, 12, net, anchor + QPointF(-w / 2, m.ascent() + 27));
    obstacles.append(bestBox);
    if (bestMid.x() != anchor.x())
        obstacles.append(bestLead);
    return true;
}

SchematicLayout::SchematicLayout(const SchematicDocument &document)
    : title(document.title)
{
    const QHash<QString, int> netNumber = numberPins(document);
    addParts(document.parts);
    addSymbolObstacles();
    SchematicRouter router(obstacles);
    // Pins on no net are added too, under the number -1.
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        router.addTerminal({it->position, it->side}, netNumber.value(it.key(), -1));
    // Stored wiring goes onto the router before the search is prepared, so it is in place when the
    // remaining nets are routed.
    const QList<Wiring> stored = addStoredRoutes(document, router);
    router.prepareSearch();
    const QList<SchematicNetPins> netPins = netTerminals(document);

    QList<int> order; // the nets without a stored route
    int terminalTotal = 0;
    for (int n = 0; n < netPins.size(); ++n)
        if (document.nets.at(n).route.isEmpty()) {
            order.append(n);
            terminalTotal += int(netPins.at(n).terminals.size());
        }
    const bool anyStored = order.size() < netPins.size();
    // Retrying is kept to small drawings without stored routes: 2 to 24 nets and at most 96
    // terminals together.
    const bool retry = !anyStored && order.size() > 1 && order.size() <= 24 && terminalTotal <= 96;
    const QList<RoutedNet> routed = routeInBestOrder(router, netPins, order, retry);

    const LabelContext labels(document);
    QList<LabelRequest> requests;
    for (int n = 0; n < netPins.size(); ++n) {
        const SchematicNet &net = document.nets.at(n);
        const bool storedRoute = !net.route.isEmpty();
        // Both lists are indexed by net number, not by position in `order`.
        const Wiring wiring = storedRoute ? stored.at(n) : Wiring{routed.at(n).polylines, routed.at(n).junctions};
        if (wiring.polylines.isEmpty()) {
            addUnroutedNet(net, netPins.at(n));
            continue;
        }
        if (!storedRoute) {
            // The route is kept so that withPartMoved can stretch it later; lines that do not form
            // a tree are still drawn but get no entry.
            const SchematicRoute built = routeFromPolylines(wiring.polylines, netPins.at(n).pins);
            if (!built.isEmpty())
                routes.insert(net.id, built);
        }
        addWiring(net.id, wiring);
        // Only noted here: a label placed now could end up under the wires of a later net.
        if (const std::optional<LabelRequest> request = labelRequest(labels, net, wiring.polylines))
            requests.append(*request);
    }
    for (const LabelRequest &r : std::as_const(requests))
        if (!r.ground || !placeGroundSymbol(r.name, r.net, r.polylines))
            placeNetLabel(r.name, r.net, r.polylines);
    addTitle(document);
    // The obstacles guide placement only, so the finished layout and the copies made from it do
    // not carry them.
    obstacles.clear();
}

// Each pin's net id in pinNets; answers the router's net number (index + 1)
// of each pin.
QHash<QString, int> SchematicLayout::numberPins(const SchematicDocument &document)
{
    QHash<QString, int> netNumber;
    for (int n = 0; n < document.nets.size(); ++n)
        for (const PinRef &ref : document.nets.at(n).pins) {
            const QString key = pinKey(ref);
            pinNets.insert(key, document.nets.at(n).id);
            // Numbers start at 1, so the first net is 1; the stored routes are given to the router
            // under the same numbers.
            netNumber.insert(key, int(n) + 1);
        }
    return netNumber;
}

// The parts' symbols, each with the range of shapes and texts it takes.
void SchematicLayout::addParts(const QList<SchematicPart> &documentParts)
{
    for (const SchematicPart &part : documentParts) {
        // The ranges are half open: a part that adds three shapes when five exist takes 5 up to,
        // but not including, 8. They hold as long as nothing is removed in front of them.
        SchematicPartItems items;
        items.firstShape = shapes.size();
        items.firstText = texts.size();
        addPart(part);
        items.shapeEnd = shapes.size();
        items.textEnd = texts.size();
        for (const SchematicPin &pin : part.pins)
            items.pinKeys.append(pinKey(PinRef{part.id, pin.id}));
        partItems.insert(part.id, items);
    }
    // Shapes below this index are symbols and those from it on are wiring, which is how
    // moveUnroutedStubs tells them apart.
    m_symbolShapes = shapes.size();
}

// The wires keep clear of the symbols' boxes and texts.
void SchematicLayout::addSymbolObstacles()
{
    // More room is left at the sides, where the pins point, than above and below.
    for (const SchematicPartBox &box : std::as_const(parts))
        obstacles.append(box.rect.adjusted(-19, -8, 19, 8));
    for (const SchematicText &text : std::as_const(texts))
        obstacles.append(schematicTextBox(text.text, text.pixelSize, text.position).adjusted(-3, -3, 3, 3));
}

// The nets' stored routes, snapped to the grid and laid on the router.
QList<SchematicLayout::Wiring> SchematicLayout::addStoredRoutes(const SchematicDocument &document,
                                                                SchematicRouter &router)
{
    // One entry per net, left empty for nets without a stored route, so the index stays the net's
    // own.
    QList<Wiring> stored(document.nets.size());
    for (int n = 0; n < document.nets.size(); ++n) {
        const SchematicNet &net = document.nets.at(n);
        if (net.route.isEmpty())
            continue;
        const SchematicRoute snapped = snapRoute(net.route);
        routes.insert(net.id, snapped);
        stored[n] = routePolylines(snapped);
        router.addWiring(stored.at(n).polylines, int(n) + 1);
    }
    return stored;
}

// Each net's placed pins as the router's terminals, and the span of their
// bounding box.
QList<SchematicNetPins> SchematicLayout::netTerminals(const SchematicDocument &document) const
{
    QList<SchematicNetPins> netPins(document.nets.size());
    for (int n = 0; n < document.nets.size(); ++n) {
        SchematicNetPins &np = netPins[n];
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (const PinRef &ref : document.nets.at(n).pins) {
            const auto it = pins.constFind(pinKey(ref));
            // A pin that was not placed gives no terminal, so a net may come out with fewer
            // terminals than pins.
            if (it == pins.constEnd())
                continue;
            const QPointF p = it->position;
            // The first placed pin sets the box; starting from zero would pull the origin into it.
            // Pins at (100, 50) and (140, 80) give a span of 40 + 30 = 70.
            if (np.terminals.isEmpty()) {
                minX = maxX = p.x();
                minY = maxY = p.y();
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
            np.terminals.append({p, it->side});
            np.pins.append(*it);
        }
        np.span = np.terminals.isEmpty() ? 0 : (maxX - minX) + (maxY - minY);
    }
    return netPins;
}

// A net without wiring: a short leg from each of its pins with the net's name.
void SchematicLayout::addUnroutedNet(const SchematicNet &net, const SchematicNetPins &netPins)
{
    const QString text = net.displayName();
    const double advance = schematicTextAdvance(text, 12);
    for (const SchematicTerminal &t : netPins.terminals) {
        const QPointF end = t.position + QPointF(22.0 * t.side, 0);
        addLine(net.id, t.position, end);
        // On the left the name must end 4 before the leg does, so its width is subtracted: a pin
        // at x = 100 has its leg end at 78, and a name 30 wide starts at 44.
        const double x = t.side < 0 ? end.x() - advance - 4 : end.x() + 4;
        addText(text, 12, net.id, QPointF(x, end.y() + 4));
    }
}

// A net's wires and junction dots; the labels placed later keep clear of
// the wires.
void SchematicLayout::addWiring(const QString &net, const Wiring &wiring)
{
    for (const SchematicPolyline &line : wiring.polylines) {
        addShape(pathThrough(line, false), net, false, QColor());
        // A straight segment's box has no thickness and would hit nothing, so it is widened by 2
        // each way, after normalizing segments that run left or up.
        for (int i = 0; i + 1 < line.size(); ++i)
            obstacles.append(QRectF(line.at(i), line.at(i + 1)).normalized().adjusted(-2, -2, 2, 2));
    }
    for (const QPointF &j : wiring.junctions) {
        QPainterPath dot;
        dot.addEllipse(j, 3.8, 3.8);
        addShape(dot, net, true, QColor());
    }
}

// The title and note above the drawing, and the margin around it.
void SchematicLayout::addTitle(const SchematicDocument &document)
{
    // An empty drawing gets a default area, which also gives the exporters a size to scale by.
    if (bounds.width() <= 0 || bounds.height() <= 0)
        bounds = QRectF(0, 35, 800, 480);
    // Taken before the title enlarges the bounds. With a note the title sits 54 above the drawing
    // and the note 25 below that, which leaves 29 between the note's baseline and the drawing.
    const QPointF anchor = bounds.topLeft() - QPointF(0, document.note.isEmpty() ? 32 : 54);
    // Stored defaults read in the user's language; the user's own texts as written.
    addText(Localization::translate(document.title), 22, QString(), anchor);
    addText(Localization::translate(document.note), 14, QString(), anchor + QPointF(0, 25));
    bounds.adjust(-30, -24, 30, 27);
}

// Leaves this layout as it is. An unknown part or a zero offset gives a plain copy.
SchematicLayout SchematicLayout::withPartMoved(const QString &part, const QPointF &offset) const
{
    SchematicLayout out = *this;
    const auto found = partItems.constFind(part);
    if (found == partItems.cend() || offset.isNull())
        return out;
    const SchematicPartItems &items = *found;
    // The box is the one from before the move, since the stubs and names still to be found lie
    // around the old place.
    const QRectF box = out.movePartDrawing(part, items, offset);
    QHash<QString, QPointF> moved;
    const QSet<QString> nets = out.movePartPins(items, offset, moved);
    out.moveUnroutedStubs(nets, box, offset);
    for (const QString &net : std::as_const(nets)) {
        // Routes are read from this layout, not from the copy whose entries are being replaced.
        const auto route = routes.constFind(net);
        if (route == routes.cend())
            continue;
        out.addStretchedRoute(net, *route, moved);
    }
    // The bounds only grow, so the part's old area stays within them.
    out.bounds = out.bounds.united(box.translated(offset).adjusted(-60, -40, 60, 40));
    return out;
}

// The part's box, shapes and texts moved; the box where it was.
QRectF SchematicLayout::movePartDrawing(const QString &part, const SchematicPartItems &items, const QPointF &offset)
{
    QRectF box;
    for (SchematicPartBox &b : parts)
        if (b.part == part) {
            box = b.rect;
            b.rect.translate(offset);
        }
    // The ranges remain valid after earlier moves, because only wiring shapes, which come after
    // all symbols, are ever removed.
    for (qsizetype i = items.firstShape; i < items.shapeEnd; ++i)
        shapes[i].path.translate(offset);
    for (qsizetype i = items.firstText; i < items.textEnd; ++i)
        texts[i].position += offset;
    return box;
}

// The part's pins moved, with their new places in `moved`; the nets on them.
QSet<QString> SchematicLayout::movePartPins(const SchematicPartItems &items, const QPointF &offset,
                                            QHash<QString, QPointF> &moved)
{
    QSet<QString> nets;
    // Unconnected pins move as well but add no net to redraw.
    for (const QString &key : items.pinKeys) {
        const auto pin = pins.find(key);
        if (pin == pins.end())
            continue;
        pin->position += offset;
        moved.insert(key, pin->position);
        const QString net = pinNets.value(key);
        if (!net.isEmpty())
            nets.insert(net);
    }
    return nets;
}

// A net drawn without a route (a stub and its name at each pin) moves its
// stubs and names beside the part; a routed net's old wiring goes.
void SchematicLayout::moveUnroutedStubs(const QSet<QString> &nets, const QRectF &box, const QPointF &offset)
{
    const QRectF near = box.adjusted(-30, -12, 30, 12);
    QList<SchematicShape> kept;
    kept.reserve(shapes.size());
    QList<QRectF> stubs; // where the moved stubs were, with the names beside them
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        SchematicShape shape = shapes.at(i);
        if (i >= m_symbolShapes && nets.contains(shape.net)) {
            // All the old wiring of a routed net is dropped, not just the part near the symbol,
            // because addStretchedRoute draws the whole net again.
            if (routes.contains(shape.net))
                continue;
            // (a stub's box has no height)
            const QRectF at = shape.path.boundingRect().adjusted(-1, -1, 1, 1);
            if (at.intersects(near)) {
                shape.path.translate(offset);
                // A name starts 4 beyond its leg, so widening the old box by 6 is enough to reach
                // it.
                stubs.append(at.adjusted(-6, -8, 6, 8));
            }
        }
        kept.append(shape);
    }
    shapes = kept;
    // Names are matched against where the stubs were, as the texts have not moved yet. A routed
    // net's name stays in place.
    for (SchematicText &text : texts) {
        if (!nets.contains(text.net) || routes.contains(text.net))
            continue;
        const QRectF at = schematicTextBox(text.text, text.pixelSize, text.position);
        if (std::any_of(stubs.cbegin(), stubs.cend(), [&](const QRectF &stub) { return stub.intersects(at); }))
            text.position += offset;
    }
}

// A routed net's route with its moved ends, drawn again.
void SchematicLayout::addStretchedRoute(const QString &net, const SchematicRoute &route,
                                        const QHash<QString, QPointF> &moved)
{
    // Only terminals listed in `moved` change place; the free points and the pins of other parts
    // hold the rest of the route still.
    SchematicRoute stretched;
    stretched.points = route.points;
    for (SchematicRoutePoint &p : stretched.points) {
        if (p.terminal.component.isEmpty())
            continue;
        const auto to = moved.constFind(pinKey(p.terminal));
        if (to != moved.cend())
            p.position = *to;
    }
    // a leg left slanted bends where the moved end turns
    for (const auto &s : route.segments) {
        const SchematicRoutePoint &a = stretched.points.at(s.first);
        const SchematicRoutePoint &b = stretched.points.at(s.second);
        if (a.position.x() == b.position.x() || a.position.y() == b.position.y()) {
            stretched.segments.append(s);
            continue;
        }
        // The leg leaves the moved pin sideways: a pin moved to (0, 10) and joined to (50, 0)
        // turns at (50, 10). If both ends moved, the first one decides.
        const bool aMoved = !a.terminal.component.isEmpty() && moved.contains(pinKey(a.terminal));
        const QPointF corner =
            aMoved ? QPointF(b.position.x(), a.position.y()) : QPointF(a.position.x(), b.position.y());
        const int c = int(stretched.points.size());
        stretched.points.append({corner, PinRef()});
        stretched.segments.append({s.first, c});
        stretched.segments.append({c, s.second});
    }
    const Wiring wiring = routePolylines(stretched);
    for (const SchematicPolyline &line : wiring.polylines)
        addShape(pathThrough(line, false), net, false, QColor());
    for (const QPointF &j : wiring.junctions) {
        QPainterPath dot;
        dot.addEllipse(j, 3.8, 3.8);
        addShape(dot, net, true, QColor());
    }
    // The new corners are stored along with the route, so a further move starts from the wiring as
    // now drawn.
    routes.insert(net, stretched);
}

} // namespace studio::arduino
