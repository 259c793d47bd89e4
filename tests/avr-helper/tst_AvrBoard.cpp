// Firmware image loading (Intel HEX, fuses, lock bits, ".eep"), board pins
// with input voltages and output snapshots, and the request checks; the
// quick io reader and writers against QJsonDocument.
#include "AvrTestSupport.h"

#include "AvrBoardPins.h"
#include "AvrClockPrescaler.h"
#include "AvrPowerController.h"
#include "AvrProtocol.h"
#include "sim/avr_acomp.h"
#include "sim/avr_adc.h"
#include "sim/avr_ioport.h"

#include <QHash>
#include <QJsonArray>
#include <charconv>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <tuple>

using namespace avrtest;

namespace {

// One data record with its checksum.
QByteArray record(int type, uint16_t offset, const QByteArray &data)
{
    // Intel HEX field order: byte count, offset with the high byte first, type, data, checksum.
    // The count is a single byte, so data must stay below 256 bytes. For kCode the line is
    // :080000000C9434000C943E0046.
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    uint8_t sum = 0;
    for (char b : bytes)
        sum = uint8_t(sum + uint8_t(b));
    // The checksum is the negated sum modulo 256, so that a whole record adds up to zero. For
    // kCode the bytes sum to 0x1BA, the low byte is 0xBA and its negation is 0x46.
    bytes.append(char(uint8_t(-sum)));
    return ":" + bytes.toHex().toUpper() + "\n";
}

// The end record: no data, type 1, and 0xFF as the negation of 1.
const QByteArray kEnd = ":00000001FF\n";
// Eight bytes of code at address 0, two JMP instructions; the length comes back as code_end 8 in
// loadsFusesLockAndEeprom.
const QByteArray kCode = record(0, 0, QByteArray::fromHex("0C9434000C943E00"));

QByteArray extended(uint16_t upper)
{
    // A type 4 record gives the upper 16 address bits of the records after it: after
    // extended(0x82), offset 1 means 0x820001. The first byte is made a QByteArray so that + joins
    // bytes instead of adding numbers.
    return record(4, 0, QByteArray(1, char(upper >> 8)) + char(upper & 0xFF));
}

// A step of firmware and circuit: register writes, then a second hook on
// A0's ADC line when `listen`, AIN0 raised to `ain0` millivolts by another
// source when not negative, then the inputs, then a few cycles.
struct PinStep
{
    // Pairs of data-space address and value, written in list order before the inputs are applied.
    QList<std::pair<int, int>> writes;
    QJsonObject inputs;
    bool listen = false;
    // -1 stands for no other source, because 0 mV is a level that can be raised.
    int ain0 = -1;
};

void countRaise(avr_irq_t *, uint32_t, void *param)
{
    // The parameter is the int to count in; it must stay valid while the line can still be raised.
    ++*static_cast<int *>(param);
}

} // namespace

// Lets QList<PinStep> travel through a QtTest data column, which stores values as QVariant. The
// macro has to stand at global scope, so it comes after the unnamed namespace.
Q_DECLARE_METATYPE(PinStep)

class TestAvrBoard : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the slot ending in _data first to fill a table, then runs the slot of the plain
    // name once for each row, with QFETCH reading the row by column name.
    void hexErrors_data();
    void hexErrors();
    void loadsFusesLockAndEeprom();
    void elfNameAndEepFile();
    void boardPins_data();
    void boardPins();
    void inputsAndSnapshot();
    void powerSupplyLevels();
    void supplyThroughKeptPlaces_data();
    void supplyThroughKeptPlaces();
    void heldPinsAsAppliedAnew_data();
    void heldPinsAsAppliedAnew();
    void comparatorHoldsAsItsState_data();
    void comparatorHoldsAsItsState();
    void adcHoldsAsStored_data();
    void adcHoldsAsStored();
    void inputsSameNames_data();
    void inputsSameNames();
    void stepChecks_data();
    void stepChecks();
    void ioRepliesReadAsJson_data();
    void ioRepliesReadAsJson();
    void replyReaderKeepsOnlyEqualInputs_data();
    void replyReaderKeepsOnlyEqualInputs();
    void replyReaderKeepsRecentInputs_data();
    void replyReaderKeepsRecentInputs();
    void replyReaderExpectedPlaceChangesNothing_data();
    void replyReaderExpectedPlaceChangesNothing();
    void i2cRepliesReadAsJson_data();
    void i2cRepliesReadAsJson();
    void i2cEventsWrittenAsJson_data();
    void i2cEventsWrittenAsJson();
    void stepLinesReadAsJson_data();
    void stepLinesReadAsJson();
    void numbersWrittenAsJson_data();
    void numbersWrittenAsJson();
    void decimalCountsAsToChars_data();
    void decimalCountsAsToChars();
    void snapshotWrittenAsJson();
    void replyReaderForgetsCheckAtRefill();
    void keptSnapshotTextsAsWritten();
    void snapshotByPortsAsPinByPin_data();
    void snapshotByPortsAsPinByPin();
    void stepEventsWrittenAsJson_data();
    void stepEventsWrittenAsJson();
    void requestLogsWrittenAsJson_data();
    void requestLogsWrittenAsJson();
    void busTablesReadAsJson_data();
    void busTablesReadAsJson();
    void busTablesReadTheGeneralWay_data();
    void busTablesReadTheGeneralWay();
};

void TestAvrBoard::hexErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // empty: loads
    QTest::newRow("no end record") << kCode << QStringLiteral("fw.hex — HEX-образ не завершён.");
    QTest::newRow("end only") << kEnd << QStringLiteral("HEX-прошивка пуста.");
    // The ATmega328P has 32 KiB of flash, 0x0000 to 0x7FFF, so one byte at 0x8000 is already
    // outside, while the next row fills 0x7FF0 to 0x7FFF exactly and loads.
    QTest::newRow("record at 0x8000")
        << (extended(0) + record(0, 0x8000, QByteArray(1, 'x')) + kEnd)
        << QStringLiteral("fw.hex — HEX-образ выходит за границы памяти выбранного микроконтроллера.");
    QTest::newRow("16 bytes at 0x7FF0") << (record(0, 0x7FF0, QByteArray(16, 'x')) + kEnd) << QString();
    QTest::newRow("lower case, CR LF") << (kCode.toLower().replace("\n", "\r\n") + kEnd) << QString();
    // The bytes 02, 0C and 94 sum to 0xA2, so the checksum would have to be 0x5E, not 0x62.
    QTest::newRow("bad checksum") << (QByteArray(":020000000C9462\n") + kEnd)
                                  << QStringLiteral("fw.hex — Контрольная сумма HEX не совпадает.");
    QTest::newRow("bad character") << (QByteArray(":02000000ZZ9462\n") + kEnd)
                                   << QStringLiteral("fw.hex — Неверный символ HEX.");
    QTest::newRow("no colon") << (QByteArray("02000000000000\n") + kEnd)
                              << QStringLiteral("fw.hex — Неверная запись Intel HEX.");
    // The whole line has 14 characters, colon included, which leaves 13 hex digits and so half a
    // byte.
    QTest::newRow("even length") << (QByteArray(":0200000000000\n") + kEnd)
                                 << QStringLiteral("fw.hex — Неверная запись Intel HEX.");
    // The count says three data bytes where one stands. The checksum is right (0x03 + 0xFD is 0
    // modulo 256), so only the length can be the reason for the refusal.
    QTest::newRow("length mismatch") << (QByteArray(":0300000000FD\n") + kEnd)
                                     << QStringLiteral("fw.hex — Длина записи HEX не совпадает.");
    QTest::newRow("data after end") << (kCode + kEnd + kCode) << QStringLiteral("fw.hex — Неверная запись Intel HEX.");
    // This row and the next three have valid checksums, since record() makes them, but the wrong
    // content for their type: an end record carries no data, type 4 needs two bytes, type 3 needs
    // four, and type 6 does not exist.
    QTest::newRow("bad end record") << (kCode + record(1, 0, QByteArray(1, '\0')))
                                    << QStringLiteral("fw.hex — Неверная запись конца HEX.");
    QTest::newRow("bad extended") << (record(4, 0, QByteArray(1, '\0')) + kEnd)
                                  << QStringLiteral("fw.hex — Неверная запись расширенного адреса HEX.");
    QTest::newRow("bad start") << (record(3, 0, QByteArray(2, '\0')) + kEnd)
                               << QStringLiteral("fw.hex — Неверная запись адреса запуска HEX.");
    QTest::newRow("type 6") << (record(6, 0, QByteArray()) + kEnd)
                            << QStringLiteral("fw.hex — Неподдержанная запись HEX.");
    // A type 4 record only sets the upper address, so its own offset field has to be 0.
    QTest::newRow("offset on type 4") << (record(4, 2, QByteArray(2, '\0')) + kEnd)
                                      << QStringLiteral("fw.hex — Неверный адрес служебной записи HEX.");
    // The lock bits are one byte at 0x830000; the second byte has no place to go.
    QTest::newRow("two lock bytes") << (kCode + extended(0x83) + record(0, 0, QByteArray(2, '\0')) + kEnd)
                                    << QStringLiteral(
                                           "fw.hex — HEX-образ выходит за границы памяти выбранного микроконтроллера.");
    // A type 2 record gives a segment that counts in 16-byte units: 0x0100 moves the next record
    // to 0x1000, well inside the flash.
    QTest::newRow("segment address") << (record(2, 0, QByteArray::fromHex("0100")) + record(0, 0, QByteArray(4, 'y'))
                                         + kEnd)
                                     << QString();
}

void TestAvrBoard::hexErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("fw.hex")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    CorePtr core = makeCore("atmega328p");
    AvrFirmwareConfiguration config;
    QString text;
    const bool ok = loadAvrFirmwareImage(f.fileName(), core.get(), QStringLiteral("uno"), &config, &text);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(text, error);
    if (!ok)
        QCOMPARE(int(core->fuses[1]), 0xF8); // nothing loaded before every read succeeded
}

void TestAvrBoard::loadsFusesLockAndEeprom()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("fw.hex")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // code, a high fuse record at 0x820001 and a lock byte
    f.write(kCode + extended(0x82) + record(0, 1, QByteArray(1, char(0x5A))) + extended(0x83)
            + record(0, 0, QByteArray(1, char(0x3C))) + kEnd);
    f.close();
    CorePtr core = makeCore("atmega328p");
    AvrFirmwareConfiguration config;
    QString text;
    // One image carries code, a fuse and a lock byte; the loader sorts them by their upper
    // address, so the fuse and lock records do not count towards code_end below.
    QVERIFY2(loadAvrFirmwareImage(f.fileName(), core.get(), QStringLiteral("nano"), &config, &text), qPrintable(text));
    // Only the high fuse came from the image. The low and the extended fuse have their values,
    // 0xFF and 0xFD, without a record.
    QVERIFY(config.highFuseGiven);
    QVERIFY(!config.lowFuseRecord);
    QCOMPARE(int(core->fuses[0]), 0xFF);
    QCOMPARE(int(core->fuses[1]), 0x5A);
    QCOMPARE(int(core->fuses[2]), 0xFD);
    QCOMPARE(int(core->lock_bits), 0x3C);
    QCOMPARE(core->code_end, 8u);
    QCOMPARE(int(core->flash[0]), 0x0C);
    // EEPROM data in the image goes to the EEPROM unit
    QFile g(dir.filePath(QStringLiteral("ee.hex")));
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write(kCode + extended(0x81) + record(0, 0x10, QByteArray::fromHex("A55A")) + kEnd);
    g.close();
    CorePtr other = makeCore("atmega328p");
    QVERIFY2(loadAvrFirmwareImage(g.fileName(), other.get(), QStringLiteral("uno"), &config, &text), qPrintable(text));
    // The cast is valid only because the core was made as an atmega328p.
    auto *ee = &static_cast<Atmega328p *>(other.get())->eeprom;
    QCOMPARE(int(ee->memory[0x10]), 0xA5);
    QCOMPARE(int(ee->memory[0x11]), 0x5A);
    QCOMPARE(int(ee->memory[0x12]), 0xFF);
    // beyond the 1 KiB EEPROM: the bound error
    QFile h(dir.filePath(QStringLiteral("big.hex")));
    QVERIFY(h.open(QIODevice::WriteOnly));
    // Two bytes at 0x3FF: the first takes the last EEPROM cell, the second would land at 0x400.
    h.write(kCode + extended(0x81) + record(0, 0x3FF, QByteArray(2, 'z')) + kEnd);
    h.close();
    CorePtr third = makeCore("atmega328p");
    QVERIFY(!loadAvrFirmwareImage(h.fileName(), third.get(), QStringLiteral("uno"), &config, &text));
    QCOMPARE(text, QStringLiteral("big.hex — HEX-образ выходит за границы памяти выбранного микроконтроллера."));
}

void TestAvrBoard::elfNameAndEepFile()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("sketch.ino.hex")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kCode + kEnd);
    f.close();
    CorePtr core = makeCore("atmega2560");
    AvrFirmwareConfiguration config;
    QString text;
    // Only sketch.ino.hex exists at this point, yet the name passed ends in .ELF: the loader takes
    // the .hex file beside it, and the upper-case ending does not stop it.
    QVERIFY2(loadAvrFirmwareImage(dir.filePath(QStringLiteral("sketch.ino.ELF")), core.get(), QStringLiteral("mega"),
                                  &config, &text),
             qPrintable(text));
    QCOMPARE(int(core->fuses[1]), 0xF8); // the Mega keeps the chip's high fuse
    // An .eep file beside the .hex is read in the same load, and its error fails the load and
    // names the .eep file. The bytes 01 and 01 sum to 2, so the right checksum would be FE, not
    // FF.
    QFile eep(dir.filePath(QStringLiteral("sketch.ino.eep")));
    QVERIFY(eep.open(QIODevice::WriteOnly));
    eep.write(":0100000001FF\n" + kEnd); // bad checksum
    eep.close();
    CorePtr other = makeCore("atmega2560");
    QVERIFY(!loadAvrFirmwareImage(f.fileName(), other.get(), QStringLiteral("mega"), &config, &text));
    QCOMPARE(text, QStringLiteral("sketch.ino.eep — Контрольная сумма HEX не совпадает."));
}

void TestAvrBoard::boardPins_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("highFuse");
    QTest::addColumn<int>("lowFuse");
    QTest::addColumn<QString>("names");
    QTest::newRow("uno") << QStringLiteral("uno") << 0xDE << 0xFF << QStringLiteral("D0 D13 A0 A5");
    QTest::newRow("nano") << QStringLiteral("nano") << 0xDA << 0xFF << QStringLiteral("D0 D13 A0 A5 A6 A7");
    // 0x5A is the high fuse of the row above with bit 7 cleared. A programmed fuse bit reads 0, so
    // RSTDISBL is on and the reset pin turns up as a pin of its own.
    QTest::newRow("nano RSTDISBL") << QStringLiteral("nano") << 0x5A << 0xFF << QStringLiteral("A7 RESET");
    // Low fuse 0xE2 selects the internal oscillator, which frees the two crystal pins; they appear
    // as TOSC1 and TOSC2.
    QTest::newRow("uno internal clock") << QStringLiteral("uno") << 0xDE << 0xE2 << QStringLiteral("A5 TOSC1 TOSC2");
    QTest::newRow("mega") << QStringLiteral("mega") << 0xD8 << 0xFF << QStringLiteral("D0 D53 A0 A15");
}

void TestAvrBoard::boardPins()
{
    QFETCH(QString, board);
    QFETCH(int, highFuse);
    QFETCH(int, lowFuse);
    QFETCH(QString, names);
    CorePtr core = makeCore(board == QLatin1String("mega") ? "atmega2560" : "atmega328p");
    // The fuses have to be in place before the pins are built, since they decide whether RESET,
    // TOSC1 and TOSC2 are in the list.
    core->fuses[0] = uint8_t(lowFuse);
    core->fuses[1] = uint8_t(highFuse);
    const QList<AvrBoardPin> pins = buildAvrBoardPins(board, core.get());
    QStringList all;
    for (const AvrBoardPin &p : pins)
        all << p.name;
    for (const QString &n : names.split(QLatin1Char(' ')))
        QVERIFY2(all.contains(n), qPrintable(n));
    QVERIFY(!all.contains(QStringLiteral("RESET")) || highFuse == 0x5A);
    if (board == QLatin1String("mega")) {
        // 70 pins are D0 to D53 and A0 to A15, so index and D number agree up to 53 and pins[69]
        // is A15.
        QCOMPARE(pins.size(), 70);
        const AvrBoardPin d30 = pins[30];
        QCOMPARE(d30.port, 'C');
        QCOMPARE(d30.bit, 7);
        QCOMPARE(pins[5].comparatorInput, 1);
        QCOMPARE(pins[69].adcChannel, 15);
    } else {
        QCOMPARE(pins[13].port, 'B');
        QCOMPARE(pins[13].bit, 5);
        QCOMPARE(pins[6].comparatorInput, 0);
        QCOMPARE(pins[7].comparatorInput, 1);
    }
    // An analog-only pin such as A6 on the Nano belongs to no port; a pin that names a port must
    // come with its ioport.
    for (const AvrBoardPin &p : pins)
        QVERIFY(!p.port || p.ioport);
}

void TestAvrBoard::inputsAndSnapshot()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), avr);
    _avr_set_ram(avr, 0x24, 0x20); // D13 output, low
    // With no power controller given, levels are judged against a 5 V supply: 5.0 V and 3.3 V read
    // high, 2.4 V reads low. D13 is driven by the chip itself at this moment, so the 5.0 V offered
    // to it must not show in the snapshot.
    applyAvrInputs(avr, pins, nullptr,
                   QJsonObject{{QStringLiteral("D13"), 5.0},
                               {QStringLiteral("D12"), 5.0},
                               {QStringLiteral("D11"), 2.4},
                               {QStringLiteral("A0"), 3.3}},
                   nullptr);
    IoSnapshot s = avrIoSnapshot(avr, pins, nullptr);
    QCOMPARE(s.outputs().value(QLatin1String("D13")).toDouble(), 0.0); // the MCU's own level wins
    QCOMPARE(s.outputs().size(), 1);
    QVERIFY(avr_ioport_level(pins[12].ioport, pins[12].mask));
    QVERIFY(!avr_ioport_level(pins[11].ioport, pins[11].mask)); // below the 2.5 V threshold
    QVERIFY(avr_ioport_level(pins[14].ioport, pins[14].mask));  // A0 = PC0
    // PORTB 0x21 sets bit 5, the level of the output D13, and bit 0, which on the input D8
    // switches the pull-up on.
    _avr_set_ram(avr, 0x25, 0x21);                              // D13 high, pull-up on D8
    s = avrIoSnapshot(avr, pins, nullptr);
    QCOMPARE(s.outputs().value(QLatin1String("D13")).toDouble(), 5.0);
    QCOMPARE(s.pullups().value(QLatin1String("D8")).toDouble(), 5.0);
    // A high level from outside is no pull-up: D12 sits at 5 V but its PORTB bit is 0.
    QVERIFY(!s.pullups().contains(QLatin1String("D12")));
}

void TestAvrBoard::powerSupplyLevels()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->fuses[0] = 0xFF;
    avr->fuses[1] = 0xDE;
    avr->fuses[2] = 0xFF; // no brown-out detector
    AvrClockPrescaler prescaler(avr, 16000000, 0);
    AvrPowerController power(avr, &prescaler, 16000000, false);
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), avr);
    _avr_set_ram(avr, 0x2A, 0x03); // D0, D1 outputs
    _avr_set_ram(avr, 0x2B, 0x01); // D0 high, D1 low
    bool changed = false;
    // With ground at 1.0 V and VCC at 6.0 V the chip sees 5.0 V. Input levels count from ground,
    // with the threshold at half the supply: D2 has 3.4 - 1.0 = 2.4 V and reads low, D3 has 2.5 V
    // and reads high.
    applyAvrInputs(avr, pins, &power,
                   QJsonObject{{QStringLiteral("GND"), 1.0},
                               {QStringLiteral("VCC"), 6.0},
                               {QStringLiteral("D2"), 3.4},
                               {QStringLiteral("D3"), 3.5}},
                   &changed);
    QVERIFY(changed);
    QVERIFY(!avr_ioport_level(pins[2].ioport, pins[2].mask));
    QVERIFY(avr_ioport_level(pins[3].ioport, pins[3].mask));
    QCOMPARE(avr->vcc_mv, 5000u);
    // Outputs are reported as voltages of the circuit, not of the chip: a high pin sits at VCC,
    // 6.0 V, and a low one at ground, 1.0 V.
    IoSnapshot s = avrIoSnapshot(avr, pins, &power);
    QCOMPARE(s.outputs().value(QLatin1String("D0")).toDouble(), 6.0);
    QCOMPARE(s.outputs().value(QLatin1String("D1")).toDouble(), 1.0);
    // 9.0 V over ground is more than the model passes on: the high output reads 5.5 V.
    applyAvrInputs(avr, pins, &power, QJsonObject{{QStringLiteral("GND"), 0.0}, {QStringLiteral("VCC"), 9.0}},
                   &changed);
    s = avrIoSnapshot(avr, pins, &power);
    QCOMPARE(s.outputs().value(QLatin1String("D0")).toDouble(), 5.5);
    power.held = true; // held in reset: nothing is reported
    s = avrIoSnapshot(avr, pins, &power);
    QVERIFY(s.outputs().isEmpty() && s.pullups().isEmpty());
}

void TestAvrBoard::supplyThroughKeptPlaces_data()
{
    QTest::addColumn<QList<QJsonObject>>("steps");
    // QJsonObject keeps its names sorted, so the order in the braces does not matter, but a name
    // added or left out shifts the positions of those after it.
    auto in = [](std::initializer_list<std::pair<const char *, double>> list) {
        QJsonObject o;
        for (const auto &[name, v] : list)
            o.insert(QLatin1String(name), v);
        return o;
    };
    const QJsonObject a = in({{"GND", 1.0}, {"VCC", 6.0}, {"D2", 3.4}});
    QTest::newRow("the same names, other values")
        << QList<QJsonObject>{a, in({{"GND", 0.5}, {"VCC", 5.0}, {"D2", 3.4}}), a, a};
    // Most steps bring other supply names, so a remembered place may now hold a different name or
    // lie past the end. The given flags of RESET, AVCC and AREF are compared as well as the
    // voltages.
    QTest::newRow("supply names coming and going")
        << QList<QJsonObject>{a,
                              in({{"5V", 4.0}, {"GND", 0.0}}),
                              in({{"5V", 4.5}, {"VCC", 3.0}}),
                              in({{"AREF", 2.0}, {"GND", 0.2}, {"VCC", 5.0}}),
                              in({{"AVCC", 4.0}, {"RESET", 0.0}}),
                              in({{"AREF", 1.0}, {"AVCC", 3.0}}),
                              a};
    // "3V3" sorts before D2, GND and VCC, so each of them moves by one place and moves back in the
    // last step.
    QTest::newRow("a name before all others")
        << QList<QJsonObject>{a, in({{"3V3", 3.3}, {"GND", 1.0}, {"VCC", 6.0}, {"D2", 3.4}}), a};
}

void TestAvrBoard::supplyThroughKeptPlaces()
{
    // inputs applied with their places kept, against the same inputs looked up anew
    QFETCH(QList<QJsonObject>, steps);
    // The core comes first because the prescaler, the power controller and the pins are built from
    // core.get(); members are set up in this order and destroyed in reverse, so the core also goes
    // last.
    struct Board
    {
        CorePtr core = makeCore("atmega328p");
        AvrClockPrescaler prescaler{core.get(), 16000000, 0};
        AvrPowerController power{core.get(), &prescaler, 16000000, false};
        QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), core.get());
    } kept, fresh;
    // Filled by one step and used by the next, so it must live outside the loop and serve only the
    // board kept.
    AvrInputPlaces places;
    for (qsizetype n = 0; n < steps.size(); ++n) {
        const AvrInputs inputs = AvrInputs::of(steps[n]);
        bool keptChanged = false, freshChanged = false;
        applyAvrInputs(kept.core.get(), kept.pins, &kept.power, inputs, &keptChanged, &places);
        applyAvrInputs(fresh.core.get(), fresh.pins, &fresh.power, inputs, &freshChanged);
        const AvrPowerController &k = kept.power, &f = fresh.power;
        QCOMPARE(keptChanged, freshChanged);
        QCOMPARE(QList<double>({k.ground, k.vcc, k.resetVoltage, k.avcc, k.aref}),
                 QList<double>({f.ground, f.vcc, f.resetVoltage, f.avcc, f.aref}));
        QCOMPARE(QList<bool>({k.resetGiven, k.avccGiven, k.arefGiven}),
                 QList<bool>({f.resetGiven, f.avccGiven, f.arefGiven}));
        QCOMPARE(QList<uint32_t>({kept.core->vcc_mv, kept.core->avcc_mv, kept.core->aref_mv}),
                 QList<uint32_t>({fresh.core->vcc_mv, fresh.core->avcc_mv, fresh.core->aref_mv}));
        QCOMPARE(avr_ioport_level(kept.pins[2].ioport, kept.pins[2].mask),
                 avr_ioport_level(fresh.pins[2].ioport, fresh.pins[2].mask));
    }
}

void TestAvrBoard::heldPinsAsAppliedAnew_data()
{
    QTest::addColumn<QList<PinStep>>("steps");
    auto in = [](std::initializer_list<std::pair<const char *, double>> list) {
        QJsonObject o;
        for (const auto &[name, v] : list)
            o.insert(QLatin1String(name), v);
        return o;
    };
    // D13 = PB5, D8 = PB0, D6/D7 = AIN0/AIN1, A0 = PC0 (ADC0, PCINT8)
    const QJsonObject high = in({{"D13", 5.0}, {"D8", 0.0}, {"A0", 4.0}, {"D6", 3.0}, {"D7", 2.0}});
    // DDRB 0x20 makes D13 an output while the circuit offers it 5 V. The step that clears the bit
    // has to put that 5 V on the pin, even though the offered voltage has not changed since the
    // step before.
    QTest::newRow("output turning input") << QList<PinStep>{{{{0x24, 0x20}}, high},
                                                            {{}, high},
                                                            {{{0x25, 0x00}}, high},
                                                            {{{0x24, 0x00}}, high},
                                                            {{}, high},
                                                            {{{0x24, 0x20}, {0x25, 0x20}}, in({{"D13", 0.0}})},
                                                            {{{0x24, 0x00}}, in({{"D13", 0.0}})}};
    // D8 turns from output into an input with pull-up in the step that leaves its name out, so
    // nothing is offered to it there. The last step gives it the same 0 V as at first, which may
    // no longer count as held.
    QTest::newRow("pin left out while it turns input")
        << QList<PinStep>{{{{0x24, 0x01}}, high},
                          {{}, high},
                          {{{0x24, 0x00}, {0x25, 0x01}}, in({{"D13", 5.0}})},
                          {{}, in({{"D13", 5.0}})},
                          {{}, high}};
    // D8 is held at 0 V while its pull-up bit in PORTB goes off and on, and then while 0x10 in
    // MCUCR (0x55), the pull-up disable, acts on the whole chip.
    QTest::newRow("pull-up toggled") << QList<PinStep>{{{{0x24, 0x01}, {0x25, 0x01}}, high},
                                                       {{}, high},
                                                       {{{0x24, 0x00}}, high},
                                                       {{{0x25, 0x00}}, high},
                                                       {{{0x25, 0x01}}, high},
                                                       {{}, high},
                                                       {{{0x55, 0x10}}, high},
                                                       {{}, high},
                                                       {{{0x55, 0x00}}, high}};
    // The comparator's inputs are switched under unchanged voltages: ACSR (0x50) takes the bandgap
    // in place of AIN0 and later turns the comparator off with 0x80, ADCSRB (0x7B) hands the
    // negative input to the multiplexer, and ADMUX (0x7C) picks channel 0, which is A0.
    QTest::newRow("analog comparator") << QList<PinStep>{{{}, high},
                                                         {{}, high},
                                                         {{{0x50, 0x40}}, high},
                                                         {{}, high},
                                                         {{{0x50, 0x00}}, high},
                                                         {{{0x7B, 0x40}}, high},
                                                         {{}, high},
                                                         {{{0x7C, 0x00}}, in({{"A0", 1.0}, {"D6", 3.0}})},
                                                         {{}, in({{"A0", 1.0}, {"D6", 3.0}})},
                                                         {{{0x50, 0x80}}, high},
                                                         {{}, high},
                                                         {{{0x50, 0x00}}, high}};
    // PCICR (0x68) and PCMSK1 (0x6C) enable the interrupt of PCINT8, which is A0. Writing 1 to
    // PCIFR (0x3B) clears its flag, so a flag seen later comes from a new change of the pin, by
    // its voltage going from 0 V to 4 V or by the direction bit in DDRC (0x27).
    QTest::newRow("pin-change interrupt") << QList<PinStep>{{{{0x68, 0x02}, {0x6C, 0x01}}, in({{"A0", 0.0}})},
                                                            {{}, in({{"A0", 0.0}})},
                                                            {{{0x3B, 0x02}}, in({{"A0", 0.0}})},
                                                            {{}, in({{"A0", 4.0}})},
                                                            {{{0x3B, 0x02}}, in({{"A0", 4.0}})},
                                                            {{{0x27, 0x01}}, in({{"A0", 4.0}})},
                                                            {{{0x27, 0x00}}, in({{"A0", 4.0}})},
                                                            {{{0x27, 0x01}, {0x3B, 0x02}}, in({{"A0", 0.0}})},
                                                            {{{0x27, 0x00}}, in({{"A0", 0.0}})}};
    // From the third step on a second hook counts raises of A0's line. An equal value then has an
    // effect, so passing over the pin would make the counts differ.
    PinStep listen{{}, high, true};
    QTest::newRow("a second listener on an analog line")
        << QList<PinStep>{{{}, high}, {{}, high}, listen, {{}, high}, {{}, high}};
    // AIN0 is set to 1000 mV from elsewhere while the circuit still offers D6 3.0 V; the offer has
    // to be applied again although it has not changed.
    PinStep other{{}, high, false, 1000};
    QTest::newRow("another source on a comparator input")
        << QList<PinStep>{{{}, high}, {{}, high}, other, {{}, high}, other};
}

void TestAvrBoard::heldPinsAsAppliedAnew()
{
    // inputs applied with held pins passed over, against the same inputs applied in full
    QFETCH(QList<PinStep>, steps);
    struct Board
    {
        CorePtr core = makeCore("atmega328p");
        QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), core.get());
        int heard = 0;
        const AvrBoardPin &pin(const char *name) const
        {
            for (const AvrBoardPin &p : pins)
                if (p.name == QLatin1String(name))
                    return p;
            return pins.front();
        }
    } kept, fresh;
    QVERIFY(kept.pin("A0").tracked && kept.pin("D6").tracked && kept.pin("D13").tracked);
    _avr_set_ram(kept.core.get(), 0x7A, 0x00); // ADC off: the comparator may take its multiplexer
    _avr_set_ram(fresh.core.get(), 0x7A, 0x00);
    AvrInputPlaces places;
    for (qsizetype n = 0; n < steps.size(); ++n) {
        const PinStep &step = steps[n];
        // Both boards get the same register writes, listener and foreign raise first, so the
        // inputs that follow meet the same state and only the passing over can set the boards
        // apart.
        for (Board *b : {&kept, &fresh}) {
            avr_t *avr = b->core.get();
            for (const auto &[address, value] : step.writes)
                _avr_set_ram(avr, uint16_t(address), uint8_t(value));
            if (step.listen)
                avr_irq_register_notify(b->pin("A0").adcInput, countRaise, &b->heard);
            if (step.ain0 >= 0)
                avr_raise_irq(b->pin("D6").comparatorPin, uint32_t(step.ain0));
        }
        const AvrInputs inputs = AvrInputs::of(step.inputs);
        applyAvrInputs(kept.core.get(), kept.pins, nullptr, inputs, nullptr, &places);
        applyAvrInputs(fresh.core.get(), fresh.pins, nullptr, inputs, nullptr);
        // A few cycles let updates that were put off, such as the comparator's, take place before
        // the states are compared.
        for (Board *b : {&kept, &fresh}) {
            b->core->cycle += 4;
            avr_cycle_timer_process(b->core.get());
        }
        const QByteArray row = "step " + QByteArray::number(n);
        for (qsizetype i = 0; i < kept.pins.size(); ++i) {
            const AvrBoardPin &k = kept.pins[i], &f = fresh.pins[i];
            if (k.ioport)
                QVERIFY2(avr_ioport_state(k.ioport) == avr_ioport_state(f.ioport), row + " " + k.name.toUtf8());
            // The lines where a pin's analog voltage ends up; their stored values are compared,
            // and a line the pin does not have is a null pointer.
            for (const auto &[kl, fl] :
                 {std::pair{k.adcInput, f.adcInput}, std::pair{k.comparatorAdcInput, f.comparatorAdcInput},
                  std::pair{k.comparatorPin, f.comparatorPin}})
                if (kl)
                    QVERIFY2(kl->value == fl->value, row + " " + k.name.toUtf8());
        }
        // ACSR (ACO, ACI), PCIFR, EIFR
        for (const int reg : {0x50, 0x3B, 0x3C})
            QVERIFY2(kept.core->data[reg] == fresh.core->data[reg], row + " register " + QByteArray::number(reg, 16));
        QCOMPARE(kept.heard, fresh.heard);
    }
    // Without a single pin passed over, both boards would have taken the full path and the
    // equality above would prove nothing.
    QVERIFY(places.heldSkips > 0);
}

void TestAvrBoard::comparatorHoldsAsItsState_data()
{
    // w<address>=<value> register write, r<input>=<mV> raise (0 AIN0, 1 AIN1,
    // 2.. the multiplexer's ADC inputs), c<n> cycles, R reset, y/n<input>=<mV>:
    // raising it would change nothing / something
    QTest::addColumn<QString>("script");
    // A line that was never raised holds nothing, not even the 0 it seems to have: raising 0 mV
    // still counts as a change until it was done once.
    QTest::newRow("never raised") << "n0=0 r0=0 c2 y0=0 n0=5 n1=0";
    // A raise puts the comparator's update off by some cycles. Until it has run, raising the same
    // 3000 mV again would not be without effect; two cycles later the input holds.
    QTest::newRow("input raised, update pending") << "r1=0 r0=3000 n0=3000 n1=0 c2 y0=3000 y1=0 n0=2999";
    // Decimal 80 is 0x50, ACSR. Writing it unsettles the comparator, and the input holds again
    // once the update has run.
    QTest::newRow("control written") << "r0=3000 c2 y0=3000 w80=0 n0=3000 c2 y0=3000";
    // 64 is the bandgap bit: AIN0 is then out of the comparison, yet its stored voltage still
    // holds after the update, as AIN1's does.
    QTest::newRow("bandgap chosen") << "r0=3000 r1=2000 c2 y0=3000 w80=64 n0=3000 c2 y0=3000 y1=2000 w80=0 c2 y1=2000";
    // 128 turns the comparator off. Voltages raised meanwhile are stored and hold, but turning it
    // on again makes them count as unsettled until two more cycles pass.
    QTest::newRow("comparator off and on")
        << "r0=3000 c2 w80=128 c2 y0=3000 r1=4000 c2 y1=4000 w80=0 n1=4000 c2 y1=4000";
    // After a reset waiting is not enough: the input holds only once it has been raised again and
    // the update has run.
    QTest::newRow("reset leaves the output behind")
        << "r0=3000 r1=2000 c2 y0=3000 R n0=3000 c2 n0=3000 r0=3000 c2 y0=3000";
    // 123 and 124 are ADCSRB and ADMUX. With the multiplexer enabled, input 2 is ADC channel 0;
    // choosing the channel unsettles the comparator once more.
    QTest::newRow("multiplexer written")
        << "r0=3000 r2=4000 c2 y0=3000 w123=64 n0=3000 c2 y0=3000 w124=0 n2=4000 c2 y2=4000";
}

void TestAvrBoard::comparatorHoldsAsItsState()
{
    QFETCH(QString, script);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    _avr_set_ram(avr, 0x7A, 0x00); // ADC off: the comparator may take its multiplexer
    for (const QString &op : script.split(QLatin1Char(' '))) {
        // An operation is a letter, a number and an optional value: "r0=3000" gives a = 0 and b =
        // 3000, "c2" gives a = 2 and b = 0, "R" leaves both 0.
        const QStringList args = op.mid(1).split(QLatin1Char('='));
        const int a = args.value(0).toInt(), b = args.value(1).toInt();
        avr_irq_t *input = avr_io_getirq(avr, AVR_IOCTL_DEF('a', 'c', 'm', 'p'), a);
        switch (op.at(0).toLatin1()) {
        case 'w': _avr_set_ram(avr, uint16_t(a), uint8_t(b)); break;
        case 'r': avr_raise_irq(input, uint32_t(b)); break;
        case 'c':
            // Raising the cycle count alone does nothing; the cycle timers have to be processed
            // for a pending update to run.
            avr->cycle += uint64_t(a);
            avr_cycle_timer_process(avr);
            break;
        case 'R': avr_reset(avr); break;
        default: {
            const bool holds = op.at(0) == QLatin1Char('y');
            // The yes or no from this one call has to match the two-part answer below: a stored
            // line with the same value and a settled comparator.
            QVERIFY2(avr_acomp_input_holds(input, uint32_t(b)) == holds, qPrintable(op));
            // the same as a stored input and its comparator's settled state
            avr_acomp_unit_t *unit = nullptr;
            const avr_stored_input_t line = avr_acomp_stored_input(input, &unit);
            QVERIFY2(unit && (avr_stored_input_holds(line, uint32_t(b)) && avr_acomp_settled(unit)) == holds,
                     qPrintable(op));
        }
        }
    }
}

void TestAvrBoard::adcHoldsAsStored_data()
{
    // r<channel>=<mV> raise, l<channel> a second listener, y/n<channel>=<mV>:
    // raising it would change nothing / something
    QTest::addColumn<QString>("script");
    QTest::newRow("never raised") << "n0=0 n3=0";
    // An ADC input holds its value as soon as it is raised; unlike the comparator it needs no
    // cycles to settle. Channels are separate: raising channel 1 leaves channel 0 held.
    QTest::newRow("raised") << "r0=3000 y0=3000 n0=2999 n1=3000 r1=0 y1=0 y0=3000";
    // The second listener would hear an equal value too, so channel 2 stops holding, while channel
    // 0 is not affected.
    QTest::newRow("a second listener") << "r2=100 y2=100 l2 n2=100 n0=0 r0=5 y0=5";
}

void TestAvrBoard::adcHoldsAsStored()
{
    QFETCH(QString, script);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    int heard = 0;
    for (const QString &op : script.split(QLatin1Char(' '))) {
        const QStringList args = op.mid(1).split(QLatin1Char('='));
        const int a = args.value(0).toInt(), b = args.value(1).toInt();
        avr_irq_t *input = avr_io_getirq(avr, AVR_IOCTL_DEF('a', 'd', 'c', '0'), a);
        switch (op.at(0).toLatin1()) {
        case 'r': avr_raise_irq(input, uint32_t(b)); break;
        case 'l': avr_irq_register_notify(input, countRaise, &heard); break;
        default: {
            const bool holds = op.at(0) == QLatin1Char('y');
            QVERIFY2(avr_adc_input_holds(input, uint32_t(b)) == holds, qPrintable(op));
            QVERIFY2(avr_stored_input_holds(avr_adc_stored_input(input), uint32_t(b)) == holds, qPrintable(op));
        }
        }
    }
}

void TestAvrBoard::inputsSameNames_data()
{
    // `other` made from `first` by: c copy, m move (of a copy), k clear, a<name> append
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("copy") << "A0 D2"
                          << "c" << true;
    // The copy is emptied and filled again, so names taken over with the copy must not make it
    // look the same: A1 is not A0, although the count and the last name agree.
    QTest::newRow("copy refilled with other names") << "A0 D2"
                                                    << "c k aA1 aD2" << false;
    // The same names put in afresh count as the same, so the answer goes by content and not only
    // by descent from one copy.
    QTest::newRow("copy refilled with the same names") << "A0 D2"
                                                       << "c k aA0 aD2" << true;
    QTest::newRow("copy grown") << "A0"
                                << "c aD2" << false;
    QTest::newRow("moved") << "A0 D2"
                           << "m" << true;
    QTest::newRow("moved, then refilled") << "A0 D2"
                                          << "m k aD3" << false;
    QTest::newRow("both empty") << ""
                                << "c k" << true;
}

void TestAvrBoard::inputsSameNames()
{
    QFETCH(QString, first);
    QFETCH(QString, other);
    QFETCH(bool, same);
    AvrInputs a;
    // SkipEmptyParts makes the empty string of the last row give no names at all.
    for (const QString &name : first.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        a.append(name.toStdString(), 1.0);
    AvrInputs b, spare;
    for (const QString &op : other.split(QLatin1Char(' '))) {
        if (op == QLatin1String("c")) {
            b = a;
        } else if (op == QLatin1String("m")) {
            spare = a;
            b = std::move(spare);
            // the emptied source is not taken for its old pairs
            QCOMPARE(spare.sameNames(a), a.size() == 0);
        } else if (op == QLatin1String("k")) {
            b.clear();
        } else {
            // Values differ on purpose, 2.0 here against 1.0 in a: sameNames looks at names only.
            b.append(op.mid(1).toStdString(), 2.0);
        }
    }
    QCOMPARE(b.sameNames(a), same);
    QCOMPARE(a.sameNames(b), same);
}

void TestAvrBoard::stepChecks_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("cycles"); // 0: refused
    QTest::addColumn<QString>("error");
    // A request without members is valid: cycles fall back to 16000.
    QTest::newRow("defaults") << QByteArray("{}") << 16000 << QString();
    QTest::newRow("nan-like string") << QByteArray("{\"cycles\":\"NaN\"}") << 16000 << QString();
    // Too many cycles are cut to 160000 without an error, while too few are refused: 0.5 is less
    // than one.
    QTest::newRow("clamp") << QByteArray("{\"cycles\":1e9}") << 160000 << QString();
    QTest::newRow("truncate") << QByteArray("{\"cycles\":1.9}") << 1 << QString();
    QTest::newRow("below one") << QByteArray("{\"cycles\":0.5}") << 0
                               << QStringLiteral("Некорректное число тактов AVR.");
    // The polling interval is stricter than the cycles: a fraction is refused, not truncated, and
    // 1e30 is far beyond an integer's range.
    QTest::newRow("quantum fraction") << QByteArray("{\"ioQuantumCycles\":10.5}") << 0
                                      << QStringLiteral("Некорректный интервал опроса входов AVR.");
    QTest::newRow("quantum huge") << QByteArray("{\"ioQuantumCycles\":1e30}") << 0
                                  << QStringLiteral("Некорректный интервал опроса входов AVR.");
    QTest::newRow("inputs string") << QByteArray("{\"inputs\":\"x\"}") << 0
                                   << QStringLiteral("Некорректные внешние входы AVR.");
    // A null is not the same as a missing member: the empty request above passes without inputs.
    QTest::newRow("inputs null") << QByteArray("{\"inputs\":null}") << 0
                                 << QStringLiteral("Некорректные внешние входы AVR.");
}

void TestAvrBoard::stepChecks()
{
    QFETCH(QByteArray, request);
    QFETCH(int, cycles);
    QFETCH(QString, error);
    QJsonObject o;
    QString text;
    QVERIFY(parseAvrRequestLine(request, &o, &text));
    AvrStepRequest step;
    QCOMPARE(parseAvrStepRequest(o, &step, &text), cycles != 0);
    QCOMPARE(text, error);
    if (cycles)
        QCOMPARE(int(step.cycles), cycles);
    // ids compare as numbers; the i2c data default is 255
    QVERIFY(avrReplyIdMatches(QJsonObject{{QStringLiteral("requestId"), 7.0}}, 7));
    QVERIFY(!avrReplyIdMatches(QJsonObject{{QStringLiteral("requestId"), QStringLiteral("7")}}, 7));
    AvrI2cReply reply;
    QVERIFY(parseAvrI2cReply(QJsonObject{{QStringLiteral("ack"), true}}, &reply, &text));
    QCOMPARE(int(reply.data), 255);
    QVERIFY(reply.handled);
    // The * is no base64 character and is skipped; what is left, aGk=, decodes to hi.
    QCOMPARE(decodeAvrSerialData(QJsonObject{{QStringLiteral("data"), QStringLiteral("a*Gk=")}}), QByteArray("hi"));
}

void TestAvrBoard::ioRepliesReadAsJson_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("quick"); // false: left to the general reader
    auto row = [](const char *name, const char *line, bool quick) { QTest::newRow(name) << QByteArray(line) << quick; };
    // The quick reader takes only the compact form with sorted names that QJsonDocument writes.
    // Other spellings are not errors here; they return false and go to the general reader.
    row("page form",
        "{\"inputs\":{\"A4\":4.98,\"A5\":0,\"D13\":5,\"GND\":0,\"VCC\":5},\"op\":\"io-reply\",\"requestId\":17}", true);
    row("no inputs", "{\"op\":\"io-reply\",\"requestId\":3}", true);
    row("no id", "{\"inputs\":{\"D2\":1},\"op\":\"io-reply\"}", true);
    row("empty inputs", "{\"inputs\":{},\"op\":\"io-reply\",\"requestId\":1}", true);
    // The sign of a zero must survive, which is why ioRepliesReadAsJson compares bytes and not
    // numbers.
    row("minus zero", "{\"inputs\":{\"A\":-0,\"B\":-0.0,\"C\":-0e3,\"D\":0.000},\"op\":\"io-reply\",\"requestId\":1}",
        true);
    row("exponents",
        "{\"inputs\":{\"A\":1e3,\"B\":2.5E-3,\"C\":-7e+2,\"D\":1e-300},\"op\":\"io-reply\",\"requestId\":2}", true);
    row("long digits",
        "{\"inputs\":{\"A\":0.30000000000000004,\"B\":99999999999999999999},\"op\":\"io-reply\",\"requestId\":2}",
        true);
    // Whole numbers of fifteen digits fit the 53 bits of a double exactly; with sixteen,
    // 9007199254740993 is 2^53 + 1 and has to round to 9007199254740992 just as the JSON reader
    // rounds it.
    row("whole numbers of 15 and 16 digits",
        "{\"inputs\":{\"A\":-99999999999999,\"B\":999999999999999,\"C\":1000000000000000,\"D\":9007199254740993,"
        "\"E\":-0,\"F\":5},\"op\":\"io-reply\",\"requestId\":123456789012345}",
        true);
    row("short wholes beside fractions and exponents",
        "{\"inputs\":{\"A\":0,\"B\":10,\"C\":10.5,\"D\":10e1,\"E\":1E2,\"F\":0.0,\"G\":7},\"op\":\"io-reply\","
        "\"requestId\":0}",
        true);
    // An id may be written as a fraction, but a leading zero is no JSON number, so 04 is left to
    // the general reader.
    row("whole id as fraction", "{\"op\":\"io-reply\",\"requestId\":4.0}", true);
    row("id with a leading zero", "{\"op\":\"io-reply\",\"requestId\":04}", false);
    row("fraction id", "{\"op\":\"io-reply\",\"requestId\":4.5}", true);
    // A doubled or unsorted name breaks the name order; which of two equal names counts is left to
    // the general reader.
    row("duplicate name", "{\"inputs\":{\"A\":1,\"A\":2},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("names out of order", "{\"inputs\":{\"B\":1,\"A\":2},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("members out of order", "{\"op\":\"io-reply\",\"inputs\":{\"A\":1},\"requestId\":1}", false);
    row("spaces", "{\"inputs\": {\"A\":1},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("escaped name", "{\"inputs\":{\"A\\u0031\":1},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("other op", "{\"inputs\":{\"A\":1},\"op\":\"i2c-reply\",\"requestId\":1}", false);
    row("string value", "{\"inputs\":{\"A\":\"1\"},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("leading zero", "{\"inputs\":{\"A\":01},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("bare fraction", "{\"inputs\":{\"A\":.5},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("plus sign", "{\"inputs\":{\"A\":+1},\"op\":\"io-reply\",\"requestId\":1}", false);
    // Numbers outside the normal range of a double, too big, vanishing or subnormal, are left to
    // the general reader.
    row("overflow", "{\"inputs\":{\"A\":1e400},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("underflow", "{\"inputs\":{\"A\":1e-400},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("subnormal", "{\"inputs\":{\"A\":3e-310},\"op\":\"io-reply\",\"requestId\":1}", false);
    row("extra member", "{\"inputs\":{\"A\":1},\"op\":\"io-reply\",\"requestId\":1,\"x\":1}", false);
    row("trailing bytes", "{\"inputs\":{\"A\":1},\"op\":\"io-reply\",\"requestId\":1}x", false);
    row("cut short", "{\"inputs\":{\"A\":1},\"op\":\"io-reply\",\"requestId\":1", false);
    row("inputs not an object", "{\"inputs\":[1],\"op\":\"io-reply\",\"requestId\":1}", false);
}

void TestAvrBoard::ioRepliesReadAsJson()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, quick);
    AvrInputs inputs;
    double id = 0.0;
    QCOMPARE(parseAvrIoReplyLine(std::string_view(line.constData(), size_t(line.size())), &inputs, &id), quick);
    if (!quick)
        return;
    QJsonObject reply;
    QString text;
    QVERIFY(parseAvrRequestLine(line, &reply, &text));
    QCOMPARE(reply.value(QLatin1String("op")).toString(), QStringLiteral("io-reply"));
    const QJsonValue given = reply.value(QLatin1String("requestId"));
    // A missing requestId comes back as NaN, which no id in a JSON line can be.
    QCOMPARE(std::isnan(id), given.isUndefined());
    if (!given.isUndefined())
        QCOMPARE(id, given.toDouble());
    const QJsonObject object = reply.value(QLatin1String("inputs")).toObject();
    QCOMPARE(inputs.size(), object.size());
    qsizetype i = 0;
    // QJsonObject iterates in the order of its sorted names and the quick reader accepts only
    // sorted ones, so both sides run in step by index.
    for (auto it = object.begin(); it != object.end(); ++it, ++i) {
        QCOMPARE(QByteArray(inputs.name(i).data(), qsizetype(inputs.name(i).size())), it.key().toUtf8());
        const double a = inputs.value(i), b = it.value().toDouble();
        // memcmp tells -0 from 0 and catches a last-bit rounding difference, which QCOMPARE on
        // doubles would let through.
        QVERIFY2(std::memcmp(&a, &b, sizeof a) == 0,
                 qPrintable(QStringLiteral("%1: %2 against %3").arg(it.key()).arg(a).arg(b)));
        const double *found = inputs.find(inputs.name(i));
        QVERIFY(found && std::memcmp(found, &a, sizeof a) == 0);
    }
}

void TestAvrBoard::replyReaderKeepsOnlyEqualInputs_data()
{
    // per line: '-' refused, 'n' new pairs read, 'u' the pairs of the line before kept
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray a = "{\"inputs\":{\"A0\":1.5,\"D2\":5,\"GND\":0},";
    const QByteArray tail = "\"op\":\"io-reply\",\"requestId\":";
    auto reply = [&](const QByteArray &inputs, int id) { return inputs + tail + QByteArray::number(id) + '}'; };
    QTest::newRow("same inputs, other ids")
        << QList<QByteArray>{reply(a, 1), reply(a, 2), a + "\"op\":\"io-reply\"}"} << QByteArray("nuu");
    const QByteArray a2 = "{\"inputs\":{\"A0\":1.6,\"D2\":5,\"GND\":0},";
    // The comparison is with the line just before, so going back to the first value is a change;
    // only the fourth line repeats its predecessor.
    QTest::newRow("a value there and back")
        << QList<QByteArray>{reply(a, 1), reply(a2, 2), reply(a, 3), reply(a, 4)} << QByteArray("nnnu");
    // 1 and 12 start alike. The match has to cover the whole object and not stop where the shorter
    // text ends.
    QTest::newRow("a longer number, then shorter")
        << QList<QByteArray>{reply("{\"inputs\":{\"A\":1},", 1), reply("{\"inputs\":{\"A\":12},", 2),
                             reply("{\"inputs\":{\"A\":1},", 3)}
        << QByteArray("nnn");
    QTest::newRow("a name more") << QList<QByteArray>{reply(a, 1),
                                                      reply("{\"inputs\":{\"A0\":1.5,\"D2\":5,\"GND\":0,\"X\":1},", 2)}
                                 << QByteArray("nn");
    // After a refused line the next one counts as new even though its inputs equal those read
    // last.
    QTest::newRow("a refused line between")
        << QList<QByteArray>{reply(a, 1), reply(a, 2) + "x", reply(a, 3), reply(a, 4)} << QByteArray("n-nu");
    QTest::newRow("same inputs, another op")
        << QList<QByteArray>{reply(a, 1), a + "\"op\":\"i2c-reply\",\"requestId\":2}",
                             a + "\"requestId\":3,\"op\":\"io-reply\"}", reply(a, 4)}
        << QByteArray("n--n");
    // An inputs member that is empty is not the same as none: the fifth line, with {}, is new
    // after the fourth, without the member.
    QTest::newRow("no inputs, then some, then none") << QList<QByteArray>{
        "{" + tail + "1}",          reply(a, 2), "{" + tail + "3}", "{" + tail + "4}", reply("{\"inputs\":{},", 5),
        reply("{\"inputs\":{},", 6)} << QByteArray("nnnunu");
    QTest::newRow("general form between")
        << QList<QByteArray>{reply(a, 1), "{\"inputs\": {\"A0\":1.5},\"op\":\"io-reply\"}", reply(a, 3)}
        << QByteArray("n-n");
}

void TestAvrBoard::replyReaderKeepsOnlyEqualInputs()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, expected);
    AvrIoReplyReader reader;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const std::string_view line(lines[n].constData(), size_t(lines[n].size()));
        AvrInputs fresh;
        double freshId = 0.0, id = 0.0;
        // A plain parse of each line gives the answer the reader has to match, whichever way it
        // came to its pairs.
        const bool taken = parseAvrIoReplyLine(line, &fresh, &freshId);
        QCOMPARE(reader.read(line, &id), taken);
        QCOMPARE(taken ? (reader.unchanged() ? 'u' : 'n') : '-', expected.at(n));
        if (!taken)
            continue;
        QVERIFY(std::memcmp(&id, &freshId, sizeof id) == 0);
        QCOMPARE(reader.inputs().size(), fresh.size());
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            QCOMPARE(reader.inputs().name(i), fresh.name(i));
            const double x = reader.inputs().value(i), y = fresh.value(i);
            QVERIFY(std::memcmp(&x, &y, sizeof x) == 0);
        }
    }
}

void TestAvrBoard::replyReaderKeepsRecentInputs_data()
{
    // per line: '-' refused, 'n' read anew, 'k' the pairs of an earlier line kept
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("expected");
    auto reply = [](int value, int id) {
        return "{\"inputs\":{\"A4\":" + QByteArray::number(value)
               + ",\"A5\":5},\"op\":\"io-reply\",\"requestId\":" + QByteArray::number(id) + '}';
    };
    // Keeping reaches further back than one line: 0 and 5 take turns, and from the third line on
    // both are still there.
    QTest::newRow("two bodies in turn") << QList<QByteArray>{reply(0, 1), reply(5, 2), reply(0, 3), reply(5, 4)}
                                        << QByteArray("nnkk");
    QList<QByteArray> eight, nine;
    QByteArray eightSeen, nineSeen;
    for (int i = 0; i < AvrIoReplyReader::kKept; ++i)
        eight << reply(i, i + 1);
    eight << reply(0, 100);
    // kKept different bodies fill the reader; the first of them, asked for again, is still there.
    eightSeen = QByteArray(AvrIoReplyReader::kKept, 'n') + 'k';
    QTest::newRow("as many bodies as kept") << eight << eightSeen;
    // one body more drops the one used least lately
    for (int i = 0; i <= AvrIoReplyReader::kKept; ++i)
        nine << reply(i, i + 1);
    // With kKept + 1 bodies the first one has been dropped and is read anew; the latest body is
    // still kept after that.
    nine << reply(0, 100) << reply(AvrIoReplyReader::kKept, 101);
    nineSeen = QByteArray(AvrIoReplyReader::kKept + 1, 'n') + "nk";
    QTest::newRow("a body more than kept") << nine << nineSeen;
    // The third line has a known body but a bad tail. It is refused, and both bodies remain
    // available afterwards.
    QTest::newRow("a refused line drops nothing kept")
        << QList<QByteArray>{reply(0, 1), reply(5, 2), reply(0, 3) + "x", reply(5, 4), reply(0, 5)}
        << QByteArray("nn-kk");
    QTest::newRow("a kept body with another tail")
        << QList<QByteArray>{reply(0, 1), reply(5, 2), "{\"inputs\":{\"A4\":0,\"A5\":5},\"op\":\"io-reply\"}"}
        << QByteArray("nnk");
}

void TestAvrBoard::replyReaderKeepsRecentInputs()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, expected);
    AvrIoReplyReader reader;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const std::string_view line(lines[n].constData(), size_t(lines[n].size()));
        AvrInputs fresh;
        double freshId = 0.0, id = 0.0;
        const bool taken = parseAvrIoReplyLine(line, &fresh, &freshId);
        QCOMPARE(reader.read(line, &id), taken);
        QCOMPARE(taken ? (reader.readAnew() ? 'n' : 'k') : '-', expected.at(n));
        if (!taken)
            continue;
        QVERIFY(std::memcmp(&id, &freshId, sizeof id) == 0);
        QCOMPARE(reader.inputs().size(), fresh.size());
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            QCOMPARE(reader.inputs().name(i), fresh.name(i));
            const double x = reader.inputs().value(i), y = fresh.value(i);
            QVERIFY(std::memcmp(&x, &y, sizeof x) == 0);
        }
    }
}

void TestAvrBoard::replyReaderExpectedPlaceChangesNothing_data()
{
    // the place each line is expected at: a number, 'r' the place its
    // inputs were taken at before (-1 when none), 'w' a wrong one
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("expected");
    auto reply = [](int value, int id) {
        return "{\"inputs\":{\"A4\":" + QByteArray::number(value)
               + ",\"A5\":5},\"op\":\"io-reply\",\"requestId\":" + QByteArray::number(id) + '}';
    };
    QList<QByteArray> turns;
    // Value 0 comes in every third line and 5 in the two between, so the lines both repeat and
    // switch.
    for (int i = 0; i < 40; ++i)
        turns << reply(i % 3 == 0 ? 0 : 5, i + 1);
    QTest::newRow("right places") << turns << QByteArray(40, 'r');
    QTest::newRow("wrong places") << turns << QByteArray(40, 'w');
    QTest::newRow("none") << turns << QByteArray(40, '-');
    QTest::newRow("out of range") << turns << QByteArray(40, 'x');
    QList<QByteArray> many;
    // Values stay below kKept + 2, so there can be more bodies than places. Bodies are then
    // dropped and their places get new owners, and a place the test remembers may hold other
    // pairs.
    for (int i = 0; i < 2 * AvrIoReplyReader::kKept + 3; ++i)
        many << reply((i * 7) % (AvrIoReplyReader::kKept + 2), i + 1);
    QTest::newRow("more bodies than kept, right") << many << QByteArray(many.size(), 'r');
    QTest::newRow("more bodies than kept, wrong") << many << QByteArray(many.size(), 'w');
    QTest::newRow("a refused tail at the expected place")
        << QList<QByteArray>{reply(0, 1), reply(5, 2), reply(0, 3) + "x", reply(0, 4), reply(5, 5)}
        << QByteArray("rrrrr");
    QTest::newRow("an unused place") << QList<QByteArray>{reply(0, 1), reply(5, 2), reply(0, 3)} << QByteArray("999");
}

// Reading with an expected place takes what reading without one takes: the
// same lines refused, the same pairs, ids and places, kept or read anew.
void TestAvrBoard::replyReaderExpectedPlaceChangesNothing()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, expected);
    // The plain reader is the reference and never gets a place; both see the same lines, so their
    // kept entries have to develop alike.
    AvrIoReplyReader plain, hinted;
    QHash<QByteArray, int> placeOf; // inputs object -> place
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const std::string_view line(lines[n].constData(), size_t(lines[n].size()));
        // The text before "op" is the inputs object alone, so lines that differ only in the id
        // share a key.
        const QByteArray body = lines[n].left(lines[n].indexOf("\"op\""));
        int place = -1;
        switch (expected.at(n)) {
        case 'r': place = placeOf.value(body, -1); break;
        // One place past the remembered one, wrapping at kKept; a body not seen yet gets place 0.
        case 'w': place = placeOf.contains(body) ? (placeOf.value(body) + 1) % AvrIoReplyReader::kKept : 0; break;
        case 'x': place = AvrIoReplyReader::kKept + 3; break;
        case '-': break;
        default: place = expected.at(n) - '0';
        }
        double plainId = 0.0, hintedId = 0.0;
        const bool taken = plain.read(line, &plainId);
        QCOMPARE(hinted.read(line, &hintedId, place), taken);
        if (!taken)
            continue;
        QVERIFY(std::memcmp(&plainId, &hintedId, sizeof plainId) == 0);
        QCOMPARE(hinted.taken(), plain.taken());
        QCOMPARE(hinted.unchanged(), plain.unchanged());
        QCOMPARE(hinted.readAnew(), plain.readAnew());
        QCOMPARE(hinted.inputs().size(), plain.inputs().size());
        for (qsizetype i = 0; i < plain.inputs().size(); ++i) {
            QCOMPARE(hinted.inputs().name(i), plain.inputs().name(i));
            QCOMPARE(hinted.inputs().value(i), plain.inputs().value(i));
        }
        // The place comes from the plain reader; as taken() was found equal above, it holds for
        // the hinted one too.
        placeOf.insert(body, plain.taken());
    }
}

void TestAvrBoard::i2cRepliesReadAsJson_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("quick"); // false: left to the general reader
    auto row = [](const char *name, const char *line, bool quick) { QTest::newRow(name) << QByteArray(line) << quick; };
    // Members stand in name order: ack, data, handled, op, requestId. Rows below leave out data,
    // handled or requestId and are still read quickly.
    row("page form", "{\"ack\":true,\"data\":255,\"op\":\"i2c-reply\",\"requestId\":12}", true);
    row("refused", "{\"ack\":false,\"data\":255,\"op\":\"i2c-reply\",\"requestId\":1}", true);
    row("a byte", "{\"ack\":true,\"data\":7,\"op\":\"i2c-reply\",\"requestId\":3}", true);
    row("no data", "{\"ack\":true,\"op\":\"i2c-reply\",\"requestId\":3}", true);
    row("no id", "{\"ack\":true,\"data\":0,\"op\":\"i2c-reply\"}", true);
    row("handled", "{\"ack\":true,\"data\":1,\"handled\":false,\"op\":\"i2c-reply\",\"requestId\":2}", true);
    // What counts is the value, not the spelling: 7.0 is 7 and 1e2 is 100, both whole and at most
    // 255. 12.5, -1 and 256 fail that and go to the general reader.
    row("whole data as fraction", "{\"ack\":true,\"data\":7.0,\"op\":\"i2c-reply\",\"requestId\":3}", true);
    row("data as exponent", "{\"ack\":true,\"data\":1e2,\"op\":\"i2c-reply\",\"requestId\":3}", true);
    row("data fraction", "{\"ack\":true,\"data\":12.5,\"op\":\"i2c-reply\",\"requestId\":3}", false);
    row("data negative", "{\"ack\":true,\"data\":-1,\"op\":\"i2c-reply\",\"requestId\":3}", false);
    row("data too big", "{\"ack\":true,\"data\":256,\"op\":\"i2c-reply\",\"requestId\":3}", false);
    row("data string", "{\"ack\":true,\"data\":\"1\",\"op\":\"i2c-reply\",\"requestId\":3}", false);
    row("ack number", "{\"ack\":1,\"op\":\"i2c-reply\",\"requestId\":3}", false);
    row("handled text", "{\"ack\":true,\"handled\":\"yes\",\"op\":\"i2c-reply\"}", false);
    row("members out of order", "{\"op\":\"i2c-reply\",\"ack\":true}", false);
    row("other op", "{\"ack\":true,\"op\":\"io-reply\",\"requestId\":3}", false);
    row("extra member", "{\"ack\":true,\"op\":\"i2c-reply\",\"requestId\":3,\"x\":1}", false);
    row("spaces", "{\"ack\": true,\"op\":\"i2c-reply\"}", false);
    row("trailing bytes", "{\"ack\":true,\"op\":\"i2c-reply\"}x", false);
    row("cut short", "{\"ack\":true,\"op\":\"i2c-reply\"", false);
}

void TestAvrBoard::i2cRepliesReadAsJson()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, quick);
    AvrI2cReply reply;
    double id = 0.0;
    QCOMPARE(parseAvrI2cReplyLine(std::string_view(line.constData(), size_t(line.size())), &reply, &id), quick);
    if (!quick)
        return;
    QJsonObject object;
    QString text;
    QVERIFY(parseAvrRequestLine(line, &object, &text));
    QCOMPARE(object.value(QLatin1String("op")).toString(), QStringLiteral("i2c-reply"));
    AvrI2cReply general;
    QVERIFY(parseAvrI2cReply(object, &general, &text));
    QCOMPARE(reply.ack, general.ack);
    QCOMPARE(reply.handled, general.handled);
    QCOMPARE(int(reply.data), int(general.data));
    const QJsonValue given = object.value(QLatin1String("requestId"));
    QCOMPARE(std::isnan(id), given.isUndefined());
    if (!given.isUndefined())
        QCOMPARE(id, given.toDouble());
}

void TestAvrBoard::i2cEventsWrittenAsJson_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("data");
    QTest::addColumn<bool>("masterAck");
    QTest::addColumn<QString>("sda");
    QTest::addColumn<double>("cycle");
    QTest::addColumn<double>("id");
    QTest::newRow("uno start") << "start" << 0x27 << false << 0x4E << false << "A4" << 0.0 << 1.0;
    // The Mega has its bus on D20 and D21, the Uno on A4 and A5.
    QTest::newRow("mega read") << "read" << 0x20 << true << 255 << true << "D20" << 123456789.0 << 99.0;
    QTest::newRow("write") << "write" << 0x70 << false << 0 << false << "A4" << 16000.0 << 4096.0;
    // 2^53 and 1e12 have to come out digit for digit as QJsonDocument writes them.
    QTest::newRow("stop, late") << "stop" << 0 << false << 255 << false << "A4" << 9007199254740992.0 << 1e12;
}

void TestAvrBoard::i2cEventsWrittenAsJson()
{
    QFETCH(QString, condition);
    QFETCH(int, address);
    QFETCH(bool, read);
    QFETCH(int, data);
    QFETCH(bool, masterAck);
    QFETCH(QString, sda);
    QFETCH(double, cycle);
    QFETCH(double, id);
    const QString scl = sda == QLatin1String("A4") ? QStringLiteral("A5") : QStringLiteral("D21");
    const QJsonObject request{{QStringLiteral("condition"), condition},
                              {QStringLiteral("address"), address},
                              {QStringLiteral("read"), read},
                              {QStringLiteral("data"), data},
                              {QStringLiteral("masterAck"), masterAck},
                              {QStringLiteral("sda"), sda},
                              {QStringLiteral("scl"), scl},
                              {QStringLiteral("cycle"), cycle}};
    // QJsonObject sorts its names and nests the request as an object of its own, so the event
    // written directly has to follow the same order: event, request, requestId.
    const QJsonObject event{{QStringLiteral("event"), QStringLiteral("i2c")},
                            {QStringLiteral("requestId"), id},
                            {QStringLiteral("request"), request}};
    const QByteArray c = condition.toLatin1(), d = sda.toLatin1(), k = scl.toLatin1();
    // A text already in the buffer shows that the event is appended and nothing before it is
    // touched.
    QByteArray written = "kept";
    appendAvrI2cEvent(written, std::string_view(c.constData(), size_t(c.size())), address, read, data, masterAck,
                      std::string_view(d.constData(), size_t(d.size())),
                      std::string_view(k.constData(), size_t(k.size())), cycle, id);
    QCOMPARE(written, "kept" + QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
}

void TestAvrBoard::stepLinesReadAsJson_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("quick"); // false: left to the general reader
    auto row = [](const char *name, const char *line, bool quick) { QTest::newRow(name) << QByteArray(line) << quick; };
    // Names in order again: allowPartial, cycles, inputs, ioLog, ioQuantumCycles, op, reactive.
    // The next row shows that op alone is enough.
    row("page form",
        "{\"allowPartial\":false,\"cycles\":16000,\"inputs\":{\"A0\":2.5,\"A4\":5,\"D2\":0},\"ioQuantumCycles\":320,"
        "\"op\":\"step\",\"reactive\":true}",
        true);
    row("op alone", "{\"op\":\"step\"}", true);
    row("logged", "{\"cycles\":160000,\"inputs\":{},\"ioLog\":true,\"op\":\"step\",\"reactive\":true}", true);
    row("partial", "{\"allowPartial\":true,\"cycles\":1,\"op\":\"step\"}", true);
    // A value over the limit or with a fraction is still read quickly; the cut and the truncation
    // have to come out as in parseAvrStepRequest, 160000 and 100.
    row("cycles over the limit", "{\"cycles\":1e9,\"op\":\"step\"}", true);
    row("cycles with a fraction", "{\"cycles\":100.75,\"op\":\"step\"}", true);
    // Values that break a rule are not judged here but handed on, so the error text comes from the
    // general reader.
    row("no cycles", "{\"cycles\":0,\"op\":\"step\"}", false);
    row("fraction quantum", "{\"ioQuantumCycles\":2.5,\"op\":\"step\"}", false);
    row("negative quantum", "{\"ioQuantumCycles\":-1,\"op\":\"step\"}", false);
    row("flag as number", "{\"op\":\"step\",\"reactive\":1}", false);
    row("cycles as text", "{\"cycles\":\"16000\",\"op\":\"step\"}", false);
    row("inputs not an object", "{\"inputs\":[1],\"op\":\"step\"}", false);
    row("names out of order", "{\"inputs\":{\"B\":1,\"A\":2},\"op\":\"step\"}", false);
    row("members out of order", "{\"op\":\"step\",\"cycles\":10}", false);
    row("unknown member", "{\"cycles\":10,\"op\":\"step\",\"x\":1}", false);
    row("other op", "{\"cycles\":10,\"op\":\"serial\"}", false);
    row("spaces", "{\"cycles\": 10,\"op\":\"step\"}", false);
    row("trailing bytes", "{\"op\":\"step\"}x", false);
    row("twice a member", "{\"cycles\":10,\"cycles\":20,\"op\":\"step\"}", false);
}

void TestAvrBoard::stepLinesReadAsJson()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, quick);
    AvrStepRequest step;
    QCOMPARE(parseAvrStepLine(std::string_view(line.constData(), size_t(line.size())), &step), quick);
    if (!quick)
        return;
    QJsonObject object;
    QString text;
    QVERIFY(parseAvrRequestLine(line, &object, &text));
    QCOMPARE(object.value(QLatin1String("op")).toString(), QStringLiteral("step"));
    AvrStepRequest general;
    QVERIFY2(parseAvrStepRequest(object, &general, &text), qPrintable(text));
    QCOMPARE(step.cycles, general.cycles);
    QCOMPARE(step.reactive, general.reactive);
    QCOMPARE(step.ioLog, general.ioLog);
    QCOMPARE(step.ioQuantumCycles, general.ioQuantumCycles);
    QCOMPARE(step.allowPartial, general.allowPartial);
    // The quick reader leaves the inputs as pairs and marks that with paired; the general one
    // leaves a JSON object, which is checked and turned into pairs here before the two are
    // compared.
    QVERIFY(step.paired);
    QVERIFY(checkAvrInputs(general.inputs, &text));
    const AvrInputs pairs = AvrInputs::of(general.inputs);
    QCOMPARE(step.pairs.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        QCOMPARE(step.pairs.name(i), pairs.name(i));
        const double a = step.pairs.value(i), b = pairs.value(i);
        QVERIFY(std::memcmp(&a, &b, sizeof a) == 0);
    }
}

void TestAvrBoard::numbersWrittenAsJson_data()
{
    QTest::addColumn<double>("value");
    // The list walks along the edges of number writing: signed zero, short fractions, whole
    // numbers around 2^53 and 2^63, where doubles and 64-bit integers part, a subnormal, and the
    // non-finite values, for which JSON has no number.
    for (double v : {0.0,
                     -0.0,
                     5.0,
                     4.98,
                     -1.25,
                     0.1,
                     1e-5,
                     1e6,
                     1234567.0,
                     123456789.5,
                     9007199254740993.0,
                     18014398509481984.0,
                     -1e15,
                     9223372036854775808.0,
                     -9223372036854775808.0,
                     1e21,
                     1e300,
                     3e-310,
                     double(NAN),
                     double(INFINITY),
                     -double(INFINITY)})
        QTest::newRow(qPrintable(QString::number(v, 'g', 17))) << v;
}

void TestAvrBoard::decimalCountsAsToChars_data()
{
    QTest::addColumn<QList<quint64>>("values");
    // Gives the start and then the running sum after each step, the step list being repeated
    // rounds times: from(9990, {1}, 20) is 9990 to 10010.
    const auto from = [](quint64 start, std::initializer_list<quint64> steps, int rounds) {
        QList<quint64> out{start};
        for (int r = 0; r < rounds; ++r)
            for (const quint64 step : steps)
                out << out.last() + step;
        return out;
    };
    QTest::newRow("by one from 0 past 9, 99 and 999") << from(0, {1}, 1200);
    QTest::newRow("by one past 9999") << from(9990, {1}, 20);
    QTest::newRow("by one and two, as ids between i2c words") << from(98, {1, 2, 1, 1, 2}, 250);
    // Steps below 1000 with carries over several digits, a step of 0 among them; the next row
    // mixes in steps of 1000 and more.
    QTest::newRow("steps up to 999, carrying") << from(123456789, {999, 1, 998, 320, 80, 0, 7}, 300);
    QTest::newRow("steps of 1000 and more") << from(5, {1000, 999, 1001, 123456, 1}, 40);
    QTest::newRow("the same value") << QList<quint64>{0, 0, 42, 42, 42};
    // Counts need not rise: the text also has to get shorter, as from 1000 to 999 and from 10 to
    // 9.
    QTest::newRow("going back") << QList<quint64>{1000, 999, 1000, 5, 1, 0, 10, 9};
    QTest::newRow("near 2^53") << from(9007199254740000ull, {1, 500, 999}, 30);
    // The second value is the largest a quint64 holds, 20 digits long; the next is 3.
    QTest::newRow("past 2^64 wraps to a new text")
        << QList<quint64>{18446744073709551000ull, 18446744073709551615ull, 3, 4};
    QTest::newRow("from 999 by 999") << from(999, {999}, 20);
}

// Each count's digits are std::to_chars's, whatever came before.
void TestAvrBoard::decimalCountsAsToChars()
{
    QFETCH(QList<quint64>, values);
    // One object serves the whole row, so the text of each value may build on that of the value
    // before.
    AvrDecimalCount count;
    for (const quint64 v : values) {
        char text[24];
        const char *end = std::to_chars(text, text + sizeof text, uint64_t(v)).ptr;
        const std::string_view expected(text, size_t(end - text));
        // digits() is called twice with the same value here, so asking again without a step is
        // covered in each row.
        QCOMPARE(QByteArray(count.digits(v).data(), qsizetype(count.digits(v).size())),
                 QByteArray(expected.data(), qsizetype(expected.size())));
    }
}

void TestAvrBoard::numbersWrittenAsJson()
{
    QFETCH(double, value);
    QByteArray written;
    appendAvrJsonNumber(written, value);
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("v"), value}}).toJson(QJsonDocument::Compact);
    // The document is {"v":NUMBER}: five characters before the number and one brace after it, six
    // in all. For 5.0 the text is {"v":5}, of size 7, and mid(5, 1) is 5.
    QCOMPARE(written, json.mid(5, json.size() - 6));
    std::string plain = "x";
    appendAvrJsonNumber(plain, value);
    QCOMPARE(QByteArray::fromStdString(plain), "x" + written);
}

void TestAvrBoard::snapshotWrittenAsJson()
{
    CorePtr core = makeCore("atmega2560");
    avr_t *avr = core.get();
    AvrClockPrescaler prescaler(avr, 16000000, 0);
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("mega"), avr);
    // outputs and pull-ups spread over ports whose pins sort apart by name (D2, D20, D3 ...)
    for (const auto &[ddr, port, value] :
         {std::tuple{0x2D, 0x2E, 0x0F}, std::tuple{0x24, 0x25, 0xF0}, std::tuple{0x2A, 0x2B, 0x3C},
          std::tuple{0x107, 0x108, 0x81}, std::tuple{0x30, 0x31, 0xAA}}) {
        _avr_set_ram(avr, uint16_t(ddr), uint8_t(value));
        // The exclusive or mixes levels and pull-ups. For DDR 0x0F the port gets 0x69: the outputs
        // in bits 0 to 3 read high, low, low, high, and bits 5 and 6 are inputs with pull-ups.
        _avr_set_ram(avr, uint16_t(port), uint8_t(value ^ 0x66));
    }
    const IoSnapshot s = avrIoSnapshot(avr, pins, nullptr);
    QVERIFY(s.outputs().size() > 8 && s.pullups().size() > 4);
    QByteArray outputs, pullups;
    s.appendOutputs(outputs);
    s.appendPullups(pullups);
    // QJsonDocument sorts by name, D2, D20, D3, so the text must come in that order and not in pin
    // order.
    QCOMPARE(outputs, QJsonDocument(s.outputs()).toJson(QJsonDocument::Compact));
    QCOMPARE(pullups, QJsonDocument(s.pullups()).toJson(QJsonDocument::Compact));
    QVERIFY(s == avrIoSnapshot(avr, pins, nullptr));
    // Clearing PORTB, which was 0x96, lowers outputs that were high, so the two snapshots must no
    // longer be equal.
    _avr_set_ram(avr, 0x25, 0x00);
    QVERIFY(!(s == avrIoSnapshot(avr, pins, nullptr)));
}

void TestAvrBoard::replyReaderForgetsCheckAtRefill()
{
    auto line = [](int id, const char *a0) {
        return "{\"inputs\":{\"A0\":" + QByteArray(a0)
               + ",\"GND\":0},\"op\":\"io-reply\",\"requestId\":" + QByteArray::number(id) + "}";
    };
    AvrIoReplyReader reader;
    double id = 0.0;
    auto read = [&](const QByteArray &l) {
        return reader.read(std::string_view(l.constData(), size_t(l.size())), &id);
    };
    QVERIFY(read(line(1, "2")));
    QVERIFY(!reader.checked());
    // The mark belongs to the kept pairs, not to the reader: it is absent for the pairs with A0 =
    // 3 and back when A0 = 2 is found again.
    reader.setChecked();
    QVERIFY(read(line(2, "3")));
    QVERIFY(!reader.checked());
    QVERIFY(read(line(3, "2")));
    QVERIFY(!reader.readAnew() && reader.checked());
    // every kept entry reused for other pairs, the slot of A0 = 2 among them;
    // pairs out of range never inherit the check of the pairs the slot had
    for (int i = 0; i < AvrIoReplyReader::kKept; ++i) {
        // Even rounds give 10, 12 and so on, odd ones 1e7, 1e9 and so on, so each body differs
        // from the others and from the two read before.
        const QByteArray a0 = i % 2 ? "1e" + QByteArray::number(6 + i) : QByteArray::number(10 + i);
        QVERIFY(read(line(4 + i, a0.constData())));
        QVERIFY(reader.readAnew() && !reader.checked());
    }
    // The text of the inputs equals that of the first line, but its slot has been reused, so it is
    // read anew and has to be checked again.
    QVERIFY(read(line(100, "2")));
    QVERIFY(reader.readAnew() && !reader.checked());
}

void TestAvrBoard::snapshotByPortsAsPinByPin_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QByteArray>("mcu");
    QTest::addColumn<QList<int>>("ports"); // DDR addresses; PORT follows each
    QTest::newRow("uno") << QStringLiteral("uno") << QByteArray("atmega328p") << QList<int>{0x24, 0x27, 0x2A};
    QTest::newRow("mega") << QStringLiteral("mega") << QByteArray("atmega2560")
                          << QList<int>{0x21, 0x24, 0x27, 0x2A, 0x2D, 0x30, 0x33, 0x101, 0x104, 0x107, 0x10A};
}

void TestAvrBoard::snapshotByPortsAsPinByPin()
{
    QFETCH(QString, board);
    QFETCH(QByteArray, mcu);
    QFETCH(QList<int>, ports);
    CorePtr core = makeCore(mcu.constData());
    avr_t *avr = core.get();
    const QList<AvrBoardPin> pins = buildAvrBoardPins(board, avr);
    // Three lists take turns below: this one, shorter by a pin, then a copy that shares its
    // storage with pins, and pins itself. Places remembered for one list must not be used for
    // another they do not fit.
    QList<AvrBoardPin> fewer = pins;
    fewer.removeLast();
    const QList<AvrBoardPin> alike = pins; // shares the pins' storage
    AvrSnapshotPlaces places;
    auto same = [&](const QList<AvrBoardPin> &list) {
        const IoSnapshot plain = avrIoSnapshot(avr, list, nullptr);
        const IoSnapshot byPorts = avrIoSnapshot(avr, list, nullptr, &places);
        return plain.pins == byPorts.pins && plain.states == byPorts.states && plain.low == byPorts.low
               && plain.high == byPorts.high;
    };
    // directions, levels, pull-ups, the pull-up disable and pins driven from
    // outside, changed a few at a time; the list changed now and then
    uint32_t seed = 12345;
    // A fixed seed makes each run the same, so a failing round can be repeated. The shift drops
    // the low bits, which repeat with short periods in such a generator.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 200; ++round) {
        // Picks a DDR address; PORT is the next address up, so two random bytes give directions
        // and then levels or pull-ups.
        const int ddr = ports.at(int(next() % uint32_t(ports.size())));
        _avr_set_ram(avr, uint16_t(ddr), uint8_t(next()));
        _avr_set_ram(avr, uint16_t(ddr + 1), uint8_t(next()));
        // The exclusive or flips the pull-up disable bit every seventh round and leaves the rest
        // of MCUCR alone.
        if (round % 7 == 0)
            _avr_set_ram(avr, 0x55, uint8_t(avr->data[0x55] ^ 0x10)); // MCUCR.PUD
        const AvrBoardPin &p = pins.at(qsizetype(next() % uint32_t(pins.size())));
        if (p.ioport)
            avr_ioport_drive_input(p.ioport, p.mask, next() & 1, next() & 1);
        // Rounds 5, 16, 27 and so on take the shorter list, rounds 6, 19, 32 and so on the sharing
        // copy.
        const QList<AvrBoardPin> &list = round % 11 == 5 ? fewer : round % 13 == 6 ? alike : pins;
        QVERIFY2(same(list), qPrintable(QStringLiteral("round %1").arg(round)));
        // The full list follows right away, so places made for the other list meet a change back
        // within the round.
        QVERIFY2(same(pins), qPrintable(QStringLiteral("round %1, the whole list again").arg(round)));
    }
}

void TestAvrBoard::keptSnapshotTextsAsWritten()
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), avr);
    auto text = [](const IoSnapshot &s) {
        QByteArray t = ",\"outputs\":";
        s.appendOutputs(t);
        t += ",\"pullups\":";
        s.appendPullups(t);
        return t;
    };
    // PORTC and DDRC over more patterns than are kept, then back to early
    // ones (evicted or not) and runs of one, with supply levels moved: a
    // pattern that drives nothing low reads the same whatever the low level.
    IoObjectsText kept;
    const QList<int> patterns{0x00, 0x11, 0x12, 0x21, 0x22, 0x33, 0x03, 0x30, 0x01, 0x10, 0x02, 0x20,
                              0x3F, 0x0F, 0x1F, 0x2F, 0x13, 0x31, 0x11, 0x11, 0x00, 0x22, 0x12, 0x3F};
    for (const int p : patterns) {
        // The low digit of the pattern is DDRC and the high one PORTC, with 0x30 set on top. 0x12
        // gives DDRC 0x02 and PORTC 0x31: A1 driven low, pull-ups on A0, A4 and A5.
        _avr_set_ram(avr, 0x27, uint8_t(p & 0x0F));        // DDRC: low bits driven
        _avr_set_ram(avr, 0x28, uint8_t((p >> 4) | 0x30)); // PORTC: levels and pull-ups
        IoSnapshot s = avrIoSnapshot(avr, pins, nullptr);
        for (const auto &[low, high] : {std::pair{0.0, 5.0}, std::pair{0.5, 5.0}, std::pair{0.0, 3.3}}) {
            s.low = low;
            s.high = high;
            // Each snapshot is asked for under three supply pairs, so a kept text must not be
            // handed out for other levels when a driven pin shows them.
            QCOMPARE(kept.of(s), text(s));
        }
    }
}

void TestAvrBoard::stepEventsWrittenAsJson_data()
{
    QTest::addColumn<double>("cycles");
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("yielded");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<int>("ddrb");
    QTest::newRow("quiet") << 16000.0 << 16000.0 << false << QByteArray() << 0x00;
    QTest::newRow("yielded, pins driven") << 37.0 << 8123.0 << true << QByteArray("hello\n") << 0x2F;
    // base64 with '+', '/' and padding
    QTest::newRow("serial of every kind") << 0.0 << 160000.0 << false << QByteArray::fromHex("fbff3e3f00ff0a") << 0x20;
    QTest::newRow("one cycle") << 1.0 << 1.0 << false << QByteArray(300, 'x') << 0x01;
}

void TestAvrBoard::stepEventsWrittenAsJson()
{
    QFETCH(double, cycles);
    QFETCH(double, total);
    QFETCH(bool, yielded);
    QFETCH(QByteArray, serial);
    QFETCH(int, ddrb);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), avr);
    // In the row with DDRB 0x2F, PORTB 0x35 drives D8, D10 and D13 high and D9 and D11 low, and
    // gives the input D12 a pull-up.
    _avr_set_ram(avr, 0x24, uint8_t(ddrb)); // DDRB
    _avr_set_ram(avr, 0x25, 0x35);          // PORTB: levels and pull-ups
    const IoSnapshot s = avrIoSnapshot(avr, pins, nullptr);
    IoObjectsText kept;
    const QByteArray &objects = kept.of(s);
    const QByteArray base64 = serial.toBase64();
    QByteArray line = "before";
    appendAvrStepEvent(line, cycles, std::string_view(objects.constData(), size_t(objects.size())),
                       std::string_view(base64.constData(), size_t(base64.size())), total, yielded);
    // The serial bytes travel as base64 text, since a JSON string cannot carry raw bytes such as
    // 0xFF.
    const QJsonObject event{{QStringLiteral("event"), QStringLiteral("step")},
                            {QStringLiteral("cycles"), cycles},
                            {QStringLiteral("totalCycles"), total},
                            {QStringLiteral("yielded"), yielded},
                            {QStringLiteral("outputs"), s.outputs()},
                            {QStringLiteral("pullups"), s.pullups()},
                            {QStringLiteral("serial"), QString::fromLatin1(base64)}};
    QCOMPARE(line, "before" + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n");
}

void TestAvrBoard::requestLogsWrittenAsJson_data()
{
    QTest::addColumn<bool>("bus"); // bus-log: entries and ids; io-log: neither
    QTest::addColumn<int>("requests");
    QTest::newRow("io-log, one") << false << 1;
    QTest::newRow("io-log, several") << false << 5;
    QTest::newRow("bus-log, one") << true << 1;
    QTest::newRow("bus-log, several") << true << 7;
}

void TestAvrBoard::requestLogsWrittenAsJson()
{
    QFETCH(bool, bus);
    QFETCH(int, requests);
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    const QList<AvrBoardPin> pins = buildAvrBoardPins(QStringLiteral("uno"), avr);
    IoObjectsText kept;
    AvrRequestLog log(bus ? "bus-log" : "io-log");
    // twice: a log written out starts empty again
    for (int round = 0; round < 2; ++round) {
        QJsonArray expected;
        for (int n = 0; n < requests; ++n) {
            _avr_set_ram(avr, 0x27, uint8_t(n % 4));        // DDRC
            _avr_set_ram(avr, 0x28, uint8_t(0x30 | n % 3)); // PORTC
            IoSnapshot s = avrIoSnapshot(avr, pins, nullptr);
            s.low = n == 2 ? 0.25 : 0.0;
            const double cycle = 1000.0 * n + round, cycles = n ? 320.0 + n : 0.0;
            // -1 for entry and id means that neither is written: the expected object has them only
            // for the bus log. The ids start at 2^53 - 1, the end of the range in which doubles
            // hold each whole number, and count down.
            const double entry = bus ? double(n % 16) : -1, id = bus ? 9007199254740991.0 - n : -1;
            const QByteArray &objects = kept.of(s);
            log.add(cycle, cycles, entry, std::string_view(objects.constData(), size_t(objects.size())), id);
            QJsonObject request{{QStringLiteral("outputs"), s.outputs()},
                                {QStringLiteral("pullups"), s.pullups()},
                                {QStringLiteral("cycles"), cycles},
                                {QStringLiteral("cycle"), cycle}};
            if (bus) {
                request.insert(QStringLiteral("entry"), entry);
                request.insert(QStringLiteral("requestId"), id);
            }
            expected.append(request);
        }
        // The size is asked for before line(), which empties the log.
        QCOMPARE(log.size(), requests);
        const QJsonObject event{{QStringLiteral("event"), bus ? QStringLiteral("bus-log") : QStringLiteral("io-log")},
                                {QStringLiteral("requests"), expected}};
        QCOMPARE(log.line(), QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n");
        QVERIFY(log.isEmpty());
    }
}

// Tables in forms the line reader leaves alone: read from the JSON value,
// the first entry's drives (-1: refused).
void TestAvrBoard::busTablesReadTheGeneralWay_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("sda");
    QTest::addColumn<int>("scl");
    // Seventeen entries, one more than the longest table that is taken; sixteen pass in
    // busTablesReadAsJson.
    QByteArray seventeen = "[";
    for (int i = 0; i < 17; ++i)
        seventeen += QByteArray(i ? "," : "") + "{\"inputs\":{},\"scl\":\"low\",\"sda\":\"low\"}";
    // The numbers are the drives as AvrBusDrive stores them: open 0, low 1, high 2, pulled 3. The
    // table is valid here although its members are out of order.
    QTest::newRow("members out of order")
        << QByteArray("[{\"sda\":\"pulled\",\"inputs\":{\"A4\":5},\"scl\":\"open\"}]") << 1 << 3 << 0;
    QTest::newRow("another member") << QByteArray("[{\"inputs\":{},\"scl\":\"high\",\"sda\":\"low\",\"x\":1}]") << 1
                                    << 1 << 2;
    QTest::newRow("empty") << QByteArray("[]") << 0 << -1 << -1;
    QTest::newRow("seventeen") << seventeen + "]" << -1 << -1 << -1;
    QTest::newRow("unknown drive") << QByteArray("[{\"inputs\":{},\"scl\":\"low\",\"sda\":\"floating\"}]") << -1 << -1
                                   << -1;
    QTest::newRow("drive not a string") << QByteArray("[{\"inputs\":{},\"scl\":1,\"sda\":\"low\"}]") << -1 << -1 << -1;
    QTest::newRow("voltage a string") << QByteArray("[{\"inputs\":{\"A4\":\"5\"},\"scl\":\"low\",\"sda\":\"low\"}]")
                                      << -1 << -1 << -1;
    QTest::newRow("no inputs") << QByteArray("[{\"scl\":\"low\",\"sda\":\"low\"}]") << -1 << -1 << -1;
    QTest::newRow("entry not an object") << QByteArray("[[]]") << -1 << -1 << -1;
    QTest::newRow("not an array") << QByteArray("{\"a\":[]}") << -1 << -1 << -1;
}

void TestAvrBoard::busTablesReadTheGeneralWay()
{
    QFETCH(QByteArray, table);
    QFETCH(int, entries);
    QFETCH(int, sda);
    QFETCH(int, scl);
    const QJsonValue value =
        QJsonDocument::fromJson("{\"table\":" + table + "}").object().value(QLatin1String("table"));
    QVERIFY(!value.isUndefined());
    std::vector<AvrBusDrive> read(3); // storage of an earlier table is not kept
    QCOMPARE(parseAvrBusTable(value, &read), entries >= 0);
    if (entries < 0)
        return;
    QCOMPARE(int(read.size()), entries);
    if (entries) {
        QCOMPARE(int(read[0].sda), sda);
        QCOMPARE(int(read[0].scl), scl);
    }
}

void TestAvrBoard::busTablesReadAsJson_data()
{
    QTest::addColumn<QByteArray>("table"); // the member's value, or empty: none
    QTest::addColumn<bool>("quick");       // false: left to the general reader
    auto entry = [](const char *inputs, const char *scl, const char *sda) {
        return "{\"inputs\":" + QByteArray(inputs) + ",\"scl\":\"" + scl + "\",\"sda\":\"" + sda + "\"}";
    };
    const QByteArray a = entry("{\"5V\":5,\"A4\":4.98,\"A5\":0,\"GND\":0}", "low", "pulled");
    const QByteArray b = entry("{\"A4\":0.0123,\"A5\":-0}", "open", "high");
    QByteArray sixteen = "[" + a, seventeen;
    // Sixteen is the most the quick reader takes; the seventeen text gets one entry more before
    // sixteen gets its closing bracket.
    for (int i = 1; i < 16; ++i)
        sixteen += "," + (i % 2 ? b : a);
    seventeen = sixteen + "," + b + "]";
    sixteen += "]";
    // Empty text means that the reply has no table member, which differs from an empty table in
    // hasTable.
    QTest::newRow("no table") << QByteArray() << true;
    QTest::newRow("empty") << QByteArray("[]") << true;
    QTest::newRow("two entries") << "[" + a + "," + b + "]" << true;
    QTest::newRow("every drive") << "[" + entry("{}", "open", "low") + "," + entry("{}", "high", "pulled") + "]"
                                 << true;
    QTest::newRow("sixteen") << sixteen << true;
    QTest::newRow("seventeen") << seventeen << false;
    QTest::newRow("unknown drive") << "[" + entry("{}", "floating", "low") + "]" << false;
    // 1e6 is a well-formed number but too high for a voltage, so even the quick reader looks at
    // the range of table inputs.
    QTest::newRow("voltage out of range") << "[" + entry("{\"A4\":1e6}", "low", "low") + "]" << false;
    QTest::newRow("members out of order") << QByteArray("[{\"scl\":\"low\",\"inputs\":{},\"sda\":\"low\"}]") << false;
    QTest::newRow("another member") << QByteArray("[{\"inputs\":{},\"scl\":\"low\",\"sda\":\"low\",\"x\":1}]") << false;
    QTest::newRow("not an array") << QByteArray("{}") << false;
    QTest::newRow("cut short") << "[" + a << false;
}

void TestAvrBoard::busTablesReadAsJson()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, quick);
    QByteArray line = "{\"ack\":true,\"data\":255,\"op\":\"i2c-reply\",\"requestId\":41";
    if (!table.isEmpty())
        line += ",\"table\":" + table;
    line += "}";
    // storage left from a longer table is not read as entries
    std::vector<AvrBusDrive> entries(20);
    AvrI2cReply reply;
    double id = 0.0;
    // Starts as true so that a reply without a table shows that the parser really writes false.
    bool hasTable = true;
    QCOMPARE(
        parseAvrI2cReplyLine(std::string_view(line.constData(), size_t(line.size())), &reply, &id, &entries, &hasTable),
        quick);
    if (!quick)
        return;
    QCOMPARE(id, 41.0);
    QVERIFY(reply.ack);
    QCOMPARE(hasTable, !table.isEmpty());
    if (table.isEmpty())
        return;
    const QJsonArray general = QJsonDocument::fromJson(table).array();
    // The vector came with 20 entries and must have shrunk to the table's own size, also to none.
    QCOMPARE(qsizetype(entries.size()), general.size());
    // The position in this list is the number of the drive, so indexOf turns the JSON word into
    // the value AvrBusDrive has to hold.
    const QStringList drives{QStringLiteral("open"), QStringLiteral("low"), QStringLiteral("high"),
                             QStringLiteral("pulled")};
    for (qsizetype n = 0; n < general.size(); ++n) {
        const QJsonObject e = general.at(n).toObject();
        const AvrBusDrive &d = entries[size_t(n)];
        QCOMPARE(int(d.sda), int(drives.indexOf(e.value(QLatin1String("sda")).toString())));
        QCOMPARE(int(d.scl), int(drives.indexOf(e.value(QLatin1String("scl")).toString())));
        const AvrInputs inputs = AvrInputs::of(e.value(QLatin1String("inputs")).toObject());
        QCOMPARE(d.inputs.size(), inputs.size());
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            QCOMPARE(d.inputs.name(i), inputs.name(i));
            const double x = d.inputs.value(i), y = inputs.value(i);
            QVERIFY(std::memcmp(&x, &y, sizeof x) == 0);
        }
    }
}

// No application object is made, as the tests run without an event loop. The moc file is included
// because a class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestAvrBoard)
#include "tst_AvrBoard.moc"
