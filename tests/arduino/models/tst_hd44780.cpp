// The HD44780 controller and the HT16K33 driver, fed bytes and bus samples
// directly, as the display models and the I2C paths do.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/Hd44780.h"
#include "arduino/models/Ht16k33.h"

#include <QtTest>

using namespace studio::arduino;

namespace {

// A bare part: state, solution and nothing else the controllers read.
struct Device
{
    CircuitComponent component;
    ComponentDefinition definition;
    QJsonObject parameters;
    CircuitModelState state;
    CircuitSolution solution;
    // Holds raw pointers to the sibling members above, set in the constructor. This is why Device
    // cannot be copied: a copy's context would still point into the original.
    CircuitModelContext context;

    Device()
    {
        component.id = QStringLiteral("lcd");
        context.component = &component;
        context.definition = &definition;
        context.parameters = &parameters;
        context.state = &state;
        context.solution = &solution;
        // Every pin reads 0 V, so whatever the tests observe comes from the bytes and bus samples
        // they feed in.
        context.potential = [](const QString &) { return 0.0; };
    }
    Device(const Device &) = delete;

    // The fallback of -99 differs from every value the tests expect, including the -1 of an empty
    // pendingNibble, so a key that was never written fails the comparison.
    double value(const char *key, double fallback = -99) const
    {
        return state.values.value(QString::fromLatin1(key), fallback);
    }
    // A row that does not exist gives an empty string, which differs from the 16 blanks of an
    // empty display line.
    QString line(int row) const { return lcdDisplayText(context).split(QLatin1Char('\n')).value(row); }

    void command(int byte) { lcdWriteByte(context, byte, false); }
    void data(const QByteArray &text)
    {
        // The quint8 cast matters where char is signed: 0xDF would otherwise be passed as a
        // negative int.
        for (char ch : text)
            lcdWriteByte(context, quint8(ch), true);
    }
    // One nibble or byte clocked in with E high then low.
    void clock(int bits, bool rs, bool rw = false)
    {
        lcdClockBus(context, true, rs, rw, bits);
        lcdClockBus(context, false, rs, rw, bits);
    }
    // Puts the nibble in the upper four bits, light on 0x08, E on 0x04 and RS on bit 0, with RW
    // (0x02) left low. Nibble 0x3 with RS low gives 0x3C and then 0x38, one falling edge of E.
    void backpack(int nibble, bool rs)
    {
        const int byte = (nibble << 4) | 0x08 | (rs ? 1 : 0);
        lcdBackpackWrite(context, byte | 0x04);
        lcdBackpackWrite(context, byte);
    }
};

QString padded(const QString &text)
{
    return text.leftJustified(16, QLatin1Char(' '));
}

} // namespace

class Hd44780Test : public QObject
{
    Q_OBJECT

private slots:
    void instructions_data()
    {
        QTest::addColumn<QList<int>>("commands"); // before the data, after reset
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("line1");
        QTest::addColumn<QString>("line2");
        // The text is written while the display is still off, so both lines must read as blanks.
        QTest::newRow("display off") << QList<int>{} << QByteArray("Hi") << padded({}) << padded({});
        QTest::newRow("on") << QList<int>{0x0C} << QByteArray("Hi") << padded("Hi") << padded({});
        // 0xC0 is 0x80 | 0x40: it sets the address to 0x40, where the second line begins.
        QTest::newRow("second line") << QList<int>{0x0C, 0xC0} << QByteArray("A") << padded({}) << padded("A");
        QTest::newRow("shift left") << QList<int>{0x0C, 0x18} << QByteArray("Hello") << padded("ello") << padded({});
        QTest::newRow("shift and back") << QList<int>{0x0C, 0x18, 0x1C} << QByteArray("Hello") << padded("Hello")
                                        << padded({});
        // Shifting right from 0 puts the last column of the 40-column line at the left edge, so
        // address 0 appears in the second position.
        QTest::newRow("shift right wraps") << QList<int>{0x0C, 0x1C} << QByteArray("Hi") << padded(" Hi") << padded({});
        QTest::newRow("home after shift")
            << QList<int>{0x0C, 0x18, 0x02} << QByteArray("Hi") << padded("Hi") << padded({});
        QTest::newRow("0x03 is home too")
            << QList<int>{0x0C, 0xC5, 0x03} << QByteArray("Hi") << padded("Hi") << padded({});
        QTest::newRow("0x00 ignored") << QList<int>{0x0C, 0x00} << QByteArray("Hi") << padded("Hi") << padded({});
        // 0xDF shows as a degree sign, the custom character 3 as a full block, 0x1F as a blank,
        // and the tilde as itself.
        QTest::newRow("degree and custom")
            << QList<int>{0x0C} << QByteArray("\xDF\x03\x1F~") << padded(QStringLiteral("°█ ~")) << padded({});
        QTest::newRow("latin-1 above 127")
            << QList<int>{0x0C} << QByteArray("\xE9") << padded(QStringLiteral("é")) << padded({});
        // 0x04 makes the address count down: a goes to 0x45, b to 0x44 and c to 0x43, which reads
        // as three blanks and then cba.
        QTest::newRow("decrement from 0x45")
            << QList<int>{0x0C, 0x04, 0xC5} << QByteArray("abc") << padded({}) << padded(QStringLiteral("   cba"));
    }

    void instructions()
    {
        QFETCH(QList<int>, commands);
        QFETCH(QByteArray, text);
        QFETCH(QString, line1);
        QFETCH(QString, line2);
        Device d;
        for (int c : commands)
            d.command(c);
        d.data(text);
        QCOMPARE(d.line(0), line1);
        QCOMPARE(d.line(1), line2);
    }

    // 0x07 shifts the window with each character written. X goes to column 16 and Y to 17, leaving
    // the shift at 2. The window then covers columns 2 to 17, so the two letters take its last two
    // places.
    void scrollingEntryMovesTheWindow()
    {
        Device d;
        d.command(0x0C);
        d.command(0x07);
        d.command(0x90); // column 16, just off the window
        d.data("XY");
        QCOMPARE(d.value("lcd/shift"), 2.0);
        QCOMPARE(d.line(0), padded({}).left(14) + QStringLiteral("XY"));
    }

    // Forty letters fill 0x00 to 0x27, so Z lands at 0x28 and the address ends at 41. 0xFF then
    // selects address 127, and one more character wraps it to 0.
    void addressWrapsAt128()
    {
        Device d;
        d.command(0x0C);
        d.data(QByteArray(40, 'a') + "Z");
        QCOMPARE(d.value("lcd/address"), 41.0);
        QVERIFY(!lcdDisplayText(d.context).contains(QLatin1Char('Z'))); // DDRAM 0x28 is on no line
        d.command(0xFF);
        d.data("q");
        QCOMPARE(d.value("lcd/address"), 0.0);
    }

    void cursorMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("to");
        QTest::newRow("right") << 5 << 0x14 << 6;
        QTest::newRow("left") << 5 << 0x10 << 4;
        QTest::newRow("left from 0") << 0 << 0x10 << 127;
        QTest::newRow("right from 127") << 127 << 0x14 << 0;
    }

    void cursorMoves()
    {
        QFETCH(int, from);
        QFETCH(int, command);
        QFETCH(int, to);
        Device d;
        d.command(0x80 | from);
        d.command(command);
        // A read with RS low returns the address in the low seven bits. Equality with a value
        // below 128 also requires bit 7, the busy flag, to be 0.
        QCOMPARE(lcdReadByte(d.context, false), to);
    }

    void clearKeepsEntryMode()
    {
        Device d;
        d.command(0x0C);
        d.command(0x04);
        // With the address counting down, this write moves it from 0 to 127, so the 0 checked
        // below can only come from the clear.
        d.data("x");
        d.command(0x01);
        QCOMPARE(d.line(0), padded({}));
        QCOMPARE(d.value("lcd/address"), 0.0);
        QCOMPARE(d.value("lcd/increment"), 0.0);
    }

    void cgramWrapsAndReads()
    {
        Device d;
        // Selects the last of the 64 CGRAM bytes: 0x11 goes to byte 63, the address wraps, and
        // 0x22 goes to byte 0, leaving the address at 1.
        d.command(0x40 | 0x3F);
        d.data("\x11\x22");
        QCOMPARE(d.value("lcd/address"), 1.0);
        QCOMPARE(d.state.bytes.value("lcd/cgram").at(63), '\x11');
        QCOMPARE(d.state.bytes.value("lcd/cgram").at(0), '\x22');
        d.command(0x40);
        QCOMPARE(lcdReadByte(d.context, true), 0x22);
        // 0x80 switches reads back from CGRAM to DDRAM, where an unwritten cell holds a space,
        // 0x20.
        d.command(0x80);
        QCOMPARE(lcdReadByte(d.context, true), 0x20);
    }

    void fourBitStartUp()
    {
        // The datasheet's order: 0x3 three times, 0x2, then nibble pairs.
        Device d;
        // The bus is still 8 bits wide here, so these arrive as whole bytes 0x30, 0x30, 0x30 and
        // 0x20. The last one selects 4-bit mode, and only from then on do two clocks make one
        // byte, high nibble first.
        for (int n : {0x3, 0x3, 0x3, 0x2})
            d.clock(n << 4, false);
        QCOMPARE(d.value("lcd/fourBit"), 1.0);
        for (int byte : {0x28, 0x0C, 0x06, 0x01}) {
            d.clock(byte & 0xF0, false);
            d.clock((byte << 4) & 0xF0, false);
        }
        for (char ch : QByteArray("Hello")) {
            d.clock(ch & 0xF0, true);
            d.clock((ch << 4) & 0xF0, true);
        }
        QCOMPARE(d.line(0), padded("Hello"));
        // -1 means no half byte is waiting; anything else would put every later pair out of step.
        QCOMPARE(d.value("lcd/pendingNibble"), -1.0);
    }

    void reinitialisationFromAnyState()
    {
        Device d;
        for (int n : {0x3, 0x3, 0x3, 0x2})
            d.clock(n << 4, false);
        d.clock(0x50, true); // a stray nibble left pending
        // The sequence works whichever way the stray nibble is treated. If the first 0x3 completes
        // it, the next two form 0x33; if not, the first two do. Either way 0x33 restores 8-bit
        // mode before 0x2 arrives as 0x20.
        for (int n : {0x3, 0x3, 0x3, 0x2})
            d.clock(n << 4, false);
        QCOMPARE(d.value("lcd/fourBit"), 1.0);
        QCOMPARE(d.value("lcd/pendingNibble"), -1.0);
    }

    void eightBitBusOnFallingEdgeOnly()
    {
        Device d;
        // Raising E with a valid display-on command must not run it; the transfer happens when E
        // falls.
        lcdClockBus(d.context, true, false, false, 0x0C);
        QCOMPARE(d.value("lcd/displayOn"), 0.0);
        lcdClockBus(d.context, false, false, false, 0x0C);
        QCOMPARE(d.value("lcd/displayOn"), 1.0);
        lcdClockBus(d.context, false, true, false, 'A'); // no edge: E stayed low
        QCOMPARE(d.line(0), padded({}));
    }

    // All rows start at address 3. A data read advances it once the byte is complete, which takes
    // two clocks in 4-bit mode; a status read leaves it alone.
    void readCyclesMoveTheAddress_data()
    {
        QTest::addColumn<bool>("fourBit");
        QTest::addColumn<bool>("rs");
        QTest::addColumn<int>("clocks");
        QTest::addColumn<int>("address");
        QTest::newRow("8-bit data") << false << true << 1 << 4;
        QTest::newRow("8-bit status") << false << false << 1 << 3;
        QTest::newRow("4-bit data high nibble") << true << true << 1 << 3;
        QTest::newRow("4-bit data both nibbles") << true << true << 2 << 4;
        QTest::newRow("4-bit status") << true << false << 2 << 3;
    }

    void readCyclesMoveTheAddress()
    {
        QFETCH(bool, fourBit);
        QFETCH(bool, rs);
        QFETCH(int, clocks);
        QFETCH(int, address);
        Device d;
        // Sent as a whole byte past the bus, so switching to 4-bit mode leaves no nibble pending
        // before the clocks are counted.
        d.command(fourBit ? 0x28 : 0x38);
        d.command(0x83);
        for (int i = 0; i < clocks; ++i)
            d.clock(0, rs, true);
        QCOMPARE(d.value("lcd/address"), double(address));
    }

    void backpackStartUpAndText()
    {
        Device d;
        for (int n : {0x3, 0x3, 0x3})
            d.backpack(n, false);
        QCOMPARE(d.value("lcd/fourBit"), 0.0);
        d.backpack(0x2, false); // an 8-bit transfer whose low nibble reads 0
        QCOMPARE(d.value("lcd/fourBit"), 1.0);
        // High nibble first, the order in which 4-bit mode joins the halves. It may only be used
        // after the 0x2 above has switched the mode.
        auto send = [&d](int byte, bool rs) {
            d.backpack(byte >> 4, rs);
            d.backpack(byte & 0x0F, rs);
        };
        for (int byte : {0x28, 0x0C, 0x06, 0x01})
            send(byte, false);
        for (char ch : QByteArray("Hello"))
            send(quint8(ch), true);
        send(0xC0, false);
        for (char ch : QByteArray("World"))
            send(quint8(ch), true);
        QCOMPARE(lcdDisplayText(d.context), padded("Hello") + QLatin1Char('\n') + padded("World"));
        QCOMPARE(d.value("lcd/backpack"), double((0x04 << 4) | 0x08 | 1)); // 'd' low nibble, RS, light
    }

    // The address 0x4A comes back as 0x4 on the first E pulse and 0xA on the second, in the upper
    // four bits, with the written control bits below. Each read must happen while E is high, and
    // the address stays put afterwards.
    void backpackStatusReadInNibbles()
    {
        Device d;
        d.command(0x28);
        d.command(0x80 | 0x4A);
        const int rw = 0x02 | 0x08; // RW, backlight; RS 0
        lcdBackpackWrite(d.context, rw | 0x04);
        QCOMPARE(lcdBackpackRead(d.context), 0x40 | rw | 0x04);
        lcdBackpackWrite(d.context, rw);
        lcdBackpackWrite(d.context, rw | 0x04);
        QCOMPARE(lcdBackpackRead(d.context), 0xA0 | rw | 0x04);
        lcdBackpackWrite(d.context, rw);
        QCOMPARE(d.value("lcd/address"), 0x4A * 1.0);
    }

    void backpackReadBeforeAnyWrite()
    {
        Device d;
        QCOMPARE(lcdBackpackRead(d.context), 0x0F); // address 0, control bits read high
    }

    // ---- HT16K33 ----

    void htCommands_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("expected");
        // The low bit of 0x8x is display on and the next two are the blink rate, so 0x81 gives on
        // with blink 0 and 0x87 gives on with blink 3.
        QTest::newRow("display on") << 0x81 << "ht/display" << 1.0;
        QTest::newRow("blink 0") << 0x81 << "ht/blink" << 0.0;
        QTest::newRow("blink 3") << 0x87 << "ht/blink" << 3.0;
        QTest::newRow("display off") << 0x80 << "ht/display" << 0.0;
        QTest::newRow("brightness") << 0xEF << "ht/brightness" << 15.0;
        QTest::newRow("dim 7") << 0xE7 << "ht/brightness" << 7.0;
        QTest::newRow("oscillator") << 0x21 << "ht/oscillator" << 1.0;
        QTest::newRow("pointer") << 0x0E << "ht/pointer" << 14.0;
    }

    void htCommands()
    {
        QFETCH(int, byte);
        QFETCH(QString, key);
        QFETCH(double, expected);
        Device d;
        // Starts a write, which makes the next byte a command. Once that byte is taken ht/first
        // drops to 0, and later bytes are data.
        ht16k33Addressed(d.context, false);
        QVERIFY(ht16k33Write(d.context, byte));
        QCOMPARE(d.state.values.value(key, -1), expected);
        QCOMPARE(d.value("ht/first"), 0.0);
    }

    void htDataAndPointerWrap()
    {
        Device d;
        ht16k33Addressed(d.context, false);
        for (int byte : {0x00, 0x3F, 0x06})
            ht16k33Write(d.context, byte);
        QCOMPARE(d.state.bytes.value("ht/ram").left(2), QByteArray("\x3F\x06"));
        QCOMPARE(d.value("ht/pointer"), 2.0);
        ht16k33Addressed(d.context, false);
        ht16k33Write(d.context, 0x00);
        // The RAM holds 16 bytes: 1 to 16 fill positions 0 to 15, then 17 wraps round and
        // overwrites position 0.
        for (int i = 1; i <= 17; ++i)
            ht16k33Write(d.context, i);
        QCOMPARE(int(d.state.bytes.value("ht/ram").at(0)), 17);
        QCOMPARE(int(d.state.bytes.value("ht/ram").at(15)), 16);
    }

    void htUnknownCommandKeepsPointer()
    {
        Device d;
        ht16k33Addressed(d.context, false);
        ht16k33Write(d.context, 0x05);
        // Addressing the chip again does not reset the pointer, so after the ignored byte the data
        // still goes to position 5.
        ht16k33Addressed(d.context, false);
        ht16k33Write(d.context, 0x40); // not a command: ignored
        ht16k33Write(d.context, 0x77);
        QCOMPARE(int(d.state.bytes.value("ht/ram").at(5)), 0x77);
    }

    void htReadsWrapFromPointer()
    {
        Device d;
        ht16k33Addressed(d.context, false);
        ht16k33Write(d.context, 0x0E);
        ht16k33Write(d.context, 0xAA);
        ht16k33Write(d.context, 0xBB);
        ht16k33Addressed(d.context, false);
        // The two writes moved the pointer past 15 to 0, so it is set back to 14 before reading.
        // Addressing for a read keeps it, and three reads cover 14, 15 and 0, ending at 1.
        ht16k33Write(d.context, 0x0E);
        ht16k33Addressed(d.context, true);
        QCOMPARE(ht16k33Read(d.context), 0xAA);
        QCOMPARE(ht16k33Read(d.context), 0xBB);
        QCOMPARE(ht16k33Read(d.context), 0x00);
        QCOMPARE(d.value("ht/pointer"), 1.0);
    }

    // Without any addressing call the first byte still counts as a command, so a fresh state must
    // behave like one just addressed for writing.
    void htNeverAddressedTakesACommand()
    {
        Device d;
        ht16k33Write(d.context, 0x21);
        ht16k33Write(d.context, 0x42); // data now, at pointer 0
        QCOMPARE(d.value("ht/oscillator"), 1.0);
        QCOMPARE(int(d.state.bytes.value("ht/ram").at(0)), 0x42);
    }
};

QTEST_GUILESS_MAIN(Hd44780Test)
#include "tst_hd44780.moc"
