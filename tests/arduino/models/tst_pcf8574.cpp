// The PCF8574 expander: its port, interrupt and both ways onto the bus.
#include "ModelFixture.h"
#include "arduino/components/ComponentAppearance.h"

#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

namespace {

// Refusals are compared as whole objects, so the data must be 255 as well as the ack false.
const QJsonObject kRefusal{{"ack", false}, {"data", 255}};

// A negative `data` leaves the key out, so 0 can still be sent as a real byte. The "read" flag
// stays false even for the "read" condition, so the reads in these tests go by the condition word.
QJsonObject request(const char *condition, int address = 0x20, int data = -1)
{
    QJsonObject r{{"condition", condition}, {"address", address}, {"read", false}};
    if (data >= 0)
        r.insert("data", data);
    return r;
}

// An Uno whose A4/A5 reach the expander "x" (SDA 15, SCL 14), the expander
// powered by a bench supply, its address pins on ground unless listed high.
CircuitDocument expander(double volts = 5, std::initializer_list<int> highAddressPins = {})
{
    CircuitDocument d = grounded();
    d.components.append(part("board", "arduino-uno"));
    d.components.append(part("x", "ic-pcf8574"));
    supply(d, "vcc", volts, "x:16");
    link(d, {{"x:8", "g:gnd"}, {"board:GND", "g:gnd"}, {"board:A4", "x:15"}, {"board:A5", "x:14"}});
    // Pins 1 to 3 weigh 1, 2 and 4 on top of 0x20. Each is tied to one rail, so the address is
    // defined in every circuit built here.
    for (int pin : {1, 2, 3}) {
        const QByteArray to = "x:" + QByteArray::number(pin);
        bool high = false;
        for (int h : highAddressPins)
            high = high || h == pin;
        link(d, {{to.constData(), high ? "x:16" : "g:gnd"}});
    }
    return d;
}

CircuitSolution step(CircuitSolver &solver, const CircuitDocument &d)
{
    // One millisecond per step. A failed solve is printed and still returned, because QVERIFY
    // leaves with a bare return and cannot stand in a function that returns a value.
    const CircuitSolution s = solver.solve(d, {}, 0.001, {});
    if (!s.ok)
        qWarning("%s", qPrintable(s.message));
    return s;
}

double state(const CircuitSolver &solver, const char *key)
{
    // NaN marks a key that the expander has not stored, which keeps it apart from a stored 0.
    return solver.componentStates.value(QStringLiteral("x")).values.value(QString::fromLatin1(key), qQNaN());
}

} // namespace

class Pcf8574Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void address_data()
    {
        QTest::addColumn<QList<int>>("high");
        QTest::addColumn<int>("address");
        QTest::newRow("all low") << QList<int>{} << 0x20;
        // Pins 1 and 3 high add 1 and 4: 0x20 + 5 = 0x25.
        QTest::newRow("A0 and A2") << QList<int>{1, 3} << 0x25;
        QTest::newRow("all high") << QList<int>{1, 2, 3} << 0x27;
    }

    void address()
    {
        QFETCH(QList<int>, high);
        QFETCH(int, address);
        CircuitDocument d = expander();
        // The address pins are moved by redirecting wires that already exist. This works because
        // expander() puts the "x" pin on the `from` side; if it were on the `to` side, nothing
        // would match and the address would stay 0x20.
        for (int pin : high) {
            for (CircuitWire &w : d.wires) {
                if (w.from == PinRef{"x", QString::number(pin)})
                    w.to = PinRef{"x", "16"};
            }
        }
        CircuitSolver solver;
        const CircuitSolution s = step(solver, d);
        QVERIFY2(s.ok, qPrintable(s.message));
        QCOMPARE(value(s, "x/address"), double(address));
        QCOMPARE(solver.transferI2c(d, "board", request("start", address)),
                 (QJsonObject{{"ack", true}, {"data", 255}}));
        // Flipping the lowest bit asks for the nearest wrong address, such as 0x24 for 0x25, so a
        // decoder that ignored that bit would be caught.
        QCOMPARE(solver.transferI2c(d, "board", request("start", address ^ 1)), kRefusal);
    }

    void latchDrivesThePort()
    {
        CircuitDocument d = expander();
        // Pin 13 is the /INT output, and this resistor gives it a high level while the expander
        // lets go of it.
        d.components.append(resistor("rp", 4700));
        supply(d, "vp", 5, "rp:a");
        link(d, {{"rp:b", "x:13"}});
        CircuitSolver solver;
        CircuitSolution s = step(solver, d);
        QCOMPARE(value(s, "x"), 255.0); // a fresh expander: all pins weakly high
        QCOMPARE(solver.transferI2c(d, "board", request("start")), (QJsonObject{{"ack", true}, {"data", 255}}));
        QCOMPARE(solver.transferI2c(d, "board", request("write", 0x20, 0x0F)),
                 (QJsonObject{{"ack", true}, {"data", 255}}));
        // `s` still holds the solution from before the transfer, so a new solve is needed to see
        // the written byte on the pins: 0x0F leaves P0 to P3 high and pulls P4 to P7 low.
        s = step(solver, d);
        QCOMPARE(value(s, "x/latch"), 15.0);
        QCOMPARE(value(s, "x"), 15.0);
        QVERIFY(voltage(s, "x:9") < 0.01);
        QVERIFY(voltage(s, "x:4") > 4.9);
        QCOMPARE(value(s, "x/P4"), 0.0);
        // A button on P1: 0x0D, and /INT from the step after.
        link(d, {{"x:5", "g:gnd"}});
        // Grounding P1 clears bit 1 of the port: 15 - 2 = 13. This step records the interrupt, yet
        // pin 13 still reads high in the same solution; the next step is the one that pulls it
        // low.
        s = step(solver, d);
        QCOMPARE(value(s, "x"), 13.0);
        QCOMPARE(state(solver, "pcf/interrupt"), 1.0);
        QVERIFY(voltage(s, "x:13") > 4.9);
        s = step(solver, d);
        QVERIFY2(voltage(s, "x:13") < 0.05, qPrintable(QString::number(voltage(s, "x:13"))));
        // A read answers the pins and releases /INT.
        QCOMPARE(solver.transferI2c(d, "board", request("read")), (QJsonObject{{"ack", true}, {"data", 13}}));
        // The read clears the stored flag at once, while the pin itself is checked after another
        // solve.
        QCOMPARE(state(solver, "pcf/interrupt"), 0.0);
        s = step(solver, d);
        QVERIFY(voltage(s, "x:13") > 4.9);
    }

    void writeCausedChangesRaiseNoInterrupt()
    {
        CircuitDocument d = expander();
        CircuitSolver solver;
        step(solver, d);
        // Writing 0x00 drops all eight pins from high to low, the largest change a write can
        // cause, and it must still not count as an input change.
        solver.transferI2c(d, "board", request("write", 0x20, 0x00));
        step(solver, d);
        QCOMPARE(state(solver, "pcf/interrupt"), 0.0);
        // A low latch bit forced high from outside never interrupts.
        d.components.append(bench("vf", 5));
        // P0 is latched low here, and the source holds it at 5 V against that latch.
        link(d, {{"vf:n", "g:gnd"}, {"vf:p", "x:4"}});
        step(solver, d);
        QCOMPARE(state(solver, "pcf/interrupt"), 0.0);
    }

    void refusals_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("restart") << 5.0 << request("restart") << kRefusal;
        // With nothing written, the port still has its weak highs, so the byte read is 255. That
        // equals the data of a refusal, and only the ack tells the two apart.
        QTest::newRow("read before any write") << 5.0 << request("read") << QJsonObject{{"ack", true}, {"data", 255}};
        QTest::newRow("stop") << 5.0 << request("stop") << QJsonObject{{"ack", true}, {"data", 255}};
        QTest::newRow("other address") << 5.0 << request("read", 0x21) << kRefusal;
        QTest::newRow("unpowered") << 2.4 << request("start") << kRefusal;
    }

    void refusals()
    {
        QFETCH(double, volts);
        // The fetched column hides the request() helper inside this function; a further message
        // has to be built under another name.
        QFETCH(QJsonObject, request);
        QFETCH(QJsonObject, reply);
        const CircuitDocument d = expander(volts);
        CircuitSolver solver;
        step(solver, d);
        QCOMPARE(solver.transferI2c(d, "board", request), reply);
    }

    // Losing the supply must erase the written byte and not merely hide it. The latch key
    // disappears while power is low, so after recovery the port reads 255 and not the 0 written
    // before.
    void unpoweredDropsItsLatch()
    {
        CircuitDocument d = expander();
        CircuitSolver solver;
        step(solver, d);
        solver.transferI2c(d, "board", request("write", 0x20, 0x00));
        QCOMPARE(value(step(solver, d), "x"), 0.0);
        for (CircuitComponent &c : d.components) {
            if (c.id == QLatin1String("vcc"))
                c.parameters.insert("voltage", 2.4);
        }
        const CircuitSolution s = step(solver, d);
        QCOMPARE(value(s, "x/powered"), 0.0);
        QVERIFY(std::isnan(state(solver, "pcf/latch")));
        for (CircuitComponent &c : d.components) {
            if (c.id == QLatin1String("vcc"))
                c.parameters.insert("voltage", 5);
        }
        QCOMPARE(value(step(solver, d), "x"), 255.0);
    }

    void bitLevel_data()
    {
        QTest::addColumn<bool>("bridged");
        QTest::newRow("bit-banged") << false;
        // The Uno's TWI sends the bus words and also toggles the pins: while
        // a byte-level start addresses the expander, its decoder answers
        // nothing and never pulls SDA.
        QTest::newRow("under a byte-level start") << true;
    }

    void bitLevel()
    {
        QFETCH(bool, bridged);
        // SDA and SCL driven by two sources behind 4.7 k, one sample a step.
        CircuitDocument d = expander();
        // The resistors leave the expander able to pull SDA down against a source at 5 V. Wired
        // straight to the source, the line could not show an acknowledge.
        d.components.append(resistor("rd", 4700));
        d.components.append(resistor("rc", 4700));
        supply(d, "sda", 5, "rd:a");
        supply(d, "scl", 5, "rc:a");
        link(d, {{"rd:b", "x:15"}, {"rc:b", "x:14"}});
        CircuitSolver solver;
        QList<bool> acks;
        double lowest = 5;
        // Sets both source voltages and solves once. SDA is added to `lowest` when the sender
        // releases it, because a low level at such a moment comes from the expander.
        auto sample = [&](bool scl, bool sda) {
            for (CircuitComponent &c : d.components) {
                if (c.id == QLatin1String("sda"))
                    c.parameters.insert("voltage", sda ? 5 : 0);
                if (c.id == QLatin1String("scl"))
                    c.parameters.insert("voltage", scl ? 5 : 0);
            }
            const CircuitSolution s = step(solver, d);
            if (sda)
                lowest = std::min(lowest, voltage(s, "x:15"));
            return s;
        };
        // Sends the bits from the highest down, with SDA changed while SCL is low, since a change
        // under a high SCL would be a START or STOP. For the ninth clock SDA is released, and a
        // level under 0.5 V counts as an acknowledge.
        auto byte = [&](int b) {
            for (int i = 7; i >= 0; --i) {
                sample(false, (b >> i) & 1);
                sample(true, (b >> i) & 1);
                sample(false, (b >> i) & 1);
            }
            sample(false, true);
            acks.append(voltage(sample(true, true), "x:15") < 0.5);
            sample(false, true);
        };
        sample(true, true);
        if (bridged) {
            // The byte-level start has to come before the bits, because the mark it leaves is what
            // silences the bit decoder.
            QVERIFY(solver.transferI2c(d, "board", request("start")).value("ack").toBool());
            QCOMPARE(state(solver, "pcf/bridgeAddressed"), 1.0);
        }
        // Both lines idle high, then SDA falls while SCL is still high: a START.
        sample(true, true);
        sample(true, false);
        sample(false, false);
        // 0x40 is 0x20 shifted left with the write bit clear; 0x3C is the byte meant for the
        // latch.
        byte(0x40);
        byte(0x3C);
        // SDA rises while SCL is high: a STOP.
        sample(false, false);
        sample(true, false);
        const CircuitSolution s = sample(true, true);
        QCOMPARE(acks, bridged ? (QList<bool>{false, false}) : (QList<bool>{true, true}));
        // Under the mark the same bits must leave the latch at its fresh 255.
        QCOMPARE(value(s, "x/latch"), bridged ? 255.0 : double(0x3C));
        if (bridged)
            QVERIFY2(lowest > 4.5, qPrintable(QString::number(lowest)));
    }

    void byteLevelStopOrStartEndsTheMark()
    {
        CircuitDocument d = expander();
        CircuitSolver solver;
        step(solver, d);
        QVERIFY(solver.transferI2c(d, "board", request("start")).value("ack").toBool());
        QCOMPARE(state(solver, "pcf/bridgeAddressed"), 1.0);
        QVERIFY(solver.transferI2c(d, "board", request("stop")).value("ack").toBool());
        QCOMPARE(state(solver, "pcf/bridgeAddressed"), 0.0);
        // The mark is set again so that the second way of ending it can be tried: a start for
        // another address is refused and must clear it as well.
        solver.transferI2c(d, "board", request("start"));
        QCOMPARE(solver.transferI2c(d, "board", request("start", 0x27)), kRefusal);
        QCOMPARE(state(solver, "pcf/bridgeAddressed"), 0.0);
    }
};

QTEST_GUILESS_MAIN(Pcf8574Test)
#include "tst_pcf8574.moc"
