// The Uno robot wiring table, pin-table resolution and the pins header.
#include "arduino/sketch/UnoWiring.h"

using namespace studio::arduino;

namespace {

// Digital pins are written as bare numbers (D5 gives 5) and analog ones by name (A0). The line
// constants count from 1 while their keys count from 0, so "line0" becomes LINE_1.
const char kDefaultHeader[] =
    "#pragma once\n#include <Arduino.h>\n\nnamespace KelvarisPins {\n"
    "constexpr int LEFT_EN = 5;\nconstexpr int LEFT_IN1 = 2;\nconstexpr int LEFT_IN2 = 4;\n"
    "constexpr int RIGHT_EN = 6;\nconstexpr int RIGHT_IN1 = 7;\nconstexpr int RIGHT_IN2 = 8;\n"
    "constexpr int GRIP = 9;\nconstexpr int LIFT = 10;\nconstexpr int SONAR_TRIG = 11;\n"
    "constexpr int SONAR_ECHO = 12;\nconstexpr int LINE_1 = A0;\nconstexpr int LINE_2 = A1;\n"
    "constexpr int LINE_3 = A2;\nconstexpr int LINE_4 = A3;\nconstexpr int LINE_5 = A4;\n}\n";

// One entry for each of the 15 signals. D0, D1, D3, D13 and A5 are left free, which is why the
// rows that move a signal successfully use D3, D13 or A5.
QJsonObject defaults()
{
    return {{"leftEnable", "D5"}, {"leftIn1", "D2"}, {"leftIn2", "D4"}, {"rightEnable", "D6"}, {"rightIn1", "D7"},
            {"rightIn2", "D8"},   {"grip", "D9"},    {"lift", "D10"},   {"trigger", "D11"},    {"echo", "D12"},
            {"line0", "A0"},      {"line1", "A1"},   {"line2", "A2"},   {"line3", "A3"},       {"line4", "A4"}};
}

// The object is taken by value, so `defaults()` can be varied in place and calls can be nested for
// two changes.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

} // namespace

class TestUnoWiring : public QObject
{
    Q_OBJECT

private slots:
    // Pins down the table's order as well as its content, because the checks below reach groups
    // and signals by index.
    void tableShape()
    {
        const QList<UnoWiringGroup> &groups = unoRobotWiring();
        QStringList keys;
        int signalCount = 0;
        for (const UnoWiringGroup &g : groups) {
            keys << g.key;
            signalCount += g.signalList.size();
        }
        QCOMPARE(keys, QStringList({"drive:0", "drive:1", "joint:jaw-drive", "joint:lift", "sensor:1", "sensor:2"}));
        QCOMPARE(signalCount, 15);
        const UnoWiringSignal &ena = groups[0].signalList[0];
        // These are the Uno's PWM pins; an enable input accepts no others.
        QCOMPARE(ena.candidates, QStringList({"D3", "D5", "D6", "D9", "D10", "D11"}));
        const UnoWiringSignal &line = groups[5].signalList[0];
        QCOMPARE(line.candidates.first(), QString("A0"));
        // The line sensor offers the six analog pins first, so index 6 is the first digital one.
        QCOMPARE(line.candidates.at(6), QString("D0"));
        QCOMPARE(line.waterConstant, QString("WATER_RED"));
        const UnoWiringSignal &grip = groups[2].signalList[0];
        QCOMPARE(grip.candidates.first(), QString("D0"));
        QCOMPARE(grip.candidates.last(), QString("A5"));
        // D0 to D13 and A0 to A5 make 14 + 6 = 20 pins, here with the digital ones first.
        QCOMPARE(grip.candidates.size(), 20);
    }

    // Rows that fail carry an empty `expected`, which the test doesn't look at.
    void resolve_data()
    {
        QTest::addColumn<QJsonValue>("input");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty object") << QJsonValue(QJsonObject()) << true << defaults() << QString();
        // Undefined is what QJsonObject gives for a missing key, so a project without a pin table
        // gets the defaults, while an explicit null is refused.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << defaults() << QString();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << QJsonObject()
                              << QString("Некорректная таблица пинов Uno.");
        QTest::newRow("array") << QJsonValue(QJsonArray{"D5"}) << false << QJsonObject()
                               << QString("Некорректная таблица пинов Uno.");
        // An empty string means "not connected" and is kept as such, not replaced by the default.
        QTest::newRow("ENA unconnected") << QJsonValue(QJsonObject{{"leftEnable", ""}}) << true
                                         << with(defaults(), "leftEnable", "") << QString();
        QTest::newRow("ENA on non-PWM D4") << QJsonValue(QJsonObject{{"leftEnable", "D4"}}) << false << QJsonObject()
                                           << QString("Проверь пин «ENA» (Левый мотор · JGA25-371 / L298N).");
        QTest::newRow("lower-case d5") << QJsonValue(QJsonObject{{"leftEnable", "d5"}}) << false << QJsonObject()
                                       << QString("Проверь пин «ENA» (Левый мотор · JGA25-371 / L298N).");
        // leftEnable isn't in the input but still holds its default D5, so defaults count as taken
        // pins.
        QTest::newRow("IN1 on taken D5") << QJsonValue(QJsonObject{{"leftIn1", "D5"}}) << false << QJsonObject()
                                         << QString("Пин D5 уже занят.");
        QTest::newRow("line channel on D13")
            << QJsonValue(QJsonObject{{"line4", "D13"}}) << true << with(defaults(), "line4", "D13") << QString();
        QTest::newRow("digital signal on A5")
            << QJsonValue(QJsonObject{{"grip", "A5"}}) << true << with(defaults(), "grip", "A5") << QString();
        QTest::newRow("number for a pin") << QJsonValue(QJsonObject{{"grip", 9}}) << false << QJsonObject()
                                          << QString("Проверь пин «Сигнал» (Сервопривод захвата).");
        QTest::newRow("null for a pin") << QJsonValue(QJsonObject{{"echo", QJsonValue::Null}}) << false << QJsonObject()
                                        << QString("Проверь пин «ECHO» (Ультразвук · HC-SR04).");
        // The expected object has no "wheel", so unknown keys are dropped from the result and not
        // passed through.
        QTest::newRow("unknown key ignored")
            << QJsonValue(QJsonObject{{"wheel", "D3"}}) << true << defaults() << QString();
        // Clashes are judged on the final assignment: leftEnable moves to D3, so D5 is free for
        // leftIn1, though it is the default of the former.
        QTest::newRow("swap frees a pin") << QJsonValue(QJsonObject{{"leftEnable", "D3"}, {"leftIn1", "D5"}}) << true
                                          << with(with(defaults(), "leftEnable", "D3"), "leftIn1", "D5") << QString();
        // D9 is the default of `grip`, which the input leaves alone.
        QTest::newRow("later signal onto a moved default")
            << QJsonValue(QJsonObject{{"line0", "D9"}}) << false << QJsonObject() << QString("Пин D9 уже занят.");
        QTest::newRow("pin outside the board") << QJsonValue(QJsonObject{{"lift", "D14"}}) << false << QJsonObject()
                                               << QString("Проверь пин «Сигнал» (Сервопривод подъёма).");
    }

    void resolve()
    {
        QFETCH(QJsonValue, input);
        QFETCH(bool, ok);
        QFETCH(QJsonObject, expected);
        QFETCH(QString, message);
        // The marker key shows both outcomes: after a failure the output object must be unchanged,
        // and after a success it must be replaced, not merged into.
        const QJsonObject untouched{{"kept", true}};
        QJsonObject resolved = untouched;
        QString error;
        QCOMPARE(resolveUnoPins(input, &resolved, &error), ok);
        QCOMPARE(error, message);
        QCOMPARE(resolved, ok ? expected : untouched);
        // The result and error pointers may be left out when only the verdict matters.
        QCOMPARE(resolveUnoPins(input), ok);
    }

    void header_data()
    {
        QTest::addColumn<QJsonObject>("pins");
        QTest::addColumn<bool>("water");
        QTest::addColumn<QString>("expected");

        const QString plain = QString::fromUtf8(kDefaultHeader);
        QTest::newRow("defaults") << QJsonObject() << false << plain;
        QString water = plain;
        // Each replacement puts the alias right after its line constant. The alias refers to
        // LINE_1 and not to A0, so it follows the sensor when the pin is moved.
        water.replace("LINE_1 = A0;\n", "LINE_1 = A0;\nconstexpr int WATER_RED = LINE_1;\n");
        water.replace("LINE_2 = A1;\n", "LINE_2 = A1;\nconstexpr int WATER_GREEN = LINE_2;\n");
        water.replace("LINE_3 = A2;\n", "LINE_3 = A2;\nconstexpr int WATER_BLUE = LINE_3;\n");
        QTest::newRow("water") << QJsonObject() << true << water;
        QString unconnected = plain;
        // An unconnected signal keeps its constant, with the value -1, so sketches that use the
        // name still compile.
        unconnected.replace("LEFT_EN = 5;", "LEFT_EN = -1;");
        QTest::newRow("ENA unconnected") << QJsonObject{{"leftEnable", ""}} << false << unconnected;
        QString moved = plain;
        // Both notations in one row: A5 keeps its name, while D13 turns into 13 even for a line
        // constant.
        moved.replace("LIFT = 10;", "LIFT = A5;").replace("LINE_5 = A4;", "LINE_5 = 13;");
        QTest::newRow("moved pins") << QJsonObject{{"lift", "A5"}, {"line4", "D13"}} << false << moved;
        // An invalid table gives an empty text, not a partial header, even with the water
        // constants requested.
        QTest::newRow("invalid gives nothing") << QJsonObject{{"leftEnable", "D4"}} << true << QString();
    }

    void header()
    {
        QFETCH(QJsonObject, pins);
        QFETCH(bool, water);
        QFETCH(QString, expected);
        QCOMPARE(unoPinsHeader(pins, water), expected);
    }

    void waterAddsExactlyThreeLines()
    {
        const QStringList plain = unoPinsHeader(QJsonObject(), false).split('\n');
        const QStringList water = unoPinsHeader(QJsonObject(), true).split('\n');
        // Splitting gives one piece more than there are line breaks in both texts, so the
        // difference is exactly the number of added lines.
        QCOMPARE(water.size(), plain.size() + 3);
    }

    // The template includes the header by its file name and opens its namespace, so both must
    // agree with the text of `kDefaultHeader`.
    void starterSketch()
    {
        QCOMPARE(unoSketchTemplate(), QString("#include \"KelvarisPins.h\"\nusing namespace KelvarisPins;\n\n"
                                              "void setup() {\n}\n\nvoid loop() {\n}\n"));
    }
};

QTEST_GUILESS_MAIN(TestUnoWiring)
#include "tst_unowiring.moc"
