// I2C port sensors against a simulated device on the bit-banged bus.
#include <QtTest>
#include <QList>
extern "C" {
#include "t2fw.h"
#include "t2fake.h"
}

namespace {
// Reads past the end give 0xFF, so an empty list acts like a bus on which nobody pulls SDA low.
QList<uint8_t> answer; // bytes of the next read, after the address
bool acking = true;
uint8_t probe = 0xA9;
// Ignores the address: clearing acking makes the device vanish for every address at once.
int present(uint8_t)
{
    return acking;
}
// Lets a wait that would never end go on: SDA is let up after 20 s of idling.
int idleSteps = 0;
bool rescued = false;
void rescueIdle()
{
    // Fires once, at exactly the 200000th call, which at 20 s means 100 us per call. The flag lets
    // the test fail instead of hanging.
    if (++idleSteps == 200000) {
        rescued = true;
        t2fake_pin_input(4, 5, 1);
    }
}
uint8_t reply(uint8_t addr, unsigned index)
{
    // Only a read at 0xA9 with no byte written so far gets the probe value, whatever the index.
    // init therefore has to clear the written length.
    if (addr == 0xA9 && t2fake_i2c_written_len == 0)
        return probe; // generation probe
    return int(index) < answer.size() ? answer[int(index)] : 0xFF;
}
} // namespace

class TstI2c : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Runs before every data row. acking is set again because noAcknowledge leaves it false.
        t2fake_i2c_attach(4, 4, 5); // port 3: SCL PE4, SDA PE5
        t2fake_i2c_present = present;
        t2fake_i2c_reply = reply;
        acking = true;
        t2fake_i2c_written_len = 0;
    }
    void cleanup() { t2fake_i2c_detach(); }
    void busBytes()
    {
        Soft_I2C_Typedef iic;
        // The data pin comes first and the clock pin second, the opposite order to
        // t2fake_i2c_attach.
        Soft_I2C_BspInit(reinterpret_cast<uintptr_t>(GPIOE), 5, reinterpret_cast<uintptr_t>(GPIOE), 4, &iic);
        Soft_I2C_Start(&iic);
        // The address byte is 0x04 for writing and 0x05 for reading, the lowest bit being the
        // direction. It is acknowledged but not recorded, so only 0x5A is counted below.
        QCOMPARE(Soft_I2C_Write(&iic, 0x04), uint8_t(1));
        QCOMPARE(Soft_I2C_Write(&iic, 0x5A), uint8_t(1));
        Soft_I2C_Stop(&iic);
        QCOMPARE(t2fake_i2c_written_len, 1u);
        QCOMPARE(t2fake_i2c_written[0], uint8_t(0x5A));
        answer = {0xC3, 0x3C};
        Soft_I2C_Start(&iic);
        Soft_I2C_Write(&iic, 0x05);
        // The second argument is 0 while more bytes follow and 1 on the last one.
        QCOMPARE(Soft_I2C_Read(&iic, 0), uint8_t(0xC3));
        QCOMPARE(Soft_I2C_Read(&iic, 1), uint8_t(0x3C));
        Soft_I2C_Stop(&iic);
    }
    void ultrasound_data()
    {
        QTest::addColumn<QList<uint8_t>>("bytes");
        QTest::addColumn<int>("result");
        // The distance is high byte first: 0x01 * 256 + 0x2C = 300. The sum is the low byte of
        // header plus data, here 0xD7.
        QTest::newRow("good") << QList<uint8_t>{0xAA, 0x01, 0x2C, uint8_t(0xAA + 0x01 + 0x2C)} << 300;
        QTest::newRow("late header") << QList<uint8_t>{0x00, 0xAA, 0x00, 0x10, uint8_t(0xAA + 0x10)} << 16;
        QTest::newRow("bad sum") << QList<uint8_t>{0xAA, 0x01, 0x2C, 0x00} << 999;
    }
    void ultrasound()
    {
        QFETCH(QList<uint8_t>, bytes);
        QFETCH(int, result);
        answer = bytes;
        QCOMPARE(int(GetUltrasound(3)), result);
        // Checked for every row, so the port must be given back after a bad sum as well as after a
        // good reading.
        QCOMPARE(MutexTaskTCBList[3], uintptr_t(0));
    }
    void noAcknowledge()
    {
        acking = false;
        QCOMPARE(GetUltrasound(3), uint16_t(999));
    }
    void colour_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QList<uint8_t>>("bytes");
        QTest::addColumn<uint32_t>("result");
        // current generation: one dropped byte, marker, echo, data, sum
        QTest::newRow("one byte") << 1 << QList<uint8_t>{0x00, 0xEA, 0xA8, 0x07, uint8_t(0xA8 + 0x07)} << 7u;
        // Data is high byte first, 0x01 and 0x02 giving 0x0102. The sum covers echo and data but
        // not the marker: 0xA8 + 3 = 0xAB.
        QTest::newRow("two bytes") << 6 << QList<uint8_t>{0x00, 0xEA, 0xA8, 0x01, 0x02, uint8_t(0xA8 + 3)} << 0x0102u;
        QTest::newRow("rgb") << 5 << QList<uint8_t>{0x00, 0xEA, 0xA8, 0x10, 0x20, 0x30, uint8_t(0xA8 + 0x60)}
                             << 0x102030u;
        // The sum is right for the echo 0x50, so the echo alone causes the 999.
        QTest::newRow("bad echo") << 1 << QList<uint8_t>{0x00, 0xEA, 0x50, 0x07, uint8_t(0x50 + 0x07)} << 999u;
        QTest::newRow("no answer") << 20 << QList<uint8_t>{} << 999u;
    }
    void colour()
    {
        QFETCH(int, cmd);
        QFETCH(QList<uint8_t>, bytes);
        QFETCH(uint32_t, result);
        probe = 0xA9;
        answer = bytes;
        QCOMPARE(GetColorSensor(3, uint8_t(cmd)), result);
        QCOMPARE(MCUN76E003FirstByte, uint8_t(0xA9));
    }
    void colourEarlierGeneration()
    {
        // A probe reply other than 0xA9 selects the earlier format: no byte to drop, and the echo
        // is 0x50.
        probe = 0x00;
        answer = {0xEA, 0x50, 0x09, uint8_t(0x50 + 0x09)};
        QCOMPARE(GetColorSensor(3, 2), 9u);
        // init does not reset probe, so it is put back here.
        probe = 0xA9;
    }
    void colourSettingWaits_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("wait");
        QTest::newRow("33") << 33 << 200;
        QTest::newRow("31") << 31 << 25;
        QTest::newRow("10") << 10 << 0;
    }
    void colourSettingWaits()
    {
        QFETCH(int, cmd);
        QFETCH(int, wait);
        uint32_t t = t2fake_tick;
        SetColorSensor(3, uint8_t(cmd), 0x1234);
        // The upper limit leaves two ticks for the transfer itself. The command 10 row thus also
        // proves that no wait is added.
        QVERIFY(int(t2fake_tick - t) >= wait && int(t2fake_tick - t) <= wait + 2);
        QCOMPARE(t2fake_i2c_written[1], uint8_t(cmd));
        QCOMPARE(t2fake_i2c_written[2], uint8_t(0x12));
    }
    void laserWithoutSensor_data()
    {
        QTest::addColumn<int>("sda");
        QTest::newRow("SDA reads low") << 0;
        QTest::newRow("SDA reads high") << 1;
    }
    void laserWithoutSensor()
    {
        QFETCH(int, sda);
        // Takes away the device that init attached and holds SDA at a fixed level. Low looks like
        // an acknowledge to every byte, high like none.
        t2fake_i2c_detach();
        t2fake_pin_input(4, 5, sda);
        // Each row has to start from an uninitialised sensor; the second GetLaserDist then runs
        // with vl_initflag already set.
        vl_initflag = mode_flag = MODE = did_timeout = 0;
        idleSteps = 0;
        rescued = false;
        t2fake_idle_hook = rescueIdle;
        const uint64_t start = t2fake_now_us();
        const uint16_t first = GetLaserDist(3, 0);
        // Simulated time of the first call only, the one that includes the bring-up. The limit
        // below equals ten waits of 500 ms.
        const uint64_t spent = t2fake_now_us() - start;
        const uint16_t second = GetLaserDist(3, 0);
        // Hook and pin are restored before the checks, because a failing check returns from the
        // test at once.
        t2fake_idle_hook = nullptr;
        t2fake_pin_input(4, 5, 1);
        QVERIFY(!rescued);
        QCOMPARE(first, uint16_t(8888));
        QCOMPARE(second, uint16_t(8888));
        QCOMPARE(vl_initflag, uint8_t(1));
        // Each wait of the bring-up, the mode setting and the reading ends after 500 ms.
        QVERIFY2(spent < 5000000, qPrintable(QString::number(spent)));
    }
    void decodeTimeout_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("decoded");
        QTest::newRow("zero") << 0x0000 << 1;
        QTest::newRow("no shift") << 0x00FF << 0x100;
        QTest::newRow("shift 1") << 0x0101 << 3;
        // The result is the low byte shifted left by the high byte, plus 1: 0x80 << 8 is 0x8000,
        // giving 0x8001.
        QTest::newRow("shift 8") << 0x0880 << 0x8001;
        QTest::newRow("shift 15") << 0x0F01 << 0x8001;
        // From a shift of 16 on, nothing is left in 16 bits and only the added 1 remains.
        QTest::newRow("shift 16") << 0x10FF << 1;
        QTest::newRow("shift 33") << 0x21FF << 1;
        QTest::newRow("registers read 0xFF") << 0xFFFF << 1;
    }
    void decodeTimeout()
    {
        QFETCH(int, value);
        QFETCH(int, decoded);
        // The leading colons pick the firmware function over this test method of the same name.
        QCOMPARE(int(::decodeTimeout(uint16_t(value))), decoded);
    }
    void smartEye()
    {
        // The colour goes out high byte first without its top byte: three header bytes and three
        // colour bytes make six.
        QCOMPARE(SetSmartEyeMode(3, 4, 0x00ABCDEF), 1u);
        QCOMPARE(t2fake_i2c_written_len, 6u);
        QCOMPARE(t2fake_i2c_written[0], uint8_t(0xAA));
        QCOMPARE(t2fake_i2c_written[1], uint8_t(0xD2));
        QCOMPARE(t2fake_i2c_written[2], uint8_t(4));
        QCOMPARE(t2fake_i2c_written[3], uint8_t(0xAB));
        QCOMPARE(t2fake_i2c_written[5], uint8_t(0xEF));
    }
};

QTEST_APPLESS_MAIN(TstI2c)
#include "tst_i2c.moc"
