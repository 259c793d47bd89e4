// The edits the editor makes; each succeeds keeping every invariant of the
// record, or refuses silently and changes nothing.
#include "arduino/schematic/SchematicDocument.h"

#include "arduino/components/CircuitDocument.h"

#include <QHash>

namespace studio::arduino {

namespace {

// A reference passes only if some part has its component id and that same part lists its pin id,
// so a pin of a removed part is refused.
bool pinExists(const SchematicDocument &doc, const PinRef &ref)
{
    for (const SchematicPart &part : doc.parts)
        if (part.id == ref.component)
            for (const SchematicPin &pin : part.pins)
                if (pin.id == ref.pin)
                    return true;
    return false;
}

// Answers the first net that holds the pin, or -1. Callers treat a pin as being on at most one
// net; connectPins keeps that true by joining nets instead of listing a pin twice.
int netIndexOfPin(const SchematicDocument &doc, const PinRef &ref)
{
    for (int i = 0; i < doc.nets.size(); ++i)
        if (doc.nets.at(i).pins.contains(ref))
            return i;
    return -1;
}

// A net without a route is given a star: one terminal per pin, in pin order, with the first joined
// to each other one. Three pins give segments {0, 1} and {0, 2}. The positions can stay at the
// origin because the layout moves terminals onto their placed pins.
SchematicRoute netRouteOrStar(const SchematicNet &net)
{
    if (!net.route.isEmpty())
        return net.route;
    SchematicRoute star;
    for (int i = 0; i < net.pins.size(); ++i) {
        star.points.append({QPointF(0, 0), net.pins.at(i)});
        if (i > 0)
            star.segments.append({0, i});
    }
    return star;
}

// Needs `present` to be a terminal of the route. A net without a route stays without one and is
// left to the router.
void extendRoute(SchematicNet &net, const PinRef &present, const PinRef &added)
{
    if (net.route.isEmpty())
        return;
    // The segment is made before the point is appended, so the current size is the index the new
    // terminal will get: with three points and `present` at 1, it is {1, 3}.
    net.route.segments.append({net.route.indexOfTerminal(present), int(net.route.points.size())});
    net.route.points.append({QPointF(0, 0), added});
}

void mergeRoutes(SchematicNet &a, const SchematicNet &b, const PinRef &pinA, const PinRef &pinB)
{
    // Only when both nets lack a route does the joined one go without; otherwise the side lacking
    // one joins in as a star.
    if (a.route.isEmpty() && b.route.isEmpty())
        return;
    SchematicRoute r = netRouteOrStar(a);
    const SchematicRoute s = netRouteOrStar(b);
    const int n = int(r.points.size());
    // The second route's points land after the first one's, so its indexes all shift by n: with n
    // = 3, its point 1 becomes 4.
    r.segments.append({r.indexOfTerminal(pinA), s.indexOfTerminal(pinB) + n});
    r.points.append(s.points);
    for (const auto &seg : s.segments)
        r.segments.append({seg.first + n, seg.second + n});
    a.route = r;
}

// Peels off dead ends: a free point with at most one neighbour goes, which may turn its neighbour
// into the next dead end. Terminals are never queued, so the peeling stops at pins. With pin T,
// then free points A and B in a row, B goes first, then A, and T stays.
void pruneRoute(SchematicRoute &route)
{
    const int count = int(route.points.size());
    QList<QList<int>> neighbours(count);
    for (const auto &s : route.segments) {
        neighbours[s.first].append(s.second);
        neighbours[s.second].append(s.first);
    }
    QList<int> degree(count);
    QList<int> queue;
    for (int i = 0; i < count; ++i) {
        degree[i] = int(neighbours.at(i).size());
        if (degree.at(i) <= 1 && route.points.at(i).terminal.component.isEmpty())
            queue.append(i);
    }
    for (int q = 0; q < queue.size(); ++q) {
        const int at = queue.at(q);
        // -1 marks a removed point. A neighbour is queued only on reaching exactly 1, so no point
        // enters the queue twice.
        degree[at] = -1;
        for (int n : neighbours.at(at))
            if (degree.at(n) > 0) {
                --degree[n];
                if (degree.at(n) == 1 && route.points.at(n).terminal.component.isEmpty())
                    queue.append(n);
            }
    }
    // Segments refer to points by index, so the survivors are renumbered: removing point 1 of four
    // maps the old indexes to 0, -1, 1, 2.
    QList<int> renumber(count, -1);
    SchematicRoute kept;
    for (int i = 0; i < count; ++i)
        if (degree.at(i) != -1) {
            renumber[i] = int(kept.points.size());
            kept.points.append(route.points.at(i));
        }
    for (const auto &s : route.segments)
        if (renumber.at(s.first) >= 0 && renumber.at(s.second) >= 0)
            kept.segments.append({renumber.at(s.first), renumber.at(s.second)});
    route = kept;
}

} // namespace

// A point with exactly two segments is cut out and its neighbours are joined directly; with any
// other number its segments just go.
void SchematicRoute::removePoint(int index)
{
    QList<int> ends;
    for (int i = int(segments.size()) - 1; i >= 0; --i) {
        auto &s = segments[i];
        if (s.first == index || s.second == index) {
            int other = s.first == index ? s.second : s.first;
            // Indexes above the removed one drop by one to match the point list after removeAt:
            // removing point 2 turns a neighbour 5 into 4.
            if (other > index)
                --other;
            ends.append(other);
            segments.removeAt(i);
            continue;
        }
        if (s.first > index)
            --s.first;
        if (s.second > index)
            --s.second;
    }
    if (ends.size() == 2)
        segments.append({ends.at(0), ends.at(1)});
    points.removeAt(index);
}

bool SchematicDocument::addPart(const QString &type, const QPointF &position)
{
    if (parts.size() >= kSchematicPartLimit || !isSchematicPosition(position))
        return false;
    // An unknown type comes back as a part with an empty id, which is refused before the document
    // is touched.
    SchematicPart part = makeSchematicPart(type, newObjectId());
    if (part.id.isEmpty())
        return false;
    part.position = position;
    part.reference = nextFreeReference(parts, part.symbol);
    parts.append(part);
    return true;
}

// Neither pin on a net makes a new net, one pin on a net takes the other in, and two different
// nets become one.
bool SchematicDocument::connectPins(const PinRef &a, const PinRef &b)
{
    if (a == b || !pinExists(*this, a) || !pinExists(*this, b))
        return false;
    const int na = netIndexOfPin(*this, a);
    const int nb = netIndexOfPin(*this, b);
    // Two pins without a net both give -1, so equal indexes mean a shared net only when they are
    // not negative.
    if (na >= 0 && na == nb)
        return false;
    if (na < 0 && nb < 0) {
        if (nets.size() >= kSchematicNetLimit)
            return false;
        SchematicNet net;
        net.id = uniqueNetId(nets, QString());
        net.pins = {a, b};
        nets.append(net);
        return true;
    }
    if (na < 0 || nb < 0) {
        SchematicNet &net = nets[na >= 0 ? na : nb];
        const PinRef &present = na >= 0 ? a : b;
        const PinRef &added = na >= 0 ? b : a;
        extendRoute(net, present, added);
        net.pins.append(added);
        return true;
    }
    // netA refers into the list while netB is a copy. The removal comes last because it can shift
    // netA's place when nb is the lower index. The first net keeps its id, and its name unless
    // that is empty.
    SchematicNet &netA = nets[na];
    const SchematicNet netB = nets.at(nb);
    mergeRoutes(netA, netB, a, b);
    netA.pins.append(netB.pins);
    if (netA.name.isEmpty())
        netA.name = netB.name;
    nets.removeAt(nb);
    return true;
}

bool SchematicDocument::reconnectPin(const PinRef &from, const PinRef &to)
{
    if (from == to || !pinExists(*this, to))
        return false;
    const int nf = netIndexOfPin(*this, from);
    const int nt = netIndexOfPin(*this, to);
    if (nf < 0 || nt == nf)
        return false;
    // A target without a net takes the old pin's place in the list and in the route, so the net
    // keeps its id, name and shape.
    if (nt < 0) {
        SchematicNet &net = nets[nf];
        for (PinRef &pin : net.pins)
            if (pin == from)
                pin = to;
        const int point = net.route.indexOfTerminal(from);
        if (point >= 0)
            net.route.points[point].terminal = to;
        return true;
    }
    // Joining comes before leaving. Moving A of {A, B} onto C of {C, D} gives {A, B, C, D}, then
    // {B, C, D}; leaving first would delete {A, B} and lose B's connection.
    if (!connectPins(from, to))
        return false;
    disconnectPin(from);
    return true;
}

// A net left with fewer than two pins is deleted. The walk runs backwards so that a removal does
// not shift the nets still to be visited.
void SchematicDocument::disconnectPin(const PinRef &pin)
{
    for (int i = int(nets.size()) - 1; i >= 0; --i) {
        SchematicNet &net = nets[i];
        if (!net.pins.contains(pin))
            continue;
        net.pins.removeAll(pin);
        if (net.pins.size() < 2) {
            nets.removeAt(i);
            continue;
        }
        const int point = net.route.indexOfTerminal(pin);
        // The pin's point becomes a free one: pruneRoute drops it if it is a dead end, but keeps
        // it where other legs still meet.
        if (point >= 0)
            net.route.points[point].terminal = PinRef();
        pruneRoute(net.route);
    }
}

void SchematicDocument::removePart(const QString &id)
{
    for (int i = int(parts.size()) - 1; i >= 0; --i) {
        if (parts.at(i).id != id)
            continue;
        const QList<SchematicPin> pins = parts.at(i).pins;
        // The pins leave their nets before the part goes, so no net keeps a reference to a missing
        // part.
        for (const SchematicPin &pin : pins)
            disconnectPin(PinRef{id, pin.id});
        parts.removeAt(i);
        return;
    }
}

} // namespace studio::arduino
