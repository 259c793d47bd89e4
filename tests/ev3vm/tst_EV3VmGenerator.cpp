// The generator: encodings, image layout, state from the configuration, and
// compiled programs checked by running them on the test VM.

#include "Ev3VmRun.h"

#include "ev3vm/EV3VmCompilerInternal.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace ev3test;
using namespace EV3VmCompiler;

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a test's JSON quietly
// runs that test with the default configuration.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Runs a C++-subset program whose first file-level variables are read back.
struct CppRun
{
    Vm vm;
    Result result;
    qint32 intAt(int offset) const { return vm.intAt(offset, 4); }
    float floatAt(int offset) const { return vm.floatAt(offset); }
};

} // namespace

// Qt Test calls each slot whose name ends in _data before the slot it is named after, then runs
// that slot once per row. The column types must match the QFETCH types exactly, and the rows must
// stream values in column order.
class TestEV3VmGenerator : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit at the edges where the encoding changes length: one byte for -32 to 31, then a
    // prefix byte 0x81, 0x82 or 0x83 followed by one, two or four little-endian bytes. Every
    // length is passed to QByteArray explicitly because the data may contain zero bytes.
    void constantEncodings_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("31") << 31 << QByteArray("\x1F", 1);
        // The short form keeps the low six bits in two's complement: -32 & 0x3F = 0x20.
        QTest::newRow("-32") << -32 << QByteArray("\x20", 1);
        QTest::newRow("0") << 0 << QByteArray("\x00", 1);
        // As a single byte, 32 would be 0x20, which is already the encoding of -32, so it needs
        // the prefixed form.
        QTest::newRow("32") << 32 << QByteArray("\x81\x20", 2);
        // -129 is one below what a signed byte holds; as 16 bits it is 0xFF7F, written low byte
        // first.
        QTest::newRow("-129") << -129 << QByteArray("\x82\x7F\xFF", 3);
        // 32768 is one more than a signed 16-bit value can hold, so the encoding goes straight to
        // four bytes.
        QTest::newRow("32768") << 32768 << QByteArray("\x83\x00\x80\x00\x00", 5);
        QTest::newRow("min") << int(INT32_MIN) << QByteArray("\x83\x00\x00\x00\x80", 5);
    }
    void constantEncodings()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeConstant(value), bytes);
    }

    // Checks float constants, the placing of variables, the limit on variable space and the type
    // names. The expected encodings depend on the order of allocation, since each variable takes
    // the next offset that suits its size.
    void floatsLocalsAndLimits()
    {
        // A float travels as its bit pattern in the four-byte integer form: 1.0f is 0x3F800000,
        // low byte first.
        QCOMPARE(floatConstant(1.0f).encoding, QByteArray("\x83\x00\x00\x80\x3F", 5));
        Compiler c(QJsonObject(), SourceMode::Cpp);
        // Offsets show in the low bits of the encoding. Bool takes byte 0, Int32 skips to 4 for
        // alignment, Int8 takes 8, and Int16 skips 9 and takes 10. That ends at byte 12, the value
        // checked below.
        QCOMPARE(allocateVariable(c, Bool).encoding, QByteArray("\x40", 1));
        QCOMPARE(allocateVariable(c, Int32).encoding, QByteArray("\x44", 1));
        QCOMPARE(allocateVariable(c, Int8).encoding, QByteArray("\x48", 1));
        QCOMPARE(allocateVariable(c, Int16).encoding, QByteArray("\x4A", 1));
        QCOMPARE(c.localBytes, 12);
        // Offset 32 no longer fits the one-byte form used above, so the offset moves to its own
        // byte after 0xC1; 256 needs two bytes after 0xC2, low byte first.
        QCOMPARE(encodeLocal(32), QByteArray("\xC1\x20", 2));
        QCOMPARE(encodeLocal(256), QByteArray("\xC2\x00\x01", 3));
        // Set by hand to reach the limit without thousands of allocations. A float takes 32764 up
        // to exactly 32768, which is still allowed; one more byte must throw.
        c.localBytes = 32764;
        allocateVariable(c, Float);
        QCOMPARE(c.localBytes, 32768);
        try {
            allocateVariable(c, Bool);
            QFAIL("no failure past 32768 bytes");
        } catch (const Unsupported &e) {
            QCOMPARE(e.message, QStringLiteral("слишком много переменных EV3"));
        }
        // Neither type can be given storage in a variable, so asking for it must throw instead of
        // reserving zero bytes.
        for (ValueType t : {Void, Text})
            QVERIFY_THROWS_EXCEPTION(Unsupported, allocateVariable(c, t));
        // Bytes 24 to 27 of the image hold the size of the variable area, rounded up to a multiple
        // of four: 5 becomes 8, and 8 stays 8.
        QCOMPARE(writeImage(QByteArray(1, 0x0A), 5).mid(24, 4), QByteArray("\x08\x00\x00\x00", 4));
        QCOMPARE(writeImage(QByteArray(1, 0x0A), 8).mid(24, 4), QByteArray("\x08\x00\x00\x00", 4));
        // Both floating types of C++ map to the one Float type. A name that is not known gives
        // Void instead of throwing, so callers have to check for it.
        QCOMPARE(typeCode("double"), Float);
        for (const char *n : {"unsigned", "::int", "ColorID"})
            QCOMPARE(typeCode(QString::fromLatin1(n)), Void);
    }

    // A jump is one opcode byte and a five-byte constant. Its offset counts from the end of the
    // instruction, so a jump to the place right after it has offset 0.
    void jumpOffsets()
    {
        Compiler c(QJsonObject(), SourceMode::Cpp);
        const int here = newLabel(c);
        // The jump is emitted before its label has a place, so its offset can be filled in only by
        // resolveJumps. This is why it keeps the four-byte form even for 0, which encodeConstant
        // would write as one byte: the code must not change length afterwards.
        emitJump(c, here);
        placeLabel(c, here);
        resolveJumps(c);
        QCOMPARE(c.code, QByteArray("\x40\x83\x00\x00\x00\x00", 6));

        Compiler back(QJsonObject(), SourceMode::Cpp);
        const int start = newLabel(back);
        placeLabel(back, start);
        // Ten bytes of filler plus the six bytes of the jump itself give a way back of 16 bytes,
        // and -16 is 0xFFFFFFF0.
        back.code.append(QByteArray(10, 0x0A));
        emitJump(back, start);
        resolveJumps(back);
        QCOMPARE(back.code.right(4), QByteArray("\xF0\xFF\xFF\xFF", 4));

        Compiler missing(QJsonObject(), SourceMode::Cpp);
        // The label is created but not placed; that can be noticed only when the jumps are
        // resolved, so resolveJumps is the call that throws.
        emitJump(missing, newLabel(missing));
        QVERIFY_THROWS_EXCEPTION(Unsupported, resolveJumps(missing));
    }

    // The code may hold 262144 bytes exactly. The buffer starts one short of that, so the first
    // emit fills it and the second one throws.
    void codeLimit()
    {
        Compiler c(QJsonObject(), SourceMode::Cpp);
        c.code = QByteArray(262143, 0x0A);
        emit(c, 0x0A);
        QCOMPARE(c.code.size(), 262144);
        QVERIFY_THROWS_EXCEPTION(Unsupported, emit(c, 0x0A));
    }

    // An empty C++ program is compared byte by byte, which pins down the whole header: 28 bytes,
    // then a single 0x0A as code. An empty BASIC program differs, since it reserves variables of
    // its own even when it has no statements.
    void emptyImageAndBasicHeader()
    {
        const Result empty = compileCpp(QStringLiteral("int main() { }"), QJsonObject());
        QCOMPARE(empty.image.toHex(' '),
                 QByteArray("4c 45 47 4f 1d 00 00 00 68 00 01 00 00 00 00 00 1c 00 00 00 00 00 00 00 "
                            "00 00 00 00 0a"));
        const Result basic = compileBasic(Program(), QJsonObject());
        QVERIFY2(!basic.image.isEmpty(), qPrintable(basic.error));
        // The 33 bytes of variables counted below, rounded up to a multiple of four as writeImage
        // does.
        QCOMPARE(quint8(basic.image[24]), quint8(36));
        Compiler c(QJsonObject(), SourceMode::Basic);
        // Builds the same program on a Compiler held by the test, because a Result does not give
        // access to the layout of the variables.
        c.generateImage(Program());
        QCOMPARE(c.localBytes, 33);
        // The first four bytes are taken before any sensor variable, so port 1 starts at byte 4.
        // The last variable is a single byte at 32, which brings the total to 33.
        QCOMPARE(c.sensors[0].modeVar.encoding, encodeLocal(4));
        QCOMPARE(c.sensors[3].deviceTypeVar.encoding, encodeLocal(32));
        Vm vm;
        QVERIFY(runImage(vm, basic.image));
    }

    // In the last two columns each character stands for one motor port, A to D from left to right,
    // with 1 for reversed or present. Rows that expect an error leave both empty because no
    // compiler is constructed to compare them with.
    void configuration_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("reversed");
        QTest::addColumn<QString>("present");
        // Without a motorDevices key all four motors count as present, while the empty list in the
        // next row means that none is.
        QTest::newRow("defaults") << QByteArray("{}") << 0 << QString() << "0000"
                                  << "1111";
        QTest::newRow("empty devices") << QByteArray(R"({"motorDevices": []})") << 0 << QString() << "0000"
                                       << "0000";
        QTest::newRow("device C") << QByteArray(R"({"motorDevices": [{"port": "C"}]})") << 0 << QString() << "0000"
                                  << "0010";
        // The reversal of the left side is applied after motorReverse and wins over it: B is
        // reversed although motorReverse says false.
        QTest::newRow("left reversal") << QByteArray(
            R"({"leftPort": "B", "reverseLeft": true, "motorReverse": {"B": false}})")
                                       << 0 << QString() << "0100"
                                       << "1111";
        // With both sides on one port the right side is applied last, so its false replaces the
        // true of the left side.
        QTest::newRow("right decides") << QByteArray(
            R"({"leftPort": "C", "rightPort": "C", "reverseLeft": true, "reverseRight": false})")
                                       << 0 << QString() << "0000"
                                       << "1111";
        // Motor names, sensor names and the built-in names share one set of constants, so a clash
        // between any two of them is an error. The following two rows take the names of a port and
        // of a button.
        QTest::newRow("motor and sensor named alike")
            << QByteArray(R"({"motorNames": {"A": "left"}, "sensorNames": {"1": "left"}})") << 0
            << "повторное имя порта left"
            << ""
            << "";
        QTest::newRow("motor named A") << QByteArray(R"({"motorNames": {"B": "A"}})") << 0 << "повторное имя порта A"
                                       << ""
                                       << "";
        QTest::newRow("sensor named Up") << QByteArray(R"({"sensors": [{"port": 2, "name": "Up"}]})") << 0
                                         << "повторное имя порта Up"
                                         << ""
                                         << "";
        // A value that is not a list is treated like a missing key, so all motors are present,
        // unlike with an empty list.
        QTest::newRow("devices of the wrong type") << QByteArray(R"({"motorDevices": "A"})") << 0 << QString() << "0000"
                                                   << "1111";
        // A name of spaces counts as blank as well as an empty one; neither may become a constant.
        QTest::newRow("blank names ignored")
            << QByteArray(R"({"motorNames": {"A": "  "}, "sensorNames": {"1": ""}})") << 0 << QString() << "0000"
            << "1111";
    }
    // Checks each configuration twice: on the Compiler directly, which throws, and through
    // compileCpp, which must turn the same failure into a Result with an error and no image.
    void configuration()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, mode);
        QFETCH(QString, error);
        QFETCH(QString, reversed);
        QFETCH(QString, present);
        const QJsonObject cfg = QJsonDocument::fromJson(config).object();
        try {
            Compiler c(cfg, SourceMode(mode));
            // Reached only when the constructor did not throw, so a row that expects an error
            // fails here. In the opposite case the catch below compares the message with an empty
            // string and fails there.
            QVERIFY2(error.isEmpty(), "no failure");
            QString r, p;
            for (int i = 0; i < 4; ++i) {
                r += c.motorReversed[i] ? '1' : '0';
                p += c.motorPresent[i] ? '1' : '0';
            }
            QCOMPARE(r, reversed);
            QCOMPARE(p, present);
        } catch (const Unsupported &e) {
            QCOMPARE(e.message, error);
        }
        if (!error.isEmpty()) {
            const Result r = compileCpp(QStringLiteral("int main() { }"), cfg);
            QVERIFY(r.image.isEmpty());
            QCOMPARE(r.error, error);
        }
    }

    void sensorEntries()
    {
        // Ports 0 and 5 are out of range and "2" is a string, not a number, so the first three
        // entries are skipped. If any of them were taken, port 1 or port 2 could show the type
        // touch.
        Compiler c(json(R"({"sensors": [{"port": 0, "type": "touch"}, {"port": 5, "type": "touch"},
                                         {"port": "2", "type": "touch"}, {"port": 2, "name": "arm", "type": "sonar"}]})"),
                   SourceMode::Cpp);
        QCOMPARE(c.sensors[1].type, QStringLiteral("sonar"));
        QVERIFY(c.sensors[0].type.isEmpty());
        // The name stands for the port number counted from 1, while the sensors array counts from
        // 0: port 2 is sensors[1].
        QCOMPARE(*c.namedConstants.value("arm").intConstant, 2);
        // Only the BASIC route turns the type sonar into ultrasonic here; the C++ compiler above
        // keeps the word as it was given.
        Compiler basic(json(R"({"sensors": [{"port": 2, "type": "sonar"}]})"), SourceMode::Basic);
        QCOMPARE(basic.sensors[1].type, QStringLiteral("ultrasonic"));
        // The number 7 is not a usable name, so the names in the sensors list are taken instead.
        // Two entries for the same port do not clash: the later one replaces the earlier, and arm
        // must leave no constant behind.
        Compiler fallback(
            json(R"({"sensorNames": {"2": 7}, "sensors": [{"port": 2, "name": "arm"}, {"port": 2, "name": "hand"}]})"),
            SourceMode::Cpp);
        QVERIFY(fallback.namedConstants.contains("hand"));
        QVERIFY(!fallback.namedConstants.contains("arm"));
        // A proper name in sensorNames comes before the one in the sensors list, which then is not
        // defined at all.
        Compiler renamed(json(R"({"sensorNames": {"2": "grip"}, "sensors": [{"port": 2, "name": "arm"}]})"),
                         SourceMode::Cpp);
        QVERIFY(renamed.namedConstants.contains("grip"));
        QVERIFY(!renamed.namedConstants.contains("arm"));
    }

    // Values computed by C++-subset programs, read from the first globals.
    void cppValues_data()
    {
        // Each body becomes the content of main with two globals, int r and float f, both 0 at the
        // start. isFloat tells which of them holds the result. The expected values need a decimal
        // point, since the column holds doubles and an int literal would not match its type.
        QTest::addColumn<QString>("body");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("isFloat");
        // Integer division gives 10 / 3 = 3, so the result is 2 + 12 - 3 = 11.
        QTest::newRow("precedence") << "r = 2 + 3 * 4 - 10 / 3;" << 11.0 << false;
        // Grouping from the right would give 20 - (5 - 3) = 18.
        QTest::newRow("left assoc") << "r = 20 - 5 - 3;" << 12.0 << false;
        // Division rounds towards zero, and the remainder in the next row takes the sign of the
        // dividend. The Python operators tested further down round down instead.
        QTest::newRow("truncating division") << "r = -7 / 2;" << -3.0 << false;
        QTest::newRow("remainder") << "r = -7 % 3;" << -1.0 << false;
        // 12 & 10 = 8 and 1 ^ 3 = 2, joined to 10.
        QTest::newRow("bits") << "r = (12 & 10) | (1 ^ 3) ;" << 10.0 << false;
        QTest::newRow("complement") << "r = ~5;" << -6.0 << false;
        // A constant is converted while compiling, and the static_cast row below does the same
        // from a variable while running. Both must cut towards zero, or a value would depend on
        // whether it could be folded.
        QTest::newRow("cast folds 2.9") << "r = (int)2.9;" << 2.0 << false;
        QTest::newRow("cast folds -2.9") << "r = int(-2.9);" << -2.0 << false;
        QTest::newRow("static_cast run time") << "float x = -2.75; r = static_cast<int>(x);" << -2.0 << false;
        QTest::newRow("conditional float") << "f = true ? 1 : 2.5;" << 1.0 << true;
        // The second conditional belongs to the else part: a is 0, so a + 1 is tested and 2 is
        // chosen.
        QTest::newRow("nested conditional") << "int a = 0; r = a ? 1 : a + 1 ? 2 : 3;" << 2.0 << false;
        QTest::newRow("short circuit and") << "int a = 0; bool b = a != 0 && 10 / a > 1; r = b;" << 0.0 << false;
        // A division by a constant zero must still compile, and the true left side must jump over
        // it. If the division ran, the program would end with r still 0.
        QTest::newRow("short circuit or") << "int a = 3; r = a == 3 || a / 0 == 1;" << 1.0 << false;
        QTest::newRow("float maths") << "f = 1.5f * 4 - 0.5;" << 5.5 << true;
        // The steps give 5, 8, 16, 15 and finally 15 % 4 = 3.
        QTest::newRow("compound") << "r = 5; r += 3; r *= 2; r -= 1; r %= 4;" << 3.0 << false;
        QTest::newRow("increment") << "r = 1; r++; ++r; r--;" << 2.0 << false;
        // continue must go to i++ and not to the condition, or i would stay at 3 for good. The sum
        // is 0 + 1 + 2 + 4 = 7.
        QTest::newRow("for loop") << "for (int i = 0; i < 5; i++) { if (i == 3) continue; r += i; }" << 7.0 << false;
        QTest::newRow("while break") << "while (true) { r++; if (r > 4) break; }" << 5.0 << false;
        // The counted loop of blocks_runtime.h: bounds read once, the limit excluded.
        const QString range =
            QStringLiteral("for (kv_ForRange k(%1); Visual::advance(k); ) { int i = Visual::value(k); %2 }");
        // Each pass appends the digit i + 1, so the result shows both the number of passes and
        // their order: 1, 12, 123, 1234.
        QTest::newRow("range loop") << range.arg("0, 4, 1", "r = r * 10 + i + 1;") << 1234.0 << false;
        // The limit stays a fraction: 0, 1 and 2 are below 2.5. Cutting it to 2 would lose the
        // last pass and give 12.
        QTest::newRow("range loop to a fraction") << range.arg("0, 2.5, 1", "r = r * 10 + i + 1;") << 123.0 << false;
        QTest::newRow("range loop backwards") << range.arg("3, 0, -1", "r = r * 10 + i;") << 321.0 << false;
        // A step of 0 means no passes at all, not an endless loop. r starts at 7 so that a single
        // pass would show.
        QTest::newRow("range loop of step 0") << "r = 7; " + range.arg("0, 3, 0", "r = 0;") << 7.0 << false;
        QTest::newRow("range loop leading away") << "r = 7; " + range.arg("0, 3, -1", "r = 0;") << 7.0 << false;
        // The step is made in the loop condition, so continue still moves on: 1, then 1 skipped,
        // then 13 and 134.
        QTest::newRow("range loop continue")
            << range.arg("0, 4, 1", "if (i == 1) continue; r = r * 10 + i + 1;") << 134.0 << false;
        // The body raises n to 10 in its first pass, yet the loop must stop after three.
        QTest::newRow("range loop limit read once")
            << "int n = 3; " + range.arg("0, n, 1", "n = 10; r++;") << 3.0 << false;
        QTest::newRow("do while") << "do { r += 2; } while (r < 7);" << 8.0 << false;
        // The inner r ends with its block, so r on the right is the local 9 again, while ::r
        // reaches the global behind it.
        QTest::newRow("shadowing") << "int r = 9; { int r = 4; } ::r = r;" << 9.0 << false;
        QTest::newRow("global through ::") << "r = 5; { int r = 4; ::r = ::r + r; }" << 9.0 << false;
        QTest::newRow("constant declaration") << "const int k = 5; r = k * k;" << 25.0 << false;
        // The leading zero makes 017 octal: 31 + 15 = 46.
        QTest::newRow("hex and octal") << "r = 0x1F + 017;" << 46.0 << false;
        QTest::newRow("min max") << "r = std::max(3, 8) - std::min(4, 2);" << 6.0 << false;
        QTest::newRow("sqrt") << "f = std::sqrt(2.25);" << 1.5 << true;
        // The argument is in radians. Taken as degrees it would give about 0.027 and not 1.
        QTest::newRow("sin radians") << "f = std::sin(1.5707964);" << 1.0 << true;
        QTest::newRow("pow") << "f = std::pow(2, 10);" << 1024.0 << true;
        // std::fmod keeps the sign of the dividend, while Modulo in the next rows takes that of
        // the divisor: -7 + 3 * 3 = 2 and 7 - 3 * 3 = -2.
        QTest::newRow("fmod") << "f = std::fmod(-7, 3);" << -1.0 << true;
        QTest::newRow("Modulo") << "f = Kelvaris::Modulo(-7, 3);" << 2.0 << true;
        QTest::newRow("Modulo negative divisor") << "f = Kelvaris::Modulo(7, -3);" << -2.0 << true;
        QTest::newRow("trunc") << "f = std::trunc(-2.7);" << -2.0 << true;
        // Half goes up here, to -2, where std::round would give -3. Motor values follow another
        // rule, shown in the rounding row of the motor tests.
        QTest::newRow("round") << "f = Kelvaris::Round(-2.5);" << -2.0 << true;
        QTest::newRow("sign") << "r = Sign(-4.5);" << -1.0 << false;
        QTest::newRow("milliseconds") << "r = Kelvaris::Milliseconds(1.5);" << 1500.0 << false;
        QTest::newRow("milliseconds run time") << "float s = 0.25; r = Kelvaris::Milliseconds(s);" << 250.0 << false;
        // The result has to be exactly 30, so the time counts from the start of the program and
        // nothing but the wait may add to it.
        QTest::newRow("Time after wait") << "Wait(30); r = Time();" << 30.0 << false;
    }
    void cppValues()
    {
        QFETCH(QString, body);
        QFETCH(double, expected);
        QFETCH(bool, isFloat);
        // With an empty configuration no sensor variables come before the globals, so r is at byte
        // 0 and f at byte 4. Changing the order or types of these two lines moves the offsets read
        // below.
        const QString source = QStringLiteral("int r = 0;\nfloat f = 0;\nint main() {\n%1\n}\n").arg(body);
        Vm vm;
        const Result result = compileCpp(source, QJsonObject());
        KV_RUN(vm, result);
        if (isFloat)
            QCOMPARE(vm.floatAt(4), float(expected));
        else
            QCOMPARE(vm.intAt(0, 4), qint32(expected));
    }

    // Python division and remainder as the Python route asks for them.
    void pythonOperators_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("expected");
        // Floor division rounds down: 7 / -2 = -3.5 gives -4. The remainder must fit that
        // quotient, as in 7 - (-2) * (-4) = -1 in the rows below.
        QTest::newRow("7 // -2") << "py//"
                                 << "7"
                                 << "-2" << -4.0;
        QTest::newRow("-7 // 2") << "py//"
                                 << "-7"
                                 << "2" << -4.0;
        // An exact quotient must not be lowered by one, which a correction based on the signs
        // alone would risk. The row 6 % 3 is its counterpart for the remainder.
        QTest::newRow("6 // 3") << "py//"
                                << "6"
                                << "3" << 2.0;
        QTest::newRow("7 % -2") << "py%"
                                << "7"
                                << "-2" << -1.0;
        QTest::newRow("-7 % 2") << "py%"
                                << "-7"
                                << "2" << 1.0;
        QTest::newRow("6 % 3") << "py%"
                               << "6"
                               << "3" << 0.0;
        QTest::newRow("7.5 % 2") << "py%"
                                 << "7.5"
                                 << "2" << 1.5;
        QTest::newRow("-7.5 // 2") << "py//"
                                   << "-7.5"
                                   << "2" << -4.0;
        QTest::newRow("7.5 % -2") << "py%"
                                  << "7.5"
                                  << "-2" << -0.5;
        // The single slash gives a float even for two integers, so the fraction is kept.
        QTest::newRow("7 / 2") << "py/"
                               << "7"
                               << "2" << 3.5;
    }
    void pythonOperators()
    {
        QFETCH(QString, op);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, expected);
        Program p;
        // An operand written with a point is read from its float variable and so worked out at run
        // time; one without a point goes in as an integer constant. This covers both routes with
        // one program. The three floats take bytes 0, 4 and 8, which puts r at 8.
        p.main = {declare("x", "float", num(a)), declare("y", "float", num(b)), declare("r", "float"),
                  assign("r", binary(op, a.contains('.') ? name("x") : num(a), b.contains('.') ? name("y") : num(b)))};
        Vm vm;
        KV_RUN(vm, compileProgram(p, QJsonObject()));
        QCOMPARE(vm.floatAt(8), float(expected));
    }

    // Run-time faults end the program with the driven motors stopped.
    void runTimeTraps_data()
    {
        // Each body must end the program before the statements that follow it in main. The bad
        // values are put in variables first, because several of them are refused while compiling
        // when written as constants, as the compile error rows show.
        QTest::addColumn<QString>("body");
        QTest::newRow("remainder by zero") << "int z = 0; r = 5 % z;";
        QTest::newRow("compound remainder by zero") << "int z = 0; r = 5; r %= z;";
        QTest::newRow("negative wait") << "int w = -5; Wait(w);";
        // Not a fault, but it leaves main by the same way, motors stopped included.
        QTest::newRow("return from main") << "return 0;";
        // 3e9 is above 2147483647, the largest int. The rows below reach the same check through
        // plain assignment and a cast.
        QTest::newRow("Integer of a huge float") << "float x = 3e9; r = Kelvaris::Integer(x);";
        QTest::newRow("negative seconds") << "float s = -1; r = Kelvaris::Milliseconds(s);";
        QTest::newRow("float beyond an int") << "float x = 3e9; r = x;";
        QTest::newRow("float below an int") << "float x = -3e9; r = (int)x;";
        // Float division by zero does not end the program; it gives a value that is not a number,
        // and storing that in an int does.
        QTest::newRow("not a number to an int") << "float z = 0; r = z / z;";
    }
    void runTimeTraps()
    {
        QFETCH(QString, body);
        const QString source =
            QStringLiteral(
                "int r = 0;\nint main() {\nSetMotorPower(A, C, 40);\n%1\nr = 77;\nSetMotorPower(B, 10);\n}\n")
                .arg(body);
        Vm vm;
        KV_RUN(vm, compileCpp(source, QJsonObject()));
        // r = 77 follows the body directly, so finding 77 would mean that the program went on.
        QVERIFY(vm.intAt(0, 4) != 77);
        // The outputs are a bit mask with A = 1, B = 2 and C = 4. The stop at the end covers all
        // ports that the program can drive, B included, although its command was not reached.
        QCOMPARE(vm.traffic.last(), QStringLiteral("STOP 7 1"));
        QVERIFY(!vm.traffic.contains(QStringLiteral("POWER 2 10")));
    }

    // An integer zero divisor shows its error and the line being run on the
    // brick's screen, then ends the program as the other traps do.
    void zeroDivisorShowsTheLine_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("line"); // 0: no error
        QTest::newRow("division") << "int z = 0;\nr = 5 / z;" << 5;
        QTest::newRow("remainder") << "int z = 0;\n\nr = 5 % z;" << 6;
        QTest::newRow("compound division") << "int z = 0; r = 5; r /= z;" << 4;
        // The line of the statement the division is in.
        QTest::newRow("in a condition") << "int z = 0;\nif (r == 0 &&\n    10 / z > 1)\n  r = 1;" << 5;
        QTest::newRow("divisor not zero") << "int z = 2;\nr = 5 / z;" << 0;
    }
    void zeroDivisorShowsTheLine()
    {
        QFETCH(QString, body);
        QFETCH(int, line);
        const QString source = QStringLiteral("int r = 0;\nint main() {\n"
                                              "SetMotorPower(A, 40);\n%1\nScreenText(0, 0, \"after\");\n"
                                              "SetMotorPower(B, 10);\n}\n")
                                   .arg(body);
        Vm vm;
        KV_RUN(vm, compileCpp(source, QJsonObject()));
        QStringList drawn;
        // Keeps what lies between the first and the last quote of each drawn text, so a quote
        // inside the text would survive.
        for (const QString &t : std::as_const(vm.traffic))
            if (t.startsWith(QLatin1String("DRAW 5 ")))
                drawn.append(t.section(QLatin1Char('"'), 1, -2));
        // A good divisor lets the program reach its own ScreenText, so that text alone is drawn
        // and the checks for a stopped program do not apply.
        if (line == 0) {
            QCOMPARE(drawn, QStringList{"after"});
            return;
        }
        // Comparing the whole list also proves that "after" was not drawn, so the program ended at
        // the division.
        QCOMPARE(drawn, (QStringList{"Division by zero", QStringLiteral("line %1").arg(line)}));
        QVERIFY(!vm.traffic.contains(QStringLiteral("POWER 2 10")));
        // The mask 3 is A and B together: B is stopped although it was not started.
        QCOMPARE(vm.traffic.last(), QStringLiteral("STOP 3 1"));
    }

    void pythonTraps_data()
    {
        QTest::addColumn<QString>("op");
        QTest::newRow("py/") << "py/";
        QTest::newRow("py//") << "py//";
        QTest::newRow("py%") << "py%";
    }
    void pythonTraps()
    {
        QFETCH(QString, op);
        Program p;
        // z and r take bytes 0 and 4. The last statement stores 9, so r still being 0 shows that
        // the program ended at the operator before it.
        p.main = {declare("z", "int", num("0")), declare("r", "int", num("0")),
                  expr(call("SetMotorPower", {name("B"), num("30")})), assign("r", binary(op, num("5"), name("z"))),
                  assign("r", num("9"))};
        Vm vm;
        KV_RUN(vm, compileProgram(p, QJsonObject()));
        QCOMPARE(vm.intAt(4, 4), 0);
        QCOMPARE(vm.traffic.last(), QStringLiteral("STOP 2 1"));
        // The same operators with a zero that is known while compiling give an error and no
        // program. The C++ route differs: its short circuit row compiles a / 0.
        p.main[3] = assign("r", binary(op, num("5"), num("0")));
        QCOMPARE(compileProgram(p, QJsonObject()).error, QStringLiteral("Деление на ноль."));
    }

    void pythonInt_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("ends");
        // The conversion cuts towards zero, unlike the // operator, which would round down to -4.
        QTest::newRow("-3.7") << "-3.7" << -3 << false;
        QTest::newRow("2.5") << "2.5" << 2 << false;
        QTest::newRow("3e9 at run time") << "3e9" << 0 << true;
    }
    void pythonInt()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        QFETCH(bool, ends);
        Program p;
        // x, at byte 0, is set to 1.0 by the last statement and serves as the mark that the
        // program ran to its end. r, at byte 4, takes the converted value.
        p.main = {declare("x", "float", num(value)), declare("r", "int", num("0")),
                  assign("r", Expression{EV3VmSyntax::CastExpression, "PythonInt", {name("x")}, 0}),
                  assign("x", num("1.0"))};
        Vm vm;
        KV_RUN(vm, compileProgram(p, QJsonObject()));
        QCOMPARE(vm.intAt(4, 4), expected);
        // If the conversion ended the program, x still has its first value, 3e9, and not 1.0.
        QCOMPARE(vm.floatAt(0) != 1.0f, ends);
        // 2147483648 is one more than the largest int. As a constant it is refused while
        // compiling; the 3e9 row gets past the compiler because the value comes from a variable.
        p.main[2] = assign("r", Expression{EV3VmSyntax::CastExpression, "PythonInt", {num("2147483648.0")}, 0});
        QCOMPARE(compileProgram(p, QJsonObject()).error, QStringLiteral("Число вне диапазона целого EV3."));
    }

    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("isFloat");
        // An exponent makes a float even without a point.
        QTest::newRow("1e3") << "1e3" << 1000.0 << true;
        QTest::newRow("2.f") << "2.f" << 2.0 << true;
        // The suffix alone does not make a float: without a point or an exponent the text is read
        // as the integer 7.
        QTest::newRow("7f") << "7f" << 7.0 << false;
        // 2 to the power of 32 fits no int, so compiling it throws; the other two columns are not
        // looked at in this row.
        QTest::newRow("4294967296") << "4294967296" << 0.0 << false;
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, isFloat);
        Compiler c(QJsonObject(), SourceMode::Python);
        try {
            const Operand o = compileExpression(c, num(text));
            QCOMPARE(bool(o.floatConstant), isFloat);
            QCOMPARE(o.floatConstant ? double(*o.floatConstant) : double(*o.intConstant), value);
        } catch (const Unsupported &e) {
            QCOMPARE(e.message, QStringLiteral("число ") + text);
        }
        // A float constant beyond the range of an int is not folded into an int constant, while
        // -2.9 is, cut to -2.
        QVERIFY(!convert(c, floatConstant(3e9f), Int32).intConstant);
        QCOMPARE(*convert(c, floatConstant(-2.9f), Int32).intConstant, -2);
    }

    void comparisonChain()
    {
        Program p;
        // One expression holds the whole chain, with the operators in a single string separated by
        // a space and one operand more than operators: 1 < x <= 5.
        Expression chain{EV3VmSyntax::ComparisonExpression, "< <=", {num("1"), name("x"), num("5")}, 0};
        p.main = {declare("x", "int", num("3")), declare("r", "bool"), assign("r", chain)};
        Vm vm;
        KV_RUN(vm, compileProgram(p, QJsonObject()));
        // r is a Bool right after the int x, so it is read as one byte at offset 4.
        QCOMPARE(vm.intAt(4, 1), 1);
        p.main[0] = declare("x", "int", num("0"));
        Vm second;
        KV_RUN(second, compileProgram(p, QJsonObject()));
        QCOMPARE(second.intAt(4, 1), 0);
    }

    // Each body fails while compiling, and the message names the construct, not the reason. Plain
    // literals in a QString column are read as UTF-8, so the Russian texts need no wrapping.
    void compileErrors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("float remainder") << "float f = 3 % 2.0;"
                                         << "операция %";
        QTest::newRow("float xor") << "float f = 1.5; int r = f ^ 1;"
                                   << "операция ^";
        // The complement of a float is reported under ^, the same text as for the row above.
        QTest::newRow("float complement") << "int r = ~2.5;"
                                          << "операция ^";
        // A compound assignment is reported by its operator without the equals sign.
        QTest::newRow("shift") << "int r = 1; r <<= 2;"
                               << "операция <<";
        QTest::newRow("branch types") << "int r = true ? 1 : A;"
                                      << "тип ветвей условного выражения";
        QTest::newRow("motor compared with int") << "bool b = A == 1;"
                                                 << "несовместимые типы";
        QTest::newRow("unknown name") << "int r = q;"
                                      << "имя q";
        QTest::newRow("constant assignment") << "const int k = 1; k = 2;"
                                             << "присваивание k";
        // Ports have to be known while compiling, so a variable cannot hold one, not even one with
        // a constant initial value.
        QTest::newRow("dynamic motor port") << "MotorPort m = A;"
                                            << "динамическое значение m";
        QTest::newRow("twice in a block") << "int a = 1; int a = 2;"
                                          << "повторное имя a";
        QTest::newRow("break outside") << "break;"
                                       << "выход вне цикла";
        // The local variable hides the command of the same name, so the call finds something that
        // cannot be called.
        QTest::newRow("call of a variable") << "int Time = 1; Time();"
                                            << "вызов Time";
        QTest::newRow("call of a port") << "A(1);"
                                        << "вызов A";
        QTest::newRow("unknown command") << "Foo(1);"
                                         << "команда Foo";
        QTest::newRow("basic name outside basic") << "BasicDelay(1);"
                                                  << "команда BasicDelay";
        // The command is as unknown as in the row with Foo(1), but a sensor port as argument is
        // looked at first, and S2 has no type in the empty configuration.
        QTest::newRow("sensor refuses") << "Foo(S2);"
                                        << "тип датчика S2";
        QTest::newRow("negative wait constant") << "Wait(-1);"
                                                << "отрицательное время ожидания";
        QTest::newRow("button integer") << "bool b = ButtonPressed(0);"
                                        << "кнопка EV3";
        QTest::newRow("tone frequency") << "PlayTone(100, 500);"
                                        << "частота звука EV3";
        // Both arguments need the same type, as with the C++ template; there is no widening of 1
        // to a float.
        QTest::newRow("min types") << "int r = std::min(1, 2.5);"
                                   << "тип аргументов std::min";
        QTest::newRow("seconds") << "int r = Kelvaris::Milliseconds(-1);"
                                 << "длительность в секундах";
        // 2147484 seconds are 2147484000 milliseconds, just past the int limit of 2147483647.
        QTest::newRow("seconds bound") << "int r = Kelvaris::Milliseconds(2147484);"
                                       << "длительность в секундах";
        QTest::newRow("integer bound") << "int r = Kelvaris::Integer(3e9);"
                                       << "число вне диапазона целого EV3";
        QTest::newRow("constant cast beyond an int") << "int r = (int)3e9;"
                                                     << "число вне диапазона целого EV3";
        QTest::newRow("screen text") << "ScreenText(0, 0, \"Привет\");"
                                     << "текст дисплея содержит символы вне стандартного шрифта EV3";
        // Five ports are listed here. The repeated A is not what is reported, so the number of
        // ports is checked before their being different.
        QTest::newRow("four ports") << "SetMotorPower(A, B, C, D, A, 50);"
                                    << "можно указать до четырёх моторных портов";
        QTest::newRow("same port twice") << "SetMotorSpeed(B, B, 30);"
                                         << "для списка моторов нужны разные порты";
        // SetMotorSpeed takes a list of ports, but MotorSpeed works on a single one.
        QTest::newRow("Motor with a list") << "MotorSpeed(B, C, 300);"
                                           << "MotorSpeed для списка моторов";
        QTest::newRow("negative motor time") << "SetMotorTime(B, 50, -5);"
                                             << "отрицательное время мотора";
        QTest::newRow("small angle") << "SetMotorDegrees(B, 30, 0.5);"
                                     << "поворот меньше одного градуса";
        // This one comes from the parser and not from the generator, so the message already
        // carries its line number. The form with a value, return 0, is accepted.
        QTest::newRow("return without value") << "return;"
                                              << "Строка 4. Ожидалось имя переменной или команды.";
    }
    void compileErrors()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        const QString source = QStringLiteral("int g = 0;\nint main() {\n\n%1\n}\n").arg(body);
        const Result result = compileCpp(source, QJsonObject());
        QVERIFY(result.image.isEmpty());
        QCOMPARE(result.error, error);
        // The body's line, syntax errors too ("Строка 4.").
        QCOMPARE(result.line, 4);
    }

    // Lines are set by hand on a tree that has no source text. An expression with a line of its
    // own is more exact than its statement, so the second program reports 3 and not 2.
    void errorLineFromTree()
    {
        Program p;
        Statement s = expr(call("Foo", {num("1")}));
        s.line = 12;
        p.main = {s};
        const Result r = compileProgram(p, QJsonObject());
        QCOMPARE(r.error, QStringLiteral("команда Foo"));
        QCOMPARE(r.line, 12);
        Expression inner = num("4294967296");
        inner.line = 3;
        Statement t = declare("x", "int", inner);
        t.line = 2;
        p.main = {t};
        const Result n = compileProgram(p, QJsonObject());
        QCOMPARE(n.error, QStringLiteral("число 4294967296"));
        QCOMPARE(n.line, 3);
    }

    // Calls are replaced by the body of the function, so a nested call needs its own copy of v:
    // twice(twice(3)) = 12, and Wait adds 5 to make 17. A user function also hides a command of
    // the same name, so no WAIT reaches the VM.
    void userFunctionsExpandInline()
    {
        EV3VmSyntax::Program p;
        QString error;
        QVERIFY2(
            EV3VmSyntax::parseGenerated(
                QStringLiteral("int r = 0;\nint twice(int v) { return v * 2; }\nvoid Wait(int ms) { r = r + ms; }\n"
                               "int main() { r = twice(twice(3)); Wait(5); }"),
                p, &error),
            qPrintable(error));
        Vm vm;
        KV_RUN(vm, compileProgram(p, QJsonObject()));
        QCOMPARE(vm.intAt(0, 4), 17);
        QVERIFY(!vm.traffic.contains(QStringLiteral("WAIT 5")));
        QVERIFY(
            EV3VmSyntax::parseGenerated(QStringLiteral("int f(int v) { return g(v); }\nint g(int v) { return f(v); }\n"
                                                       "int main() { int x = f(1); }"),
                                        p, &error));
        // Two functions that call each other parse without error, but expanding them would not
        // end, so the compiler has to refuse them.
        const Result recursive = compileProgram(p, QJsonObject());
        QVERIFY(recursive.image.isEmpty());
        QVERIFY2(recursive.error.startsWith(QStringLiteral("рекурсивный вызов")), qPrintable(recursive.error));
    }

    // Motor calls: the traffic on the outputs.
    void motors_data()
    {
        // Each entry is one operation on the outputs, with ports as a mask: A = 1, B = 2, C = 4, D
        // = 8. The last STOP in many rows is not from the body but from the end of the program,
        // which stops the motors it has driven with the brake on.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("traffic");
        const QByteArray none = "{}";
        QTest::newRow("stop all") << "StopAllMotors();" << none << QStringList{"STOP 15 1"};
        // A reversed port gets the opposite value; its polarity stays 1 like that of the others.
        // START is sent once for both ports, after both have their power.
        QTest::newRow("power with reversal")
            << "SetMotorPower(A, B, 50);" << QByteArray(R"({"motorReverse": {"B": true}})")
            << QStringList{"POLARITY 3 1", "POWER 1 50", "POWER 2 -50", "START 3", "STOP 3 1"};
        QTest::newRow("speed clamped") << "SetMotorSpeed(B, 150);" << none
                                       << QStringList{"POLARITY 2 1", "SPEED 2 100", "START 2", "STOP 2 1"};
        // The limit holds after the sign is changed: 150 on a reversed port gives -100.
        QTest::newRow("reversed clamped") << "SetMotorSpeed(B, 150);" << QByteArray(R"({"motorReverse": {"B": true}})")
                                          << QStringList{"POLARITY 2 1", "SPEED 2 -100", "START 2", "STOP 2 1"};
        // Halves go away from zero on both sides, -3.5 to -4 and 2.5 to 3. The next row checks
        // that a value known only at run time follows the same rule.
        QTest::newRow("rounding") << "SetMotorPower(A, -3.5); SetMotorPower(A, 2.5);" << none
                                  << QStringList{"POLARITY 1 1", "POWER 1 -4", "START 1", "POLARITY 1 1",
                                                 "POWER 1 3",    "START 1",    "STOP 1 1"};
        QTest::newRow("run-time value rounded") << "float p = 12.5; SetMotorPower(A, p);" << none
                                                << QStringList{"POLARITY 1 1", "POWER 1 13", "START 1", "STOP 1 1"};
        // The speed is turned into a percentage that depends on the type of motor: 525 is 50 % of
        // 1050 for the default type and 35 % of 1500 for the medium one in the next row.
        QTest::newRow("MotorSpeed large")
            << "MotorSpeed(B, 525);" << none << QStringList{"POLARITY 2 1", "SPEED 2 50", "START 2", "STOP 2 1"};
        QTest::newRow("MotorSpeed medium") << "MotorSpeed(B, 525);" << QByteArray(R"({"motorTypes": {"B": "medium"}})")
                                           << QStringList{"POLARITY 2 1", "SPEED 2 35", "START 2", "STOP 2 1"};
        // With no time to run, the motor must not be started even for a moment, so neither SPEED
        // nor START appears.
        QTest::newRow("time zero") << "SetMotorTime(B, 50, 0);" << none << QStringList{"STOP 2 1"};
        // The last argument turns off the brake for the stop after the wait, but the end of the
        // program still stops the port with the brake.
        QTest::newRow("time") << "SetMotorTime(B, 50, 200, false);" << none
                              << QStringList{"POLARITY 2 1", "SPEED 2 50", "START 2",
                                             "WAIT 200",     "STOP 2 0",   "STOP 2 1"};
        // The sign of the speed is dropped and the sign of the angle sets the direction: -30 with
        // 90 degrees runs at 30, and in the next row 30 with -90 runs at -30.
        QTest::newRow("degrees forward") << "SetMotorDegrees(B, -30, 90);" << none
                                         << QStringList{"POLARITY 2 1", "STEP_SPEED 2 30 0 90 0 1", "READY 2",
                                                        "STOP 2 1"};
        QTest::newRow("degrees backward")
            << "SetMotorDegrees(B, 30, -90);" << none
            << QStringList{"POLARITY 2 1", "STEP_SPEED 2 -30 0 90 0 1", "READY 2", "STOP 2 1"};
        // The last argument is false, so the program does not wait and no READY appears. The
        // reversed port C turns the other way through the sign of its speed.
        QTest::newRow("degrees reversed port")
            << "SetMotorDegrees(B, C, 30, 90, true, false);" << QByteArray(R"({"motorReverse": {"C": true}})")
            << QStringList{"POLARITY 6 1", "STEP_SPEED 2 30 0 90 0 1", "STEP_SPEED 4 -30 0 90 0 1", "STOP 6 1"};
        // At speed 0 the angle would not be reached and waiting for it would not end, so the
        // command becomes a stop. The second STOP is that of the program's end.
        QTest::newRow("degrees speed zero")
            << "SetMotorDegrees(B, 0, 90);" << none << QStringList{"STOP 2 1", "STOP 2 1"};
        // Each port gets its own speed, then one START for the mask 6 sets both going together.
        QTest::newRow("pair") << "SetMotorSpeedPair(B, 20, C, -30);" << none
                              << QStringList{"POLARITY 2 1", "SPEED 2 20", "POLARITY 4 1",
                                             "SPEED 4 -30",  "START 6",    "STOP 6 1"};
        // Neither command starts a motor, so there is no further STOP when the program ends.
        QTest::newRow("encoder reset and stop")
            << "ResetMotorEncoder(B); StopMotor(C, false);" << none << QStringList{"CLR_COUNT 2", "STOP 4 0"};
        // This program does not compile. The list then holds the expected error in place of
        // traffic.
        QTest::newRow("unconfigured port")
            << "SetMotorPower(D, 10);" << QByteArray(R"({"motorDevices": [{"port": "A"}]})")
            << QStringList{"мотор не настроен для порта D"};
        // A sound that is still playing is cut off first. With volume 0 or frequency 0 nothing
        // follows the break, and without a third argument the volume is 50.
        QTest::newRow("led and tone")
            << "SetLED(RedFlash); PlayTone(440, 40000); PlayTone(440, 200, 0); PlayTone(0, 5);" << none
            << QStringList{"LED 5", "SOUND_BREAK", "TONE 50 440 40000", "SOUND_BREAK", "SOUND_BREAK"};
        // Each drawing command is followed by DRAW 0, so its result does not wait for a later
        // command.
        QTest::newRow("screen") << "ClearScreen(); ScreenText(3, 4, \"Hi\");" << none
                                << QStringList{"DRAW 19 0 0 0", "DRAW 0", "DRAW 5 1 3 4 \"Hi\"", "DRAW 0"};
        // The value is held to at most 120.
        QTest::newRow("power down") << "SetPowerDownTimer(200);" << none << QStringList{"POWERDOWN 120"};
    }
    void motors()
    {
        QFETCH(QString, body);
        QFETCH(QByteArray, config);
        QFETCH(QStringList, traffic);
        const QString source = QStringLiteral("int main() {\n%1\n}\n").arg(body);
        const Result result = compileCpp(source, QJsonDocument::fromJson(config).object());
        // No image means the row expects a compile error; there is nothing to run.
        if (result.image.isEmpty()) {
            QCOMPARE(result.error, traffic.first());
            return;
        }
        Vm vm;
        KV_RUN(vm, result);
        QCOMPARE(vm.traffic, traffic);
    }

    void encodingsInCode()
    {
        // PlayTone writes its duration as a 2-byte constant; GetMotorEncoder uses the port index.
        const Result tone = compileCpp(QStringLiteral("int main() { PlayTone(440, 40000); }"), QJsonObject());
        // 40000 is 0x9C40 and would be negative as a signed 16-bit number, so encodeConstant would
        // choose four bytes for it. The duration is written in the two-byte form all the same, and
        // this looks for exactly those bytes.
        QVERIFY(tone.image.contains(QByteArray("\x82\x40\x9C", 3)));
        const Result text = compileCpp(QStringLiteral("int main() { ScreenText(0, 0, \"Hi\"); }"), QJsonObject());
        QVERIFY(text.image.contains(QByteArray("\x84\x05\x01\x00\x00\x84Hi\x00\x84\x00", 11)));
        Vm vm;
        // Answers only for index 1, so passing the mask of port B, which is 2, would give -1 and
        // fail.
        vm.tachoCount = [](int port) { return port == 1 ? 123 : -1; };
        const Result encoder =
            compileCpp(QStringLiteral("float f = 0;\nint main() { f = GetMotorEncoder(B); }"), QJsonObject());
        KV_RUN(vm, encoder);
        QCOMPARE(vm.floatAt(0), 123.0f);
    }

    // Sensor reads with scripted devices.
    void sensors_data()
    {
        // raw is what the scripted device returns once the set-up has had its reading. ends tells
        // that the program has to stop at the read, in which case expected is not compared.
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("body");
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("ends");
        const QByteArray color = R"({"sensors": [{"port": 1, "type": "color"}]})";
        const QByteArray touch = R"({"sensors": [{"port": 2, "type": "touch"}]})";
        const QByteArray sonar =
            R"({"sensors": [{"port": 3, "type": "ultrasonic", "settings": {"maxDistance": 100}}]})";
        const QByteArray gyro = R"({"sensors": [{"port": 4, "type": "gyro", "settings": {"offset": 2.5}}]})";
        const QByteArray ir = R"({"sensors": [{"port": 4, "type": "ir"}]})";
        QTest::newRow("color") << color << "f = GetColor(S1);" << 5.0 << 5.0 << false;
        // A reading that is not a number stands for a sensor that gives no value, and it ends the
        // program. The cast is needed because NAN is a float and the column holds doubles.
        QTest::newRow("color missing") << color << "f = GetColor(S1);" << double(NAN) << 0.0 << true;
        QTest::newRow("touch") << touch << "f = GetTouch(S2);" << 1.0 << 1.0 << false;
        QTest::newRow("touch NaN") << touch << "f = GetTouch(S2);" << double(NAN) << 0.0 << true;
        // The raw value is in tenths: 1234 becomes 123.4. This command ignores maxDistance, while
        // the generic read in the next row is held to 100.
        QTest::newRow("ultrasonic cm") << sonar << "f = GetUltrasonicDistance(S3);" << 1234.0 << 123.4 << false;
        QTest::newRow("generic clamps") << sonar << "f = GetSensorValue(S3);" << 1234.0 << 100.0 << false;
        QTest::newRow("gyro offset") << gyro << "f = GetGyroAngle(S4);" << 10.0 << 12.5 << false;
        QTest::newRow("ir remote") << ir << "f = GetIRRemote(S4, 3);" << 7.0 << 7.0 << false;
        // Index 1 asks for a second value, which this mode has. The last row asks for it without
        // changing the mode, and the program ends there.
        QTest::newRow("reflected raw second value")
            << color << "SetSensorMode(S1, \"reflectedRaw\"); f = GetSensorValue(S1, 1);" << 9.0 << 9.0 << false;
        QTest::newRow("too few values ends") << color << "f = GetSensorValue(S1, 1);" << 9.0 << 0.0 << true;
    }
    void sensors()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, body);
        QFETCH(double, raw);
        QFETCH(double, expected);
        QFETCH(bool, ends);
        // done is set after the body, so it stays 0 when a read has ended the program.
        const QString source =
            QStringLiteral("float f = 0;\nint done = 0;\nint main() {\n%1\ndone = 1;\n}\n").arg(body);
        const Result result = compileCpp(source, QJsonDocument::fromJson(config).object());
        Vm vm;
        int reads = 0;
        // Both kinds of read share one counter, so whichever comes first gets 0. If the set-up
        // received raw, a NaN row could stop there and not at the read under test.
        vm.readRaw = [&](int, int, int, int) { return reads++ == 0 ? 0.0 : raw; };
        vm.readSi = [&](int, int, int, int) { return reads++ == 0 ? 0.0 : raw; };
        KV_RUN(vm, result);
        // The first read is the set-up at program start; the globals follow its locals.
        Compiler probe(QJsonDocument::fromJson(config).object(), SourceMode::Cpp);
        // Compiling an empty program with the same configuration shows how many bytes the sensor
        // variables take before the globals of the real one.
        probe.generateImage(Program());
        const int base = probe.localBytes;
        // f is a float and starts at the next multiple of four: a base of 5 gives 8. done follows
        // directly at four bytes more.
        const int fOffset = (base + 3) / 4 * 4;
        QCOMPARE(vm.intAt(fOffset + 4, 4) == 0, ends);
        if (!ends)
            QVERIFY2(qAbs(vm.floatAt(fOffset) - float(expected)) < 1e-4,
                     qPrintable(QString::number(vm.floatAt(fOffset))));
    }

    // These commands are checked against the configured sensor types while compiling, so a
    // mismatch gives no program at all. S2 is left out of the configuration on purpose for the
    // last row.
    void sensorErrors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("touch on ultrasonic") << "bool b = GetTouch(S3);"
                                             << "GetTouch для датчика S3";
        // Mode names are compared with their case: the sensor is right, and only the spelling of
        // the mode is refused.
        QTest::newRow("mode case") << "SetSensorMode(S1, \"RGBRaw\");"
                                   << "режим датчика S1";
        QTest::newRow("ir channel") << "int v = GetIRRemote(S4, 5);"
                                    << "GetIRRemote требует постоянное значение в диапазоне 1–4";
        // The port has to be one of the named constants; the integer 1 is not taken for S1.
        QTest::newRow("port constant") << "int v = GetColor(1);"
                                       << "команда GetColor";
        QTest::newRow("no sensor") << "int v = GetColor(S2);"
                                   << "тип датчика S2";
    }
    void sensorErrors()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        const QJsonObject cfg = json(R"({"sensors": [{"port": 1, "type": "color"}, {"port": 3, "type": "ultrasonic"},
                                                     {"port": 4, "type": "ir"}]})");
        const Result r = compileCpp(QStringLiteral("int main() {\n%1\n}").arg(body), cfg);
        QCOMPARE(r.error, error);
    }

    // Checks what the set-up at program start does with the settings of a sensor, and where the
    // BASIC and C++ routes part.
    void sensorSetup()
    {
        // Unknown initial mode fails outside BASIC; zero-at-start gyros get no set-up outside BASIC.
        const QJsonObject foo = json(R"({"sensors": [{"port": 3, "type": "color", "mode": "foo"}]})");
        QCOMPARE(compileCpp(QStringLiteral("int main() { }"), foo).error, QStringLiteral("начальный режим датчика S3"));
        QVERIFY(!compileBasic(Program(), foo).image.isEmpty());
        const QJsonObject zero =
            json(R"({"sensors": [{"port": 1, "type": "gyro", "settings": {"zeroAtStart": true}}]})");
        // The error appears at the read: as the gyro had no set-up, its mode is not one that
        // GetGyroAngle accepts.
        QCOMPARE(compileCpp(QStringLiteral("int main() { float a = GetGyroAngle(S1); }"), zero).error,
                 QStringLiteral("режим датчика S1"));
        const QJsonObject sonar =
            json(R"({"sensors": [{"port": 2, "type": "ultrasonic", "settings": {"maxDistance": 0}}]})");
        Compiler c(sonar, SourceMode::Cpp);
        c.generateImage(Program());
        // An empty encoding means that no variable was reserved: with a maxDistance of 0 this
        // sensor is left out of the set-up.
        QVERIFY(c.sensors[1].modeVar.encoding.isEmpty());
        Compiler g(json(R"({"sensors": [{"port": 1, "type": "gyro", "settings": {"offset": 2.5}}]})"), SourceMode::Cpp);
        g.generateImage(Program());
        // The offset is kept with its sign changed, to be subtracted from the reading: 10 - (-2.5)
        // = 12.5, as in the gyro row of the sensor tests.
        QCOMPARE(*g.sensors[0].gyroOffset.floatConstant, -2.5f);
        Vm vm;
        const Result color = compileCpp(QStringLiteral("int main() { }"),
                                        json(R"({"sensors": [{"port": 2, "type": "color", "mode": "color"}]})"));
        KV_RUN(vm, color);
        // main is empty, so this one read comes from the set-up. Ports are counted from 0 here,
        // which makes S2 port 1.
        QCOMPARE(vm.readPorts, QList<int>{1});
    }
};

// Runs the tests without a GUI application, so no display is needed. The class is declared in a
// source file and not in a header, so the code moc generates for it has to be included after it.
QTEST_GUILESS_MAIN(TestEV3VmGenerator)
#include "tst_EV3VmGenerator.moc"
