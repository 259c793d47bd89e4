/*
 * Turns a circuit document into a flat list of pin-to-pin connections, then answers which pins
 * share a net. circuitConnections gathers the list, calling appendInternalConnections for a part's
 * own joins; Joiner drops joins to pins the part's definition lacks. connectedPinKeys merges that
 * list with a union-find over pin keys, and groundPinKeys and netPinKeys only choose its seeds.
 * Components whose type has no definition contribute no pins and no joins.
 */
#include "arduino/circuit/Netlist.h"

#include "arduino/circuit/Contacts.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ArduinoBoard.h"

#include <QHash>
#include <QRegularExpression>
#include <QVector>

namespace studio::arduino {

namespace {

// Appends joins between pins of one component. It holds a reference to the output list, so that
// list must outlive it.
class Joiner
{
public:
    Joiner(QList<PinConnection> &out, const CircuitComponent &component, const ComponentDefinition &definition)
        : m_out(out)
        , m_id(component.id)
    {
        m_names.reserve(definition.pins.size());
        for (const PinDefinition &p : definition.pins)
            m_names.insert(p.name);
    }

    void join(const QString &p, const QString &q)
    {
        // Dropping unknown names lets callers list every alias a family of parts might have; a
        // part without an IOREF pin simply gets no such join.
        if (p == q || !m_names.contains(p) || !m_names.contains(q))
            return;
        m_out.append(PinConnection{{m_id, p}, {m_id, q}});
    }

private:
    QList<PinConnection> &m_out;
    QString m_id;
    QSet<QString> m_names;
};

const QRegularExpression &powerFamilyPattern()
{
    // Matches a rail name with an optional number: "GND", "gnd2" and "5V.1" match, "AGND" does
    // not. Group 1 is the family without its number.
    static const QRegularExpression pattern(QStringLiteral("^(GND|5V|3V3)(?:[._-]?\\d+)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

void appendBoard(Joiner &j, const CircuitComponent &component, const ComponentDefinition &def)
{
    // The first pin seen of each family becomes its anchor and later ones join to it, so GND,
    // GND.1 and GND.2 give GND–GND.1 and GND–GND.2.
    QHash<QString, QString> anchors;
    for (const PinDefinition &p : def.pins) {
        const QRegularExpressionMatch m = powerFamilyPattern().match(p.name);
        if (!m.hasMatch())
            continue;
        const QString family = m.captured(1).toUpper();
        const auto it = anchors.constFind(family);
        if (it == anchors.constEnd())
            anchors.insert(family, p.name);
        else
            j.join(*it, p.name);
    }
    const bool mega = component.type == QLatin1String("arduino-mega");
    const auto s = [](const char *text) { return QString::fromLatin1(text); };
    j.join(s("SDA"), mega ? s("D20") : s("A4"));
    j.join(s("SCL"), mega ? s("D21") : s("A5"));
    j.join(s("RX"), s("D0"));
    j.join(s("TX"), s("D1"));
    j.join(s("IOREF"), s("5V"));
    // Analog pins double as digital ones: A0 to A15 are D54 to D69 on the mega, A0 to A7 are D14
    // to D21 otherwise.
    const int analog = mega ? 16 : 8;
    const int first = mega ? 54 : 14;
    for (int i = 0; i < analog; ++i)
        j.join(QLatin1Char('A') + QString::number(i), QLatin1Char('D') + QString::number(i + first));
}

void appendBreadboard(Joiner &j, const ComponentDefinition &def)
{
    // Without a rows value no strips are joined; railHoles falls back to the row count.
    const int rows = def.defaults.value(QLatin1String("rows")).toInt(0);
    const int split = def.defaults.value(QLatin1String("railSplitAt")).toInt(0);
    const int railHoles = def.defaults.value(QLatin1String("railHoles")).toInt(rows);
    static const char *const groups[] = {"ABCDE", "FGHIJ"};
    for (int r = 1; r <= rows; ++r) {
        const QString row = QString::number(r);
        // Each row has two separate strips: row 1 joins A1 to B1, C1, D1 and E1, and F1 to G1
        // through J1, with nothing across the middle.
        for (const char *group : groups) {
            const QString first = QLatin1Char(group[0]) + row;
            for (int k = 1; k < 5; ++k)
                j.join(first, QLatin1Char(group[k]) + row);
        }
    }
    static const char *const rails[] = {"L+", "L-", "R+", "R-"};
    for (const char *rail : rails) {
        const QString prefix = QString::fromLatin1(rail);
        for (int i = 2; i <= railHoles; ++i) {
            // Leaves out the join between holes split-1 and split, cutting the rail in two: with
            // split 26, hole 25 is not joined to 26. Since i starts at 2, the default 0 cuts
            // nothing.
            if (i == split)
                continue;
            j.join(prefix + QString::number(i - 1), prefix + QString::number(i));
        }
    }
}

// Union-find over pins: index maps a key to its slot, and parent[x] == x marks a root.
struct PinIndex
{
    QHash<QString, int> index;
    QStringList keys;
    QVector<int> parent;

    int find(int x)
    {
        while (parent[x] != x) {
            // Points x at its grandparent while climbing, which shortens later lookups without
            // changing any root.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
};

} // namespace

// A model with no case here appends nothing.
void appendInternalConnections(QList<PinConnection> &out, const CircuitComponent &component,
                               const ComponentDefinition &definition)
{
    Joiner j(out, component, definition);
    const QString &model = definition.model;
    if (model == QLatin1String("switch")) {
        j.join(QStringLiteral("a"), QStringLiteral("a2"));
        j.join(QStringLiteral("b"), QStringLiteral("b2"));
    } else if (isBoardModel(model)) {
        appendBoard(j, component, definition);
    } else if (model == QLatin1String("analog-relay-spdt")) {
        j.join(QStringLiteral("COM"), QStringLiteral("COM2"));
    } else if (model == QLatin1String("breadboard")) {
        appendBreadboard(j, definition);
    }
}

QList<PinConnection> circuitConnections(const CircuitDocument &document, bool withContacts)
{
    QList<PinConnection> out;
    out.reserve(document.wires.size());
    // Wires go in first and unfiltered, even with ends that name no known pin, so that an entry's
    // position stays equal to its wire's index.
    for (const CircuitWire &w : document.wires)
        out.append(PinConnection{w.from, w.to});
    const QString gnd = QStringLiteral("gnd");
    QString anchor;
    bool haveAnchor = false;
    for (const CircuitComponent &c : document.components) {
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def)
            continue;
        if (def->model == QLatin1String("ground")) {
            bool hasGnd = false;
            for (const PinDefinition &p : def->pins)
                hasGnd = hasGnd || p.name == gnd;
            if (hasGnd) {
                // All ground parts form one net through the first of them: g1, g2 and g3 give
                // g1–g2 and g1–g3. The flag, not the id's text, tells whether an anchor exists.
                if (!haveAnchor) {
                    anchor = c.id;
                    haveAnchor = true;
                } else {
                    out.append(PinConnection{{anchor, gnd}, {c.id, gnd}});
                }
                continue;
            }
        }
        appendInternalConnections(out, c, *def);
    }
    if (withContacts)
        out.append(physicalContactPairs(document, kContactTolerance));
    return out;
}

QSet<QString> connectedPinKeys(const CircuitDocument &document, const QSet<QString> &seeds)
{
    if (seeds.isEmpty())
        return {};
    PinIndex pins;
    for (const CircuitComponent &c : document.components) {
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def)
            continue;
        // Every defined pin gets a slot, so an unconnected seed still yields itself.
        for (const PinDefinition &p : def->pins) {
            const QString key = pinKey({c.id, p.name});
            const int i = int(pins.keys.size());
            pins.keys.append(key);
            pins.parent.append(i);
            pins.index.insert(key, i);
        }
    }
    // A key seen twice keeps its later index; the earlier slot stays alone
    // and is never reported, since only indexed keys are collected below.
    for (const PinConnection &c : circuitConnections(document, true)) {
        const auto a = pins.index.constFind(pinKey(c.a));
        const auto b = pins.index.constFind(pinKey(c.b));
        // Connections with an end that is not a defined pin, such as a wire to a missing part,
        // join nothing.
        if (a == pins.index.constEnd() || b == pins.index.constEnd())
            continue;
        const int ra = pins.find(*a);
        const int rb = pins.find(*b);
        if (ra != rb)
            pins.parent[rb] = ra;
    }
    // Roots are taken only after all merging, since a later union could make an earlier root
    // stale. Unknown seeds are ignored.
    QSet<int> roots;
    for (const QString &seed : seeds) {
        const auto it = pins.index.constFind(seed);
        if (it != pins.index.constEnd())
            roots.insert(pins.find(*it));
    }
    QSet<QString> result;
    if (roots.isEmpty())
        return result;
    for (auto it = pins.index.constBegin(); it != pins.index.constEnd(); ++it) {
        if (roots.contains(pins.find(*it)))
            result.insert(it.key());
    }
    return result;
}

QSet<QString> groundPinKeys(const CircuitDocument &document)
{
    QSet<QString> seeds;
    for (const CircuitComponent &c : document.components) {
        const ComponentDefinition *def = componentDefinition(c.type);
        if (!def)
            continue;
        for (const PinDefinition &p : def->pins) {
            const QString upper = p.name.toUpper();
            // The prefix test takes numbered grounds such as GND.1 in any letter case; AGND, DGND
            // and PGND must match whole.
            if (upper.startsWith(QLatin1String("GND")) || upper == QLatin1String("AGND")
                || upper == QLatin1String("DGND") || upper == QLatin1String("PGND"))
                seeds.insert(pinKey({c.id, p.name}));
        }
    }
    return connectedPinKeys(document, seeds);
}

// The result includes the pin itself, and is empty when the document defines no such pin.
QSet<QString> netPinKeys(const CircuitDocument &document, const PinRef &pin)
{
    return connectedPinKeys(document, {pinKey(pin)});
}

} // namespace studio::arduino
