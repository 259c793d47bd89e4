// The transistor, MOSFET and op-amp models against ngspice: each row is one
// circuit as our document and as a netlist with the same equations
// (B-sources for the bipolar junctions and the tanh op-amp, ngspice's own
// level-1 MOSFET with KP 0.05, VTO 2, LAMBDA 0), compared net by net.
#include "../circuit/NgspiceRun.h"
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"

#include <QStandardPaths>
#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

namespace {

using Probes = QList<QPair<QString, QString>>; // ngspice node -> our pin key

// Each junction conducts as a 10 ohm slope above 0.65 V and as a 1e-10 S leak below it. The
// collector current is the smaller of 100 times the base current and V(c,e) - 0.15 (a 1 ohm
// slope), and zero unless both thresholds are passed. The constants must stay equal to those of
// our transistor model, or the rows compare two different devices.
const char *kBipolar =
    "Bbe b e I = V(b,e) > 0.65 ? (V(b,e) - 0.65) / 10 : V(b,e) * 1e-10\n"
    "Bbc b c I = V(b,c) > 0.65 ? (V(b,c) - 0.65) / 10 : V(b,c) * 1e-10\n"
    "Rce c e 1e9\n"
    "Bce c e I = (V(b,e) > 0.65 && V(c,e) > 0.15) ? "
    "((V(c,e) - 0.15) > 100 * (V(b,e) - 0.65) / 10 ? 100 * (V(b,e) - 0.65) / 10 : V(c,e) - 0.15) : 0\n";

// The output swings around mid-supply with a limit of half the supply minus 1 V: at +-5 V that is
// 4 V either side of ground. Dividing by the limit inside tanh keeps the small-signal gain at 1e4
// whatever the supply.
const char *kOpamp =
    "Rs vp vm 10e6\nRip ip vm 100e6\nRin in vm 100e6\n"
    "Bo oi vm V = (0.5 * V(vp,vm) - 1) * tanh(1e4 * V(ip,in) / (0.5 * V(vp,vm) - 1)) + 0.5 * V(vp,vm)\n"
    "Ro oi out 100\n";

// With LAMBDA 0 the saturated drain current is 0.025 * (Vgs - 2)^2. The body diode takes a 1 ohm
// slope once the source is 0.7 V above the drain; in the rows below the drain stays above the
// source, so just its leak counts.
const char *kMosfet = "Mq d g s s nmod\n.model nmod NMOS(LEVEL=1 KP=0.05 VTO=2 LAMBDA=0)\nRgs g s 1e10\nRds d s 1e9\n"
                      "Bbody s d I = V(s,d) > 0.7 ? (V(s,d) - 0.7) / 1 : V(s,d) * 1e-10\n";

// The probes are written in list order after the single scale column, so probe i lands in column i
// + 1, which operatingPoint() relies on. The first word is the title: ngspice takes the first line
// as such, and without it the options would be swallowed.
QString netlist(const QString &devices, const QString &rest, const Probes &probes)
{
    QStringList vs;
    for (const auto &p : probes)
        vs << QStringLiteral("v(%1)").arg(p.first);
    return QStringLiteral("oracle\n.options rshunt=1e12 abstol=1e-14 reltol=1e-9 vntol=1e-10\n") + devices + rest
           + QStringLiteral(".control\nset wr_singlescale\nset numdgt=15\nop\nwrdata @OUT@ %1\n.endc\n.end\n")
                 .arg(vs.join(' '));
}

// A bench source from ground to `pin` of `volts`.
void source(CircuitDocument &d, const char *id, double volts, const char *pin)
{
    supply(d, id, volts, pin);
}

} // namespace

// The test table stores its cells as meta-types, so both declarations must precede addColumn and
// QFETCH, and stand outside any namespace.
Q_DECLARE_METATYPE(Probes)
Q_DECLARE_METATYPE(CircuitDocument)

class NgspiceModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setAppearanceSearchFoldersForTesting({});
        // A failure here stops the whole run, so a machine without ngspice reports an error
        // instead of passing with nothing compared.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty(),
                 "ngspice is missing: run scripts/install-deps");
    }

    // Each row states one circuit twice, and nothing but the probe list ties the two together. A
    // changed part value has to be changed in both halves.
    void operatingPoint_data()
    {
        QTest::addColumn<CircuitDocument>("document");
        QTest::addColumn<QString>("netlist");
        QTest::addColumn<Probes>("probes");
        {
            // NPN switch: 1 mA of base current saturates it under 1 k.
            CircuitDocument d = grounded();
            d.components.append(part("q", "transistor-npn"));
            d.components.append(resistor("rc", 1000));
            // 4350 ohm comes from (5 - 0.65) / 1 mA. The collector could then carry about 100 mA,
            // but 1 k passes less than 5 mA, so the V(c,e) - 0.15 branch wins and the collector
            // rests near 0.155 V.
            d.components.append(resistor("rb", 4350));
            source(d, "vcc", 5, "rc:a");
            source(d, "vb", 5, "rb:a");
            link(d, {{"rc:b", "q:C"}, {"rb:b", "q:B"}, {"q:E", "g:gnd"}});
            const Probes p{{"c", "q:C"}, {"b", "q:B"}};
            QTest::newRow("npn saturated")
                << d << netlist(kBipolar, "Vcc vcc 0 5\nRc vcc c 1000\nVb vb 0 5\nRb vb b 4350\nVe e 0 0\n", p) << p;
        }
        {
            // The same transistor in its active region under 100 ohm.
            CircuitDocument d = grounded();
            d.components.append(part("q", "transistor-npn"));
            d.components.append(resistor("rc", 100));
            // About 43.5 uA of base current gives 4.35 mA in the collector, which drops 0.435 V
            // over 100 ohm. With V(c,e) near 4.57 V the gain branch decides.
            d.components.append(resistor("rb", 100000));
            source(d, "vcc", 5, "rc:a");
            source(d, "vb", 5, "rb:a");
            link(d, {{"rc:b", "q:C"}, {"rb:b", "q:B"}, {"q:E", "g:gnd"}});
            const Probes p{{"c", "q:C"}, {"b", "q:B"}};
            QTest::newRow("npn active") << d
                                        << netlist(kBipolar,
                                                   "Vcc vcc 0 5\nRc vcc c 100\nVb vb 0 5\nRb vb b 100000\nVe e 0 0\n",
                                                   p)
                                        << p;
        }
        // The gate voltages follow from 0.025 * (Vgs - 2)^2: 3 V gives 25 mA, and an overdrive of
        // sqrt(20) gives 0.5 A. That second row leaves the drain at 4.5 V, just above the 4.472 V
        // overdrive and so still saturated. In the third the drain falls to about 0.33 V, far
        // below the 3 V overdrive.
        for (const auto &[name, gate, load] :
             {std::tuple{"mosfet 25 mA", 3.0, 10.0}, std::tuple{"mosfet 0.5 A", 2 + std::sqrt(20.0), 1.0},
              std::tuple{"mosfet triode", 5.0, 100.0}}) {
            CircuitDocument d = grounded();
            d.components.append(part("q", "mosfet-n"));
            d.components.append(resistor("rd", load));
            source(d, "vdd", 5, "rd:a");
            source(d, "vg", gate, "q:G");
            link(d, {{"rd:b", "q:D"}, {"q:S", "g:gnd"}});
            const Probes p{{"d", "q:D"}};
            // Seventeen digits carry a double over unchanged. Six would round the 0.5 A gate to
            // 6.47214 and move the drain by almost the whole 1e-6 V tolerance.
            const QString rest = QStringLiteral("Vdd vdd 0 5\nRd vdd d %1\nVg g 0 %2\nVs s 0 0\n")
                                     .arg(QString::number(load, 'g', 17), QString::number(gate, 'g', 17));
            QTest::newRow(name) << d << netlist(kMosfet, rest, p) << p;
        }
        {
            // Inverting stage, gain -2, at +-5 V.
            CircuitDocument d = grounded();
            d.components.append(part("u", "opamp"));
            d.components.append(resistor("ri", 10000));
            d.components.append(resistor("rf", 20000));
            source(d, "vin", 1, "ri:a");
            source(d, "vpos", 5, "u:7");
            source(d, "vneg", -5, "u:4");
            link(d, {{"ri:b", "u:2"}, {"rf:a", "u:2"}, {"rf:b", "u:6"}, {"u:3", "g:gnd"}});
            // The inverting input is probed too because it shows the finite gain: an output near
            // -2 V needs about 0.22 mV there, where an ideal op-amp would give 0.
            const Probes p{{"out", "u:6"}, {"in", "u:2"}};
            QTest::newRow("inverting stage")
                << d
                << netlist(kOpamp, "Vin vi 0 1\nRi vi in 10000\nRf in out 20000\nVp vp 0 5\nVn vm 0 -5\nVip ip 0 0\n",
                           p)
                << p;
        }
    }

    void operatingPoint()
    {
        QFETCH(CircuitDocument, document);
        QFETCH(QString, netlist);
        QFETCH(Probes, probes);
        CircuitSolver solver;
        const CircuitSolution s = solver.solve(document, {}, 0, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        QString error;
        const auto rows = circuittest::runNgspice(netlist, &error);
        QVERIFY2(!rows.isEmpty(), qPrintable(error));
        for (int i = 0; i < probes.size(); ++i) {
            const double ours = voltage(s, probes[i].second.toLatin1().constData());
            // Column 0 is the scale. A column that is absent becomes NaN, and since no comparison
            // with NaN holds, the check below fails instead of passing by accident.
            const double theirs = rows.first().value(i + 1, qQNaN());
            QVERIFY2(std::abs(ours - theirs) < 1e-6, qPrintable(QStringLiteral("%1: ours %2, ngspice %3")
                                                                    .arg(probes[i].first)
                                                                    .arg(ours, 0, 'g', 12)
                                                                    .arg(theirs, 0, 'g', 12)));
        }
    }
};

QTEST_GUILESS_MAIN(NgspiceModelsTest)
#include "tst_ngspicemodels.moc"
