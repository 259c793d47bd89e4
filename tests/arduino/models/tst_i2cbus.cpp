// The bit-level I2C decoder, fed one SDA/SCL sample at a time by a master
// that sees the device's pull on SDA from the next sample on.
#include "arduino/models/I2cBus.h"

#include <QtTest>

#include <bit>

using namespace studio::arduino;

namespace {

const QString kPrefix = QStringLiteral("i2c/");

struct Bus
{
    CircuitModelState state;
    I2cDeviceCallbacks device;
    int address = 0x27;
    QStringList calls;
    QList<int> toSend{0xA5, 0x3C};
    QList<int> lowTrace; // "low" after each sample

    Bus()
    {
        device.write = [this](int byte) {
            calls.append(QStringLiteral("write %1").arg(byte, 2, 16, QLatin1Char('0')));
            return true;
        };
        device.read = [this]() {
            calls.append(QStringLiteral("read"));
            return toSend.isEmpty() ? 0xFF : toSend.takeFirst();
        };
        device.addressed = [this](bool reading) {
            calls.append(reading ? QStringLiteral("addressed read") : QStringLiteral("addressed write"));
        };
        device.stopped = [this]() { calls.append(QStringLiteral("stopped")); };
    }

    bool low() const { return state.values.value(kPrefix + QStringLiteral("low"), 0.0) != 0; }
    int get(const char *key) const { return int(state.values.value(kPrefix + QLatin1String(key), 0.0)); }

    // One sample; returns the line level as the master sees it.
    bool sample(bool scl, bool masterSda)
    {
        const bool sda = masterSda && !low();
        decodeI2cBus(state, scl, sda, address, device, kPrefix);
        lowTrace.append(low());
        return sda;
    }

    void idle() { sample(true, true); }
    void start()
    {
        sample(true, true);
        sample(true, false);
        sample(false, false);
    }
    void stop()
    {
        sample(false, false);
        sample(true, false);
        sample(true, true);
    }
    // Eight bits, then the acknowledge clock; returns whether SDA was low on it.
    bool writeByte(int byte)
    {
        for (int i = 7; i >= 0; --i) {
            const bool bit = (byte >> i) & 1;
            sample(false, bit);
            sample(true, bit);
            sample(false, bit);
        }
        sample(false, true);
        const bool acked = !sample(true, true);
        sample(false, true);
        return acked;
    }
    int readByte(bool ack)
    {
        int byte = 0;
        for (int i = 0; i < 8; ++i) {
            sample(false, true);
            byte = (byte << 1) | (sample(true, true) ? 1 : 0);
            sample(false, true);
        }
        sample(false, !ack);
        sample(true, !ack);
        sample(false, !ack);
        return byte;
    }
};

} // namespace

class I2cBusTest : public QObject
{
    Q_OBJECT

private slots:
    void firstSampleOnlyRecords()
    {
        Bus bus;
        bus.sample(true, false); // looks like the end of a start
        bus.sample(false, false);
        QCOMPARE(bus.get("phase"), 0);
        QCOMPARE(bus.get("initialized"), 1);
    }

    void writeToTheDevice()
    {
        Bus bus;
        bus.idle();
        bus.start();
        QVERIFY(bus.writeByte(0x4E));
        QVERIFY(bus.writeByte(0x08));
        bus.stop();
        QCOMPARE(bus.calls, (QStringList{"addressed write", "write 08", "stopped"}));
        QVERIFY(!bus.low());
        QCOMPARE(bus.get("phase"), 0);
    }

    void acknowledgeWindow()
    {
        // "low" rises at the falling edge after the eighth bit and falls at
        // the falling edge that ends the acknowledge clock.
        Bus bus;
        bus.idle();
        bus.start();
        const int before = bus.lowTrace.size();
        bus.writeByte(0x4E);
        const QList<int> trace = bus.lowTrace.mid(before);
        QCOMPARE(trace.size(), 27);
        // Samples 0..22 are the first 7.67 bits; 23 is the eighth fall.
        QCOMPARE(trace.indexOf(1), 23);
        QCOMPARE(trace.lastIndexOf(1), 25);
        QCOMPARE(trace.last(), 0);
    }

    void otherAddressIsIgnored()
    {
        Bus bus;
        bus.address = 0x21;
        bus.idle();
        bus.start();
        QVERIFY(!bus.writeByte(0x40));
        QCOMPARE(bus.get("phase"), 0);
        QVERIFY(!bus.writeByte(0x55));
        bus.stop();
        QVERIFY(bus.calls.isEmpty());
        QVERIFY(!bus.lowTrace.contains(1));
    }

    void readTwoBytes()
    {
        Bus bus;
        bus.idle();
        bus.start();
        QVERIFY(bus.writeByte(0x4F));
        QCOMPARE(bus.readByte(true), 0xA5);
        QCOMPARE(bus.readByte(false), 0x3C);
        QCOMPARE(bus.calls, (QStringList{"addressed read", "read", "read"}));
        QCOMPARE(bus.get("phase"), 0);
        QVERIFY(!bus.low());
        bus.stop();
        QCOMPARE(bus.calls.last(), QStringLiteral("stopped"));
    }

    void singleByteReadNotAcknowledged()
    {
        Bus bus;
        bus.toSend = {0xFF};
        bus.idle();
        bus.start();
        QVERIFY(bus.writeByte(0x4F));
        QCOMPARE(bus.readByte(false), 0xFF);
        QCOMPARE(bus.calls, (QStringList{"addressed read", "read"}));
    }

    void repeatedStartDiscardsThePartialByte()
    {
        Bus bus;
        bus.idle();
        bus.start();
        QVERIFY(bus.writeByte(0x4E));
        // Three bits of a data byte, then SDA falls while SCL is high.
        for (int i = 0; i < 3; ++i) {
            bus.sample(false, true);
            bus.sample(true, true);
            bus.sample(false, true);
        }
        bus.sample(false, true);
        bus.sample(true, true);
        bus.sample(true, false);
        QCOMPARE(bus.get("phase"), 1);
        QCOMPARE(bus.get("address"), 1);
        QCOMPARE(bus.get("bits"), 0);
        bus.sample(false, false);
        QVERIFY(bus.writeByte(0x4E));
        QCOMPARE(bus.calls, (QStringList{"addressed write", "addressed write"}));
    }

    void simultaneousChangeIsNoStart()
    {
        Bus bus;
        bus.idle();
        bus.idle();
        bus.sample(false, false); // SCL and SDA fall together
        QCOMPARE(bus.get("phase"), 0);
        bus.sample(true, true); // and rise together: no stop either
        QVERIFY(bus.calls.isEmpty());
    }

    void refusedByteEndsTheTransaction()
    {
        Bus bus;
        bus.device.write = [&bus](int byte) {
            bus.calls.append(QStringLiteral("write %1").arg(byte));
            return false;
        };
        bus.idle();
        bus.start();
        QVERIFY(bus.writeByte(0x4E));
        QVERIFY(!bus.writeByte(0x01));
        QVERIFY(!bus.writeByte(0x02));
        QCOMPARE(bus.calls, (QStringList{"addressed write", "write 1"}));
    }

    // A sample whose levels held since the last one changes nothing in any
    // phase: no callback, and the state's values not even written.
    void heldLevelsWriteNothing_data()
    {
        QTest::addColumn<int>("bits");  // address bits clocked after the start
        QTest::addColumn<int>("extra"); // samples after them
        QTest::newRow("idle") << -1 << 0;
        QTest::newRow("just started") << 0 << 0;
        QTest::newRow("in the address") << 3 << 1;
        QTest::newRow("acknowledge window") << 8 << 1;
        QTest::newRow("acknowledge clock high") << 8 << 2;
        QTest::newRow("sending the first byte read") << 8 << 4;
    }

    void heldLevelsWriteNothing()
    {
        QFETCH(int, bits);
        QFETCH(int, extra);
        Bus bus;
        bus.idle();
        bool scl = true, sda = true;
        if (bits >= 0) {
            bus.start();
            scl = sda = false;
            const int byte = (0x27 << 1) | 1; // a read of this device
            for (int i = 7; i > 7 - bits; --i) {
                const bool bit = (byte >> i) & 1;
                bus.sample(false, bit);
                sda = bus.sample(true, bit);
                sda = bus.sample(false, bit);
                scl = false;
            }
            const bool clocks[] = {true, false, true, false};
            for (int i = 0; i < extra; ++i) {
                scl = clocks[i % 4];
                sda = bus.sample(scl, true);
            }
        }
        const CircuitModelState before = bus.state;
        const QStringList calls = bus.calls;
        const double low = bus.state.values.value(kPrefix + QStringLiteral("low"), 0.0);
        const I2cLowLevels levels = decodeI2cBus(bus.state, scl, sda, bus.address, bus.device, kPrefix);
        QVERIFY(bus.state.values.isSharedWith(before.values));
        QCOMPARE(bus.calls, calls);
        QCOMPARE(levels.before, low);
        QCOMPARE(levels.after, low);
    }

    // Levels kept otherwise than a sample writes them (a foreign value, one
    // missing) are taken as the whole decoder takes them.
    void heldLevelsOnlyAsWritten()
    {
        for (const double stored : {2.0, -0.0}) {
            Bus bus;
            bus.idle();
            bus.state.values.insert(kPrefix + QStringLiteral("scl"), stored);
            decodeI2cBus(bus.state, stored != 0, true, bus.address, bus.device, kPrefix);
            QCOMPARE(std::bit_cast<quint64>(bus.state.values.value(kPrefix + QStringLiteral("scl"))),
                     std::bit_cast<quint64>(stored != 0 ? 1.0 : 0.0));
        }
        Bus bus;
        bus.idle();
        bus.state.values.remove(kPrefix + QStringLiteral("sda"));
        decodeI2cBus(bus.state, true, false, bus.address, bus.device, kPrefix);
        QCOMPARE(bus.state.values.value(kPrefix + QStringLiteral("sda"), -1.0), 0.0);
        QCOMPARE(bus.get("phase"), 0); // no start: the SDA level before was not known as high
    }

    void eraseByPrefix()
    {
        CircuitModelState state;
        state.values.insert(QStringLiteral("i2c/phase"), 1);
        state.values.insert(QStringLiteral("i2c/low"), 1);
        state.values.insert(QStringLiteral("I2C/low"), 1);
        state.values.insert(QStringLiteral("pcf/latch"), 7);
        eraseStateKeysWithPrefix(state, QStringLiteral("i2c/"));
        QCOMPARE(state.values.keys(), (QStringList{"I2C/low", "pcf/latch"}));
    }
};

QTEST_GUILESS_MAIN(I2cBusTest)
#include "tst_i2cbus.moc"
