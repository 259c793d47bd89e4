// Circuits made from bytes (at most 60 parts, random wires, parameters,
// driven pins and pull-ups) solved for a few steps: no crash, no NaN in a
// successful solution, and `settling` restored.
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/components/ComponentDefinition.h"

#include <cmath>
#include <cstdlib>

using namespace studio::arduino;

namespace {

// A cursor that yields 0 once the bytes run out, so later choices fall back to their first option
// instead of reading past the end. Loops that should stop there have to ask empty() themselves.
struct Bytes
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    // Bytes 0 to 15 pick a table entry, so the table must keep 16 of them. The rest are spread
    // evenly: 16 gives -41.44, 128 gives 0 and 255 gives 46.99.
    double value()
    {
        static const double table[] = {0,   1,    -1,   0.5, 5,      -5,    1e-9,   1e9,
                                       220, 1e-6, 1e-3, 2.5, 100000, 1e300, -1e300, 3.3};
        const uint8_t b = next();
        return b < 16 ? table[b] : (b - 128) * 0.37;
    }
};

const char *const kTypes[] = {"ground",
                              "resistor",
                              "led",
                              "diode",
                              "zener",
                              "capacitor",
                              "inductor",
                              "potentiometer",
                              "switch",
                              "button",
                              "voltage-source",
                              "battery-9v",
                              "logic-nand",
                              "logic-not",
                              "logic-xor",
                              "multimeter",
                              "ammeter",
                              "signal-generator",
                              "oscilloscope",
                              "arduino-uno",
                              "breadboard-mini",
                              "capacitor-polarized"};
const char *const kKeys[] = {"resistance",   "capacitance",    "inductance",     "forwardVoltage", "onResistance",
                             "zenerVoltage", "position",       "voltage",        "currentLimit",   "frequency",
                             "amplitude",    "initialVoltage", "initialCurrent", "powerRating"};
const char *const kModes[] = {"voltage", "current", "resistance", "ohms"};

// Looks for NaN only; an infinite value passes.
bool noNaN(const QMap<QString, double> &m)
{
    for (double v : m)
        if (std::isnan(v))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes in{data, size};
    CircuitDocument doc;
    doc.physicalContacts = in.next() & 1;
    // An upper bound from 1 to 60, as the loop below also ends when the bytes run out.
    const int parts = 1 + in.next() % 60;
    // Runs parallel to doc.components: entry i holds the pin names of component i, so both lists
    // must grow in the same pass.
    QList<QStringList> pins;
    for (int i = 0; i < parts && !in.empty(); ++i) {
        CircuitComponent c;
        c.id = QStringLiteral("c%1").arg(i);
        c.type = QString::fromLatin1(kTypes[in.next() % std::size(kTypes)]);
        c.position = QPointF(in.next() * 10, in.next() * 10);
        const int params = in.next() % 4;
        for (int k = 0; k < params; ++k)
            c.parameters.insert(QString::fromLatin1(kKeys[in.next() % std::size(kKeys)]), in.value());
        // One byte in four sets a mode. If the input ends inside a component, next() gives 0, so
        // that component gets mode "voltage" and, by the test below, closed = true.
        if (in.next() % 4 == 0)
            c.parameters.insert(QStringLiteral("mode"), QString::fromLatin1(kModes[in.next() % 4]));
        if (in.next() % 8 == 0)
            c.parameters.insert(QStringLiteral("closed"), true);
        doc.components.append(c);
        QStringList names;
        // A type without a definition still adds an empty list, which keeps the indexes aligned.
        if (const ComponentDefinition *def = componentDefinition(c.type))
            for (const PinDefinition &p : def->pins)
                names.append(p.name);
        pins.append(names);
    }
    // Needs at least one component, because it takes a remainder by their number. A component
    // without known pins is given the pin name "x".
    const auto randomPin = [&]() -> PinRef {
        const int i = in.next() % doc.components.size();
        const QStringList &names = pins[i];
        return {doc.components[i].id, names.isEmpty() ? QStringLiteral("x") : names[in.next() % names.size()]};
    };
    // Must stay ahead of the first randomPin() call; an input of two bytes or fewer yields no
    // component.
    if (doc.components.isEmpty())
        return 0;
    const int wires = in.next() % 80;
    // Both ends are drawn independently, so a wire may join a pin to itself or repeat another
    // wire.
    for (int i = 0; i < wires && !in.empty(); ++i) {
        CircuitWire w;
        w.id = QStringLiteral("w%1").arg(i);
        w.from = randomPin();
        w.to = randomPin();
        doc.wires.append(w);
    }
    // Keys have the form "c3:x", component id and pin name. Drawing the same pin twice keeps the
    // last value.
    QMap<QString, double> inputs, pullups;
    // No empty() test is needed, as there are at most five passes. After the end of the input they
    // all drive the first pin of c0 with 0.
    for (int i = in.next() % 6; i > 0; --i) {
        const PinRef p = randomPin();
        inputs.insert(p.component + QLatin1Char(':') + p.pin, in.value());
    }
    for (int i = in.next() % 4; i > 0; --i) {
        const PinRef p = randomPin();
        pullups.insert(p.component + QLatin1Char(':') + p.pin, 5);
    }
    // One solver serves all steps, so whatever it keeps from one step is present in the next.
    CircuitSolver solver;
    const int steps = 1 + in.next() % 4;
    for (int s = 0; s < steps; ++s) {
        // One byte sets both the call and the time step: 3 solves with dt 0, 4 with 0.001 and 8
        // with 0.05, while 5 settles and leaves dt unused.
        const uint8_t how = in.next();
        const bool settleNow = how % 5 == 0;
        const double dt = how % 3 == 0 ? 0.0 : how % 3 == 1 ? 1e-3 : 0.05;
        const CircuitSolution result =
            settleNow ? solver.settle(doc, inputs, pullups) : solver.solve(doc, inputs, dt, pullups);
        if (solver.settling)
            std::abort();
        if (result.ok && (!noNaN(result.voltages) || !noNaN(result.currents) || !noNaN(result.values)))
            std::abort();
        // A failed solution is not checked for NaN, but it must explain itself with a message.
        if (!result.ok && result.message.isEmpty())
            std::abort();
    }
    return 0;
}
