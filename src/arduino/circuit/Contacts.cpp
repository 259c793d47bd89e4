/*
 * Works out which parts of a circuit touch by where they lie, and where a dropped part should move
 * so that it touches. Every comparison is made in scene coordinates, with pin offsets turned by
 * the part's rotation. Legs are matched to breadboard holes through a hash of square grid cells,
 * built afresh for a search and read with the same cell size. The stepper plug is matched apart
 * from that, as five pins compared index by index. Snapping builds on the same searches: a motor
 * or driver first looks for its partner, then falls back to holes if its definition plugs into a
 * breadboard.
 */
#include "arduino/circuit/Contacts.h"

#include "arduino/components/ComponentDefinition.h"

#include <QSet>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio::arduino {

namespace {

constexpr double kSearchLimit = 1e9;
constexpr double kExactLimit = 9007199254740992.0; // 2^53
const QString kMotorType = QStringLiteral("stepper-28byj48");
const QString kDriverType = QStringLiteral("stepper-driver-uln2003");

// NaN, infinity, zero and negative values all fail. The tolerance also serves as the grid cell
// size, so it must be above zero before it reaches a division.
bool validTolerance(double tolerance, double most)
{
    return std::isfinite(tolerance) && tolerance > 0 && tolerance <= most;
}

// Angles are compared around the circle, in degrees. For 359.8 and 0.1 the difference is 359.7,
// whose remainder by 360 is -0.3, so they count as aligned; a plain subtraction would part them.
bool aligned(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b) && std::fabs(std::remainder(a - b, 360.0)) <= 0.5;
}

// Squared, so that callers compare with a squared limit and need no root.
double squaredLength(const QPointF &p)
{
    return p.x() * p.x() + p.y() * p.y();
}

bool cellIndex(double v, double cell, qint64 *out)
{
    // Floor rather than a cast, which would round towards zero and put -0.2 and 0.2 in the same
    // cell. A zero cell gives infinity or NaN here and is refused by the next check.
    const double f = std::floor(v / cell);
    // Must come before the cast to qint64, which is undefined for a value out of range. On failure
    // the output is left as it was.
    if (!std::isfinite(f) || std::fabs(f) > kExactLimit)
        return false;
    *out = qint64(f);
    return true;
}

} // namespace

const QStringList &stepperMotorConnectorPins()
{
    // The order is a contract with stepperDriverConnectorPins: entry k here mates with entry k
    // there, so A meets OUT1 and COM meets COM. Reordering one list alone would cross the wires.
    static const QStringList pins{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                  QStringLiteral("COM")};
    return pins;
}

const QStringList &stepperDriverConnectorPins()
{
    static const QStringList pins{QStringLiteral("OUT1"), QStringLiteral("OUT2"), QStringLiteral("OUT3"),
                                  QStringLiteral("OUT4"), QStringLiteral("COM")};
    return pins;
}

bool isStepperMotorDriverPair(const QString &typeA, const QString &typeB)
{
    return (typeA == kMotorType && typeB == kDriverType) || (typeA == kDriverType && typeB == kMotorType);
}

QPointF scenePinPosition(const CircuitComponent &component, const QPointF &offset)
{
    // A part at (100, 50) turned by 90 degrees with a pin offset of (10, 0) has that pin at (100,
    // 60).
    return component.position + QTransform().rotate(component.rotation).map(offset);
}

bool isSearchablePosition(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::fabs(p.x()) < kSearchLimit
           && std::fabs(p.y()) < kSearchLimit;
}

// With a cell of 0.75 the point (1.6, -0.2) gives floor(2.13) and floor(-0.27), hence "2,-1".
QString gridCellKey(const QPointF &point, double cell)
{
    qint64 x = 0;
    qint64 y = 0;
    if (!cellIndex(point.x(), cell, &x) || !cellIndex(point.y(), cell, &y))
        return {};
    return QString::number(x) + QLatin1Char(',') + QString::number(y);
}

BreadboardHoleIndex breadboardHoleIndex(const CircuitDocument &document, double cell)
{
    // The same cell size must be passed to holesNear later, since the keys mean nothing under
    // another size. Holes with an unusable position or key are left out, so the empty key never
    // enters the index.
    BreadboardHoleIndex index;
    for (const CircuitComponent &c : document.components) {
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def || def->model != QLatin1String("breadboard"))
            continue;
        for (const PinDefinition &p : def->pins) {
            const QPointF pos = scenePinPosition(c, p.offset);
            if (!isSearchablePosition(pos))
                continue;
            const QString key = gridCellKey(pos, cell);
            if (!key.isEmpty())
                index[key].append(BreadboardHole{c.id, p.name, pos});
        }
    }
    return index;
}

QList<BreadboardHole> holesNear(const BreadboardHoleIndex &index, const QPointF &point, double cell)
{
    // Any hole within one cell length of the point on both axes lies in the nine cells visited.
    // The result is a coarse one: a hole nearly two cells away can be in it too, so callers still
    // measure the distance.
    QList<BreadboardHole> out;
    if (!isSearchablePosition(point))
        return out;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QString key = gridCellKey(point + QPointF(dx * cell, dy * cell), cell);
            const auto it = index.constFind(key);
            if (!key.isEmpty() && it != index.constEnd())
                out.append(*it);
        }
    }
    return out;
}

bool plugsIntoBreadboard(const ComponentDefinition &definition)
{
    // Checked first, so an unavailable part is refused even when it is marked as mounting on a
    // breadboard.
    if (!definition.available)
        return false;
    if (definition.mountsOnBreadboard)
        return true;
    static const QSet<QString> models{QStringLiteral("resistor"), QStringLiteral("capacitor"),
                                      QStringLiteral("diode"),    QStringLiteral("zener"),
                                      QStringLiteral("led"),      QStringLiteral("inductor"),
                                      QStringLiteral("switch"),   QStringLiteral("potentiometer")};
    return models.contains(definition.model) || definition.model.startsWith(QLatin1String("logic-"));
}

// Appends to the list without clearing it, and the final size test expects exactly five entries,
// so callers pass an empty list. Positions come in the order of the connector names, not of the
// definition's pins. After a false return the list may be partly filled.
bool stepperConnectorPositions(const CircuitComponent &component, QList<QPointF> &positions)
{
    const ComponentDefinition *def = componentDefinition(component.type);
    if (!def || !isSearchablePosition(component.position) || !std::isfinite(component.rotation))
        return false;
    // Any type other than the motor is read with the driver's names, and fails at the first name
    // its definition lacks.
    const QStringList &names =
        component.type == kMotorType ? stepperMotorConnectorPins() : stepperDriverConnectorPins();
    for (const QString &name : names) {
        const auto pin =
            std::find_if(def->pins.cbegin(), def->pins.cend(), [&](const PinDefinition &p) { return p.name == name; });
        if (pin == def->pins.cend())
            return false;
        const QPointF pos = scenePinPosition(component, pin->offset);
        if (!isSearchablePosition(pos))
            return false;
        positions.append(pos);
    }
    return positions.size() == 5;
}

QList<PinConnection> stepperConnectorContacts(const CircuitDocument &document, double tolerance)
{
    // Gathers each aligned motor and driver whose five pins all lie within the tolerance, then
    // pairs them off greedily from the closest fit. The outcome holds five connections for each
    // mated pair, with the motor's pin as the first end.
    QList<PinConnection> out;
    if (!document.physicalContacts || !validTolerance(tolerance, 2))
        return out;
    const double limit = tolerance * tolerance;
    QList<ConnectorMatch> candidates;
    for (const CircuitComponent &m : document.components) {
        if (m.type != kMotorType)
            continue;
        QList<QPointF> mp;
        if (!stepperConnectorPositions(m, mp))
            continue;
        for (const CircuitComponent &d : document.components) {
            if (d.type != kDriverType || !aligned(m.rotation, d.rotation))
                continue;
            QList<QPointF> dp;
            if (!stepperConnectorPositions(d, dp))
                continue;
            double score = 0;
            bool fits = true;
            // Stops at the first pin out of reach. The score is then incomplete, but it is used
            // only when all five fit.
            for (int k = 0; k < 5 && fits; ++k) {
                const double d2 = squaredLength(dp[k] - mp[k]);
                fits = d2 <= limit;
                score += d2;
            }
            if (fits)
                candidates.append(ConnectorMatch{m.id, d.id, score});
        }
    }
    // Equal scores are settled by the ids, so the pairing doesn't depend on the order of the parts
    // in the document.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ConnectorMatch &x, const ConnectorMatch &y) {
        if (x.score != y.score)
            return x.score < y.score;
        if (x.motor != y.motor)
            return x.motor < y.motor;
        return x.driver < y.driver;
    });
    // A plug mates with one board at most. If M1-D1 scores 0.1, M2-D1 0.2 and M2-D2 0.4, the first
    // is taken, the second is skipped because D1 is gone, and M2 gets D2.
    QSet<QString> taken;
    for (const ConnectorMatch &c : candidates) {
        if (taken.contains(c.motor) || taken.contains(c.driver))
            continue;
        taken.insert(c.motor);
        taken.insert(c.driver);
        for (int k = 0; k < 5; ++k)
            out.append(
                PinConnection{{c.motor, stepperMotorConnectorPins()[k]}, {c.driver, stepperDriverConnectorPins()[k]}});
    }
    return out;
}

QList<PinConnection> physicalContactPairs(const CircuitDocument &document, double tolerance)
{
    if (!document.physicalContacts || !validTolerance(tolerance, 2))
        return {};
    QList<PinConnection> out = stepperConnectorContacts(document, tolerance);
    const BreadboardHoleIndex index = breadboardHoleIndex(document, tolerance);
    // Without holes the stepper connections found above still have to be returned.
    if (index.isEmpty())
        return out;
    const double limit = tolerance * tolerance;
    for (const CircuitComponent &c : document.components) {
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def || !plugsIntoBreadboard(*def))
            continue;
        for (const PinDefinition &p : def->pins) {
            const QPointF pos = scenePinPosition(c, p.offset);
            // A pin within reach of several holes yields a connection to each of them.
            for (const BreadboardHole &h : holesNear(index, pos, tolerance)) {
                if (squaredLength(pos - h.position) <= limit)
                    out.append(PinConnection{{c.id, p.name}, {h.component, h.hole}});
            }
        }
    }
    return out;
}

namespace {

bool snapToConnector(const CircuitDocument &document, const CircuitComponent &mover, const QPointF &point,
                     double tolerance, QPointF *result)
{
    // Parts now mated with something other than the mover are ruled out as partners. The mover's
    // own present partner isn't, so a small drag can snap back to it. This uses the contact
    // tolerance, not the wider one given for snapping.
    QSet<QString> busy;
    for (const PinConnection &c : stepperConnectorContacts(document, kContactTolerance)) {
        if (c.a.component != mover.id && c.b.component != mover.id) {
            busy.insert(c.a.component);
            busy.insert(c.b.component);
        }
    }
    CircuitComponent placed = mover;
    placed.position = point;
    QList<QPointF> m;
    if (!stepperConnectorPositions(placed, m))
        return false;
    const QString partner = mover.type == kMotorType ? kDriverType : kMotorType;
    const double limit = tolerance * tolerance;
    double bestD2 = std::numeric_limits<double>::max();
    const CircuitComponent *best = nullptr;
    QPointF bestOffset;
    for (const CircuitComponent &o : document.components) {
        if (o.id == mover.id || busy.contains(o.id) || o.type != partner || !aligned(mover.rotation, o.rotation))
            continue;
        QList<QPointF> op;
        if (!stepperConnectorPositions(o, op))
            continue;
        // The mean of the five pin differences is the shift that leaves the least squared error.
        // Differences in x of 4.0, 4.2, 4.0, 3.8 and 4.0 sum to 20 and give a shift of 4.0, with
        // no pin left more than 0.2 off.
        QPointF sum;
        for (int k = 0; k < 5; ++k)
            sum += op[k] - m[k];
        const QPointF offset(sum.x() / 5, sum.y() / 5);
        const double d2 = squaredLength(offset);
        if (d2 > limit)
            continue;
        // A small mean can hide pins that disagree, so each one is measured again after the shift.
        // The bound 0.5625 is 0.75 squared, the square of kContactTolerance.
        bool fits = true;
        for (int k = 0; k < 5 && fits; ++k)
            fits = squaredLength(m[k] + offset - op[k]) <= 0.5625;
        if (!fits)
            continue;
        CircuitDocument trial = document;
        trial.mutableComponent(mover.id)->position = point + offset;
        const QList<PinConnection> mated = stepperConnectorContacts(trial, kContactTolerance);
        const auto joins = [&](const PinConnection &c) {
            return (c.a.component == mover.id && c.b.component == o.id)
                   || (c.a.component == o.id && c.b.component == mover.id);
        };
        if (mated.size() != 5 || !std::all_of(mated.cbegin(), mated.cend(), joins))
            continue;
        // The shorter shift wins; shifts equal to within 1e-12 go to the smaller id, so rounding
        // noise doesn't decide.
        const bool better = d2 < bestD2 - 1e-12 || (std::fabs(d2 - bestD2) <= 1e-12 && (!best || o.id < best->id));
        if (better) {
            bestD2 = d2;
            best = &o;
            bestOffset = offset;
        }
    }
    if (!best)
        return false;
    *result = point + bestOffset;
    return true;
}

// Tries each shift that would bring one pin exactly onto a hole within the tolerance, and counts
// how many pins land on holes under it. With no hole in reach the shift stays zero and the point
// comes back unchanged.
QPointF snapToHoles(const CircuitDocument &document, const CircuitComponent &mover, const ComponentDefinition &def,
                    const QPointF &point, double tolerance)
{
    const BreadboardHoleIndex index = breadboardHoleIndex(document, tolerance);
    if (index.isEmpty())
        return point;
    CircuitComponent placed = mover;
    placed.position = point;
    QList<QPointF> pins;
    pins.reserve(def.pins.size());
    for (const PinDefinition &p : def.pins)
        pins.append(scenePinPosition(placed, p.offset));
    const double limit = tolerance * tolerance;
    int bestCount = 0;
    double bestD2 = std::numeric_limits<double>::max();
    QPointF bestOffset;
    for (const QPointF &p : pins) {
        for (const BreadboardHole &h : holesNear(index, p, tolerance)) {
            const QPointF offset = h.position - p;
            const double d2 = squaredLength(offset);
            if (d2 > limit)
                continue;
            int count = 0;
            for (const QPointF &q : pins) {
                const QPointF moved = q + offset;
                const QList<BreadboardHole> near = holesNear(index, moved, tolerance);
                count += std::any_of(near.cbegin(), near.cend(), [&](const BreadboardHole &n) {
                    return squaredLength(moved - n.position) <= 0.5625;
                });
            }
            // The number of seated pins outranks distance: a shift of 5 that seats three legs
            // beats a shift of 1 that seats one. Among equal counts the shorter shift wins, and an
            // exact tie keeps the one found first.
            if (count > bestCount || (count == bestCount && d2 < bestD2)) {
                bestCount = count;
                bestD2 = d2;
                bestOffset = offset;
            }
        }
    }
    return point + bestOffset;
}

} // namespace

QPointF snapComponentToContacts(const CircuitDocument &document, const QString &componentId, const QPointF &point,
                                double tolerance)
{
    const CircuitComponent *mover = document.component(componentId);
    if (!mover)
        return point;
    const ComponentDefinition *def = componentDefinition(mover->type);
    // Snapping allows a tolerance up to 8, which admits kSnapTolerance, while the contact searches
    // refuse anything above 2.
    if (!document.physicalContacts || !def || !isSearchablePosition(point) || !validTolerance(tolerance, 8))
        return point;
    if (mover->type == kMotorType || mover->type == kDriverType) {
        QPointF snapped;
        if (snapToConnector(document, *mover, point, tolerance, &snapped))
            return snapped;
    }
    if (plugsIntoBreadboard(*def))
        return snapToHoles(document, *mover, *def, point, tolerance);
    return point;
}

} // namespace studio::arduino
