// A breadboard circuit as a schematic: one part per placed component, one
// net per set of joined pins, breadboards dropped unless a net needs holes.
#include "arduino/schematic/SchematicDocument.h"

#include "arduino/circuit/Contacts.h"
#include "arduino/circuit/Netlist.h"
#include "arduino/circuit/PinKey.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/components/ArduinoBoard.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace studio::arduino {

namespace {

const QString kBreadboard = QStringLiteral("breadboard");
const QString kJunction = QStringLiteral("wire-junction");

// Union-find over pins in order of first appearance.
struct PinSets
{
    QList<PinRef> refs;
    QList<int> parent;
    QHash<QString, int> index;

    int add(const PinRef &ref)
    {
        const QString key = pinKey(ref);
        const auto it = index.constFind(key);
        if (it != index.constEnd())
            return *it;
        const int i = int(refs.size());
        refs.append(ref);
        parent.append(i);
        index.insert(key, i);
        return i;
    }
    int find(int i)
    {
        while (parent.at(i) != i) {
            parent[i] = parent.at(parent.at(i));
            i = parent.at(i);
        }
        return i;
    }
};

} // namespace

SchematicPart makeSchematicPart(const QString &type, const QString &id)
{
    const ComponentDefinition *def = componentDefinition(type);
    if (!def)
        return {};
    QString symbol =
        type == QLatin1String("photoresistor") ? QStringLiteral("light-resistor") : schematicSymbolKind(def->model);
    if ((symbol == QLatin1String("switch") && def->pins.size() != 2) || def->pins.size() > 4)
        symbol = QStringLiteral("module");
    SchematicPart part;
    part.id = id;
    part.type = type;
    part.symbol = symbol;
    part.label = def->title;
    part.value = partValueText(symbol, def->defaults);
    if (def->model == kBreadboard) {
        const int rows = def->defaults.value("rows").toInt(0);
        const int split = def->defaults.value("railSplitAt").toInt(0);
        for (int r = 1; r <= rows; ++r)
            for (const QString &strip : {QStringLiteral("ABCDE"), QStringLiteral("FGHIJ")})
                part.pins.append({strip.left(1) + QString::number(r), strip + QString::number(r)});
        for (const QString &rail :
             {QStringLiteral("L+"), QStringLiteral("L-"), QStringLiteral("R+"), QStringLiteral("R-")}) {
            part.pins.append({rail + QStringLiteral("1"), split < 2 ? rail : rail + QStringLiteral(" 1")});
            if (split > 1)
                part.pins.append({rail + QString::number(split), rail + QStringLiteral(" 2")});
        }
    } else {
        for (const PinDefinition &pin : def->pins)
            part.pins.append({pin.name, pin.label.isEmpty() ? pin.name : pin.label});
    }
    return part;
}

namespace {

using Definitions = QHash<QString, const ComponentDefinition *>;
using UsedPins = QHash<QString, QSet<QString>>; // by component, the pins on a net

// The pins a wire ends on or a contact joins.
QSet<QString> touchedPins(const CircuitDocument &circuit)
{
    QSet<QString> touched;
    for (const CircuitWire &w : circuit.wires) {
        touched.insert(pinKey(w.from));
        touched.insert(pinKey(w.to));
    }
    for (const PinConnection &p : physicalContactPairs(circuit, 0.75)) {
        touched.insert(pinKey(p.a));
        touched.insert(pinKey(p.b));
    }
    return touched;
}

// The sets of joined pins, each in order of first appearance.
QMap<int, QList<PinRef>> joinedPinGroups(const CircuitDocument &circuit)
{
    PinSets sets;
    for (const PinConnection &p : circuitConnections(circuit, true)) {
        const int a = sets.add(p.a);
        const int b = sets.add(p.b);
        sets.parent[sets.find(b)] = sets.find(a);
    }
    QMap<int, QList<PinRef>> groups;
    for (int i = 0; i < sets.refs.size(); ++i)
        groups[sets.find(i)].append(sets.refs.at(i));
    return groups;
}

// The pins of a group's net: those wired or in contact (a ground's always),
// breadboard holes only where at most one other pin is; `name` becomes
// GND or a board's supply pin where the group holds one.
QList<PinRef> netPinsOf(const QList<PinRef> &group, const QSet<QString> &touched, const Definitions &definitions,
                        const QHash<QString, QString> &types, QString &name)
{
    QList<PinRef> main;
    QList<PinRef> holes;
    for (const PinRef &member : group) {
        const ComponentDefinition *def = definitions.value(member.component);
        if (!def || types.value(member.component) == kJunction)
            continue;
        if (def->model == QLatin1String("ground"))
            name = QStringLiteral("GND");
        if (isBoardModel(def->model) && name.isEmpty()) {
            if (member.pin.startsWith(QLatin1String("GND")))
                name = QStringLiteral("GND");
            else if (member.pin == QLatin1String("5V") || member.pin == QLatin1String("3V3"))
                name = member.pin;
        }
        if (!touched.contains(pinKey(member)) && def->model != QLatin1String("ground"))
            continue;
        (def->model == kBreadboard ? holes : main).append(member);
    }
    if (main.size() <= 1)
        main.append(holes);
    return main;
}

// A net for each group that something touches and that joins two pins or
// more, numbered in order, a repeated name counted on; the pins on nets.
UsedPins addCircuitNets(SchematicDocument &doc, const QMap<int, QList<PinRef>> &groups, const QSet<QString> &touched,
                        const Definitions &definitions, const QHash<QString, QString> &types)
{
    UsedPins used;
    QHash<QString, int> nameCount;
    for (const QList<PinRef> &group : groups) {
        if (std::none_of(group.begin(), group.end(), [&](const PinRef &r) { return touched.contains(pinKey(r)); }))
            continue;
        QString name;
        const QList<PinRef> main = netPinsOf(group, touched, definitions, types, name);
        if (main.size() < 2)
            continue;
        for (const PinRef &pin : main)
            used[pin.component].insert(pin.pin);
        if (!name.isEmpty()) {
            const int count = ++nameCount[name];
            if (count > 1)
                name += QLatin1Char('_') + QString::number(count);
        }
        SchematicNet net;
        net.id = QStringLiteral("N") + QString::number(doc.nets.size() + 1);
        net.name = name;
        net.pins = main;
        doc.nets.append(net);
    }
    return used;
}

// A part for each component but junctions and breadboards no net uses; a
// breadboard and a large module show only the pins on nets.
void addCircuitParts(SchematicDocument &doc, const CircuitDocument &circuit, const Definitions &definitions,
                     const UsedPins &used)
{
    for (const CircuitComponent &c : circuit.components) {
        const ComponentDefinition *def = definitions.value(c.id);
        if (!def || c.type == kJunction)
            continue;
        SchematicPart part = makeSchematicPart(c.type, c.id);
        const QSet<QString> usedPins = used.value(c.id);
        if (def->model == kBreadboard) {
            if (usedPins.isEmpty())
                continue;
            part.pins.clear();
            for (const PinDefinition &pin : def->pins)
                if (usedPins.contains(pin.name))
                    part.pins.append({pin.name, pin.name});
        } else if (part.symbol == QLatin1String("module") && part.pins.size() > 8 && !usedPins.isEmpty()) {
            part.pins.removeIf([&](const SchematicPin &p) { return !usedPins.contains(p.id); });
        }
        if (isBoardModule(part))
            std::stable_sort(part.pins.begin(), part.pins.end(), schematicBoardPinLess);
        part.value = partValueText(part.symbol, c.parameters);
        part.reference = nextFreeReference(doc.parts, part.symbol);
        doc.parts.append(part);
    }
}

} // namespace

SchematicDocument SchematicDocument::fromCircuit(const CircuitDocument &circuit)
{
    SchematicDocument doc;
    Definitions definitions;
    for (const CircuitComponent &c : circuit.components)
        definitions.insert(c.id, componentDefinition(c.type));
    QHash<QString, QString> types;
    for (const CircuitComponent &c : circuit.components)
        types.insert(c.id, c.type);
    const QSet<QString> touched = touchedPins(circuit);
    const UsedPins used = addCircuitNets(doc, joinedPinGroups(circuit), touched, definitions, types);
    addCircuitParts(doc, circuit, definitions, used);
    arrangeSchematic(doc);
    return doc;
}

} // namespace studio::arduino
