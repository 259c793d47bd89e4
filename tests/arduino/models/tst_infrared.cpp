// NEC frames from a remote as a receiver sees them, step by step.
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/InfraredNec.h"

#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

namespace {

// A receiver "rx" and a remote "tv" in one document; the receiver's state is
// what irReceiverLit advances.
struct Room
{
    CircuitDocument d;
    CircuitModelState state;
    CircuitSolution solution;
    QJsonObject receiverParameters;
    CircuitModelContext context;

    Room()
    {
        d.components.append(part("rx", "ir-receiver"));
        d.components.append(part("tv", "ir-remote"));
        // Taken only after both parts are appended, since a further append could move the list's
        // storage and leave this pointer dangling. The context also points at the other members,
        // hence no copying.
        context.component = &d.components[0];
        context.definition = componentDefinition("ir-receiver");
        context.parameters = &receiverParameters;
        context.state = &state;
        context.solution = &solution;
        context.document = &d;
    }
    Room(const Room &) = delete;

    // Only edits the remote's parameters in the document. The receiver's state takes notice at the
    // next call of at(), so a press and release with no sample between them goes unseen.
    void press(bool down, int address = 0, int command = 0x45)
    {
        QJsonObject &p = d.components[1].parameters;
        p.insert("transmitting", down);
        p.insert("address", address);
        p.insert("command", command);
    }
    bool at(double t)
    {
        context.time = t;
        return irReceiverLit(context, true);
    }
    double remote(const char *key) const
    {
        // A missing key gives NaN, which fails both the equality checks and the tolerance checks
        // in the tests.
        return state.values.value(QStringLiteral("ir/remote:tv/") + QLatin1String(key), qQNaN());
    }
};

// Runs of equal light level, in steps, from a trace sampled every step.
QList<QPair<bool, int>> runs(const QList<bool> &trace)
{
    // Lit, lit, dark becomes (true, 2), (false, 1). Neighbouring entries always differ in level,
    // so positions in the result alternate between light and dark.
    QList<QPair<bool, int>> out;
    for (bool lit : trace) {
        if (!out.isEmpty() && out.last().first == lit)
            ++out.last().second;
        else
            out.append({lit, 1});
    }
    return out;
}

} // namespace

class InfraredTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void fullFrameDecodes_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("command");
        QTest::newRow("0x00 / 0x45") << 0x00 << 0x45;
        QTest::newRow("0x10 / 0xC8") << 0x10 << 0xC8;
        // Only the low byte of the address goes out, so 0x1FF is sent as 0xFF followed by its
        // complement 0x00.
        QTest::newRow("low byte of 0x1FF") << 0x1FF << 0x01;
    }

    void fullFrameDecodes()
    {
        QFETCH(int, address);
        QFETCH(int, command);
        Room room;
        room.press(true, address, command);
        QList<bool> trace;
        // 700 samples of 0.1 ms span 70 ms. Each byte travels with its complement, so every frame
        // has 16 ones and 16 zeros and lasts about 68 ms whatever the codes, leaving the last
        // sample dark.
        for (int i = 0; i < 700; ++i)
            trace.append(room.at(i * 1e-4));
        const auto r = runs(trace);
        // Leader 9 ms lit, 4.5 ms dark, 32 bits of burst + space, the final burst.
        QVERIFY(r.size() >= 2 + 64 + 1);
        QVERIFY(r[0].first && std::abs(r[0].second - 90) <= 1);
        QVERIFY(std::abs(r[1].second - 45) <= 1);
        quint32 word = 0;
        for (int bit = 0; bit < 32; ++bit) {
            // Runs 0 and 1 are the leader, so bit n has its burst at 2 + 2n and its space at 3 +
            // 2n. Bit 31 ends at run 65 and the final burst is run 66.
            const auto burst = r[2 + 2 * bit];
            const auto space = r[3 + 2 * bit];
            QVERIFY(burst.first && std::abs(burst.second - 6) <= 1);
            QVERIFY(!space.first);
            // A zero's space is about 0.56 ms, 5 or 6 samples, and a one's about 1.69 ms, near 17,
            // so 11 separates them with room for sampling error. Bits arrive lowest first.
            if (space.second > 11)
                word |= quint32(1) << bit;
        }
        const int a = address & 0xFF;
        QCOMPARE(word & 0xFF, quint32(a));
        QCOMPARE((word >> 8) & 0xFF, quint32(~a & 0xFF));
        QCOMPARE((word >> 16) & 0xFF, quint32(command));
        QCOMPARE(word >> 24, quint32(~command & 0xFF));
        QVERIFY(r[66].first); // the final burst
        QVERIFY(!trace.last());
    }

    // A repeat frame is 9 ms lit, 2.25 ms dark and one burst of about 0.56 ms, so the burst runs
    // from 11.25 to roughly 11.81 ms and the last two offsets fall either side of its end.
    void heldButtonRepeats_data()
    {
        QTest::addColumn<double>("offset"); // after a frame start
        QTest::addColumn<bool>("lit");
        QTest::newRow("leader") << 0.005 << true;
        QTest::newRow("space") << 0.010 << false;
        QTest::newRow("burst") << 0.0115 << true;
        QTest::newRow("after the burst") << 0.0120 << false;
    }

    void heldButtonRepeats()
    {
        QFETCH(double, offset);
        QFETCH(bool, lit);
        Room room;
        room.press(true);
        int checked = 0;
        for (int i = 0; i <= 3000; ++i) {
            const double t = i * 1e-4;
            const bool seen = room.at(t);
            for (double start : {0.11, 0.22}) {
                // Sample times are products of 1e-4 and rarely equal start + offset exactly, so
                // they are matched within a nanosecond.
                if (std::abs(t - (start + offset)) < 1e-9) {
                    QCOMPARE(seen, lit);
                    ++checked;
                }
            }
        }
        // One match per repeat frame. Without this count the test would pass even if no sample had
        // hit the chosen offset.
        QCOMPARE(checked, 2);
        QCOMPARE(room.remote("repeat"), 1.0);
        // Frames start every 0.11 s, so 0.22 is the last start before the loop ends at 0.3.
        QVERIFY(std::abs(room.remote("start") - 0.22) < 1e-9);
    }

    void releaseEndsRepeats()
    {
        Room room;
        room.press(true);
        room.at(0);
        room.press(false);
        bool seenAfter = false;
        // Latches true on any light after 70 ms, by which time the frame begun at 0 has finished.
        // The receiver is sampled first in the condition, so it advances on every step.
        for (int i = 1; i < 3000; ++i)
            seenAfter = room.at(i * 1e-4) && i * 1e-4 > 0.07 ? true : seenAfter;
        QVERIFY(!seenAfter);
    }

    void changedCommandWaitsForTheSlot()
    {
        Room room;
        room.press(true, 0, 0x45);
        room.at(0.0);
        room.at(0.03);
        room.press(true, 0, 0x46);
        room.at(0.05);
        QCOMPARE(room.remote("command"), double(0x45));
        room.at(0.1099);
        QCOMPARE(room.remote("command"), double(0x45));
        // The first sample past the 0.11 s slot starts a full frame with the new command, not a
        // repeat. Its start is the slot itself, 0.11, and not the sample time 0.1101.
        QVERIFY(room.at(0.1101));
        QCOMPARE(room.remote("command"), double(0x46));
        QCOMPARE(room.remote("repeat"), 0.0);
        QVERIFY(std::abs(room.remote("start") - 0.11) < 1e-9);
    }

    void queueKeepsSixteenNewestLast()
    {
        CircuitModelState state;
        const QString prefix = QStringLiteral("ir/self/");
        IrTransmitter r;
        r.start = 0; // a frame in flight, so presses queue
        storeIrRemote(state, prefix, r);
        // Each command differs from the one before, so each counts as a new press. All 20 fall
        // within the first 20 ms, while the frame is still in flight.
        for (int i = 0; i < 20; ++i) {
            const QJsonObject p{{"transmitting", true}, {"address", 0}, {"command", 200 + i}};
            r = advanceIrRemote(state, prefix, p, 0.001 * (i + 1));
            storeIrRemote(state, prefix, r);
        }
        QCOMPARE(r.pending.size(), 16);
        QCOMPARE(r.pending.first().command, 200); // codes above 127 stay unsigned
        // The first 15 entries keep 200 to 214. Once the queue is full each newer press replaces
        // the last entry, so 215 gives way in turn to 216 and finally 219.
        QCOMPARE(r.pending[14].command, 214);
        QCOMPARE(r.pending.last().command, 219);
        // The button is still held with the same command, so nothing is queued, and the 16 entries
        // are read back from the stored state.
        const IrTransmitter again = advanceIrRemote(state, prefix, {{"transmitting", true}, {"command", 219}}, 0.05);
        QCOMPARE(again.pending.size(), 16);
        QCOMPARE(again.pending.first().command, 200);
    }

    void queueEmptiedRemovesItsKey()
    {
        CircuitModelState state;
        const QString prefix = QStringLiteral("ir/self/");
        // An idle remote starts sending at once, so nothing is left waiting, and a missing command
        // is sent as 0x45.
        IrTransmitter r = advanceIrRemote(state, prefix, {{"transmitting", true}}, 0);
        storeIrRemote(state, prefix, r);
        QVERIFY(!state.bytes.contains(prefix + "pending"));
        QCOMPARE(r.start, 0.0);
        QCOMPARE(r.command, 0x45);
    }

    void parametersOutOfRangeFallBack_data()
    {
        QTest::addColumn<QJsonValue>("command");
        QTest::addColumn<int>("sent");
        // Whole numbers keep their low byte: 300 - 256 is 44, and -1 becomes 0xFF. Text, or a
        // number too large for an int, gives the default 0x45.
        QTest::newRow("300 wraps") << QJsonValue(300) << 44;
        QTest::newRow("text") << QJsonValue("7") << 0x45;
        QTest::newRow("huge") << QJsonValue(1e300) << 0x45;
        QTest::newRow("negative") << QJsonValue(-1) << 0xFF;
    }

    void parametersOutOfRangeFallBack()
    {
        QFETCH(QJsonValue, command);
        QFETCH(int, sent);
        CircuitModelState state;
        const IrTransmitter r =
            advanceIrRemote(state, QStringLiteral("p/"), {{"transmitting", true}, {"command", command}}, 0);
        QCOMPARE(r.command, sent);
    }

    // The remote is never pressed here, so the light comes from the receiver's own active
    // parameter alone.
    void activeReceiverIsAlwaysLit()
    {
        Room room;
        room.receiverParameters.insert("active", true);
        for (double t : {0.0, 0.02, 0.5})
            QVERIFY(room.at(t));
    }

    void coarseStepsMissBursts()
    {
        Room room;
        room.press(true);
        int lit = 0;
        for (int i = 0; i < 68; ++i)
            lit += room.at(i * 1e-3) ? 1 : 0;
        // The 9 ms leader alone gives about nine lit samples at 1 ms steps. The 33 bursts of 0.56
        // ms are shorter than a step, so many fall between samples and the total stays well below
        // 42.
        QVERIFY(lit >= 9 && lit < 30); // the leader, and few of the bit bursts
    }

    void receiverOutputThroughTheSolver()
    {
        CircuitDocument d = grounded();
        d.components.append(part("rx", "ir-receiver"));
        d.components.append(with(part("tv", "ir-remote"), {{"transmitting", true}}));
        supply(d, "vcc", 5, "rx:VCC");
        link(d, {{"rx:GND", "g:gnd"}});
        CircuitSolver solver;
        CircuitSolution s = solver.solve(d, {}, 1e-4, {});
        QVERIFY2(s.ok, qPrintable(s.message));
        s = solver.solve(d, {}, 1e-4, {});
        QVERIFY(voltage(s, "rx:OUT") < 0.1); // the leader: active low
        QCOMPARE(value(s, "rx"), 1.0);
        QCOMPARE(value(s, "tv"), 1.0);
        // 10 ms lies in the dark part of the leader, between 9 and 13.5 ms, so the active-low
        // output returns to nearly the 5 V supply.
        solver.time = 0.0100;
        s = solver.solve(d, {}, 1e-4, {});
        QVERIFY(voltage(s, "rx:OUT") > 4.9);
        QCOMPARE(value(s, "rx"), 0.0);
    }
};

QTEST_GUILESS_MAIN(InfraredTest)
#include "tst_infrared.moc"
