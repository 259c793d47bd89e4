// The control scan's register machine: which requests are accepted, and what
// one step computes and calls, against a recording command vocabulary.

#include "connections/ControlScan.h"

#include <QJsonDocument>
#include <QTest>

using namespace studio;

namespace {

// Parses an array literal; text that is not valid JSON gives an empty array without any error.
QJsonArray json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Builds the five arguments in the order the parser expects: period in seconds, steps,
// instructions, inputs, outputs. Inputs count up from 0 and each output names register 0, so
// scanArgs(0.004, 4, repeated(1)) gives [0.004, 4, [["num",0]], [], [0]].
QJsonArray scanArgs(double period, int steps, const QJsonArray &instructions, int inputs = 0, int outputs = 1)
{
    QJsonArray in, out;
    for (int i = 0; i < inputs; ++i)
        in.append(i);
    for (int i = 0; i < outputs; ++i)
        out.append(0);
    return {period, steps, instructions, in, out};
}

// Gives count valid instructions, each loading its own index, for the tests of the length limit.
QJsonArray repeated(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonArray{"num", i});
    return list;
}

} // namespace

class TestControlScan : public QObject
{
    Q_OBJECT

private slots:
    void acceptance_data();
    void acceptance();
    void step_data();
    void step();
    void lastStepCollectsOutputs();
};

// Most limits are tested by a pair of rows, the last accepted value and the first refused one.
// Period times steps may reach 16 ms: 4 x 4 ms and 16 x 1 ms pass, while 5 x 4 ms (20 ms) and 17 x
// 1 ms do not. The period itself must lie within 1 to 4 ms.
void TestControlScan::acceptance_data()
{
    QTest::addColumn<QJsonArray>("args");
    QTest::addColumn<bool>("accepted");
    const QJsonArray one = repeated(1);
    QTest::newRow("4 x 4 ms") << scanArgs(0.004, 4, one) << true;
    QTest::newRow("5 x 4 ms") << scanArgs(0.004, 5, one) << false;
    QTest::newRow("16 x 1 ms") << scanArgs(0.001, 16, one) << true;
    QTest::newRow("17 x 1 ms") << scanArgs(0.001, 17, one) << false;
    QTest::newRow("0 steps") << scanArgs(0.001, 0, one) << false;
    QTest::newRow("period 0.9 ms") << scanArgs(0.0009, 1, one) << false;
    QTest::newRow("period 4.1 ms") << scanArgs(0.0041, 1, one) << false;
    // Numbers are not converted from text, nor is a fractional step count rounded.
    QTest::newRow("period a text") << QJsonArray{"0.002", 1, one, QJsonArray(), QJsonArray{0}} << false;
    QTest::newRow("steps 1.5") << QJsonArray{0.002, 1.5, one, QJsonArray(), QJsonArray{0}} << false;
    QTest::newRow("no instructions") << scanArgs(0.002, 1, QJsonArray()) << false;
    QTest::newRow("instructions not a list") << QJsonArray{0.002, 1, "num", QJsonArray(), QJsonArray()} << false;
    QTest::newRow("96 instructions") << scanArgs(0.002, 1, repeated(96)) << true;
    QTest::newRow("97 instructions") << scanArgs(0.002, 1, repeated(97)) << false;
    QTest::newRow("96 inputs") << scanArgs(0.002, 1, one, 96) << true;
    QTest::newRow("97 inputs") << scanArgs(0.002, 1, one, 97) << false;
    QTest::newRow("24 outputs") << scanArgs(0.002, 1, one, 0, 24) << true;
    QTest::newRow("25 outputs") << scanArgs(0.002, 1, one, 0, 25) << false;
    QTest::newRow("four arguments") << QJsonArray{0.002, 1, one, QJsonArray()} << false;
    QTest::newRow("six arguments") << QJsonArray{0.002, 1, one, QJsonArray(), QJsonArray(), 0} << false;
}

void TestControlScan::acceptance()
{
    QFETCH(QJsonArray, args);
    QFETCH(bool, accepted);
    ControlScan scan;
    // Seeded with a value so that the check below proves the parser empties the results, for a
    // refused request as well.
    scan.results = QJsonArray{1}; // a fresh record each time
    QCOMPARE(parseControlScan(scan, args), accepted);
    QVERIFY(scan.results.isEmpty());
    QCOMPARE(scan.isActive(), accepted);
    if (accepted) {
        QCOMPARE(scan.stepsLeft, args.at(1).toInt());
        QCOMPARE(scan.period, args.at(0).toDouble());
    }
}

// Each row is one instruction list run for a single step. A value goes into the register with the
// instruction's own index, so later instructions refer to earlier ones by position. A malformed
// program fails with an empty error; only a failing call supplies a text.
void TestControlScan::step_data()
{
    QTest::addColumn<QJsonArray>("instructions");
    QTest::addColumn<QJsonArray>("inputs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("calls"); // op and arguments as compact JSON

    // The registers become 2, 3, 5, 25, 23 and 23/3. The row checks only that the step succeeds
    // and calls nothing, not these values.
    QTest::newRow("number and sum") << json(R"([["num",2],["num",3],["+",0,1],["*",2,2],["-",3,0],["/",4,1]])")
                                    << QJsonArray() << true << QString() << QStringList();
    QTest::newRow("num of a text") << json(R"([["num","1"]])") << QJsonArray() << false << QString() << QStringList();
    QTest::newRow("division by zero") << json(R"([["num",5],["num",0],["/",0,1]])") << QJsonArray() << false
                                      << QString() << QStringList();
    QTest::newRow("register not yet written")
        << json(R"([["+",0,0]])") << QJsonArray() << false << QString() << QStringList();
    // The sum sits at index 1 and would read register 1, which it has yet to write.
    QTest::newRow("register of itself") << json(R"([["num",1],["+",0,1]])") << QJsonArray() << false << QString()
                                        << QStringList();
    QTest::newRow("fractional register") << json(R"([["num",1],["+",0,0.5]])") << QJsonArray() << false << QString()
                                         << QStringList();
    QTest::newRow("unknown op") << json(R"([["sqrt",0]])") << QJsonArray() << false << QString() << QStringList();
    QTest::newRow("one element") << json(R"([["num"]])") << QJsonArray() << false << QString() << QStringList();
    QTest::newRow("four elements") << json(R"([["num",1,2,3]])") << QJsonArray() << false << QString() << QStringList();
    QTest::newRow("not a list") << json(R"([5])") << QJsonArray() << false << QString() << QStringList();
    QTest::newRow("input") << json(R"([["in",1]])") << QJsonArray{1, 7} << true << QString() << QStringList();
    QTest::newRow("input out of range") << json(R"([["in",2]])") << QJsonArray{1, 7} << false << QString()
                                        << QStringList();
    QTest::newRow("negative input") << json(R"([["in",-1]])") << QJsonArray{1} << false << QString() << QStringList();
    QTest::newRow("input a text") << json(R"([["in",0]])") << QJsonArray{"1"} << false << QString() << QStringList();
    // 1e300 squared exceeds the range of a double, and a result that is not finite fails the step.
    QTest::newRow("overflow") << json(R"([["num",1e300],["*",0,0]])") << QJsonArray() << false << QString()
                              << QStringList();
    QTest::newRow("motor from register 0")
        << json(R"([["num",40],["motor",1,0]])") << QJsonArray() << true << QString() << QStringList{"motor [1,40]"};
    QTest::newRow("motor of a missing register")
        << json(R"([["num",40],["motor",1,1]])") << QJsonArray() << false << QString() << QStringList();
    // Light 2 reads 20 into register 0, register 1 is 0.5 and register 2 their product, so motor 3
    // gets 10.
    QTest::newRow("light and motor") << json(R"([["light",2],["num",0.5],["*",0,1],["motor",3,2]])") << QJsonArray()
                                     << true << QString() << QStringList{"read [2,\"light\"]", "motor [3,10]"};
    // Calls happen in program order and are not undone: the motor has already been set when the
    // light fails.
    QTest::newRow("light error is the world's text")
        << json(R"([["num",50],["motor",1,0],["light",9]])") << QJsonArray() << false
        << QStringLiteral("Порт 9 не существует.") << QStringList{"motor [1,50]", "read [9,\"light\"]"};
    QTest::newRow("light not a number") << json(R"([["light",3]])") << QJsonArray() << false << QString()
                                        << QStringList{"read [3,\"light\"]"};
    QTest::newRow("motor error") << json(R"([["num",1],["motor",7,0]])") << QJsonArray() << false
                                 << QStringLiteral("Мотор 7 не подключён.") << QStringList{"motor [7,1]"};
}

void TestControlScan::step()
{
    QFETCH(QJsonArray, instructions);
    QFETCH(QJsonArray, inputs);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QStringList, calls);
    ControlScan scan;
    // Instructions are judged when a step runs, not on parsing, so even the malformed rows must be
    // accepted here. Two steps are asked for so that the one evaluated below is not the last.
    QVERIFY(parseControlScan(scan, QJsonArray{0.002, 2, instructions, inputs, QJsonArray{0}}));
    QStringList seen;
    const ControlScanCall call = [&seen](const QString &op, const QJsonArray &args, QString *text) -> QJsonValue {
        seen << op + ' ' + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
        const int port = args.at(0).toInt();
        if (op == QLatin1String("read")) {
            // The value returned below is still a valid number, so the text alone must make the
            // step fail. Motor 7 works the same way.
            if (port == 9)
                *text = QStringLiteral("Порт 9 не существует.");
            return port == 3 ? QJsonValue("dark") : QJsonValue(20.0);
        }
        if (port == 7)
            *text = QStringLiteral("Мотор 7 не подключён.");
        return 0;
    };
    QString text;
    QCOMPARE(evaluateControlScanStep(scan, call, &text), ok);
    QCOMPARE(text, error);
    QCOMPARE(seen, calls);
    QVERIFY(scan.results.isEmpty()); // not the last step
}

void TestControlScan::lastStepCollectsOutputs()
{
    ControlScan scan;
    // The registers become 2, 0.5 and 1.5 in each step. Outputs may name registers in any order
    // and more than once, so [2, 0, 2] yields [1.5, 2, 1.5].
    QVERIFY(parseControlScan(scan, json(R"([0.001, 2, [["num",2],["in",0],["-",0,1]], [0.5], [2, 0, 2]])")));
    // No instruction here reads a light or sets a motor, so the undefined value it returns is not
    // used.
    const ControlScanCall none = [](const QString &, const QJsonArray &, QString *) { return QJsonValue(); };
    QString error;
    QVERIFY(evaluateControlScanStep(scan, none, &error));
    QCOMPARE(scan.stepsLeft, 1);
    QVERIFY(scan.results.isEmpty());
    QVERIFY(evaluateControlScanStep(scan, none, &error));
    QCOMPARE(scan.stepsLeft, 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(scan.results, (QJsonArray{1.5, 2, 1.5}));

    // An output that names no register fails the last step.
    QVERIFY(parseControlScan(scan, json(R"([0.001, 1, [["num",2]], [], [1]])")));
    // Only register 0 exists. Parsing accepted output 1, so the fault shows when the results are
    // collected, without a text.
    QVERIFY(!evaluateControlScanStep(scan, none, &error));
    QVERIFY(error.isEmpty());
    // Parsing again into the same record starts a new scan. An output given as the text "0" is not
    // taken as register 0.
    QVERIFY(parseControlScan(scan, json(R"([0.001, 1, [["num",2]], [], ["0"]])")));
    QVERIFY(!evaluateControlScanStep(scan, none, &error));
}

QTEST_GUILESS_MAIN(TestControlScan)
#include "tst_controlscan.moc"
