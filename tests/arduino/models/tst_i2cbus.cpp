// The bit-level I2C decoder, fed one SDA/SCL sample at a time by a master
// that sees the device's pull on SDA from the next sample on.
#include "arduino/models/I2cBus.h"

#include <QtTest>

using namespace studio::arduino;

namespace {

const QString kPrefix = QStringLiteral("i2c/");

struct Bus {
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
        device.addressed = [this](bool reading) { calls.append(reading ? QStringLiteral("addressed read") : QStringLiteral("addressed write")); };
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

class I2cBusTest : public QObject {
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
