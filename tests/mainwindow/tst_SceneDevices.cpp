// Which port the devices dialogs preselect for a 3D robot's devices request.
#include "mainwindow/SceneDevices.h"

#include <QJsonArray>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

// Pins down how sceneDevicesSelection turns a robot record and a "kind:value" selection into a
// port name, or into an empty string when nothing fits. selection_data() builds sample robots for
// several controllers and adds one row per case; Qt Test then runs selection() once for every row,
// and it makes a single call and compare. No state passes between rows.
class SceneDevicesTest : public QObject
{
    Q_OBJECT

private slots:
    void selection_data()
    {
        // The drive ports B and C differ from leftPort A and rightPort D, so the letter in a
        // result shows which field it was read from.
        const QJsonObject ev3{
            {"controller", "EV3"}, {"driveMotorPorts", QJsonArray{"B", "C"}}, {"leftPort", "A"}, {"rightPort", "D"}};
        const QJsonObject bare{{"controller", "EV3"}, {"leftPort", "A"}, {"rightPort", "D"}};
        const QJsonObject spike{{"controller", "SPIKE"}};
        const QJsonObject quelta{{"controller", "T2"}, {"platform", "quelta"}, {"driveMotorPorts", QJsonArray{1, 2}}};
        const QJsonObject vex{{"controller", "IQ2"},
                              {"platform", "vex"},
                              {"driveMotorPorts", QJsonArray{"A", 6}},
                              {"vexMechanismPorts", QJsonObject{{"lift", 0}, {"grip", 10}}}};
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("expected");
        QTest::newRow("EV3 sensor") << ev3 << u"sensor:3"_s << u"input:3"_s;
        QTest::newRow("SPIKE sensor") << spike << u"sensor:3"_s << u"smart:C"_s;
        QTest::newRow("Quelta sensor") << quelta << u"sensor:3"_s << u"input:P3"_s;
        QTest::newRow("VEX sensor") << vex << u"sensor:3"_s << u"smart:3"_s;
        QTest::newRow("sensor port 0") << ev3 << u"sensor:0"_s << QString();
        QTest::newRow("sensor not a number") << ev3 << u"sensor:x"_s << QString();
        QTest::newRow("EV3 drive side 1") << ev3 << u"drive:1"_s << u"motor:C"_s;
        QTest::newRow("EV3 drive without ports") << bare << u"drive:1"_s << u"motor:D"_s;
        QTest::newRow("drive side 0 without ports") << bare << u"drive:0"_s << u"motor:A"_s;
        // Index 5 is past the two entries of driveMotorPorts, so the answer falls back to
        // rightPort and gives D, not the last entry C.
        QTest::newRow("drive side past the ports") << ev3 << u"drive:5"_s << u"motor:D"_s;
        QTest::newRow("negative drive side") << ev3 << u"drive:-1"_s << u"motor:D"_s;
        QTest::newRow("Quelta drive") << quelta << u"drive:1"_s << u"motor:M2"_s;
        // VEX smart ports are numbered in the result, so the letter A becomes 1 while the number 6
        // stays 6.
        QTest::newRow("VEX drive letter") << vex << u"drive:0"_s << u"smart:1"_s;
        QTest::newRow("VEX drive number") << vex << u"drive:1"_s << u"smart:6"_s;
        QTest::newRow("VEX lift on port 0") << vex << u"joint:lift"_s << QString();
        // "claw" has no entry in vexMechanismPorts, so grip's port 10 is used.
        QTest::newRow("VEX other joint reads grip") << vex << u"joint:claw"_s << u"smart:10"_s;
        QTest::newRow("joint on an EV3") << ev3 << u"joint:grip"_s << QString();
        QTest::newRow("other") << ev3 << u"motor:1"_s << QString();
    }
    void selection()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, selection);
        QFETCH(QString, expected);
        QCOMPARE(sceneDevicesSelection(robot, selection), expected);
    }
};

QTEST_MAIN(SceneDevicesTest)
#include "tst_SceneDevices.moc"
