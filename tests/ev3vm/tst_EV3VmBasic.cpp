// The BASIC runtime calls, on trees built by hand as the BASIC lowering
// writes them, run on the test VM.

#include "Ev3VmRun.h"

#include <QJsonDocument>

using namespace ev3test;
using EV3VmCompiler::compileBasic;

namespace {

// Byte offset of the first declared float. Globals are read by offset, so index 2 lies at 36 + 4 *
// 2 = 44. If the compiler reserves more or fewer bytes ahead of the program's own globals, this
// number must change with it.
constexpr int firstGlobal = 36; // after the screen flag and the four ports' mode and type bytes

Expression b(const QString &callee, const QList<Expression> &arguments = {})
{
    return call(callee, arguments);
}

// Switch arguments of the runtime calls go in as the number literals 1 and 0, not as boolean
// expressions.
Expression flag(bool on)
{
    return num(on ? "1" : "0");
}

// One program together with the VM that runs it. The VM keeps its memory, traffic and counters
// after the run, so a second program in the same test gets a Basic of its own.
struct Basic
{
    Program program;
    QJsonObject configuration;
    Vm vm;
    EV3VmCompiler::Result result;

    // The order of the names fixes the index used with value(): the first name is 0. This holds
    // because each global is a float of four bytes. Names are appended, so a second call would
    // continue the numbering.
    Basic &globals(const QStringList &floats)
    {
        for (const QString &f : floats)
            program.globals.append(declare(f, "float"));
        return *this;
    }
    // Replaces the whole statement list, so a statement that must come first is prepended to
    // program.main after this call, as texts() does.
    Basic &main(const QList<Statement> &statements)
    {
        program.main = statements;
        return *this;
    }
    // Raised by a test whose configuration makes the compiler put globals of its own before the
    // program's, as the gyro test does.
    int base = firstGlobal;
    float value(int index) const { return vm.floatAt(base + 4 * index); }
};

// Text that does not parse gives an empty object and no error, which would run the test with the
// default configuration.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// Qt Test calls each private slot, and a slot ending in _data supplies the rows for the slot of
// the same name. Most tests build a tree, compile and run it with KV_RUN, then compare the globals
// and the VM's traffic log. The log's texts are compared exactly, so a change in the order or the
// arguments of emitted operations shows up here.
class TestEV3VmBasic : public QObject
{
    Q_OBJECT

private slots:
    void arrays()
    {
        Basic t;
        t.globals({"r1", "r2", "r3", "r4", "n"});
        // Indices are matched by value and not by spelling: the write to 1.0 lands on the entry
        // made for 1 and replaces the 5 with 9. The m array has different values at (1, 2) and (2,
        // 1), so swapped indices would read 12 where 21 is expected.
        t.main({expr(b("BasicArrayInit", {str("a"), num("1")})),
                expr(b("BasicArrayWrite", {str("a"), num("1"), num("5")})),
                expr(b("BasicArrayWrite", {str("a"), num("2"), num("7")})),
                expr(b("BasicArrayWrite", {str("a"), num("1.0"), num("9")})),
                assign("r1", b("BasicArrayRead", {str("a"), num("1")})),
                assign("r2", b("BasicArrayRead", {str("a"), num("2")})),
                assign("r3", b("BasicArrayRead", {str("a"), num("3")})),
                expr(b("BasicArrayInit", {str("m"), num("2")})),
                expr(b("BasicArrayWrite", {str("m"), num("1"), num("2"), num("12")})),
                expr(b("BasicArrayWrite", {str("m"), num("2"), num("1"), num("21")})),
                assign("r4", b("BasicArrayRead", {str("m"), num("2"), num("1")}))});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QCOMPARE(t.value(0), 9.0f);
        QCOMPARE(t.value(1), 7.0f);
        // Index 3 was never written, and such a read gives 0 and not an error.
        QCOMPARE(t.value(2), 0.0f);
        QCOMPARE(t.value(3), 21.0f);
        // Two entries in a's arrays: the third read added nothing.
        QCOMPARE(t.vm.arrays.value(1).size(), 2);
        // Values stand in the order in which their indices were first written. The later write of
        // 9 went into the first place, so it still comes before 7.
        QCOMPARE(t.vm.arrays.value(2), QList<float>({9.0f, 7.0f}));
    }

    // Programs refused at compile time. The error texts are compared whole, so a change of wording
    // in the compiler has to be made here as well.
    void arrayErrors_data()
    {
        QTest::addColumn<QList<Statement>>("statements");
        QTest::addColumn<QString>("error");
        QTest::newRow("five indices") << QList<Statement>{expr(b("BasicArrayInit", {str("a"), num("5")}))}
                                      << "BasicArrayInit требует постоянное значение в диапазоне 1–4";
        // The number of indices is set by BasicArrayInit, and a later read with a different number
        // is refused. The error names the read and not the init.
        QTest::newRow("wrong index count") << QList<Statement>{expr(b("BasicArrayInit", {str("a"), num("2")})),
                                                               expr(b("BasicArrayRead", {str("a"), num("1")}))}
                                           << "аргументы BasicArrayRead";
        QTest::newRow("no init") << QList<Statement>{expr(b("BasicArrayRead", {str("q"), num("1")}))}
                                 << "BasicArrayRead";
        QTest::newRow("vector on unknown target")
            << QList<Statement>{expr(b("BasicVectorInit", {str("v"), num("3"), num("1")}))} << "BasicVectorInit";
        // The array exists here, but vector calls need one with a single index.
        QTest::newRow("vector on two-index array")
            << QList<Statement>{expr(b("BasicArrayInit", {str("m"), num("2")})),
                                expr(b("BasicVectorInit", {str("m"), num("3"), num("1")}))}
            << "BasicVectorInit";
        // Text accepts only colour 1, hence the range 1–1 in the message, while the circle in
        // screen() is given colour 5.
        QTest::newRow("text colour") << QList<Statement>{expr(
            b("BasicLcdText", {num("0"), num("1"), num("2"), num("0"), str("x")}))}
                                     << "BasicLcdText требует постоянное значение в диапазоне 1–1";
        // The variable holds 1, a usable colour, but the argument must be a constant known at
        // compile time.
        QTest::newRow("circle colour variable")
            << QList<Statement>{declare("c", "float", num("1")),
                                expr(b("BasicLcdCircle", {name("c"), num("1"), num("2"), num("3")}))}
            << "BasicLcdCircle";
        // A colour and two coordinates, where a line needs both of its end points.
        QTest::newRow("shape count") << QList<Statement>{expr(b("BasicLcdLine", {num("1"), num("1"), num("2")}))}
                                     << "аргументы BasicLcdLine";
        // For a call the compiler does not know, the error is just the name of the call.
        QTest::newRow("unknown basic") << QList<Statement>{expr(b("BasicFoo"))} << "BasicFoo";
        QTest::newRow("number as text") << QList<Statement>{declare("x", "float", b("BasicTextLength", {num("3")}))}
                                        << "текст BASIC";
        // Each text has 300 characters, so the joined one has 600, and the program is refused for
        // its size before it can run.
        QTest::newRow("long append") << QList<Statement>{expr(
            b("BasicLcdText", {num("1"), num("0"), num("0"), num("0"),
                               b("BasicTextAppend", {str(QString(300, 'a')), str(QString(300, 'b'))})}))}
                                     << "слишком большая программа EV3";
        QTest::newRow("cyrillic text") << QList<Statement>{expr(
            b("BasicLcdText", {num("1"), num("0"), num("0"), num("0"), str("Ж")}))}
                                       << "текст дисплея содержит символы вне стандартного шрифта EV3";
        // The constant 200 lies below the lower limit of 250. Volume 50 and duration 100 are there
        // only to make the call complete.
        QTest::newRow("tone frequency") << QList<Statement>{expr(b("BasicTone", {num("50"), num("200"), num("100")}))}
                                        << "BasicTone требует постоянное значение в диапазоне 250–10000";
        QTest::newRow("random range") << QList<Statement>{declare("x", "float", b("BasicRandom", {num("40000")}))}
                                      << "BasicRandom требует постоянное значение в диапазоне -32767–32767";
        // A constant zero divisor is found by the compiler. A divisor held in a variable gets past
        // it and ends the program while it runs, which runtimeErrors() covers.
        QTest::newRow("divide by zero") << QList<Statement>{declare("x", "float",
                                                                    b("BasicDivide", {num("1"), num("0")}))}
                                        << "Деление на ноль.";
        // Written as 0.0 to show that the divisor is judged by its value and not by its text.
        QTest::newRow("remainder by zero")
            << QList<Statement>{declare("x", "float", b("BasicRemainder", {num("7"), num("0.0")}))}
            << "Деление на ноль.";
        QTest::newRow("raw index") << QList<Statement>{declare("x", "float",
                                                               b("BasicSensorRaw", {name("S1"), num("3")}))}
                                   << "BasicSensorRaw требует постоянное значение в диапазоне 0–2";
        // The call takes a list of motors, and naming one port twice in it is an error, not a
        // repeated reset.
        QTest::newRow("reset twice") << QList<Statement>{expr(b("BasicMotorReset", {name("A"), name("A")}))}
                                     << "для списка моторов нужны разные порты";
    }
    void arrayErrors()
    {
        QFETCH(QList<Statement>, statements);
        QFETCH(QString, error);
        Program p;
        p.main = statements;
        const EV3VmCompiler::Result r = EV3VmCompiler::compileBasic(p, QJsonObject());
        // A failed compile must leave no partial image behind, so an empty image is a sign of
        // failure along with the error text.
        QVERIFY(r.image.isEmpty());
        QCOMPARE(r.error, error);
    }

    void vectors()
    {
        Basic t;
        t.globals({"c2", "a0", "a1", "n"});
        // Indices run from 0. bb becomes 7, 7, 7 and a holds only 1, 2, so adding three elements
        // gives c = 8, 9, 7: the missing a[2] counts as 0. The second addition uses a as both
        // operands and as the target, and must still give 2 and 4.
        t.main({expr(b("BasicArrayInit", {str("a"), num("1")})), expr(b("BasicArrayInit", {str("bb"), num("1")})),
                expr(b("BasicArrayInit", {str("c"), num("1")})),
                expr(b("BasicVectorInit", {str("bb"), num("3"), num("7")})),
                expr(b("BasicArrayWrite", {str("a"), num("0"), num("1")})),
                expr(b("BasicArrayWrite", {str("a"), num("1"), num("2")})),
                expr(b("BasicVectorAdd", {str("c"), num("3"), str("a"), str("bb")})),
                assign("c2", b("BasicArrayRead", {str("c"), num("2")})),
                expr(b("BasicVectorAdd", {str("a"), num("2"), str("a"), str("a")})),
                assign("a0", b("BasicArrayRead", {str("a"), num("0")})),
                assign("a1", b("BasicArrayRead", {str("a"), num("1")}))});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QCOMPARE(t.value(0), 7.0f);
        QCOMPARE(t.value(1), 2.0f);
        QCOMPARE(t.value(2), 4.0f);
    }

    // Valid counts are whole numbers from 0 to 32768, both ends included. The ends column is true
    // where the program must stop at the vector call.
    void vectorCounts_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("ends");
        // An empty vector is allowed: the call does nothing harmful and the program goes on.
        QTest::newRow("0") << "0" << false;
        QTest::newRow("32768") << "32768" << false;
        // A fraction is an error. It is neither rounded nor cut to 2.
        QTest::newRow("2.5") << "2.5" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("32769") << "32769" << true;
    }
    void vectorCounts()
    {
        QFETCH(QString, count);
        QFETCH(bool, ends);
        Basic t;
        t.globals({"done"});
        // The count passes through a variable, so the check has to happen while the program runs
        // and not in the compiler.
        t.main({declare("n", "float", num(count)), expr(b("BasicArrayInit", {str("a"), num("1")})),
                expr(b("BasicVectorInit", {str("a"), name("n"), num("7")})), assign("done", num("1"))});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        // done is set by the last statement and globals start at 0, so a 0 here means the program
        // ended at the vector call.
        QCOMPARE(t.value(0) == 0.0f, ends);
    }

    void texts()
    {
        Basic t;
        // Each text is drawn in colour 1 at 0, 0 in size 0, which gives all of them the same
        // prefix in the traffic to filter by.
        auto text = [](const Expression &e) {
            return expr(b("BasicLcdText", {num("1"), num("0"), num("0"), num("0"), e}));
        };
        // Besides plain conversions this nests text calls: the length of "ab" joined with "cde" is
        // 5. BasicTextTruth ignores case, so TRUE counts as true, but it does not trim, so "true "
        // with its trailing space is false.
        t.main({expr(b("BasicLcdHold")), text(b("BasicNumberText", {num("3.25")})),
                text(b("BasicBooleanText", {name("x")})), text(b("BasicTextAppend", {str("ab"), str("cd")})),
                text(b("BasicButtonsCurrent")),
                text(b("BasicNumberText", {b("BasicTextLength", {b("BasicTextAppend", {str("ab"), str("cde")})})})),
                text(b("BasicBooleanText", {b("BasicTextTruth", {str("TRUE")})})),
                text(b("BasicBooleanText", {b("BasicTextTruth", {str("true ")})})),
                text(b("BasicBooleanText", {b("BasicTextEqual", {b("BasicButtonsCurrent"), str("UE")})})),
                expr(b("BasicLcdUpdate"))});
        // Prepended because x must be declared before the statements that read it, and main() has
        // already set the list.
        t.program.main.prepend(declare("x", "bool", Expression{EV3VmSyntax::BooleanExpression, "true", {}, 0}));
        // With buttons 1 and 2 held down, BasicButtonsCurrent gives the text UE, one letter for
        // each pressed button.
        t.vm.buttonPressed = [](int button) { return button == 1 || button == 2; };
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QStringList texts;
        // Keeps only the text drawing entries and cuts off the common prefix, leaving the quoted
        // text.
        for (const QString &line : std::as_const(t.vm.traffic))
            if (line.startsWith(QLatin1String("DRAW 5 ")))
                texts.append(line.mid(QStringLiteral("DRAW 5 1 0 0 ").size()));
        QCOMPARE(texts, QStringList({"\"3.25\"", "\"True\"", "\"abcd\"", "\"UE\"", "\"5\"", "\"True\"", "\"False\"",
                                     "\"True\""}));
        // Held: no screen update until the update call.
        QCOMPARE(t.vm.traffic.count(QStringLiteral("DRAW 0")), 1);
        // As this is the only DRAW 0 and also the last entry, nothing was shown early and ending
        // the program adds no update of its own.
        QCOMPARE(t.vm.traffic.last(), QStringLiteral("DRAW 0"));
    }

    void screen()
    {
        Basic t;
        // No hold is in force, so each drawing call is followed by its own DRAW 0. Colour 5
        // reaches the VM as 1. Text in size 2 sets the font with DRAW 17 2 before drawing and puts
        // it back to 0 after, so that later texts do not inherit it.
        t.main({expr(b("BasicLcdClear")), expr(b("BasicLcdFillCircle", {num("5"), num("10"), num("20"), num("3")})),
                expr(b("BasicLcdInvert", {num("1"), num("2"), num("3"), num("4")})),
                expr(b("BasicLcdText", {num("1"), num("4"), num("5"), num("2"), str("Hi")}))});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QCOMPARE(t.vm.traffic, QStringList({"DRAW 19 0 0 0", "DRAW 0", "DRAW 24 1 10 20 3", "DRAW 0", "DRAW 16 1 2 3 4",
                                            "DRAW 0", "DRAW 17 2", "DRAW 5 1 4 5 \"Hi\"", "DRAW 17 0", "DRAW 0"}));
    }

    // With steer false the two values are motor speeds. The larger magnitude becomes the common
    // speed, and the turn is 50 * (1 - slower / faster), negative when the first motor is the
    // slower one. For 50 and 25 that is 50 * (1 - 0.5) = 25, and for 50 and -50 it is 50 * 2 =
    // 100. With steer true the second value is the turn itself.
    void motorSync_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("steer");
        QTest::addColumn<QStringList>("traffic");
        QTest::newRow("50 and 25") << "50"
                                   << "25" << false << QStringList{"POLARITY 6 1", "STEP_SYNC 6 50 25 0 1"};
        QTest::newRow("25 and 50") << "25"
                                   << "50" << false << QStringList{"POLARITY 6 1", "STEP_SYNC 6 50 -25 0 1"};
        QTest::newRow("50 and -50") << "50"
                                    << "-50" << false << QStringList{"POLARITY 6 1", "STEP_SYNC 6 50 100 0 1"};
        // The faster motor sets the speed even when it is the second: speed 30, turn -50 * (1 - 0
        // / 30) = -50.
        QTest::newRow("0 and 30") << "0"
                                  << "30" << false << QStringList{"POLARITY 6 1", "STEP_SYNC 6 30 -50 0 1"};
        // With both speeds zero there is no faster motor to divide by, so the motors are stopped
        // instead.
        QTest::newRow("0 and 0") << "0"
                                 << "0" << false << QStringList{"STOP 6 1"};
        // Turns of exactly 100 and -100 are still valid. The rows with 100.5 and -100.5 lie just
        // outside the range.
        QTest::newRow("steer 100") << "40"
                                   << "100" << true << QStringList{"POLARITY 6 1", "STEP_SYNC 6 40 100 0 1"};
        const QStringList badTurn{"DRAW 9 0 0 104 178 24", "DRAW 5 1 0 104 \"Invalid steer turn\"",
                                  "DRAW 5 1 0 116 \"line 0\"", "DRAW 0"};
        QTest::newRow("steer 100.5") << "40"
                                     << "100.5" << true << badTurn;
        QTest::newRow("steer -100") << "40"
                                    << "-100" << true << QStringList{"POLARITY 6 1", "STEP_SYNC 6 40 -100 0 1"};
        QTest::newRow("steer -100.5") << "40"
                                      << "-100.5" << true << badTurn;
    }
    void motorSync()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, steer);
        QFETCH(QStringList, traffic);
        Basic t;
        // The speeds are held in variables, so the turn is worked out by the running program and
        // not by the compiler.
        t.main({declare("s1", "float", num(first)), declare("s2", "float", num(second)),
                expr(b("BasicMotorSync", {name("B"), name("C"), name("s1"), name("s2"), flag(steer), flag(true),
                                          num("0"), flag(true), flag(false)}))});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        // Both motors are stopped when the program ends, and this happens too in the rows that end
        // with an error.
        traffic.append(QStringLiteral("STOP 6 1"));
        QCOMPARE(t.vm.traffic, traffic);
    }

    void motorSyncForms()
    {
        Basic t;
        // With B reversed the two motors need different polarities, so each port gets a POLARITY
        // entry of its own instead of a joint one for mask 6.
        t.configuration = json(R"({"motorReverse": {"B": true}})");
        // Three moves by angle. An angle of 0 leads to a stop and no move. The angle -90.4 comes
        // out as 90, its sign and fraction dropped, with brake off, and the program waits, hence
        // READY 6. The last one brakes and does not wait, so the next entry is the stop at the end
        // of the program.
        t.main({expr(b("BasicMotorSync", {name("B"), name("C"), num("30"), num("30"), flag(false), flag(false),
                                          num("0"), flag(true), flag(true)})),
                expr(b("BasicMotorSync", {name("B"), name("C"), num("30"), num("30"), flag(false), flag(false),
                                          num("-90.4"), flag(false), flag(true)})),
                expr(b("BasicMotorSync", {name("B"), name("C"), num("30"), num("30"), flag(false), flag(false),
                                          num("90"), flag(true), flag(false)}))});
        KV_RUN(t.vm, compileBasic(t.program, t.configuration));
        QCOMPARE(t.vm.traffic,
                 QStringList({"STOP 6 1", "POLARITY 2 -1", "POLARITY 4 1", "STEP_SYNC 6 30 0 90 0", "READY 6",
                              "POLARITY 2 -1", "POLARITY 4 1", "STEP_SYNC 6 30 0 90 1", "STOP 6 1"}));
    }

    void motorMoveAndSpeed()
    {
        Basic t;
        t.globals({"large", "medium", "fast"});
        t.configuration = json(R"({"motorTypes": {"C": "medium"}})");
        // The sign of the speed sets the direction, while the sign of the angle is dropped: speed
        // 50 with angle -90.4 becomes 50 and 90.
        t.main({expr(b("BasicMotorMove", {name("B"), num("-50"), num("90"), flag(true)})),
                expr(b("BasicMotorMove", {name("B"), num("50"), num("-90.4"), flag(true)})),
                assign("large", b("BasicMotorSpeed", {name("B")})),
                assign("medium", b("BasicMotorSpeed", {name("C")}))});
        // The count grows by one degree for every two ticks of the clock. With a tick of one
        // millisecond that is 500 degrees a second: 500 / 1050 gives 47.619 percent for the large
        // motor and 500 / 1500 gives 33.333 for the medium one.
        t.vm.tachoCount = [&t](int) { return qint32(t.vm.clock / 2); };
        KV_RUN(t.vm, compileBasic(t.program, t.configuration));
        // Only the entries of the two moves are compared. Whatever the speed readings and the end
        // of the program add is left out.
        QCOMPARE(t.vm.traffic.mid(0, 6), QStringList({"POLARITY 2 1", "STEP_SPEED 2 -50 0 90 0 1", "READY 2",
                                                      "POLARITY 2 1", "STEP_SPEED 2 50 0 90 0 1", "READY 2"}));
        QVERIFY2(qAbs(t.value(0) - 47.619f) < 1e-3, qPrintable(QString::number(t.value(0))));
        QVERIFY2(qAbs(t.value(1) - 33.333f) < 1e-3, qPrintable(QString::number(t.value(1))));
        Basic f;
        f.globals({"v"});
        f.main({assign("v", b("BasicMotorSpeed", {name("B")}))});
        // The count jumps by 30 degrees at tick 20. Taken over 20 milliseconds that is 1500
        // degrees a second, about 143 percent of 1050, so the expected 100 shows that the result
        // is capped.
        f.vm.tachoCount = [&f](int) { return f.vm.clock >= 20 ? 30 : 0; };
        KV_RUN(f.vm, compileBasic(f.program, QJsonObject()));
        QCOMPARE(f.value(0), 100.0f);
    }

    void sensorsByKind_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QString>("call");
        QTest::addColumn<double>("reading");
        QTest::addColumn<float>("expected");
        QTest::newRow("touch percent") << 16 << "BasicSensorPercent" << 1.0 << 100.0f;
        QTest::newRow("touch raw") << 16 << "BasicSensorRaw" << 1.0 << 1.0f;
        // The sensor reports tenths: 2550 stands for 255, which is the full scale of 100 percent.
        // The next row gives 51 / 255 = 20 percent, and the raw call returns the 51 itself.
        QTest::newRow("ultrasonic 255 percent") << 30 << "BasicSensorPercent" << 2550.0 << 100.0f;
        QTest::newRow("ultrasonic 51 percent") << 30 << "BasicSensorPercent" << 510.0 << 20.0f;
        QTest::newRow("ultrasonic raw") << 30 << "BasicSensorRaw" << 510.0 << 51.0f;
        QTest::newRow("color") << 29 << "BasicSensorPercent" << 42.0 << 42.0f;
    }
    void sensorsByKind()
    {
        QFETCH(int, deviceType);
        QFETCH(QString, call);
        QFETCH(double, reading);
        QFETCH(float, expected);
        Basic t;
        t.globals({"v"});
        // BasicSensorRaw also takes the index of the value to read. BasicSensorPercent takes only
        // the port.
        QList<Expression> args = {name("S1")};
        if (call == QLatin1String("BasicSensorRaw"))
            args.append(num("0"));
        t.main({assign("v", b(call, args))});
        t.vm.deviceType = [&](int) { return deviceType; };
        // Both ways of reading return the same number, so the test does not depend on which one
        // the call uses for a given sensor.
        t.vm.readRaw = [&](int, int, int, int) { return reading; };
        t.vm.readSi = [&](int, int, int, int) { return reading; };
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QVERIFY2(qAbs(t.value(0) - expected) < 1e-3, qPrintable(QString::number(t.value(0))));
    }

    void sensorModesAndDetection()
    {
        Basic t;
        t.globals({"mode", "third", "done"});
        // The mode that was set must be both reported back and used for the reading. Index 2 is
        // the third value, 10 * (2 + 1) = 30. A reading in another mode would give -1.
        t.main({expr(b("BasicSensorSetMode", {name("S1"), num("4")})),
                assign("mode", b("BasicSensorGetMode", {name("S1")})),
                assign("third", b("BasicSensorRaw", {name("S1"), num("2")}))});
        t.vm.deviceType = [](int) { return 29; };
        t.vm.readRaw = [](int, int, int mode, int index) { return mode == 4 ? 10.0 * (index + 1) : -1.0; };
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QCOMPARE(t.value(0), 4.0f);
        QCOMPARE(t.value(1), 30.0f);
        // The device type is looked up once and then remembered, although several calls use the
        // port.
        QCOMPARE(t.vm.typeReads, 1);

        Basic empty;
        empty.globals({"done"});
        empty.main({declare("v", "float", b("BasicSensorPercent", {name("S2")})), assign("done", num("1"))});
        KV_RUN(empty.vm, compileBasic(empty.program, QJsonObject()));
        QCOMPARE(empty.value(0), 0.0f);
        // On an empty port the type is read 16 times with 20 ticks between the tries, so 15 pauses
        // make 300 ticks. Then the program ends with an error, and done stays 0.
        QCOMPARE(empty.vm.typeReads, 16);
        QCOMPARE(empty.vm.clock, 15 * 20);
    }

    void gyroZeroedAtStart()
    {
        Basic t;
        t.globals({"first", "second"});
        t.configuration =
            json(R"({"sensors": [{"port": 1, "type": "gyroscope", "settings": {"zeroAtStart": 1, "offset": 5}}]})");
        t.main({assign("first", b("BasicSensorRaw", {name("S1"), num("0")})),
                assign("second", b("BasicSensorRaw", {name("S1"), num("0")}))});
        // Two values of four bytes come before the program's globals, which moves the first of
        // them from 36 to 44.
        t.base = 44; // the gyro's offset and its zeroed flag come first
        double reading = 20;
        t.vm.deviceType = [](int) { return 32; };
        // Every read raises the angle by 10, starting with 30. The first reading serves as the
        // zero point and as the value: 30 - 30 + 5 = 5. The second gives 40 - 30 + 5 = 15. An
        // extra read anywhere would change these numbers.
        t.vm.readRaw = [&](int, int, int, int) { return reading += 10; };
        KV_RUN(t.vm, compileBasic(t.program, t.configuration));
        QCOMPARE(t.value(0), 5.0f);
        QCOMPARE(t.value(1), 15.0f);
    }

    void flowSoundAndButtons()
    {
        Basic t;
        t.globals({"q", "r", "rnd", "busy"});
        // The negative delay leaves no WAIT entry. Volume 0 stops the sound and starts no tone.
        // BasicEnd stops the program, so the last assignment must not run, and q keeps 3.5.
        t.main({declare("d", "float", num("25")), expr(b("BasicDelay", {name("d")})),
                expr(b("BasicDelay", {num("-5")})), assign("q", b("BasicDivide", {num("7"), num("2")})),
                assign("r", b("BasicRemainder", {num("7.5"), num("2")})), assign("rnd", b("BasicRandom", {num("6")})),
                expr(b("BasicTone", {num("50"), num("440"), num("500")})),
                expr(b("BasicTone", {num("0"), num("440"), num("500")})), expr(b("BasicSoundWait")),
                assign("busy", b("BasicSoundBusy")), expr(b("BasicButtonFlush")), expr(b("BasicButtonWait")),
                expr(b("BasicEnd")), assign("q", num("0"))});
        int polls = 0;
        // The counter grows only when button 4 is asked for, because && stops at the first false
        // part. The button is up for three polls and down at the fourth, which gives the three
        // WAIT 5 entries.
        t.vm.buttonPressed = [&](int button) { return button == 4 && ++polls > 3; };
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QCOMPARE(t.value(0), 3.5f);
        QCOMPARE(t.value(1), 1.5f);
        // The random number is whole and lies between 1 and the limit, both included.
        QVERIFY(t.value(2) >= 1 && t.value(2) <= 6 && t.value(2) == std::floor(t.value(2)));
        QCOMPARE(t.vm.traffic, QStringList({"WAIT 25", "SOUND_BREAK", "TONE 50 440 500", "SOUND_BREAK", "SOUND_READY",
                                            "BUTTON_FLUSH", "WAIT 5", "WAIT 5", "WAIT 5"}));
        Program zero;
        zero.main = {declare("x", "float", b("BasicRandom", {num("0")}))};
        // A limit of 0 is within the accepted constants, so it must compile. This program is not
        // run.
        QVERIFY(!compileBasic(zero, QJsonObject()).image.isEmpty());
    }

    void forLoopChecks_data()
    {
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("ends");
        QTest::newRow("step 0") << "1"
                                << "0" << true;
        // 16777216 is 2 to the power of 24. From there on neighbouring floats are 2 apart, so
        // adding 0.5 leaves the counter unchanged and the loop would never finish.
        QTest::newRow("too small a step") << "16777216"
                                          << "0.5" << true;
        QTest::newRow("normal") << "1"
                                << "0.5" << false;
    }
    void forLoopChecks()
    {
        QFETCH(QString, counter);
        QFETCH(QString, step);
        QFETCH(bool, ends);
        Basic t;
        t.globals({"i", "s", "done"});
        // The parts of a For loop, laid out once without the loop: BasicForCheck runs before it
        // and rejects a step of 0, and BasicForAdvance computes the next counter and rejects a
        // step that was lost in rounding.
        t.main({assign("i", num(counter)), assign("s", num(step)),
                expr(b("BasicForCheck", {name("i"), num("10"), name("s")})),
                assign("i", b("BasicForAdvance", {name("i"), name("s")})), assign("done", num("1"))});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QCOMPARE(t.value(2) == 0.0f, ends);
    }

    // A run-time error ends the program with its name and the BASIC line on the screen.
    void runtimeErrors_data()
    {
        // Failing rows are paired with a close valid one, so a check that is too strict shows up
        // as well as one that is missing. An empty screen list means that the program must reach
        // its end.
        QTest::addColumn<QString>("callee");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("screen");
        const QStringList none;
        QTest::newRow("division by zero") << "BasicDivide"
                                          << "7"
                                          << "0" << QStringList{"Division by zero", "line 7"};
        QTest::newRow("division") << "BasicDivide"
                                  << "7"
                                  << "2" << none;
        QTest::newRow("remainder by zero") << "BasicRemainder"
                                           << "7"
                                           << "0" << QStringList{"Division by zero", "line 7"};
        QTest::newRow("remainder") << "BasicRemainder"
                                   << "7"
                                   << "0.5" << none;
        QTest::newRow("For step 0") << "BasicForCheck"
                                    << "1"
                                    << "0" << QStringList{"Invalid For range", "line 7"};
        // A step that leads away from the limit, here from 1 towards 10 by -0.5, is not an error.
        QTest::newRow("For step") << "BasicForCheck"
                                  << "1"
                                  << "-0.5" << none;
        QTest::newRow("For step lost") << "BasicForAdvance"
                                       << "16777216"
                                       << "0.5" << QStringList{"For step too small", "line 7"};
        // 16777215 + 1 is 16777216, which a float still holds exactly, so the step is not lost.
        QTest::newRow("For step kept") << "BasicForAdvance"
                                       << "16777215"
                                       << "1" << none;
    }
    void runtimeErrors()
    {
        QFETCH(QString, callee);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, screen);
        Basic t;
        t.globals({"x", "done"});
        // BasicForCheck takes the start, the limit and the step and is used as a statement. The
        // other calls take two values and return one, which is stored in x.
        const QList<Expression> arguments = callee == QLatin1String("BasicForCheck")
                                                ? QList<Expression>{name("a"), num("10"), name("b")}
                                                : QList<Expression>{name("a"), name("b")};
        Statement failing =
            callee == QLatin1String("BasicForCheck") ? expr(b(callee, arguments)) : assign("x", b(callee, arguments));
        // The failing statement and the one after it have different lines, so the message must
        // name the line of the call and not that of the next statement.
        failing.line = 7;
        Statement after = assign("done", num("1"));
        after.line = 8;
        t.main({declare("a", "float", num(first)), declare("b", "float", num(second)), failing, after});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QStringList shown;
        // Takes what stands between the first and the last quote of each text entry: the message
        // first, then its line.
        for (const QString &line : std::as_const(t.vm.traffic))
            if (line.startsWith(QLatin1String("DRAW 5 ")))
                shown.append(line.section(QLatin1Char('"'), 1, -2));
        QCOMPARE(shown, screen);
        QCOMPARE(t.value(1), screen.isEmpty() ? 1.0f : 0.0f);
    }

    // Motors, sensors and vectors: a value the call cannot take ends the
    // program with the error and the line of the call, before anything moves.
    void callErrors_data()
    {
        QTest::addColumn<QList<Statement>>("before");
        QTest::addColumn<Expression>("failing");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QStringList>("screen");
        const QStringList none;
        const QStringList turn{"Invalid steer turn", "line 7"};
        const QStringList motor{"Invalid motor value", "line 7"};
        // The square root of -1 gives a value that is not a number. It must reach the call as an
        // expression, since no number literal stands for it.
        const Expression nan = call("std::sqrt", {num("-1")});
        const auto steer = [](const Expression &speed, const Expression &turnValue) {
            return b("BasicMotorSync", {name("B"), name("C"), speed, turnValue, flag(true), flag(true), num("0"),
                                        flag(true), flag(false)});
        };
        // Two speeds and an angle, with the steering and the run-without-angle flags off, so that
        // the angle is used and checked.
        const auto sync = [](const Expression &speed1, const Expression &speed2, const Expression &angle) {
            return b("BasicMotorSync",
                     {name("B"), name("C"), speed1, speed2, flag(false), flag(false), angle, flag(true), flag(true)});
        };
        const QList<Statement> nothing;
        QTest::newRow("steer 100.5") << nothing << steer(num("40"), num("100.5")) << 0 << turn;
        QTest::newRow("steer -100.5") << nothing << steer(num("40"), num("-100.5")) << 0 << turn;
        QTest::newRow("steer not a number") << nothing << steer(num("40"), nan) << 0 << turn;
        // A turn with a fraction is fine as long as it lies within -100 to 100.
        QTest::newRow("steer 99.5") << nothing << steer(num("40"), num("99.5")) << 0 << none;
        QTest::newRow("steer speed not a number") << nothing << steer(nan, num("10")) << 0 << motor;
        QTest::newRow("sync first speed not a number") << nothing << sync(nan, num("30"), num("90")) << 0 << motor;
        QTest::newRow("sync second speed not a number") << nothing << sync(num("30"), nan, num("90")) << 0 << motor;
        QTest::newRow("sync angle not a number") << nothing << sync(num("30"), num("30"), nan) << 0 << motor;
        // 3e9 is more than 2147483647, the largest signed 32-bit number. The next row's 2e9 still
        // fits, whatever its sign.
        QTest::newRow("sync angle beyond 32 bits") << nothing << sync(num("30"), num("30"), num("3e9")) << 0 << motor;
        QTest::newRow("sync angle") << nothing << sync(num("30"), num("30"), num("-2e9")) << 0 << none;
        QTest::newRow("move speed not a number")
            << nothing << b("BasicMotorMove", {name("B"), nan, num("90"), flag(true)}) << 0 << motor;
        // The speed is checked even when the angle is 0.
        QTest::newRow("move speed not a number, no angle")
            << nothing << b("BasicMotorMove", {name("B"), nan, num("0"), flag(true)}) << 0 << motor;
        QTest::newRow("move angle not a number")
            << nothing << b("BasicMotorMove", {name("B"), num("50"), nan, flag(true)}) << 0 << motor;
        // SetMotorSpeed has no Basic prefix, yet in a BASIC program it goes through the same check
        // of the speed.
        QTest::newRow("speed not a number") << nothing << call("SetMotorSpeed", {name("B"), nan}) << 0 << motor;
        QTest::newRow("sensor not found")
            << nothing << b("BasicSensorPercent", {name("S1")}) << 0 << QStringList{"Sensor not found", "line 7"};
        QTest::newRow("sensor found") << nothing << b("BasicSensorPercent", {name("S1")}) << 16 << none;
        QTest::newRow("sensor reading invalid") << nothing << b("BasicSensorRaw", {name("S1"), num("0")}) << 29
                                                << QStringList{"Invalid sensor reading", "line 7"};
        // The mode was set to 3, for which a colour sensor has no percent value. This error comes
        // before any check of the reading.
        QTest::newRow("sensor mode not read")
            << QList<Statement>{expr(b("BasicSensorSetMode", {name("S1"), num("3")}))}
            << b("BasicSensorPercent", {name("S1")}) << 29 << QStringList{"Sensor mode not read", "line 7"};
        const QList<Statement> vector{expr(b("BasicArrayInit", {str("v"), num("1")})),
                                      declare("n", "float", num("2.5"))};
        // The failing size sits in n, declared by the preceding statements. The next row passes -1
        // as a constant and gets the same error while running, not from the compiler.
        QTest::newRow("vector size not whole") << vector << b("BasicVectorInit", {str("v"), name("n"), num("1")}) << 0
                                               << QStringList{"Invalid vector size", "line 7"};
        QTest::newRow("vector size negative") << vector << b("BasicVectorInit", {str("v"), num("-1"), num("1")}) << 0
                                              << QStringList{"Invalid vector size", "line 7"};
    }
    void callErrors()
    {
        QFETCH(QList<Statement>, before);
        QFETCH(Expression, failing);
        QFETCH(int, deviceType);
        QFETCH(QStringList, screen);
        Basic t;
        t.globals({"x", "done"});
        Statement call = expr(failing);
        call.line = 7;
        Statement after = assign("done", num("1"));
        after.line = 8;
        t.main(before + QList<Statement>{call, after});
        t.vm.deviceType = [&](int) { return deviceType; };
        // A colour sensor gives no reading.
        t.vm.readRaw = [&](int, int type, int, int) { return type == 29 ? std::nan("") : 0.0; };
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QStringList shown;
        bool moved = false;
        for (const QString &line : std::as_const(t.vm.traffic)) {
            if (line.startsWith(QLatin1String("DRAW 5 ")))
                shown.append(line.section(QLatin1Char('"'), 1, -2));
            // Remembers whether any step or speed command was sent, wherever it stands in the
            // traffic.
            moved = moved || line.startsWith(QLatin1String("STEP_")) || line.startsWith(QLatin1String("SPEED"));
        }
        QCOMPARE(shown, screen);
        QCOMPARE(t.value(1), screen.isEmpty() ? 1.0f : 0.0f);
        // Rows without an error may move the motors or not, since some of them only read a sensor,
        // so nothing is asked of them here.
        if (!screen.isEmpty())
            QVERIFY(!moved);
    }

    // The same error on two lines shows the line of the one that happened.
    void runtimeErrorLines()
    {
        Basic t;
        t.globals({"x"});
        Statement halves = assign("x", b("BasicDivide", {num("7"), name("two")}));
        halves.line = 3;
        Statement zero = assign("x", b("BasicDivide", {num("7"), name("none")}));
        zero.line = 5;
        Statement again = assign("x", b("BasicDivide", {num("7"), name("two")}));
        again.line = 3;
        t.main({declare("two", "float", num("2")), declare("none", "float", num("0")), halves, zero, again});
        KV_RUN(t.vm, compileBasic(t.program, QJsonObject()));
        QStringList shown;
        for (const QString &line : std::as_const(t.vm.traffic))
            if (line.startsWith(QLatin1String("DRAW 5 ")))
                shown.append(line.section(QLatin1Char('"'), 1, -2));
        QCOMPARE(shown, (QStringList{"Division by zero", "line 5"}));
        // 7 / 2 from the first division is still there: the failed one stored nothing in x.
        QCOMPARE(t.value(0), 3.5f);
    }
};

// The GUI-less main creates only a core application, so the tests run without a display. The moc
// file is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestEV3VmBasic)
#include "tst_EV3VmBasic.moc"
