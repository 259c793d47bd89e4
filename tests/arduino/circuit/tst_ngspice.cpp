// The solver against ngspice: each row describes a circuit once; the test
// builds our document and an ngspice netlist from it with the same equations
// (the 1 TΩ leak as rshunt, piecewise-linear diodes and gates as B-sources,
// driven pins as sources behind 25 Ω, backward Euler transients), runs
// `ngspice -b` and compares every net.
#include "arduino/circuit/CircuitSolver.h"
#include "CircuitFixture.h"
#include "NgspiceRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace studio::arduino;
using namespace circuittest;

namespace {

// kind: R V VL D LED Z DEXP C L POT NOT NAND PIN. nets in pin order; "0"
// is ground. values: the numbers each kind needs (see netlist()).
struct Element
{
    QString kind;
    // Serves as the part's id in the document, as the key of its current in the solution and as
    // the end of its ngspice device name, so it must be unique within a circuit.
    QString id;
    QStringList nets;
    // Kinds with fixed behaviour, such as diodes and gates, leave this empty. build() reads a
    // missing entry as 0, but netlist() indexes directly, so the entries a kind uses must be
    // there.
    QList<double> values;
};
using Circuit = QList<Element>;

// The nets come as one string split at single spaces, in the pin order of kindOf(). For example "0
// k" for a zener puts p on ground and n on k, which reverses it.
Element el(const char *kind, const char *id, const char *nets, QList<double> values = {})
{
    return {QString::fromLatin1(kind), QString::fromLatin1(id), QString::fromLatin1(nets).split(' '), values};
}

struct Kind
{
    const char *type;
    // Same order as Element::nets; build() pairs the two lists by index.
    QStringList pins;
};

Kind kindOf(const QString &k)
{
    const QStringList pn{"p", "n"};
    if (k == "R")
        return {"resistor", {"a", "b"}};
    if (k == "V")
        return {"battery-9v", pn};
    if (k == "VL")
        return {"voltage-source", pn};
    // Both kinds become the same diode in the document. They differ only on the ngspice side,
    // where DEXP gets the exponential law.
    if (k == "D" || k == "DEXP")
        return {"diode", pn};
    if (k == "LED")
        return {"led", pn};
    if (k == "Z")
        return {"zener", pn};
    if (k == "C")
        return {"capacitor", pn};
    if (k == "L")
        return {"inductor", pn};
    if (k == "POT")
        return {"potentiometer", {"a", "w", "b"}};
    if (k == "NOT")
        return {"logic-not", {"A", "Y", "VCC", "GND"}};
    if (k == "NAND")
        return {"logic-nand", {"A", "B", "Y", "VCC", "GND"}};
    // PIN ends up here too, but build() skips it before asking, since a driven pin has no part of
    // its own.
    return {nullptr, {}};
}

QString num(double v)
{
    // 17 significant digits bring back the same double when read, so both programs work with equal
    // values.
    return QString::number(v, 'g', 17);
}

struct Built
{
    CircuitDocument document;
    // Pin key to driven volts, in the form solve() takes.
    QMap<QString, double> inputs;
    QMap<QString, QString> netPin; // net -> a pin key on it
};

// Turns the named nets into wires. The first pin met on a net becomes its anchor, and each later
// one is wired to that anchor, so a net with three pins gets two wires.
Built build(const Circuit &circuit)
{
    Built out;
    out.document = document(false);
    out.document.components.append(part("gnd0", "ground"));
    // Net "0" starts out anchored at the ground part, so whatever names it is wired to ground.
    QMap<QString, PinRef> first{{"0", {"gnd0", "gnd"}}};
    const auto join = [&](const QString &net, const PinRef &ref) {
        if (!first.contains(net)) {
            first.insert(net, ref);
            return;
        }
        // Wires are only ever appended, so their count gives a fresh id: w0, w1 and so on.
        out.document.wires.append(wire(QStringLiteral("w%1").arg(out.document.wires.size()), first[net], ref));
    };
    for (const Element &e : circuit) {
        if (e.kind == "PIN")
            continue;
        const Kind k = kindOf(e.kind);
        CircuitComponent c = part(e.id, k.type);
        // Must run before the part is appended below, because the document receives a copy of c.
        const auto set = [&](const char *key, int i) { c.parameters.insert(key, e.values.value(i)); };
        if (e.kind == "R" || e.kind == "POT")
            set("resistance", 0);
        if (e.kind == "POT")
            set("position", 1);
        if (e.kind == "V" || e.kind == "VL")
            set("voltage", 0);
        if (e.kind == "VL")
            set("currentLimit", 1);
        if (e.kind == "C")
            set("capacitance", 0);
        if (e.kind == "L")
            set("inductance", 0);
        out.document.components.append(c);
        for (int i = 0; i < k.pins.size(); ++i)
            join(e.nets[i], {e.id, k.pins[i]});
    }
    for (auto it = first.begin(); it != first.end(); ++it)
        out.netPin.insert(it.key(), pinKey(it.value()));
    // Driven pins need a second pass, since a PIN may be listed before any part on its net. In the
    // NAND chain pa comes before g1, and only g1 gives net a its key, g1:A.
    for (const Element &e : circuit) {
        if (e.kind == "PIN")
            out.inputs.insert(out.netPin.value(e.nets[0]), e.values[0]);
    }
    return out;
}

// Current of a piecewise-linear diode as an ngspice expression: a leak of 1e-10 S up to vf, then a
// straight line of slope 1 / ron. With vf 2 and ron 10, 2.1 V gives 10 mA.
QString diodeCurrent(const QString &v, double vf, double ron)
{
    return QStringLiteral("%1 > %2 ? (%1 - %2) / %3 : %1 * 1e-10").arg(v, num(vf), num(ron));
}

// Writes the same circuit as an ngspice deck: options, one or two devices per element, then a
// control block that runs the analysis and writes the probed voltages to out. The columns follow
// the order of probes, on which the callers rely.
QString netlist(const Circuit &circuit, const QString &analysis, const QStringList &probes, const QString &out)
{
    // The first line of a deck is its title and is never read as a device, so this entry must stay
    // in front. Gear of order 1 is backward Euler, and the tight tolerances keep ngspice's own
    // iteration error far below the 1e-6 V the tests allow.
    QStringList l{QStringLiteral("kelvaris oracle"),
                  QStringLiteral(".options rshunt=1e12 reltol=1e-12 abstol=1e-15 vntol=1e-12 method=gear maxord=1"),
                  // No truncation-error control: steps grow to the 0.1 ms maximum.
                  QStringLiteral(".options trtol=1e12 chgtol=1e3")};
    for (const Element &e : circuit) {
        const QStringList &n = e.nets;
        // Read with value() because a PIN has one net only, and indexing a second would be out of
        // range.
        const QString v = QStringLiteral("V(%1,%2)").arg(n.value(0), n.value(1));
        if (e.kind == "R") {
            l << QStringLiteral("R%1 %2 %3 %4").arg(e.id, n[0], n[1], num(e.values[0]));
        } else if (e.kind == "V") {
            l << QStringLiteral("V%1 %2 %3 DC %4").arg(e.id, n[0], n[1], num(e.values[0]));
        } else if (e.kind == "VL") {
            // Saturates at the limit; in the limited state the same equation
            // as the solver's current mode.
            l << QStringLiteral("B%1 %3 %2 I = min(%5, max(-%5, (%4 - %6) * 1e6))")
                     .arg(e.id, n[0], n[1], num(e.values[0]), num(e.values[1]), v);
        } else if (e.kind == "D" || e.kind == "LED") {
            // build() sets no diode parameters, so 0.7 V, 2.0 V and 10 Ω have to match what the
            // solver uses for a diode and an LED by default.
            l << QStringLiteral("B%1 %2 %3 I = %4")
                     .arg(e.id, n[0], n[1], diodeCurrent(v, e.kind == "D" ? 0.7 : 2.0, 10));
        } else if (e.kind == "Z") {
            // Three ranges: forward above 0.7 V, breakdown below -5.1 V, leak between. From 9 V
            // through 100 Ω the reversed part carries (9 - 5.1) / 110 = 35.5 mA, which puts k at
            // about 5.45 V.
            l << QStringLiteral("B%1 %2 %3 I = %4 > 0.7 ? (%4 - 0.7) / 10 : (%4 < -5.1 ? (%4 + 5.1) / 10 : %4 * 1e-10)")
                     .arg(e.id, n[0], n[1], v);
        } else if (e.kind == "DEXP") {
            l << QStringLiteral("D%1 %2 %3 dexp").arg(e.id, n[0], n[1])
              << QStringLiteral(".model dexp D(IS=1e-12 N=1.2)");
        } else if (e.kind == "C") {
            // The zero start value takes effect through "uic" in the transient analysis and
            // matches a new solver, which holds no charge yet.
            l << QStringLiteral("C%1 %2 %3 %4 IC=0").arg(e.id, n[0], n[1], num(e.values[0]));
        } else if (e.kind == "L") {
            l << QStringLiteral("L%1 %2 %3 %4 IC=0").arg(e.id, n[0], n[1], num(e.values[0]));
        } else if (e.kind == "POT") {
            const double r = e.values[0];
            const double pos = e.values[1];
            // The wiper splits the track: 10 kΩ at 0.3 gives 3 kΩ from a to w and 7 kΩ from w to
            // b. The 0.01 Ω floor keeps either half from becoming zero at the ends of travel.
            l << QStringLiteral("R%1a %2 %3 %4").arg(e.id, n[0], n[1], num(std::max(r * pos, 0.01)))
              << QStringLiteral("R%1b %2 %3 %4").arg(e.id, n[1], n[2], num(std::max((1 - pos) * r, 0.01)));
        } else if (e.kind == "NOT" || e.kind == "NAND") {
            // Counted from the end, because NOT has one input and NAND two, while output, supply
            // and ground come last in both.
            const QString gnd = n.last();
            const QString vcc = n[n.size() - 2];
            const QString y = n[n.size() - 3];
            const QString half = QStringLiteral("V(%1,%2) / 2").arg(vcc, gnd);
            // An input is high only above half the gate's own supply, so above 2.5 V at 5 V.
            const QString a = QStringLiteral("V(%1,%2) > %3").arg(n[0], gnd, half);
            const QString high = e.kind == "NOT" ? QStringLiteral("!(%1)").arg(a)
                                                 : QStringLiteral("!((%1) && (V(%2,%3) > %4))").arg(a, n[1], gnd, half);
            // The ideal output sits on an inner node and reaches the net through 25 Ω, so a load
            // pulls it down: 220 Ω at 5 V leaves 5 * 220 / 245 = 4.49 V.
            l << QStringLiteral("B%1 %1_y %2 V = %3 ? V(%4,%2) : 0").arg(e.id, gnd, high, vcc)
              << QStringLiteral("R%1 %1_y %2 25").arg(e.id, y);
        } else if (e.kind == "PIN") {
            // The source drives an inner node, and the 25 Ω lie between it and the net.
            l << QStringLiteral("V%1 %1_x 0 DC %2").arg(e.id, num(e.values[0]))
              << QStringLiteral("R%1 %1_x %2 25").arg(e.id, n[0]);
        }
    }
    QStringList vs;
    for (const QString &p : probes)
        vs << QStringLiteral("v(%1)").arg(p);
    // With a single scale the file has one leading column, the scale, followed by one column per
    // probe. The tests count on that layout when they index a row.
    l << QStringLiteral(".control") << QStringLiteral("set wr_singlescale") << QStringLiteral("set numdgt=15")
      << analysis << QStringLiteral("wrdata %1 %2").arg(out, vs.join(' ')) << QStringLiteral(".endc")
      << QStringLiteral(".end");
    return l.join('\n') + '\n';
}

} // namespace

// Lets the test tables store a Circuit and QFETCH read it back. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Circuit)

class NgspiceOracleTest : public QObject
{
    Q_OBJECT

private slots:
    // A failure here keeps Qt Test from running the other tests, so a machine without ngspice
    // reports an error rather than a pass.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty(),
                 "ngspice is missing: run scripts/install-deps");
    }

    void operatingPoint_data()
    {
        QTest::addColumn<Circuit>("circuit");
        QTest::addColumn<QStringList>("probes");
        QTest::addColumn<double>("tolerance");        // volts, absolute
        QTest::addColumn<QString>("resistor");        // current compared through it
        QTest::addColumn<double>("currentTolerance"); // relative when < 0
        const QList<double> none;
        // The load beside r2 makes 1667 Ω, so mid lies at 3.125 V and r1 carries 1.875 mA.
        QTest::newRow("loaded divider") << Circuit{el("V", "v", "in 0", {5}), el("R", "r1", "in mid", {1000}),
                                                   el("R", "r2", "mid 0", {2000}), el("R", "load", "mid 0", {10000})}
                                        << QStringList{"in", "mid"} << 1e-6 << QString("r1") << 1e-9;
        // Both ends of travel are included because there one half of the track meets the 0.01 Ω
        // floor.
        for (double pos : {0.0, 0.3, 1.0}) {
            QTest::addRow("potentiometer at %g", pos)
                << Circuit{el("V", "v", "in 0", {5}), el("POT", "pot", "in w 0", {10000, pos}),
                           el("R", "load", "w 0", {4700})}
                << QStringList{"in", "w"} << 1e-6 << QString("load") << 1e-9;
        }
        QTest::newRow("diode and 1 kΩ") << Circuit{el("V", "v", "in 0", {5}), el("R", "r", "in k", {1000}),
                                                   el("D", "d", "k 0")}
                                        << QStringList{"k"} << 1e-6 << QString("r") << 1e-9;
        QTest::newRow("zener reversed from 9 V")
            << Circuit{el("V", "v", "in 0", {9}), el("R", "r", "in k", {100}), el("Z", "z", "0 k")} << QStringList{"k"}
            << 1e-6 << QString("r") << 1e-9;
        // (5 - 2) / 230 gives about 13 mA. The negative tolerance makes the current check
        // relative, one part in a million.
        QTest::newRow("LED and 220 Ω from 5 V")
            << Circuit{el("V", "v", "in 0", {5}), el("R", "r", "in k", {220}), el("LED", "led", "k 0")}
            << QStringList{"k"} << 1e-6 << QString("r") << -1e-6;
        // Unlimited, 10 Ω would draw 0.5 A; held at 0.1 A, the net falls to 1 V.
        QTest::newRow("5 V limited to 0.1 A into 10 Ω")
            << Circuit{el("VL", "v", "in 0", {5, 0.1}), el("R", "r", "in 0", {10})} << QStringList{"in"} << 1e-6
            << QString("r") << 1e-9;
        // With a and b high, y1 is low, y2 high and y3 low, so the chain shows both output levels.
        QTest::newRow("NAND chain") << Circuit{el("V", "vcc", "vcc 0", {5}),        el("PIN", "pa", "a", {5}),
                                               el("PIN", "pb", "b", {5}),           el("NAND", "g1", "a b y1 vcc 0"),
                                               el("NAND", "g2", "y1 vcc y2 vcc 0"), el("NAND", "g3", "y2 a y3 vcc 0"),
                                               el("R", "load", "y3 0", {1000})}
                                    << QStringList{"y1", "y2", "y3"} << 1e-6 << QString("load") << 1e-9;
        QTest::newRow("NOT chain") << Circuit{el("V", "vcc", "vcc 0", {5}),   el("PIN", "pa", "a", {0}),
                                              el("NOT", "n1", "a y1 vcc 0"),  el("NOT", "n2", "y1 y2 vcc 0"),
                                              el("NOT", "n3", "y2 y3 vcc 0"), el("R", "load", "y3 0", {220})}
                                   << QStringList{"y1", "y2", "y3"} << 1e-6 << QString("load") << 1e-9;
        // The two diode laws differ, so no net is probed, the voltage tolerance goes unused, and
        // only the current must agree, within 3 percent.
        QTest::newRow("diode against the exponential law")
            << Circuit{el("V", "v", "in 0", {5}), el("R", "r", "in k", {1000}), el("DEXP", "d", "k 0")} << QStringList{}
            << 1.0 << QString("r") << -0.03;
    }

    void operatingPoint()
    {
        QFETCH(Circuit, circuit);
        QFETCH(QStringList, probes);
        QFETCH(double, tolerance);
        QFETCH(QString, resistor);
        QFETCH(double, currentTolerance);
        const Built b = build(circuit);
        // The resistor's nets are added to the probes because ngspice's current is worked out from
        // their voltages. Ground is left out, as it is 0 by definition.
        QStringList all = probes;
        QString rNets[2];
        for (const Element &e : circuit) {
            if (e.id == resistor) {
                rNets[0] = e.nets[0];
                rNets[1] = e.nets[1];
            }
        }
        for (const QString &n : rNets) {
            if (n != "0" && !all.contains(n))
                all.append(n);
        }
        QString error;
        const auto rows = runNgspice(netlist(circuit, QStringLiteral("op"), all, QStringLiteral("@OUT@")), &error);
        // An operating point gives one row: the scale column and one value per net. Checking this
        // first keeps the lookups below within range.
        QVERIFY2(rows.size() == 1 && rows[0].size() == all.size() + 1, qPrintable(error));
        const auto spice = [&](const QString &net) { return net == "0" ? 0.0 : rows[0][all.indexOf(net) + 1]; };

        CircuitSolver solver;
        const CircuitSolution s = solver.solve(b.document, b.inputs, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        for (const QString &net : probes) {
            const double ours = s.voltages.value(b.netPin.value(net));
            QVERIFY2(std::fabs(ours - spice(net)) <= tolerance,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(net, num(ours), num(spice(net)))));
        }
        double ohms = 0;
        for (const Element &e : circuit) {
            if (e.id == resistor)
                ohms = e.values[0];
        }
        // Current counts as positive from the resistor's first net to its second, so the sign is
        // compared as well: (5 - 3.125) / 1000 for the loaded divider.
        const double expected = (spice(rNets[0]) - spice(rNets[1])) / ohms;
        const double ours = s.currents.value(resistor);
        // A negative tolerance is a share of the expected current: -0.03 allows 3 percent of it.
        // Any other value is in amperes.
        const double allowed = currentTolerance < 0 ? -currentTolerance * std::fabs(expected) : currentTolerance;
        QVERIFY2(std::fabs(ours - expected) <= allowed,
                 qPrintable(QStringLiteral("%1 vs %2").arg(num(ours), num(expected))));
    }

    void transient_data()
    {
        QTest::addColumn<Circuit>("circuit");
        QTest::addColumn<QString>("probe");
        // The time constant is 1 ms, ten of the longest steps, and the run covers twenty of them.
        QTest::newRow("RC 1 kΩ / 1 µF step to 5 V")
            << Circuit{el("V", "v", "in 0", {5}), el("R", "r", "in c", {1000}), el("C", "c", "c 0", {1e-6})}
            << QString("c");
        // Here the time constant, 0.01 / 100 = 0.1 ms, is as long as the step. Backward Euler is
        // coarse at that size, so the results agree only because both sides take equal steps.
        QTest::newRow("RL 100 Ω / 10 mH")
            << Circuit{el("V", "v", "in 0", {5}), el("R", "r", "in c", {100}), el("L", "l", "c 0", {0.01})}
            << QString("c");
    }

    // 200 steps of 0.1 ms. ngspice picks its own steps within that (never
    // longer); the solver takes the very same steps, so both integrate the
    // same backward-Euler equations.
    void transient()
    {
        QFETCH(Circuit, circuit);
        QFETCH(QString, probe);
        const Built b = build(circuit);
        QString error;
        const auto rows = runNgspice(
            netlist(circuit, QStringLiteral("tran 1e-4 2e-2 0 1e-4 uic"), {probe}, QStringLiteral("@OUT@")), &error);
        // 20 ms in steps of at most 0.1 ms need at least 200 rows.
        QVERIFY2(rows.size() >= 200, qPrintable(error));
        // One solver serves the whole run, because it carries the capacitor voltage or inductor
        // current from step to step.
        CircuitSolver solver;
        double t = 0;
        for (const QList<double> &row : rows) {
            QCOMPARE(row.size(), 2);
            if (row[0] == 0)
                continue; // the initial condition itself
            const double dt = row[0] - t;
            // ngspice's times come back rounded, so a step may exceed the maximum by one part in a
            // billion.
            QVERIFY(dt > 0 && dt <= 1e-4 * (1 + 1e-9));
            const CircuitSolution s = solver.solve(b.document, b.inputs, dt, {});
            QVERIFY2(s.ok, qPrintable(s.message));
            const double ours = s.voltages.value(b.netPin.value(probe));
            QVERIFY2(std::fabs(ours - row[1]) <= 1e-6,
                     qPrintable(QStringLiteral("t %1: %2 vs %3").arg(num(row[0]), num(ours), num(row[1]))));
            t = row[0];
        }
        // Shows that the rows reach the full 20 ms and the comparison did not end early.
        QVERIFY(std::fabs(t - 2e-2) < 1e-12);
    }
};

QTEST_GUILESS_MAIN(NgspiceOracleTest)
#include "tst_ngspice.moc"
