// One warm 1 ms step of a circuit of about 200 nodes (an RC grid on wire
// junctions, LEDs with their resistors, 10 pins driven by the board) against
// ngspice's own analysis time for an operating point of the same netlist,
// repeated in one .control block (process start excluded).
// Counters: `ratio` = ours / ngspice (target <= 1), `budget_share` = ours /
// 1 ms (target <= 0.2), `unknowns`. Once the grid has charged, every step
// would give back the last one unsolved; repeats are off here, so that each
// iteration is a full solve (`repeats` shows that none was one). The grid's
// matrix stays the same from step to step (only the capacitors' history on
// the right side moves), so its elimination is reused, as in any run.
// BM_AnalogPartsStep: 1 ms steps of a board of packaged parts: a 7805 from
// 9 V, a 555 astable (about 14 Hz) driving an L293D channel that lights an
// LED, an LM393 comparing the timing capacitor with half the rail into the
// channel that pulls a relay, an op-amp following the capacitor, an
// optocoupler on the 555's output and a solar cell on a load.
// `us_per_step`, `steps_per_s`, `passes` (Newton passes of the last step);
// `toggles` counts the 555's output edges seen (it must oscillate).
#include "arduino/circuit/CircuitSolver.h"
#include "arduino/circuit/PinKey.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace studio::arduino;

namespace {

constexpr int kRows = 12;
constexpr int kColumns = 14;
constexpr int kLeds = 10;
constexpr int kDriven = 10;

struct Grid
{
    CircuitDocument document;
    QMap<QString, double> inputs;
    QStringList spice;
};

QString node(int r, int c)
{
    return QStringLiteral("n%1_%2").arg(r).arg(c);
}

Grid grid()
{
    Grid g;
    CircuitDocument &d = g.document;
    d.physicalContacts = false;
    const auto add = [&](const QString &id, const char *type, QJsonObject parameters = {}) {
        CircuitComponent c;
        c.id = id;
        c.type = QString::fromLatin1(type);
        c.parameters = parameters;
        d.components.append(c);
    };
    const auto join = [&](const PinRef &a, const PinRef &b) {
        CircuitWire w;
        w.id = QStringLiteral("w%1").arg(d.wires.size());
        w.from = a;
        w.to = b;
        d.wires.append(w);
    };
    add("uno", "arduino-uno");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            add(node(r, c), "wire-junction");
    int n = 0;
    const auto resistor = [&](const PinRef &a, const QString &sa, const PinRef &b, const QString &sb, double ohms) {
        const QString id = QStringLiteral("r%1").arg(n++);
        add(id, "resistor", {{"resistance", ohms}});
        join(a, {id, "a"});
        join({id, "b"}, b);
        g.spice << QStringLiteral("R%1 %2 %3 %4").arg(id, sa, sb).arg(ohms);
    };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            if (c + 1 < kColumns)
                resistor({node(r, c), "j"}, node(r, c), {node(r, c + 1), "j"}, node(r, c + 1), 1000);
            if (r + 1 < kRows)
                resistor({node(r, c), "j"}, node(r, c), {node(r + 1, c), "j"}, node(r + 1, c), 2200);
            if ((r + c) % 3 == 0) {
                const QString id = QStringLiteral("c%1_%2").arg(r).arg(c);
                add(id, "capacitor", {{"capacitance", 1e-6}});
                join({node(r, c), "j"}, {id, "p"});
                join({id, "n"}, {"uno", "GND"});
                g.spice << QStringLiteral("C%1 %2 0 1e-6").arg(id, node(r, c));
            }
        }
    }
    for (int i = 0; i < kLeds; ++i) {
        const QString led = QStringLiteral("led%1").arg(i);
        const QString mid = led + QStringLiteral("_a");
        add(led, "led");
        const int r = (i * 5) % kRows;
        const int c = (i * 7 + 3) % kColumns;
        resistor({node(r, c), "j"}, node(r, c), {led, "p"}, mid, 220);
        join({led, "n"}, {"uno", "GND"});
        g.spice << QStringLiteral("B%1 %2 0 I = V(%2) > 2 ? (V(%2) - 2) / 10 : V(%2) * 1e-10").arg(led, mid);
    }
    for (int i = 0; i < kDriven; ++i) {
        const QString pin = QStringLiteral("D%1").arg(i + 2);
        const int r = (i * 3) % kRows;
        const int c = (i * 5) % kColumns;
        join({"uno", pin}, {node(r, c), "j"});
        const double volts = i % 2 ? 5 : 0;
        g.inputs.insert(pinKey({"uno", pin}), volts);
        g.spice << QStringLiteral("V%1 %1_x 0 DC %2").arg(pin).arg(volts)
                << QStringLiteral("R%1 %1_x %2 25").arg(pin, node(r, c));
    }
    return g;
}

// Seconds per operating point as ngspice reports its analysis time; 0 when
// ngspice is missing or says nothing.
double ngspiceOperatingPoint(const Grid &g, int repeats)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty())
        return 0;
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("grid.cir")));
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    QStringList l{QStringLiteral("grid"), QStringLiteral(".options rshunt=1e12")};
    l << g.spice << QStringLiteral(".control") << QStringLiteral("let i = 0")
      << QStringLiteral("while i < %1").arg(repeats) << QStringLiteral("op") << QStringLiteral("destroy all")
      << QStringLiteral("let i = i + 1") << QStringLiteral("end") << QStringLiteral("rusage") << QStringLiteral(".endc")
      << QStringLiteral(".end");
    f.write(l.join('\n').toUtf8() + '\n');
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ngspice"), {QStringLiteral("-b"), f.fileName()});
    if (!p.waitForFinished(120000))
        return 0;
    const QString out = QString::fromLocal8Bit(p.readAll());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Total analysis time \\(seconds\\) = ([0-9.eE+-]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() / repeats : 0;
}

void BM_CircuitStep(benchmark::State &state)
{
    const Grid g = grid();
    CircuitSolver solver;
    solver.setRepeatsEnabled(false);
    CircuitSolution first = solver.solve(g.document, g.inputs, 0.001, {});
    if (!first.ok) {
        state.SkipWithError(first.message.toUtf8().constData());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CircuitSolution s = solver.solve(g.document, g.inputs, 0.001, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(s);
    }
    const int unknowns = solver.lastUnknownCount();
    const double ours = seconds / double(state.iterations());
    const double spice = ngspiceOperatingPoint(g, 2000);
    state.counters["ours_us"] = ours * 1e6;
    state.counters["ngspice_us"] = spice * 1e6;
    state.counters["ratio"] = spice > 0 ? ours / spice : 0;
    state.counters["budget_share"] = ours / 1e-3;
    state.counters["unknowns"] = unknowns;
    state.counters["passes"] = solver.lastPassCount();
    state.counters["repeats"] = solver.repeatCount();
}

CircuitDocument analogParts()
{
    CircuitDocument d;
    d.physicalContacts = false;
    const auto add = [&](const char *id, const char *type, QJsonObject parameters = {}) {
        CircuitComponent c;
        c.id = QString::fromLatin1(id);
        c.type = QString::fromLatin1(type);
        c.parameters = parameters;
        d.components.append(c);
    };
    const auto join = [&](std::initializer_list<std::pair<const char *, const char *>> pairs) {
        for (const auto &[a, b] : pairs) {
            const QString from = QString::fromLatin1(a), to = QString::fromLatin1(b);
            CircuitWire w;
            w.id = QStringLiteral("w%1").arg(d.wires.size());
            w.from = {from.section(':', 0, 0), from.section(':', 1)};
            w.to = {to.section(':', 0, 0), to.section(':', 1)};
            d.wires.append(w);
        }
    };
    add("g", "ground");
    add("v9", "voltage-source", {{"voltage", 9}, {"currentLimit", 1000}});
    add("reg", "regulator-5v");
    add("t", "timer-555");
    add("r1", "resistor", {{"resistance", 1000}});
    add("r2", "resistor", {{"resistance", 4700}});
    add("ct", "capacitor", {{"capacitance", 1e-5}});
    add("drv", "motor-driver-l293d");
    add("rl", "resistor", {{"resistance", 220}});
    add("led", "led");
    add("k", "relay-spdt", {{"coilResistance", 400}});
    add("rh1", "resistor", {{"resistance", 10000}});
    add("rh2", "resistor", {{"resistance", 10000}});
    add("op", "opamp");
    add("rop", "resistor", {{"resistance", 10000}});
    add("cmp", "comparator-lm393");
    add("rpu", "resistor", {{"resistance", 4700}});
    add("opto", "optocoupler-4n35");
    add("ropto", "resistor", {{"resistance", 470}});
    add("rce", "resistor", {{"resistance", 4700}});
    add("sun", "solar-cell", {{"illumination", 60}});
    add("rsun", "resistor", {{"resistance", 100}});
    join({{"v9:n", "g:gnd"},
          {"v9:p", "reg:IN"},
          {"reg:GND", "g:gnd"},
          // 555 astable on the 5 V rail
          {"t:8", "reg:OUT"},
          {"t:4", "reg:OUT"},
          {"t:1", "g:gnd"},
          {"r1:a", "reg:OUT"},
          {"r1:b", "t:7"},
          {"r2:a", "t:7"},
          {"r2:b", "t:6"},
          {"t:2", "t:6"},
          {"ct:p", "t:6"},
          {"ct:n", "g:gnd"},
          // L293D: logic at 5 V, motors at 9 V, channel 1 from the 555, channel 2 its complement
          {"drv:16", "reg:OUT"},
          {"drv:8", "v9:p"},
          {"drv:4", "g:gnd"},
          {"drv:5", "g:gnd"},
          {"drv:12", "g:gnd"},
          {"drv:13", "g:gnd"},
          {"drv:1", "reg:OUT"},
          {"drv:2", "t:3"},
          {"drv:3", "rl:a"},
          {"rl:b", "led:p"},
          {"led:n", "g:gnd"},
          {"drv:7", "cmp:1"},
          {"drv:6", "k:coil1"},
          {"k:coil2", "g:gnd"},
          // half the rail
          {"rh1:a", "reg:OUT"},
          {"rh1:b", "rh2:a"},
          {"rh2:b", "g:gnd"},
          // op-amp following the capacitor
          {"op:7", "reg:OUT"},
          {"op:4", "g:gnd"},
          {"op:3", "t:6"},
          {"op:2", "op:6"},
          {"rop:a", "op:6"},
          {"rop:b", "g:gnd"},
          // LM393: the capacitor against half the rail, open collector pulled up, into channel 2
          {"cmp:8", "reg:OUT"},
          {"cmp:4", "g:gnd"},
          {"cmp:3", "t:6"},
          {"cmp:2", "rh1:b"},
          {"rpu:a", "reg:OUT"},
          {"rpu:b", "cmp:1"},
          // optocoupler on the 555's output
          {"ropto:a", "t:3"},
          {"ropto:b", "opto:1"},
          {"opto:2", "g:gnd"},
          {"rce:a", "reg:OUT"},
          {"rce:b", "opto:5"},
          {"opto:4", "g:gnd"},
          // solar cell on its load
          {"sun:n", "g:gnd"},
          {"sun:p", "rsun:a"},
          {"rsun:b", "g:gnd"}});
    return d;
}

void BM_AnalogPartsStep(benchmark::State &state)
{
    const CircuitDocument d = analogParts();
    CircuitSolver solver;
    CircuitSolution first = solver.solve(d, {}, 0.001, {});
    if (!first.ok) {
        state.SkipWithError(first.message.toUtf8().constData());
        return;
    }
    const QString out = QStringLiteral("t/3");
    double last = first.values.value(out);
    int toggles = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CircuitSolution s = solver.solve(d, {}, 0.001, {});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double now = s.values.value(out);
        toggles += now != last ? 1 : 0;
        last = now;
        benchmark::DoNotOptimize(s);
    }
    const double each = seconds / double(state.iterations());
    state.counters["us_per_step"] = each * 1e6;
    state.counters["steps_per_s"] = 1 / each;
    state.counters["toggles"] = toggles;
    state.counters["unknowns"] = solver.lastUnknownCount();
    state.counters["passes"] = solver.lastPassCount();
}

} // namespace

BENCHMARK(BM_AnalogPartsStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_CircuitStep)->Unit(benchmark::kMicrosecond)->MinTime(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
