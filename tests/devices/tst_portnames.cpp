/*
 * Checks the rules for naming robot ports: which names are legal, which message a bad one yields,
 * how many ports a controller has and how names map back to ports. Tables in the _data slots feed
 * the slot of the same name, one run per row. The port counts also shape the later slots, since a
 * name stored under a port beyond the count is ignored by both the check and the map. Messages are
 * compared letter by letter, so the Russian texts here must change together with those the checks
 * produce. The slots share no state.
 */
#include "devices/PortNames.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// These tails start with the closing quote mark because msg() supplies the opening one and the
// name.
const QString kIdentifier =
    u"» должно начинаться с латинской буквы и содержать только латинские буквы, цифры и одиночные подчёркивания."_s;
const QString kReserved = u"» зарезервировано языком или командами среды."_s;
const QString kDuplicate = u"» используется для нескольких портов."_s;
// The two designation messages do not quote the name, so rows compare them whole and not through
// msg().
const QString kMotorDesignation = u"Имя совпадает с обозначением моторного порта."_s;
const QString kSensorDesignation = u"Имя совпадает с обозначением сенсорного порта."_s;

// Builds the full expected text: main with kReserved gives "Имя «main» зарезервировано языком или
// командами среды."
QString msg(const QString &name, const QString &tail)
{
    return u"Имя «"_s + name + tail;
}

// Builds the smallest robot a row needs. motorNames is present even when empty, while any other
// argument left null or empty adds no key, so rows also cover absent fields.
QJsonObject robot(const QString &platform, const QString &controller, const QJsonObject &motors,
                  const QJsonObject &sensorNames = {}, const QJsonArray &sensors = {})
{
    QJsonObject r{{u"motorNames"_s, motors}};
    // Tests isNull() and not isEmpty(): passing {} omits the key, but a non-null empty string
    // would still be written.
    if (!platform.isNull())
        r.insert("platform"_L1, platform);
    if (!controller.isNull())
        r.insert("controller"_L1, controller);
    if (!sensorNames.isEmpty())
        r.insert("sensorNames"_L1, sensorNames);
    if (!sensors.isEmpty())
        r.insert("sensors"_L1, sensors);
    return r;
}

} // namespace

class TestPortNames : public QObject
{
    Q_OBJECT

private slots:
    void reservedSet()
    {
        const QSet<QString> &set = reservedPortNames();
        // The exact size catches a word added or dropped by accident, which the samples below
        // would miss.
        QCOMPARE(set.size(), 325);
        for (const char *n :
             {"PELLAMY_PORT_DECLARATIONS", "Kelvaris", "pellamy", "xor_eq", "co_yield", "INFINITY", "S4", "Back",
              "OrangePulse", "RedColor", "SharedValue", "BeginScreenUpdate", "Watch", "Print", "TaskShouldStop"})
            QVERIFY2(set.contains(QString::fromLatin1(n)), n);
        // Matching is case-sensitive: listCheck refuses main but accepts Main. E and S5 are absent
        // too, and validateNamedPorts refuses them only on controllers that have such a port.
        QVERIFY(!set.contains(u"Main"_s));
        QVERIFY(!set.contains(u"E"_s));
        QVERIFY(!set.contains(u"S5"_s));
    }

    void identifier_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("left_motor") << u"left_motor"_s << true;
        QTest::newRow("Motor2") << u"Motor2"_s << true;
        QTest::newRow("Main") << u"Main"_s << true;
        // One underscore at the end is accepted, whereas one at the start or two in a row is not.
        QTest::newRow("trailing underscore") << u"a_"_s << true;
        QTest::newRow("digit first") << u"2a"_s << false;
        QTest::newRow("underscore first") << u"_a"_s << false;
        QTest::newRow("cyrillic") << u"мотор"_s << false;
        // The last letter is a Cyrillic А that looks like the Latin one, so a test for letters in
        // general would let it through.
        QTest::newRow("mixed cyrillic") << u"motorА"_s << false;
        QTest::newRow("inner space") << u"a b"_s << false;
        QTest::newRow("double underscore") << u"a__b"_s << false;
        // Empty is no identifier here, yet validatePortNames accepts blank entries, so it has to
        // pass over them before applying this rule.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dash") << u"a-b"_s << false;
    }
    void identifier()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidPortIdentifier(name), valid);
    }

    void listCheck_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        QTest::newRow("all good") << QStringList{"left", "right", "", "claw"} << QString();
        QTest::newRow("main reserved") << QStringList{"main"} << msg(u"main"_s, kReserved);
        QTest::newRow("Main passes") << QStringList{"Main"} << QString();
        // The name is trimmed before it is judged and quoted, so the message shows «2x» without
        // the spaces.
        QTest::newRow("trimmed quote") << QStringList{"  2x  "} << msg(u"2x"_s, kIdentifier);
        QTest::newRow("trimmed duplicate") << QStringList{"claw", " claw "} << msg(u"claw"_s, kDuplicate);
        // Blank entries stand for unnamed ports, so several of them do not clash.
        QTest::newRow("empty never duplicate") << QStringList{"", "  ", ""} << QString();
        // This row and the next hold the same two names in opposite order, and the earlier name is
        // reported each time. Running one rule over the whole list before the next rule would
        // break one of the two rows.
        QTest::newRow("first failing wins") << QStringList{"int", "a b"} << msg(u"int"_s, kReserved);
        QTest::newRow("identifier before reserved") << QStringList{"a b", "int"} << msg(u"a b"_s, kIdentifier);
        QTest::newRow("A reserved") << QStringList{"A"} << msg(u"A"_s, kReserved);
    }
    void listCheck()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        QCOMPARE(validatePortNames(names), error);
    }

    void counts_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<int>("motors");
        QTest::addColumn<int>("sensors");
        // The columns after the robot are motor ports, then sensor ports. An empty robot gets the
        // same 4 and 4 as EV3.
        QTest::newRow("ev3") << QJsonObject{{u"controller"_s, u"EV3"_s}} << 4 << 4;
        QTest::newRow("none") << QJsonObject() << 4 << 4;
        QTest::newRow("nxt") << QJsonObject{{u"controller"_s, u"NXT"_s}} << 3 << 4;
        QTest::newRow("spike") << QJsonObject{{u"controller"_s, u"SPIKE"_s}} << 6 << 6;
        QTest::newRow("vex") << QJsonObject{{u"platform"_s, u"vex"_s}, {u"controller"_s, u"IQ2"_s}} << 4 << 4;
        // On this platform a missing controller still has ports, 4 and 8, while an unknown one
        // such as X9 has none.
        QTest::newRow("quelta default") << QJsonObject{{u"platform"_s, u"quelta"_s}} << 4 << 8;
        QTest::newRow("quelta T3") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"T3"_s}} << 8 << 8;
        QTest::newRow("quelta W2") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"W2"_s}} << 4 << 5;
        QTest::newRow("quelta R4") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"R4"_s}} << 3 << 4;
        QTest::newRow("quelta W1") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"W1"_s}} << 2 << 3;
        QTest::newRow("quelta unknown") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"X9"_s}} << 0
                                        << 0;
        // The platform decides first: SPIKE gives 6 and 6 without a platform, but counts as
        // unknown here.
        QTest::newRow("quelta spike") << QJsonObject{{u"platform"_s, u"quelta"_s}, {u"controller"_s, u"SPIKE"_s}} << 0
                                      << 0;
    }
    void counts()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(int, motors);
        QFETCH(int, sensors);
        QCOMPARE(namedMotorPortCount(robot), motors);
        QCOMPARE(namedSensorPortCount(robot), sensors);
    }

    void robotCheck_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("error");
        const QString spike = u"SPIKE"_s;
        QTest::newRow("spike motor E") << robot({}, spike, {{u"A"_s, u"E"_s}}) << kMotorDesignation;
        // The message follows the designation that was matched, not the kind of port being named:
        // a sensor called F still gets the motor text.
        QTest::newRow("spike sensor named F") << robot({}, spike, {}, {{u"2"_s, u"F"_s}}) << kMotorDesignation;
        QTest::newRow("spike S5") << robot({}, spike, {{u"B"_s, u"S5"_s}}) << kSensorDesignation;
        QTest::newRow("spike S6 as sensor name")
            << robot({}, spike, {}, {}, {QJsonObject{{u"port"_s, 6}, {u"name"_s, u" S6 "_s}}}) << kSensorDesignation;
        // Port A comes first and its name is reserved, yet the clash on B is reported.
        // Designations are therefore checked over all names before the ordinary list rules run.
        QTest::newRow("designation beats earlier failure")
            << robot({}, spike, {{u"A"_s, u"int"_s}, {u"B"_s, u"F"_s}}) << kMotorDesignation;
        // EV3 has motor ports A to D, so E is free there. A and S1 are refused below as reserved
        // words, not as designations.
        QTest::newRow("ev3 E ordinary") << robot({}, u"EV3"_s, {{u"A"_s, u"E"_s}}) << QString();
        QTest::newRow("ev3 A reserved") << robot({}, u"EV3"_s, {{u"B"_s, u"A"_s}}) << msg(u"A"_s, kReserved);
        QTest::newRow("ev3 S1 reserved") << robot({}, u"EV3"_s, {}, {{u"3"_s, u"S1"_s}}) << msg(u"S1"_s, kReserved);
        // E lies beyond the four EV3 motor ports, so its reserved name is not looked at.
        QTest::newRow("motor port E ignored on ev3") << robot({}, u"EV3"_s, {{u"E"_s, u"int"_s}}) << QString();
        QTest::newRow("motor and sensor same name")
            << robot({}, u"EV3"_s, {{u"C"_s, u"claw"_s}}, {{u"1"_s, u"claw"_s}}) << msg(u"claw"_s, kDuplicate);
        QTest::newRow("order motors first")
            << robot({}, u"EV3"_s, {{u"D"_s, u"a b"_s}}, {{u"1"_s, u"int"_s}}) << msg(u"a b"_s, kIdentifier);
        // With no known ports there is nothing to check, and even a reserved word passes.
        QTest::newRow("quelta unknown controller") << robot(u"quelta"_s, u"Z1"_s, {{u"A"_s, u"int"_s}}) << QString();
        QTest::newRow("quelta T3 motor H") << robot(u"quelta"_s, u"T3"_s, {{u"A"_s, u"H"_s}}) << kMotorDesignation;
        // W2 has five sensor ports, so S5 is a designation and S6 in the next row is an ordinary
        // name.
        QTest::newRow("quelta W2 S5") << robot(u"quelta"_s, u"W2"_s, {{u"A"_s, u"S5"_s}}) << kSensorDesignation;
        QTest::newRow("quelta W2 S6 ordinary") << robot(u"quelta"_s, u"W2"_s, {{u"A"_s, u"S6"_s}}) << QString();
        QTest::newRow("non-text names skipped")
            << QJsonObject{{u"motorNames"_s, QJsonObject{{u"A"_s, 5}, {u"B"_s, true}}}} << QString();
    }
    void robotCheck()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, error);
        QCOMPARE(validateNamedPorts(robot), error);
    }

    void sensorNames()
    {
        // Port 3 appears twice to show that the first entry wins, and port 2 has padding to show
        // that names are trimmed.
        const QJsonArray sensors{QJsonObject{{u"port"_s, 2}, {u"name"_s, u" front "_s}},
                                 QJsonObject{{u"port"_s, 3}, {u"name"_s, u"side"_s}},
                                 QJsonObject{{u"port"_s, 3}, {u"name"_s, u"later"_s}}};
        QJsonObject r = robot({}, u"EV3"_s, {}, {}, sensors);
        QCOMPARE(sensorPortName(r, 2), u"front"_s);
        QCOMPARE(sensorPortName(r, 3), u"side"_s);
        QCOMPARE(sensorPortName(r, 1), QString());
        // A sensorNames entry takes precedence over the sensors array. Even an empty one does:
        // port 2 now has no name instead of falling back to front.
        r.insert("sensorNames"_L1, QJsonObject{{u"2"_s, u""_s}, {u"3"_s, u"  eye "_s}});
        QCOMPARE(sensorPortName(r, 2), QString());
        QCOMPARE(sensorPortName(r, 3), u"eye"_s);
    }

    void nameMap()
    {
        // E and 5 lie beyond the four motor and four sensor ports of EV3, so beyond and far must
        // not reach the map.
        const QJsonObject r = robot(
            {}, u"EV3"_s, {{u"A"_s, u" left "_s}, {u"B"_s, u"right"_s}, {u"C"_s, u"claw"_s}, {u"E"_s, u"beyond"_s}},
            {{u"1"_s, u"claw"_s}, {u"4"_s, u"eye"_s}, {u"5"_s, u"far"_s}});
        const QMap<QString, QString> map = namedPorts(r);
        QCOMPARE(map.keys(), (QStringList{"claw", "eye", "left", "right"}));
        // The name claw is given to motor C and sensor 1. The map holds one port per name, and the
        // sensor is the one kept.
        QCOMPARE(map.value(u"claw"_s), u"S1"_s);
        QCOMPARE(map.value(u"left"_s), u"A"_s);
        QCOMPARE(map.value(u"eye"_s), u"S4"_s);
        QVERIFY(namedPorts(robot(u"quelta"_s, u"Q"_s, {{u"A"_s, u"x"_s}})).isEmpty());
        const QMap<QString, QString> t3 =
            namedPorts(robot(u"quelta"_s, u"T3"_s, {{u"H"_s, u"lift"_s}}, {{u"8"_s, u"line"_s}}));
        QCOMPARE(t3.value(u"lift"_s), u"H"_s);
        QCOMPARE(t3.value(u"line"_s), u"S8"_s);
    }
};

// Runs the slots without a GUI application. The .moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
