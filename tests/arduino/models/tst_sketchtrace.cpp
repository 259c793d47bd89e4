// Whole runs against their recorded traces: every solve, settle and bus
// reply with its inputs, solution and the solver's state after it, and every
// line of pins the AVR helper got, must equal the recording bit for bit,
// with the solver's shortcuts on and with them off, and with the AVR helper's
// bus table (the helper answering bus pin exchanges from it) on and off.
//
// KV_SOLVE_TRACE_RECORD=<file> writes the digests of this run to <file>
// (one "<row> <entries> <sha256>" line each) instead of comparing them;
// KV_SOLVE_TRACE_DUMP=<folder> writes each run's whole trace there (the
// run with shortcuts last).
#include "SketchTest.h"
#include "SolveTrace.h"
#include "arduino/components/ComponentAppearance.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace studio::arduino;
using namespace sketchtest;

namespace {

using Inputs = QMap<QString, double>;

// One line of the record file, less its row name. The count of entries takes part in the
// comparison, and in the failure message it tells a run that grew or shrank from one whose entries
// merely differ.
struct Recorded
{
    int entries = 0;
    QByteArray digest;
};

// Splits each line from its end, because row names hold spaces themselves: the last space starts
// the digest, the one before it the count, and all before that is the name. A file that can't be
// opened gives an empty map, so every compared row then fails as not recorded. If a row stands
// there twice, the later line wins.
QMap<QString, Recorded> recordedTraces()
{
    QMap<QString, Recorded> out;
    QFile file(QStringLiteral(KV_TEST_DATA_DIR "/solve-traces.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype hash = line.lastIndexOf(' ');
        const qsizetype count = line.lastIndexOf(' ', hash - 1);
        // Drops comments and lines with fewer than two spaces, such as the empty piece after the
        // last newline.
        if (line.startsWith('#') || count <= 0)
            continue;
        // For "led pwm 49 ab" the count's space is at 7 and the digest's at 10, so the count is
        // the 2 characters from 8 and the digest starts at 11.
        out.insert(QString::fromUtf8(line.left(count)),
                   {line.mid(count + 1, hash - count - 1).toInt(), line.mid(hash + 1)});
    }
    return out;
}

// The trace's digest against the recording, or into the record file.
bool matchesRecording(const QString &row, const SolveTrace &trace, QString *why)
{
    const QByteArray record = qgetenv("KV_SOLVE_TRACE_RECORD");
    const QByteArray dump = qgetenv("KV_SOLVE_TRACE_DUMP");
    // The dump comes before recording and comparing, so a row that fails to match still leaves its
    // trace to look at. Truncate makes a later call for the same row replace the file.
    if (!dump.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dump));
        QString name = row;
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        QFile out(QString::fromLocal8Bit(dump) + QLatin1Char('/') + name + QStringLiteral(".trace"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(trace.text());
    }
    if (!record.isEmpty()) {
        QFile out(QString::fromLocal8Bit(record));
        // Append, as each row adds its own line in a separate call. Nothing here empties the file
        // first; recording twice into one file leaves both lines.
        if (!out.open(QIODevice::Append))
            return false;
        out.write(row.toUtf8() + ' ' + QByteArray::number(trace.entries()) + ' ' + trace.digest() + '\n');
        return true;
    }
    // Read once, at the first comparison, and shared by all later rows. A recording run returns
    // above and doesn't need the file.
    static const QMap<QString, Recorded> recorded = recordedTraces();
    const auto it = recorded.constFind(row);
    // A row without a recording fails instead of passing, so a new or renamed row has to be
    // recorded before it can succeed.
    if (it == recorded.cend()) {
        *why = QStringLiteral("no recorded trace for ") + row;
        return false;
    }
    if (it->entries != trace.entries() || it->digest != trace.digest()) {
        *why = QStringLiteral("%1: %2 entries %3, recorded %4 entries %5")
                   .arg(row)
                   .arg(trace.entries())
                   .arg(QString::fromLatin1(trace.digest()))
                   .arg(it->entries)
                   .arg(QString::fromLatin1(it->digest));
        return false;
    }
    return true;
}

bool dumping()
{
    return !qgetenv("KV_SOLVE_TRACE_DUMP").isEmpty();
}

// A sketch run: model seconds in steps of 1 ms; `then`, where given, changes
// the document after them and runs `more` seconds on.
struct SketchRun
{
    // Builds the document for a board name. It is called afresh for each pass, so what `then`
    // changes in one loop's document doesn't reach the next pass.
    std::function<CircuitDocument(const QString &)> circuit;
    QString sketch;
    double seconds = 0.1;
    // Goes to the loop's ioQuantumCycles before the sketch starts; 0 unless the row gives one.
    quint64 quantum = 0;
    // May be empty: the run then ends after `seconds`, and `more` is not read.
    std::function<void(CircuitDocument &)> then;
    double more = 0;
};

// Fills in the first leg only. A row with a second leg sets `then` and `more` on the result, as
// the i2c_devices rows do.
SketchRun sketchRun(std::function<CircuitDocument(const QString &)> circuit, const char *sketch, double seconds,
                    quint64 quantum = 0)
{
    SketchRun run;
    run.circuit = std::move(circuit);
    run.sketch = QString::fromLatin1(sketch);
    run.seconds = seconds;
    run.quantum = quantum;
    return run;
}

// A run of the solver alone.
using CircuitRun = std::function<void(CircuitSolver &, SolveTrace &)>;

// The circuit runs make their solver calls through here, since a call made past it would be absent
// from the digest. The trace gets the solver after the call, so the solve must come first. A
// settle takes no dt, yet the dt given is still handed to the trace.
CircuitSolution traced(CircuitSolver &solver, SolveTrace &trace, const CircuitDocument &d, const Inputs &inputs,
                       double dt, const Inputs &pullups = {}, bool settle = false)
{
    const CircuitSolution s = settle ? solver.settle(d, inputs, pullups) : solver.solve(d, inputs, dt, pullups);
    trace.solve(solver, settle ? 'S' : 's', inputs, dt, pullups, s);
    return s;
}

// The board run's pattern: a timed solve over the cycles held, then a settle
// under the new drive, at each of `edges` changes of `pin`.
void pwm(CircuitSolver &solver, SolveTrace &trace, const CircuitDocument &d, const QString &pin, int edges, double high,
         double low)
{
    traced(solver, trace, d, {}, 0);
    // `on` is the level after the edge, so the timed solve uses the level and duration before it.
    // With high 0.0005 and low 0.0015, i = 0 solves 1.5 ms at 0 V and settles at 5 V, then i = 1
    // solves 0.5 ms at 5 V and settles at 0 V; 24 edges make 12 periods of 2 ms.
    for (int i = 0; i < edges; ++i) {
        const bool on = i % 2 == 0;
        const Inputs before{{pin, on ? 0.0 : 5.0}};
        const Inputs after{{pin, on ? 5.0 : 0.0}};
        traced(solver, trace, d, before, on ? low : high);
        traced(solver, trace, d, after, 0, {}, true);
    }
}

// Wires the pin through a series resistor to the part and back to the board's grounded GND. The
// part's type must have terminals named p and n.
CircuitDocument onBoardPin(const char *pin, const char *type, double ohms = 220)
{
    CircuitDocument d = modeltest::grounded();
    d.components.append(part("uno", "arduino-uno"));
    d.components.append(modeltest::resistor("r", ohms));
    d.components.append(part("x", type));
    // Kept in a named variable because link is given a bare pointer into it, which must stay valid
    // for the whole call.
    const QByteArray from = QByteArray("uno:") + pin;
    link(d, {{from.constData(), "r:a"}, {"r:b", "x:p"}, {"x:n", "uno:GND"}, {"uno:GND", "g:gnd"}});
    return d;
}

} // namespace

// addColumn and QFETCH need both types known to Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(SketchRun)
Q_DECLARE_METATYPE(CircuitRun)

class SketchTraceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    // The row names are also the keys in the record file and the names of the dump files, so
    // renaming a row orphans its recording. The board is part of the name because each board has a
    // trace of its own.
    void sketchRunsEqualTheirTraces_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<SketchRun>("run");
        for (const QString &board : {QStringLiteral("uno"), QStringLiteral("mega")}) {
            const QByteArray b = board.toLatin1();
            QTest::newRow("lcd_parallel " + b) << board << sketchRun(parallelLcd, "lcd_parallel", 0.08);
            SketchRun bus = sketchRun(i2cDevices, "i2c_devices", board == QLatin1String("uno") ? 0.2 : 0.12);
            // Closes the key in the running loop's document between the two legs, so the solver
            // meets a changed circuit with the state of the first leg behind it. The key is found
            // by id, not by its place in the list.
            bus.then = [](CircuitDocument &d) {
                for (CircuitComponent &c : d.components)
                    if (c.id == QLatin1String("key"))
                        c.parameters.insert(QStringLiteral("closed"), true);
            };
            bus.more = 0.01;
            QTest::newRow("i2c_devices " + b) << board << bus;
            QTest::newRow("shift_out " + b) << board << sketchRun(shiftRegister, "shift_out", 0.03);
            QTest::newRow("tone_piezo " + b) << board << sketchRun(piezo, "tone_piezo", 0.03);
            // The quantum is 16000000 / 50000 = 320 cycles, which is 20 us at 16 MHz.
            QTest::newRow("pulse_in " + b) << board
                                           << sketchRun([](const QString &name) { return ultrasonic(name, 20); },
                                                        "pulse_in", 0.03, 16000000 / 50000);
            QTest::newRow("servo_pulses " + b) << board << sketchRun(servo, "servo_pulses", 0.06);
            QTest::newRow("uln2003_steps " + b) << board << sketchRun(unipolarStepper, "uln2003_steps", 0.05);
            QTest::newRow("step_dir " + b)
                << board << sketchRun([](const QString &name) { return bipolarStepper(name, 1.5); }, "step_dir", 0.05);
        }
    }
    // Runs the sketch four times, each with its own trace, loop and solver so that nothing carries
    // over. The pass with both switches off sets the digest the other three must equal, so
    // checking the last pass against the file covers all four.
    void sketchRunsEqualTheirTraces()
    {
        QFETCH(QString, board);
        QFETCH(SketchRun, run);
        QByteArray full;
        // shortcuts, bus table: the full run first, the one to record last
        const std::pair<bool, bool> passes[] = {{false, false}, {false, true}, {true, false}, {true, true}};
        for (const auto &[shortcuts, table] : passes) {
            SolveTrace trace(dumping());
            SketchLoop loop;
            loop.solveTrace = &trace;
            loop.solver.setRepeatsEnabled(shortcuts);
            loop.offerBusTable = table;
            loop.ioQuantumCycles = run.quantum;
            START_SKETCH(loop, run.circuit(board), run.sketch, board);
            QVERIFY2(loop.runFor(run.seconds), qPrintable(loop.error));
            if (run.then) {
                run.then(loop.document);
                QVERIFY2(loop.runFor(run.more), qPrintable(loop.error));
            }
            if (!shortcuts && !table) {
                full = trace.digest();
                continue;
            }
            // A failed QCOMPARE leaves the slot, so when recording, a row is written only after
            // all its passes agreed.
            QCOMPARE(trace.digest(), full);
            // Only the pass with both switches on goes on to the file; otherwise recording would
            // append several lines for one row.
            if (!shortcuts || !table)
                continue;
            QString why;
            QVERIFY2(matchesRecording(QString::fromLatin1(QTest::currentDataTag()), trace, &why), qPrintable(why));
        }
    }

    // With every memo layer of the solver off, each run gives its recorded
    // trace still.
    void sketchRunsWithoutMemos_data() { sketchRunsEqualTheirTraces_data(); }

    // A single pass, held directly against the file under the same row names as the test above.
    void sketchRunsWithoutMemos()
    {
        // Skipped while recording: it would append a second line for each row, and the reader
        // takes the later one.
        if (!qEnvironmentVariableIsEmpty("KV_SOLVE_TRACE_RECORD"))
            QSKIP("recording the traces");
        QFETCH(QString, board);
        QFETCH(SketchRun, run);
        SolveTrace trace(dumping());
        SketchLoop loop;
        loop.solveTrace = &trace;
        loop.solver.setMemosEnabled(false);
        loop.ioQuantumCycles = run.quantum;
        START_SKETCH(loop, run.circuit(board), run.sketch, board);
        QVERIFY2(loop.runFor(run.seconds), qPrintable(loop.error));
        if (run.then) {
            run.then(loop.document);
            QVERIFY2(loop.runFor(run.more), qPrintable(loop.error));
        }
        QString why;
        QVERIFY2(matchesRecording(QString::fromLatin1(QTest::currentDataTag()), trace, &why), qPrintable(why));
    }

    void circuitRunsEqualTheirTraces_data()
    {
        QTest::addColumn<CircuitRun>("run");
        QTest::newRow("rc charge and settles") << CircuitRun([](CircuitSolver &solver, SolveTrace &trace) {
            CircuitDocument d = circuittest::supplied();
            d.components.append(modeltest::resistor("r", 1000));
            d.components.append(with(part("c", "capacitor"), {{"capacitance", 1e-6}}));
            link(d, {{"v:p", "r:a"}, {"r:b", "c:p"}, {"c:n", "g:gnd"}});
            traced(solver, trace, d, {}, 0);
            // Every fifth call settles (i = 4, 9, 14, 19). The other 16 solve 0.2 ms each, 3.2 ms
            // in all, against a time constant of 1000 ohms * 1 uF = 1 ms.
            for (int i = 0; i < 20; ++i)
                traced(solver, trace, d, {}, 0.0002, {}, i % 5 == 4);
        });
        QTest::newRow("led pwm") << CircuitRun([](CircuitSolver &solver, SolveTrace &trace) {
            pwm(solver, trace, onBoardPin("D9", "led"), QStringLiteral("uno:D9"), 24, 0.0005, 0.0015);
        });
        QTest::newRow("led overdriven until it fails") << CircuitRun([](CircuitSolver &solver, SolveTrace &trace) {
            // 10 ohms in place of 220, with the pin held at 5 V for 40 solves of 10 ms, 0.4 s in
            // all. One solver makes them all, so its state carries from each solve to the next.
            const CircuitDocument d = onBoardPin("D9", "led", 10);
            for (int i = 0; i < 40; ++i)
                traced(solver, trace, d, {{QStringLiteral("uno:D9"), 5}}, 0.01);
        });
        QTest::newRow("piezo pwm") << CircuitRun([](CircuitSolver &solver, SolveTrace &trace) {
            // Equal halves of 1.136 ms make a period of 2.272 ms, about 440 Hz; 16 edges are 8
            // periods.
            pwm(solver, trace, onBoardPin("D8", "piezo", 100), QStringLiteral("uno:D8"), 16, 0.001136, 0.001136);
        });
        QTest::newRow("rc pwm") << CircuitRun([](CircuitSolver &solver, SolveTrace &trace) {
            pwm(solver, trace, onBoardPin("D9", "capacitor"), QStringLiteral("uno:D9"), 16, 0.0005, 0.0015);
        });
        QTest::newRow("pull-ups and a button") << CircuitRun([](CircuitSolver &solver, SolveTrace &trace) {
            CircuitDocument d = modeltest::grounded();
            d.components.append(part("uno", "arduino-uno"));
            d.components.append(with(part("k", "button"), {{"closed", false}}));
            link(d, {{"uno:D2", "k:a"}, {"k:b", "uno:GND"}, {"uno:GND", "g:gnd"}});
            // Handed over as pull-ups while the driven inputs stay empty, so the button works
            // against a pulled-up pin and not a driven one.
            const Inputs up{{QStringLiteral("uno:D2"), 5}};
            for (int i = 0; i < 12; ++i) {
                // The button is at index 2 only while grounded() puts exactly one component ahead
                // of the board. Six rounds run with it open and six with it closed, each a timed
                // solve and a settle.
                if (i == 6)
                    d.components[2].parameters.insert(QStringLiteral("closed"), true);
                traced(solver, trace, d, {}, 0.001, up);
                traced(solver, trace, d, {}, 0, up, true);
            }
        });
    }
    // The pass without shortcuts comes first because its digest is what the second must equal.
    // Each pass has a new solver, and only the one with shortcuts is recorded or compared with the
    // file.
    void circuitRunsEqualTheirTraces()
    {
        QFETCH(CircuitRun, run);
        QByteArray full;
        for (const bool shortcuts : {false, true}) {
            SolveTrace trace(dumping());
            CircuitSolver solver;
            solver.setRepeatsEnabled(shortcuts);
            run(solver, trace);
            if (!shortcuts) {
                full = trace.digest();
                continue;
            }
            QCOMPARE(trace.digest(), full);
            QString why;
            QVERIFY2(matchesRecording(QString::fromLatin1(QTest::currentDataTag()), trace, &why), qPrintable(why));
        }
    }

    void circuitRunsWithoutMemos_data() { circuitRunsEqualTheirTraces_data(); }

    // Uses the rows and recordings of the test above, and is skipped while recording so that each
    // row gets one line.
    void circuitRunsWithoutMemos()
    {
        if (!qEnvironmentVariableIsEmpty("KV_SOLVE_TRACE_RECORD"))
            QSKIP("recording the traces");
        QFETCH(CircuitRun, run);
        SolveTrace trace(dumping());
        CircuitSolver solver;
        solver.setMemosEnabled(false);
        run(solver, trace);
        QString why;
        QVERIFY2(matchesRecording(QString::fromLatin1(QTest::currentDataTag()), trace, &why), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(SketchTraceTest)
#include "tst_sketchtrace.moc"
