// BASIC lowered for the bytecode compiler: the trees, every refusal, and the
// entry's choice between an image and program.cpp.

#include "translators/EV3BasicCompiler.h"

#include "BasicTreeText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;
using namespace studio::EV3BasicCompiler;

namespace {

QString render(const EV3VmSyntax::Expression &e)
{
    return treeText(e);
}

// Turns a statement list into one line, calling itself for loop setups and nested bodies, so a
// whole tree can be compared as text. The expected strings below depend on this exact spelling.
QString render(const QList<EV3VmSyntax::Statement> &list)
{
    QStringList out;
    for (const auto &s : list) {
        QString text;
        switch (s.kind) {
        case EV3VmSyntax::DeclareStatement:
            text = s.type + QLatin1Char(' ') + s.name + QStringLiteral(" = ") + render(s.expression);
            break;
        case EV3VmSyntax::AssignStatement: text = s.name + QStringLiteral(" = ") + render(s.expression); break;
        case EV3VmSyntax::ExpressionStatement: text = render(s.expression); break;
        case EV3VmSyntax::IfStatement:
            text =
                QStringLiteral("if ") + render(s.expression) + QStringLiteral(" {") + render(s.body) + QLatin1Char('}');
            // An empty else branch prints nothing, so a missing Else and an empty one look alike.
            if (!s.otherwise.isEmpty())
                text += QStringLiteral(" else {") + render(s.otherwise) + QLatin1Char('}');
            break;
        case EV3VmSyntax::ForStatement:
            text = QStringLiteral("for [") + render(s.setup) + QStringLiteral("] ") + render(s.expression)
                   + QStringLiteral(" {") + render(s.body) + QLatin1Char('}');
            break;
        // A kind without its own form prints as its number, so it shows up in a comparison instead
        // of vanishing.
        default: text = QString::number(s.kind);
        }
        out.append(text);
    }
    return out.join(QStringLiteral("; "));
}

// Passing true makes translateBlocks fill the model that lowerProgram takes as input. No C++ is
// emitted here.
EV3VmSyntax::Program modelOf(const QString &source, const QJsonObject &ports = {})
{
    Translator t = parseProgram(source, ports);
    translateBlocks(t, QStringLiteral("/p/a.bas"), true);
    return t.model;
}

// "globals | main", or "refused".
QString lowered(const QString &source, const QJsonObject &ports = {})
{
    // Parsing runs outside the try, so an exception thrown there is not mistaken for a refusal.
    // The model and the aliases are named locals declared before the context and outlive it.
    const EV3VmSyntax::Program model = modelOf(source, ports);
    const QMap<QString, QString> aliases = portAliases(ports);
    LoweringContext context{model, aliases};
    // lowerProgram refuses a program by throwing. The type and text of the exception are dropped,
    // so the tests check that a program is refused, not why.
    try {
        const EV3VmSyntax::Program program = lowerProgram(context);
        return render(program.globals) + QStringLiteral(" | ") + render(program.main);
    } catch (...) {
        return QStringLiteral("refused");
    }
}

QString repeated(const QString &part, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += part;
    return s;
}

// Sub s0 calls s1 … s(n-1) calls nothing; main calls s0.
QString subChain(int n)
{
    // For n = 2 this gives a call of s0, a Sub s0 that calls s1, and a Sub s1 with an empty body,
    // so n is the depth of nested calls.
    QString s = QStringLiteral("s0()\n");
    for (int i = 0; i < n; ++i) {
        s += QStringLiteral("Sub s%1\n").arg(i);
        if (i + 1 < n)
            s += QStringLiteral("s%1()\n").arg(i + 1);
        s += QStringLiteral("EndSub\n");
    }
    return s;
}

// Shared by the tree, refusal and entry tests. It makes left an alias of motor port B and touch an
// alias of sensor port 1, which the alias rows rely on.
const QJsonObject ev3Ports{
    {"controller", "EV3"},
    {"motorNames", QJsonObject{{"B", "Left"}}},
    {"sensorNames", QJsonObject{{"1", "Touch"}}},
};

} // namespace

class EV3BasicLoweringTest : public QObject
{
    Q_OBJECT

private slots:
    void trees_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("tree");
        // x is read but not assigned in the program. It still gets a global that starts at 0, so
        // the read has a defined value.
        QTest::newRow("unassigned read") << "y = x + 1"
                                         << "double basic_var_x = 0; double basic_var_y = 0 | basic_var_y = "
                                            "+(<double>(basic_var_x),<double>(1))";
        // The loop runs on a hidden counter, with limit and step fixed in the setup. The sign of
        // the step picks the test: above zero it is counter <= limit, so 3 still runs the body,
        // otherwise >=. The counter is copied to i and advanced before the user's statements, so
        // assigning i does not disturb the loop and a continue cannot skip the advance.
        QTest::newRow("inclusive for")
            << "For i = 1 To 3\nx = i\nEndFor"
            << "double basic_var_i = 0; double basic_var_x = 0 | for [double basic_for_1_counter = 1; "
               "double basic_for_1_limit = 3; double basic_for_1_step = 1; "
               "BasicForCheck(basic_for_1_counter,basic_for_1_limit,basic_for_1_step)] "
               "(>(basic_for_1_step,0),<=(basic_for_1_counter,basic_for_1_limit),>=(basic_for_1_counter,basic_for_1_limit)) "
               "{basic_var_i = basic_for_1_counter; basic_for_1_counter = "
               "BasicForAdvance(basic_for_1_counter,basic_for_1_step); basic_var_x = basic_var_i}";
        // A zero step is not refused at lowering. It is passed on to BasicForCheck in the setup,
        // before the condition is first tested.
        QTest::newRow("zero step lowers")
            << "For i = 1 To 3 Step 0\nEndFor"
            << "double basic_var_i = 0 | for [double basic_for_1_counter = 1; "
               "double basic_for_1_limit = 3; double basic_for_1_step = 0; "
               "BasicForCheck(basic_for_1_counter,basic_for_1_limit,basic_for_1_step)] "
               "(>(basic_for_1_step,0),<=(basic_for_1_counter,basic_for_1_limit),"
               ">=(basic_for_1_counter,basic_for_1_limit)) {basic_var_i = basic_for_1_counter; "
               "basic_for_1_counter = BasicForAdvance(basic_for_1_counter,basic_for_1_step)}";
        // 16777216 is 2 to the power 24, up to which a 32-bit float holds each whole number
        // exactly. It stays an integer constant, while the next number is written as a floating
        // one. The minus of -5 is folded into the constant.
        QTest::newRow("constants") << "a = 16777216\nb = 0.5\nc = 16777217\nd = 0.1\ne = -5"
                                   << "double basic_var_a = 0; double basic_var_b = 0; double basic_var_c = 0; "
                                      "double basic_var_d = 0; double basic_var_e = 0 | basic_var_a = 16777216; "
                                      "basic_var_b = 0.5; basic_var_c = 16777217.0; basic_var_d = 0.10000000000000001; "
                                      "basic_var_e = -5";
        // StartSync and MoveSteer share one builtin and differ in the constants that follow the
        // ports, speed and second number.
        QTest::newRow("sync start") << "Motor.StartSync(\"BC\", 50, 30)"
                                    << " | BasicMotorSync(<MotorPort>(1),<MotorPort>(2),50,30,false,true,0,true,false)";
        QTest::newRow("move steer")
            << "Motor.MoveSteer(\"BC\", 50, 20, 360, \"True\")"
            << " | BasicMotorSync(<MotorPort>(1),<MotorPort>(2),50,20,true,false,360,true,true)";
        // Port letters may be lower case and count from A = 0, so B is 1 and C is 2.
        QTest::newRow("ports bc") << "Motor.Start(\"bc\", 40)"
                                  << " | SetMotorSpeed(<MotorPort>(1),<MotorPort>(2),40)";
        // A repeated port is dropped and the order of first appearance kept: C, B, C becomes 2, 1.
        QTest::newRow("ports CBC") << "Motor.ResetCount(\"CBC\")"
                                   << " | BasicMotorReset(<MotorPort>(2),<MotorPort>(1))";
        QTest::newRow("get count") << "x = Motor.GetCount(\"A\")"
                                   << "double basic_var_x = 0 | basic_var_x = GetMotorEncoder(<MotorPort>(0))";
        // Color and mode are matched without regard to case and combined into a single number.
        QTest::newRow("led red flash") << "EV3.SetLEDColor(\"red\", \"flash\")"
                                       << " | SetLED(<LEDColor>(5))";
        // With OFF the mode is not checked, whereas an unknown mode with RED is among the
        // refusals.
        QTest::newRow("led off") << "EV3.SetLEDColor(\"OFF\", \"whatever\")"
                                 << " | SetLED(<LEDColor>(0))";
        // The expected values fit equal temperament around A4 = 440. E4 lies five semitones lower:
        // 440 * 2^(-5/12) = 329.6, rounded to 330.
        QTest::newRow("note E4") << "Speaker.Note(50, \"E4\", 100)"
                                 << " | BasicTone(50,330,100)";
        QTest::newRow("note A4") << "Speaker.Note(50, \"A4\", 100)"
                                 << " | BasicTone(50,440,100)";
        QTest::newRow("note c#5") << "Speaker.Note(50, \"c#5\", 100)"
                                  << " | BasicTone(50,554,100)";
        QTest::newRow("note B7") << "Speaker.Note(50, \"B7\", 100)"
                                 << " | BasicTone(50,3951,100)";
        QTest::newRow("sensor text port")
            << "x = Sensor.ReadPercent(\"2\")"
            << "double basic_var_x = 0 | basic_var_x = BasicSensorPercent(<SensorPort>(2))";
        // The alias gives port 1, and the fraction of the index 1.5 is cut off instead of rounded
        // up.
        QTest::newRow("sensor alias") << "x = Sensor.ReadRawValue(touch, 1.5)"
                                      << "double basic_var_x = 0 | basic_var_x = BasicSensorRaw(<SensorPort>(1),1)";
        QTest::newRow("motor alias") << "Motor.Stop(left, \"True\")"
                                     << " | StopMotor(<MotorPort>(1),true)";
        // The length of a constant text is worked out during lowering, so no call remains.
        QTest::newRow("text length") << "x = Text.GetLength(\"abc\")"
                                     << "double basic_var_x = 0 | basic_var_x = 3";
        // std::max deduces one type from both arguments, hence the casts to double on each side.
        QTest::newRow("math")
            << "x = Math.Max(1, Math.Pi)"
            << "double basic_var_x = 0 | basic_var_x = std::max(<double>(1),<double>(3.141592653589793))";
        QTest::newRow("buttons") << "If Buttons.Current = \"U\" Then\nEndIf"
                                 << " | if BasicTextEqual(BasicButtonsCurrent(),\"U\") {}";
        // x is set inside the If but not read afterwards, which is accepted. The refusal row
        // "boolean set inside if" differs by reading its variable after the block.
        QTest::newRow("boolean before if")
            << "b = True\nIf 1 = 1 Then\nx = b\nEndIf"
            << "bool basic_var_b = false; bool basic_var_x = false | basic_var_b = true; "
               "if ==(<double>(1),<double>(1)) {basic_var_x = basic_var_b}";
        QTest::newRow("boolean read inside if") << "b = True\nIf b Then\nEndIf"
                                                << "bool basic_var_b = false | basic_var_b = true; if basic_var_b {}";
        // The constant text "True" is turned into the boolean true, so no text comparison is left.
        // A text such as "yes" has no boolean form and is refused.
        QTest::newRow("boolean compared to text") << "b = True\nc = b = \"True\""
                                                  << "bool basic_var_b = false; bool basic_var_c = false | "
                                                     "basic_var_b = true; basic_var_c = ==(basic_var_b,true)";
        // The number of indices fixes the dimension count given to BasicArrayInit. Using the same
        // array later with another count is refused.
        QTest::newRow("arrays") << "a[1][2] = 3\nx = a[1][2]"
                                << "BasicArrayInit(\"a\",2); double basic_var_x = 0 | BasicArrayWrite(\"a\",1,2,3); "
                                   "basic_var_x = BasicArrayRead(\"a\",1,2)";
        // The vector is filled straight into the named array. There is no array value to pass on,
        // which fits the refusal of Vector.Init as an argument of Vector.Add.
        QTest::newRow("vector init") << "v = Vector.Init(3, 7)"
                                     << "BasicArrayInit(\"v\",1) | BasicVectorInit(\"v\",3,7)";
        QTest::newRow("sub lowered once") << "Go()\nGo()\nSub Go\nEndSub\nSub Unused\nEndSub"
                                          << " | basic_sub_go(); basic_sub_go()";
    }
    void trees()
    {
        QFETCH(QString, source);
        QFETCH(QString, tree);
        QCOMPARE(lowered(source, ev3Ports), tree);
    }

    void onlyCalledSubs()
    {
        const EV3VmSyntax::Program model = modelOf("Go()\nSub Go\nx = 1\nEndSub\nSub Unused\nEndSub");
        const QMap<QString, QString> aliases;
        LoweringContext context{model, aliases};
        const EV3VmSyntax::Program program = lowerProgram(context);
        // Go is called and gets one function; Unused is not called and gets none. The trees table
        // cannot show this, because its text covers globals and main alone.
        QCOMPARE(program.functions.keys(), QStringList{"basic_sub_go"});
        QCOMPARE(render(program.functions.value("basic_sub_go").body), QStringLiteral("basic_var_x = 1"));
    }

    // Programs that the lowering has to turn down. In compile such a refusal is no error: the
    // program takes the C++ route instead.
    void refusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("text in number variable") << "x = 1\nx = \"a\"";
        QTest::newRow("boolean set inside if") << "If 1 = 1 Then\nb = True\nEndIf\nIf b Then\nEndIf";
        QTest::newRow("number then boolean") << "x = 1\nx = True";
        QTest::newRow("recursion") << "Go()\nSub Go\nGo()\nEndSub";
        // One level above the limit; subChainOf32 checks that 32 levels still pass.
        QTest::newRow("33 nested subs") << subChain(33);
        QTest::newRow("dimension change") << "a[1][2] = 3\nb = a[1]";
        QTest::newRow("text element") << "a[5] = \"x\"";
        QTest::newRow("array named like scalar") << "a = 1\na[1] = 2";
        QTest::newRow("five dimensions") << "a[1][1][1][1][1] = 2";
        // This and the next row lie outside a 32-bit float: 1e39 is above its largest value, about
        // 3.4e38, and 1e-50 would become zero.
        QTest::newRow("1e39") << "x = 1e39";
        QTest::newRow("1e-50") << "x = 1e-50";
        QTest::newRow("port AE") << "Motor.Start(\"AE\", 50)";
        QTest::newRow("port with space") << "Motor.Start(\"A B\", 50)";
        QTest::newRow("empty port") << "Motor.Start(\"\", 50)";
        // Ports must be known while lowering. A variable is refused even when a constant was
        // assigned to it just before, and the sensor variable row follows the same rule.
        QTest::newRow("port variable") << "p = 1\nMotor.Start(p, 50)";
        QTest::newRow("two ports count") << "x = Motor.GetCount(\"AB\")";
        QTest::newRow("sync one port") << "Motor.StartSync(\"B\", 50, 30)";
        QTest::newRow("led blue") << "EV3.SetLEDColor(\"blue\", \"NORMAL\")";
        QTest::newRow("led mode") << "EV3.SetLEDColor(\"RED\", \"blink\")";
        QTest::newRow("note H4") << "Speaker.Note(50, \"H4\", 100)";
        QTest::newRow("note C3") << "Speaker.Note(50, \"C3\", 100)";
        QTest::newRow("note D#") << "Speaker.Note(50, \"Dx4\", 100)";
        // Sensor ports run from 1 to 4, so 0 and 5 are the nearest refused values on both sides.
        QTest::newRow("sensor 0") << "x = Sensor.ReadPercent(0)";
        QTest::newRow("sensor 5") << "x = Sensor.ReadPercent(5)";
        QTest::newRow("sensor variable") << "p = 2\nx = Sensor.ReadPercent(p)";
        QTest::newRow("raw index 3") << "x = Sensor.ReadRawValue(1, 3)";
        QTest::newRow("mode 8") << "Sensor.SetMode(1, 8)";
        QTest::newRow("text join") << "x = \"a\" + 1";
        QTest::newRow("number vs text") << "x = 1\nIf x = \"a\" Then\nEndIf";
        QTest::newRow("boolean vs text") << "b = True\nc = b = \"yes\"";
        QTest::newRow("file command") << "EV3File.Close(1)";
        QTest::newRow("assert") << "Assert.Failed(\"x\")";
        QTest::newRow("starts with variable") << "s = 1\nx = Text.StartsWith(s, \"a\")";
        // left is an alias of a motor port in ev3Ports, so the program cannot use it as a
        // variable.
        QTest::newRow("alias assigned") << "left = 1";
        QTest::newRow("vector add of call") << "v = Vector.Add(3, Vector.Init(3, 1), w)";
        QTest::newRow("void value") << "x = Math.Abs(1)\ny = 1 + Motor.IsBusy(\"B\")";
    }
    void refusals()
    {
        QFETCH(QString, source);
        QCOMPARE(lowered(source, ev3Ports), QStringLiteral("refused"));
    }

    void subChainOf32() { QVERIFY(lowered(subChain(32)) != QStringLiteral("refused")); }

    void noteTable()
    {
        QCOMPARE(noteFrequency("C4"), 262);
        QCOMPARE(noteFrequency("C#4"), 277);
        QCOMPARE(noteFrequency("E4"), 330);
        QCOMPARE(noteFrequency("F4"), 349);
        QCOMPARE(noteFrequency("A4"), 440);
        QCOMPARE(noteFrequency("B7"), 3951);
        // Zero means that the text names no playable note, so it must not be taken for a
        // frequency. B7 is accepted while A8, in the next octave, is not.
        QCOMPARE(noteFrequency(" 4"), 0);
        QCOMPARE(noteFrequency("A8"), 0);
    }

    // The entry: an image when the fast route takes the program, else program.cpp, never an error.
    void entry_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("bytecode");
        QTest::newRow("fast")
            << "For i = 1 To 3\nMotor.Start(\"B\", 40)\nProgram.Delay(10)\nEndFor\nMotor.Stop(\"B\", \"True\")" << true;
        QTest::newRow("text variable") << "x = 1\nx = \"a\"" << false;
        QTest::newRow("compass") << "x = Compass.ReadHeading(1)" << false;
        // The 65 While blocks are nested, as the closing lines follow after all the opening ones.
        QTest::newRow("65 blocks") << repeated("While 1\n", 65) + repeated("EndWhile\n", 65) << false;
        QTest::newRow("port AE") << "Motor.Start(\"AE\", 50)" << false;
        QTest::newRow("remainder by zero") << "x = Math.Remainder(1, 0)" << false;
    }
    void entry()
    {
        QFETCH(QString, source);
        QFETCH(bool, bytecode);
        QTemporaryDir dir;
        QFile file(dir.filePath("p.bas"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source.toUtf8());
        // Closing flushes the buffered text before compile opens the file by its path.
        file.close();
        QString error;
        const Result result = compile(dir.filePath("p.bas"), dir.filePath("out"), ev3Ports, true, &error);
        QCOMPARE(error, QString());
        // The result holds either the image or the path of program.cpp, not both. On the bytecode
        // route the basic folder must not even be created, and in both cases the error stays
        // empty.
        QCOMPARE(!result.bytecode.isEmpty(), bytecode);
        QCOMPARE(result.programPath.isEmpty(), bytecode);
        QCOMPARE(QFileInfo::exists(dir.filePath("out/basic")), !bytecode);
        QCOMPARE(result.configuration.value("controller").toString(), QStringLiteral("EV3"));
        if (bytecode)
            QVERIFY(result.bytecode.startsWith("LEGO"));
    }
};

QTEST_GUILESS_MAIN(EV3BasicLoweringTest)
#include "tst_EV3BasicLowering.moc"
