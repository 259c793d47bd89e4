// The I2C displays on the bus: the byte-level transfer from an Uno's A4/A5,
// the bit-level decoder in the display update, and what the displays show.
#include "ModelFixture.h"
#include "SketchCircuits.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/models/PeripheralSupport.h"

#include <QtTest>

using namespace studio::arduino;
using namespace modeltest;

namespace {

// `read` is the direction of the whole transaction and goes along with every word. A negative
// `data` leaves the key out, so 0 remains a byte that can be written.
QJsonObject request(const char *condition, int address, bool read = false, int data = -1)
{
    QJsonObject r{{"condition", condition}, {"address", address}, {"read", read}};
    if (data >= 0)
        r.insert("data", data);
    return r;
}

// Replies are compared as whole objects, so a reply carrying any additional key would not match
// either constant.
const QJsonObject kYes{{"ack", true}, {"data", 255}};
const QJsonObject kNo{{"ack", false}, {"data", 255}};

// An Uno whose A4/A5 reach the display "x" of `type`, powered at `volts`.
CircuitDocument display(const char *type, double volts = 5, const QJsonObject &parameters = {})
{
    CircuitDocument d = grounded();
    d.components.append(part("board", "arduino-uno"));
    d.components.append(with(part("x", QString::fromLatin1(type)), parameters));
    supply(d, "vcc", volts, "x:VCC");
    link(d, {{"x:GND", "g:gnd"}, {"board:GND", "g:gnd"}, {"board:A4", "x:SDA"}, {"board:A5", "x:SCL"}});
    return d;
}

// Keeps one circuit, its solver and the latest solution together, so that a test can mix bus
// words, supply changes and solves on one continuing state. `last` changes in step() alone: after
// a transfer it still shows the display as it was before.
struct Bench
{
    CircuitDocument d;
    CircuitSolver solver;
    CircuitSolution last;

    explicit Bench(CircuitDocument doc)
        : d(std::move(doc))
    {
        // The first solve happens at construction, so every transfer in these tests meets a
        // circuit that has already been solved once.
        step();
    }

    // `inputs` maps pin keys to forced voltages for this one solve. A pin left out is not driven,
    // which is how the bit-level tests release SDA.
    CircuitSolution step(const QMap<QString, double> &inputs = {})
    {
        last = solver.solve(d, inputs, 0.001, {});
        if (!last.ok)
            qWarning("%s", qPrintable(last.message));
        return last;
    }
    // Changes the parameter without solving, so callers follow it with step() before they look at
    // the effect.
    void supply(double volts)
    {
        for (CircuitComponent &c : d.components) {
            if (c.id == QLatin1String("vcc"))
                c.parameters.insert("voltage", volts);
        }
    }
    QJsonObject send(const QJsonObject &r) { return solver.transferI2c(d, "board", r); }
    // One write transaction of the given bytes; true when all were acknowledged.
    bool write(int address, std::initializer_list<int> bytes) { return write(address, QList<int>(bytes)); }
    bool write(int address, const QList<int> &bytes)
    {
        bool ok = send(request("start", address)) == kYes;
        // send() stands before `&& ok`, so the remaining bytes still go out after a refusal. With
        // the order reversed, the first refused byte would cut the transaction short.
        for (int b : bytes)
            ok = send(request("write", address, false, b)) == kYes && ok;
        send(request("stop", address));
        return ok;
    }
    double state(const char *key) const
    {
        // A key that was not stored comes back as NaN, which several tests use as proof that a
        // command did not run.
        return solver.componentStates.value("x").values.value(QString::fromLatin1(key), qQNaN());
    }
    QString text() const { return last.texts.value("x"); }
};

// The backpack's byte for one nibble: D4..D7, backlight, RS, E.
void lcdNibble(QList<int> &out, int nibble, bool rs)
{
    // The nibble goes in the upper four bits, 0x08 is the backlight, 0x04 is E and 0x01 is RS.
    // Nibble 4 as a character gives 0x49, sent as 0x4D and then 0x49: the controller takes the
    // nibble when E falls, so the byte with E high must come first.
    const int b = (nibble << 4) | 0x08 | (rs ? 1 : 0);
    out << (b | 0x04) << b;
}

QList<int> lcdStartUpBytes(const QByteArray &line1, const QByteArray &line2)
{
    QList<int> out;
    // The controller starts in eight-bit mode, where each pulse of E is a whole command. That is
    // why these four go out as single nibbles: three times 3 to synchronise, then 2 to switch to
    // four-bit mode. From there on a byte takes two nibbles.
    for (int n : {0x3, 0x3, 0x3, 0x2})
        lcdNibble(out, n, false);
    // High nibble first, as four-bit mode requires. Each byte therefore costs four bytes on the
    // bus.
    auto send = [&out](int byte, bool rs) {
        lcdNibble(out, byte >> 4, rs);
        lcdNibble(out, byte & 0x0F, rs);
    };
    // Two lines in four-bit mode, display on without a cursor, move right after each character,
    // clear.
    for (int c : {0x28, 0x0C, 0x06, 0x01})
        send(c, false);
    // The cast keeps a character above 0x7F from becoming a negative int, whose shifted high
    // nibble would spill over the control bits.
    for (char ch : line1)
        send(quint8(ch), true);
    // 0xC0 is the set-address command 0x80 with address 0x40, where the second line begins.
    send(0xC0, false);
    for (char ch : line2)
        send(quint8(ch), true);
    return out;
}

// Events written "s27" (start, write), "r70" (start, read), "w3c" (a byte
// written), "d" (a byte read) and "p" (stop), each to `address`.
QList<QJsonObject> busEvents(const QString &text)
{
    QList<QJsonObject> out;
    // The address of the latest "s" or "r" is carried on to the words after it, so a text has to
    // begin with one of those two. "s70 w00 p" becomes a start, a write of 0 and a stop, each to
    // 0x70.
    int address = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = word.at(0);
        // Numbers are hexadecimal without a prefix; a bare "d" or "p" has none and takes 0, which
        // is not used.
        const int number = word.size() > 1 ? word.mid(1).toInt(nullptr, 16) : 0;
        if (kind == QLatin1Char('s') || kind == QLatin1Char('r')) {
            address = number;
            out << request("start", address, kind == QLatin1Char('r'));
        } else if (kind == QLatin1Char('w')) {
            out << request("write", address, false, number);
        } else if (kind == QLatin1Char('d')) {
            out << request("read", address, true);
        } else {
            out << request("stop", address);
        }
    }
    return out;
}

// The model families' own transfers with any "no settle needed" mark taken
// out, so that the solver settles after every acknowledgement.
I2cDeviceHandlers alwaysSettling()
{
    const auto strip = [](QJsonObject answer) {
        answer.remove(QStringLiteral("keepsPins"));
        return answer;
    };
    // Both handlers hold their own copy of `strip`, so they stay usable after this function
    // returns.
    return {[strip](const CircuitModelContext &c, const QJsonObject &r) { return strip(digitalI2cTransfer(c, r)); },
            [strip](const CircuitModelContext &c, const QJsonObject &r) { return strip(peripheralI2cTransfer(c, r)); }};
}

bool sameStates(const QMap<QString, CircuitModelState> &a, const QMap<QString, CircuitModelState> &b)
{
    // Equal key lists are checked first. Otherwise a component present in `b` alone would go
    // unnoticed, and one missing from `b` would be compared with a default state.
    if (a.keys() != b.keys())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const CircuitModelState &o = b.value(it.key());
        if (it->values != o.values || it->texts != o.texts || it->bytes != o.bytes)
            return false;
    }
    return true;
}

} // namespace

class PeripheralBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({}); }

    void addressing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("acknowledged");
        QTest::newRow("backpack 0x27") << "lcd-16x2-i2c" << QJsonObject{} << 0x27 << true;
        QTest::newRow("backpack 0x20") << "lcd-16x2-i2c" << QJsonObject{} << 0x20 << false;
        QTest::newRow("ht16k33 0x70") << "seven-segment-four" << QJsonObject{} << 0x70 << true;
        // 113 is 0x71, so the wrong address asked for here differs from the right one in a single
        // bit.
        QTest::newRow("ht16k33 set to 113, asked 0x70")
            << "seven-segment-four" << QJsonObject{{"address", 113}} << 0x70 << false;
        QTest::newRow("ht16k33 set to 113") << "seven-segment-four" << QJsonObject{{"address", 113}} << 113 << true;
    }

    void addressing()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, parameters);
        QFETCH(int, address);
        QFETCH(bool, acknowledged);
        Bench b(display(type.toLatin1().constData(), 5, parameters));
        QCOMPARE(b.send(request("start", address)), acknowledged ? kYes : kNo);
        QCOMPARE(b.state("bridge/addressed"), acknowledged ? 1.0 : 0.0);
        // The byte is sent even when the start was refused: a display that was not addressed must
        // refuse it too and must not act on it. 0x21 would switch the oscillator on, which leaves
        // a trace in the state.
        QCOMPARE(b.send(request("write", address, false, 0x21)), acknowledged ? kYes : kNo);
        // QCOMPARE treats two NaN values as equal, so the refused rows pass when the key is
        // absent.
        if (type == QLatin1String("seven-segment-four"))
            QCOMPARE(b.state("ht/oscillator"), acknowledged ? 1.0 : qQNaN()); // addressed ran only when matched
        QCOMPARE(b.send(request("stop", address)), kYes);                     // a stop is always acknowledged
        QCOMPARE(b.state("bridge/addressed"), 0.0);
    }

    void transactionDirection_data()
    {
        QTest::addColumn<bool>("reading");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("acknowledged");
        QTest::newRow("read in a write") << false << "read" << false;
        QTest::newRow("write in a read") << true << "write" << false;
        QTest::newRow("read in a read") << true << "read" << true;
        QTest::newRow("another word") << false << "restart" << false;
    }

    // The direction given by the start holds for the transaction, and a byte going the other way
    // is refused. The message repeats the same "read" flag as the start, so it is the condition
    // word alone that disagrees.
    void transactionDirection()
    {
        QFETCH(bool, reading);
        QFETCH(QString, condition);
        QFETCH(bool, acknowledged);
        Bench b(display("seven-segment-four"));
        QCOMPARE(b.send(request("start", 0x70, reading)), kYes);
        const QJsonObject reply =
            b.send(QJsonObject{{"condition", condition}, {"address", 0x70}, {"read", reading}, {"data", 1}});
        // The data is left out of the comparison, since this test concerns the direction and not
        // what the memory holds.
        QCOMPARE(reply.value("ack").toBool(), acknowledged);
    }

    void unpoweredRefusesAndClears_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("address");
        QTest::addColumn<double>("low");
        QTest::newRow("ht16k33 at 4.4 V") << "seven-segment-four" << 0x70 << 4.4;
        QTest::newRow("backpack at 2.6 V") << "lcd-16x2-i2c" << 0x27 << 2.6;
    }

    void unpoweredRefusesAndClears()
    {
        QFETCH(QString, type);
        QFETCH(int, address);
        QFETCH(double, low);
        Bench b(display(type.toLatin1().constData()));
        // An acknowledged start comes first, so there is a mark that the loss of power has to
        // clear.
        QCOMPARE(b.send(request("start", address)), kYes);
        b.supply(low);
        b.step();
        // The stop is refused here as well, unlike at full supply, where even a display that was
        // not addressed acknowledges it.
        for (const char *condition : {"start", "write", "read", "stop"})
            QCOMPARE(b.send(request(condition, address)), kNo);
        QCOMPARE(b.state("bridge/addressed"), 0.0);
    }

    void ht16k33ShowsDigits()
    {
        Bench b(display("seven-segment-four"));
        // 0x21 starts the oscillator and 0x81 turns the display on. 0xE7 sets brightness 7, which
        // is reported as (7 + 1) / 16 = 0.5.
        QVERIFY(b.write(0x70, {0x21}));
        QVERIFY(b.write(0x70, {0x81}));
        QVERIFY(b.write(0x70, {0xE7}));
        // The first byte sets the memory pointer to 0 and the others fill memory upwards from
        // there. The digits sit at 0, 2, 6 and 8 with the colon at 4, so 0x02 is the colon and
        // 0x66 is the last digit, "4".
        QVERIFY(b.write(0x70, {0x00, 0x06, 0x00, 0x5B, 0x00, 0x02, 0x00, 0x4F, 0x00, 0x66}));
        b.step();
        QCOMPARE(b.text(), QStringLiteral("1234"));
        QCOMPARE(value(b.last, "x/colon"), 1.0);
        QCOMPARE(value(b.last, "x/digit3"), double(0x66));
        QCOMPARE(value(b.last, "x"), 0.5);
        // Reading back from pointer 0.
        QVERIFY(b.write(0x70, {0x00}));
        QCOMPARE(b.send(request("start", 0x70, true)), kYes);
        QCOMPARE(b.send(request("read", 0x70, true)), (QJsonObject{{"ack", true}, {"data", 0x06}}));
    }

    // Two displays of each kind on one bus, each with its own address and
    // content: every part's results stay its own, pass after pass.
    void displaysOnOneBusKeepTheirOwnResults()
    {
        // "x" keeps the default 0x70 and "p" the default 0x27, while "y" and "q" are set to 0x71
        // and 0x26. Each kind thus appears twice with neighbouring addresses.
        CircuitDocument d = grounded();
        d.components.append(part("board", "arduino-uno"));
        d.components.append(part("x", "seven-segment-four"));
        d.components.append(with(part("y", "seven-segment-four"), {{"address", 0x71}}));
        d.components.append(part("p", "lcd-16x2-i2c"));
        d.components.append(with(part("q", "lcd-16x2-i2c"), {{"address", 0x26}}));
        supply(d, "vcc", 5, "x:VCC");
        link(d, {{"board:GND", "g:gnd"}});
        link(d, {{"x:GND", "g:gnd"}, {"x:SDA", "board:A4"}, {"x:SCL", "board:A5"}});
        for (const char *id : {"y", "p", "q"}) {
            const QByteArray n(id);
            const QByteArray gnd = n + ":GND", vcc = n + ":VCC", sda = n + ":SDA", scl = n + ":SCL";
            link(d, {{gnd, "g:gnd"}, {vcc, "x:VCC"}, {sda, "board:A4"}, {scl, "board:A5"}});
        }
        Bench b(d);
        for (int address : {0x70, 0x71})
            QVERIFY(b.write(address, {0x21}) && b.write(address, {0x81}));
        QVERIFY(b.write(0x70, {0x00, 0x06, 0x00, 0x5B, 0x00, 0x00, 0x00, 0x4F, 0x00, 0x66}));
        // These patterns spell 0, 7, 8 and 9 with the colon lit, so digits and colon both differ
        // from those of "x".
        QVERIFY(b.write(0x71, {0x00, 0x3F, 0x00, 0x07, 0x00, 0x02, 0x00, 0x7F, 0x00, 0x6F}));
        QVERIFY(b.write(0x27, lcdStartUpBytes("Hello", "World")));
        QVERIFY(b.write(0x26, lcdStartUpBytes("Good", "bye")));
        // Repeated solves would show results that leak from one display to the next or fade after
        // the first pass. The LCD text is padded to 16 characters a line.
        for (int pass = 0; pass < 3; ++pass) {
            b.step();
            QCOMPARE(b.last.texts.value("x"), QStringLiteral("1234"));
            QCOMPARE(b.last.texts.value("y"), QStringLiteral("0789"));
            QCOMPARE(value(b.last, "x/digit0"), double(0x06));
            QCOMPARE(value(b.last, "y/digit0"), double(0x3F));
            QCOMPARE(value(b.last, "x/colon"), 0.0);
            QCOMPARE(value(b.last, "y/colon"), 1.0);
            QCOMPARE(b.last.texts.value("p"), QStringLiteral("Hello           \nWorld           "));
            QCOMPARE(b.last.texts.value("q"), QStringLiteral("Good            \nbye             "));
        }
    }

    // The address a display answers follows its parameter from one pass to
    // the next, and an address out of range fails every solve.
    void addressFollowsItsParameter()
    {
        Bench b(display("seven-segment-four"));
        // Starts the oscillator under the old address. After the move, 0x70 must be refused and
        // 0x72 accepted by the same display.
        QVERIFY(b.write(0x70, {0x21}));
        b.step();
        for (CircuitComponent &c : b.d.components) {
            if (c.id == QLatin1String("x"))
                c.parameters.insert("address", 0x72);
        }
        b.step();
        QVERIFY(b.last.ok);
        QVERIFY(!b.write(0x70, {0x81}));
        QVERIFY(b.write(0x72, {0x81}));
        b.step();
        QCOMPARE(b.state("ht/display"), 1.0);
        for (CircuitComponent &c : b.d.components) {
            // 200 does not fit the seven bits of a bus address.
            if (c.id == QLatin1String("x"))
                c.parameters.insert("address", 200);
        }
        for (int pass = 0; pass < 2; ++pass) {
            // step() prints the solver's message when a solve fails. Each expected warning covers
            // one message, so it has to be registered anew in every pass; one that did not appear
            // would fail the test.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("address")));
            QVERIFY(!b.step().ok);
        }
    }

    void ht16k33Characters_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("shown");
        // 0x86 is the pattern 0x06 of "1" with the point bit 0x80 added; the point must not change
        // the character.
        QTest::newRow("1 with point") << 0x86 << "1";
        QTest::newRow("middle bar") << 0x40 << "-";
        QTest::newRow("blank") << 0x00 << " ";
        // A lit pattern that stands for none of the known characters is shown as a question mark,
        // to keep it apart from a blank.
        QTest::newRow("unknown") << 0x77 << "?";
        QTest::newRow("8") << 0x7F << "8";
    }

    void ht16k33Characters()
    {
        QFETCH(int, byte);
        QFETCH(QString, shown);
        Bench b(display("seven-segment-four"));
        b.write(0x70, {0x21});
        b.write(0x70, {0x81});
        // Only the first digit is written, so the other three positions stay blank and give the
        // three spaces expected below.
        b.write(0x70, {0x00, byte});
        b.step();
        QCOMPARE(b.text(), shown + QStringLiteral("   "));
    }

    void ht16k33Blinks_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("lit");
        // The digits are lit in the first half of each period. At 2 Hz the period is 0.5 s, so 0.2
        // s is lit and 0.3 s is dark; at 0.5 Hz the first whole second is lit, so 0.9 s still is.
        QTest::newRow("2 Hz at 0.3 s") << 0x83 << 0.3 << false;
        QTest::newRow("2 Hz at 0.2 s") << 0x83 << 0.2 << true;
        QTest::newRow("1 Hz at 0.6 s") << 0x85 << 0.6 << false;
        QTest::newRow("0.5 Hz at 0.9 s") << 0x87 << 0.9 << true;
        QTest::newRow("steady at 0.3 s") << 0x81 << 0.3 << true;
    }

    void ht16k33Blinks()
    {
        QFETCH(int, command);
        QFETCH(double, time);
        QFETCH(bool, lit);
        Bench b(display("seven-segment-four"));
        b.write(0x70, {0x21});
        b.write(0x70, {command});
        b.write(0x70, {0x00, 0x06});
        // The step adds 0.001 s, so the clock is set that much earlier and the solve lands on
        // `time`.
        b.solver.time = time - 0.001;
        b.step();
        QCOMPARE(b.text(), lit ? QStringLiteral("1   ") : QStringLiteral("    "));
        // In the dark half the reported segments are 0 too, not just the text.
        QCOMPARE(value(b.last, "x/digit0"), lit ? 6.0 : 0.0);
    }

    void ht16k33LosesRamWithPower()
    {
        Bench b(display("seven-segment-four"));
        b.write(0x70, {0x21});
        b.write(0x70, {0x81});
        // Brightness 3 of 15 is set so that the return to 15 after the power loss can be seen.
        b.write(0x70, {0xE3});
        b.write(0x70, {0x00, 0x06});
        b.supply(4.0);
        b.step();
        QCOMPARE(value(b.last, "x"), 0.0);
        // Without power the text is empty. Once power is back it is four spaces, although the
        // display has not been switched on again.
        QCOMPARE(b.text(), QString());
        b.supply(5.0);
        b.step();
        QCOMPARE(b.text(), QStringLiteral("    "));
        QCOMPARE(b.state("ht/brightness"), 15.0);
        // The reset also stopped the oscillator and switched the display off, so both commands are
        // needed again before any brightness shows: (15 + 1) / 16 = 1.
        b.write(0x70, {0x21});
        b.write(0x70, {0x81});
        b.step();
        QCOMPARE(value(b.last, "x"), 1.0);
    }

    void backpackShowsTwoLines()
    {
        Bench b(display("lcd-16x2-i2c"));
        QCOMPARE(b.send(request("start", 0x27)), kYes);
        // 68 bytes in one transaction: 8 for the single nibbles, 16 for the commands, 20 for each
        // word and 4 for the jump to line two. Each must be acknowledged.
        for (int byte : lcdStartUpBytes("Hello", "World"))
            QCOMPARE(b.send(request("write", 0x27, false, byte)), kYes);
        b.send(request("stop", 0x27));
        b.step();
        QCOMPARE(b.text(), QStringLiteral("Hello           \nWorld           "));
        QCOMPARE(value(b.last, "x"), 1.0);
        QCOMPARE(b.state("lcd/fourBit"), 1.0);
    }

    void backpackResetsOnPowerLoss()
    {
        Bench b(display("lcd-16x2-i2c"));
        b.send(request("start", 0x27));
        for (int byte : lcdStartUpBytes("Hi", ""))
            b.send(request("write", 0x27, false, byte));
        b.send(request("stop", 0x27));
        b.supply(2.0);
        b.step();
        QCOMPARE(b.text(), QString());
        b.supply(5.0);
        b.step();
        QCOMPARE(value(b.last, "x"), 0.0); // display off after the reset
        // Four-bit mode is lost as well, so text would need the whole start-up sequence again.
        QCOMPARE(b.state("lcd/fourBit"), 0.0);
    }

    void bitLevelWriteReachesTheDriver()
    {
        // Bit-banged on the display's own pins: start, 0x70 << 1, 0x21, stop.
        Bench b(display("seven-segment-four"));
        // Taking the board's wires off leaves the display's SDA and SCL to the forced inputs
        // alone.
        b.d.wires.erase(std::remove_if(b.d.wires.begin(), b.d.wires.end(),
                                       [](const CircuitWire &w) { return w.from.component == "board"; }),
                        b.d.wires.end());
        int acks = 0;
        // A high SDA is left out of the inputs and not forced to 5 V; a forced pin could not show
        // the display pulling it low.
        auto sample = [&b](bool scl, bool sda) {
            QMap<QString, double> in;
            in.insert("x:SCL", scl ? 5 : 0);
            if (!sda)
                in.insert("x:SDA", 0);
            b.step(in);
        };
        // SDA changes while SCL is low, as the bus requires. On the ninth clock SDA is released,
        // and a level below 0.5 V is counted as an acknowledge.
        auto byte = [&](int value) {
            for (int i = 7; i >= 0; --i) {
                const bool bit = (value >> i) & 1;
                sample(false, bit);
                sample(true, bit);
                sample(false, bit);
            }
            sample(false, true);
            sample(true, true);
            if (voltage(b.last, "x:SDA") < 0.5)
                ++acks;
            sample(false, true);
        };
        sample(true, true);
        // SDA falls under a high SCL for the START; the last two samples before the checks raise
        // it under a high SCL for the STOP.
        sample(true, false);
        sample(false, false);
        byte(0x70 << 1);
        byte(0x21);
        sample(false, false);
        sample(true, false);
        sample(true, true);
        // One acknowledge for the address byte 0xE0 and one for the command.
        QCOMPARE(acks, 2);
        QCOMPARE(b.state("ht/oscillator"), 1.0);
    }

    void bitLevelSilencedUnderAByteLevelStart()
    {
        Bench b(display("seven-segment-four"));
        // The board stays wired here, because the start goes through it. The same bits as in the
        // test above then follow on the pins.
        QCOMPARE(b.send(request("start", 0x70)), kYes);
        auto sample = [&b](bool scl, bool sda) {
            QMap<QString, double> in;
            in.insert("x:SCL", scl ? 5 : 0);
            if (!sda)
                in.insert("x:SDA", 0);
            b.step(in);
            return voltage(b.last, "x:SDA");
        };
        sample(true, true);
        sample(true, false);
        sample(false, false);
        double lowest = 5;
        for (int value : {0x70 << 1, 0x21}) {
            for (int i = 7; i >= 0; --i) {
                sample(false, (value >> i) & 1);
                sample(true, (value >> i) & 1);
                sample(false, (value >> i) & 1);
            }
            sample(false, true);
            // The ninth clock is where an acknowledge would pull SDA down, so the lowest level
            // over both bytes shows whether the decoder answered.
            lowest = std::min(lowest, sample(true, true));
            sample(false, true);
        }
        QVERIFY2(lowest > 4.5, qPrintable(QString::number(lowest)));
        // An absent key shows that 0x21 was not carried out by the decoder.
        QVERIFY(std::isnan(b.state("ht/oscillator")));
    }

    // A display's byte changes only what it shows, so its transfer skips
    // the settle; the solver's state must be what a settle would have left,
    // and so must every solve after it.
    void transfersSettleOnlyWhenPinsMove_data()
    {
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("events");
        QTest::addColumn<bool>("pulledFirst"); // the matrix's bit decoder holds SDA low before
        QTest::addColumn<int>("solves");       // the transfers' own settles
        for (const char *board : {"uno", "mega"}) {
            const QString b = QString::fromLatin1(board);
            const QByteArray n(board);
            QTest::newRow(n + ": backpack nibbles") << b << "s27 w3c w38 w2c w28 p" << false << 0;
            QTest::newRow(n + ": matrix digits and brightness") << b << "s70 w00 w06 w00 w5b p s70 we7 p" << false << 0;
            QTest::newRow(n + ": matrix read back") << b << "s70 w00 p r70 d d p" << false << 0;
            QTest::newRow(n + ": nobody at 0x50") << b << "s50 w01 p" << false << 0;
            // The six words for the expander at 0x20 settle once each, since its port can move
            // pins. The matrix words around them add nothing.
            QTest::newRow(n + ": expander between matrix bytes")
                << b << "s70 w21 p s20 w0f p r20 d p s70 w81 p" << false << 6;
        }
        QTest::newRow("uno: start while the matrix pulls SDA") << QString("uno") << "s70 w21 p" << true << 2;
    }

    void transfersSettleOnlyWhenPinsMove()
    {
        QFETCH(QString, board);
        QFETCH(QString, events);
        QFETCH(bool, pulledFirst);
        QFETCH(int, solves);
        // Two solvers run the same circuit and the same events and differ in their handlers alone,
        // so any difference between them comes from a skipped settle.
        const CircuitDocument d = sketchtest::i2cDevices(board);
        CircuitSolver skipping, settling;
        settling.setI2cDeviceHandlers(alwaysSettling());
        const QString sda = QString::fromLatin1(sketchtest::boardPin(board, "SDA"));
        const QString scl = QString::fromLatin1(sketchtest::boardPin(board, "SCL"));
        // Drives both solvers with the same levels. A line is forced to 0 or left out, so a device
        // can still hold a released line low.
        auto both = [&](bool sclHigh, bool sdaHigh) {
            QMap<QString, double> in;
            if (!sclHigh)
                in.insert(scl, 0);
            if (!sdaHigh)
                in.insert(sda, 0);
            const CircuitSolution a = skipping.solve(d, in, 5e-6, {});
            const CircuitSolution b = settling.solve(d, in, 5e-6, {});
            QVERIFY(a.ok && b.ok);
        };
        both(true, true);
        if (pulledFirst) {
            // START and 0x70 << 1 bit by bit; the matrix pulls SDA for its
            // acknowledge once SCL falls after the eighth bit.
            both(true, false);
            both(false, false);
            for (int i = 7; i >= 0; --i) {
                const bool bit = ((0x70 << 1) >> i) & 1;
                both(false, bit);
                both(true, bit);
            }
            // SCL falls after the eighth bit with SDA released, which leaves the matrix pulling
            // SDA when the transfers begin.
            both(false, true);
            QCOMPARE(skipping.componentStates.value("ht").values.value("i2c/low"), 1.0);
        }
        // Taken after the bit-level solves, so the difference counts what the transfers alone have
        // added.
        const int before = skipping.solveCount();
        for (const QJsonObject &event : busEvents(events))
            QCOMPARE(skipping.transferI2c(d, "board", event), settling.transferI2c(d, "board", event));
        QCOMPARE(skipping.solveCount() - before, solves);
        QVERIFY(sameStates(skipping.componentStates, settling.componentStates));
        QCOMPARE(skipping.lastVoltages, settling.lastVoltages);
        // A state that looks equal could still lead to other results later, so three more solves
        // are compared as well.
        for (int k = 0; k < 3; ++k) {
            const CircuitSolution a = skipping.solve(d, {}, 0.001, {});
            const CircuitSolution b = settling.solve(d, {}, 0.001, {});
            QCOMPARE(a.voltages, b.voltages);
            QCOMPARE(a.values, b.values);
            QCOMPARE(a.texts, b.texts);
        }
    }

    void warningsAreKeptOnce()
    {
        // The context is filled by hand with just the component, its definition and the solution
        // that collects the warnings; no solver runs.
        CircuitComponent component;
        component.id = "x";
        ComponentDefinition definition;
        definition.title = QStringLiteral("RGB-светодиод");
        CircuitSolution solution;
        CircuitModelContext c;
        c.component = &component;
        c.definition = &definition;
        c.solution = &solution;
        // The same text twice is kept once, and a different one is added after it. Each is
        // prefixed with the definition's title and a colon.
        addPeripheralWarning(c, QStringLiteral("один"));
        addPeripheralWarning(c, QStringLiteral("один"));
        addPeripheralWarning(c, QStringLiteral("два"));
        QCOMPARE(solution.warnings,
                 (QStringList{QStringLiteral("RGB-светодиод: один"), QStringLiteral("RGB-светодиод: два")}));
    }
};

QTEST_GUILESS_MAIN(PeripheralBusTest)
#include "tst_peripheralbus.moc"
