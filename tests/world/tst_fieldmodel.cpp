// The typed field model: documents come back unchanged through edits of
// other keys, the revision marks every change, the platform table gives the
// motor rates and port counts, and the world's scene follows its model.

#include "TestServices.h"
#include "devices/ArduinoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "world/World.h"
#include "world/model/FieldCodec.h"
#include "world/model/PlatformProfile.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace studio;

namespace {

// The smallest document the tests need: a size and the two lists, either of which may be empty.
QJsonObject field(const QJsonArray &items = {}, const QJsonArray &robots = {})
{
    return QJsonObject{{"width", 2000}, {"height", 1500}, {"items", items}, {"robots", robots}};
}

} // namespace

// Most tests read a JSON document into a FieldModel, change it through the setters and compare
// both the typed fields and the JSON written back. The others check that World and the platform
// functions agree with the model.
class FieldModelTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsKeysItDoesNotModel()
    {
        // The keys label and custom have no typed field, and custom is nested, so this checks that
        // unknown content survives whole and not just at the top level.
        const QJsonObject item{{"type", "wall"},
                               {"x", 10},
                               {"y", 20},
                               {"width", 30},
                               {"height", 5},
                               {"label", "north"},
                               {"custom", QJsonObject{{"deep", QJsonArray{1, 2}}}}};
        QJsonObject doc = field({item}, {World::defaultEv3Robot(0)});
        doc.insert("task", QJsonObject{{"nodes", QJsonArray{}}});
        doc.insert("futureKey", 7);
        FieldModel model;
        QString error;
        QVERIFY2(readFieldDocument(doc, &model, &error, keepUnoPinsAsGiven), qPrintable(error));
        const QJsonObject out = writeFieldDocument(model);
        QCOMPARE(out.value("futureKey"), QJsonValue(7));
        QCOMPARE(out.value("task"), doc.value("task"));
        QCOMPARE(out.value("items").toArray().at(0).toObject(), item);
        // The typed fields must be filled from the same record that is written back.
        QCOMPARE(model.items().front().kind, ItemKind::Wall);
        QCOMPARE(model.items().front().width, 30.0);

        // Moving the item changes only its x.
        FieldItem moved = model.items().front();
        moved.setValue("x", 55);
        model.setItem(0, moved);
        QJsonObject expected = item;
        expected.insert("x", 55);
        QCOMPARE(writeFieldDocument(model).value("items").toArray().at(0).toObject(), expected);
        QCOMPARE(model.items().front().x, 55.0);
    }

    // Reads into a model that already holds a can, since an empty model could not show whether a
    // failed read wiped or partly replaced its content.
    void failureLeavesModelAlone()
    {
        FieldModel model;
        QString error;
        QVERIFY(readFieldDocument(field({QJsonObject{{"type", "can"}, {"x", 5}}}), &model, &error, keepUnoPinsAsGiven));
        const QJsonObject before = writeFieldDocument(model);
        const auto revision = model.revision();
        // Type names are case sensitive: "wall" is known, "Wall" is refused.
        QVERIFY(!readFieldDocument(field({QJsonObject{{"type", "Wall"}}}), &model, &error, keepUnoPinsAsGiven));
        QCOMPARE(error, QString("Неизвестный объект поля: Wall"));
        QCOMPARE(writeFieldDocument(model), before);
        // An unchanged revision tells anyone who watches it that nothing needs to be read again.
        QCOMPARE(model.revision(), revision);
    }

    // Only growth of the revision is checked, not its step, so a change may raise it by more than
    // one.
    void revisionMarksEveryChange()
    {
        FieldModel model;
        QString error;
        QVERIFY(readFieldDocument(field({}, {World::defaultEv3Robot(0)}), &model, &error, keepUnoPinsAsGiven));
        auto last = model.revision();
        model.setValue("realistic", true);
        QVERIFY(model.revision() > last);
        QVERIFY(model.realistic);
        last = model.revision();
        // A copy of the robot's record; the model sees the new wear only when setRobot hands the
        // record back.
        QJsonObject robot = model.robots().front()->source;
        robot.insert("wear", 40);
        model.setRobot(0, robot);
        QVERIFY(model.revision() > last);
        QVERIFY(model.robots().front()->hasWear);
        QCOMPARE(writeFieldDocument(model).value("robots").toArray().at(0).toObject(), robot);
        // The record of the first read is not changed by the edit.
        model.setValue("items", QJsonArray{QJsonObject{{"type", "can"}}});
        // Setting "items" as a plain value does not reach the typed list, which is still empty as
        // it was read.
        QVERIFY(model.items().empty());
    }

    // A change made through World has to show in the scene JSON, in the robot's run-time
    // description and in the model. The checks after each setter compare these views, so a setter
    // that updates just one of them fails.
    void worldSceneFollowsModel()
    {
        World world(testServices());
        QVERIFY(world.loadScene(field({}, {World::defaultEv3Robot(0)})));
        const QJsonObject first = world.scene();
        // Asking for the scene twice without a change in between must give equal documents.
        QCOMPARE(world.scene(), first);
        world.setWear(30);
        QCOMPARE(world.scene().value("wear"), QJsonValue(30));
        QVERIFY(world.placeRobot(0, QPointF(100, 200), 90));
        const QJsonObject pose = world.scene().value("robots").toArray().at(0).toObject().value("startPose").toObject();
        QCOMPARE(pose.value("x"), QJsonValue(100));
        // The description the robot uses at run time must carry the same start pose as the scene.
        QCOMPARE(world.findRobot(0)->desc->source.value("startPose").toObject(), pose);
        world.setRobotWear(0, 70);
        QCOMPARE(world.scene().value("robots").toArray().at(0).toObject().value("wear"), QJsonValue(70));
        QCOMPARE(world.findRobot(0)->desc->wear, 70.0);
        QCOMPARE(world.model().robots().front()->wear, 70.0);
    }

    // This RobotRuntime was not made by loadScene; only its JSON record is set. descOf must still
    // give a description that matches that record.
    void handBuiltRecordReadsItsDescription()
    {
        World world(testServices());
        RobotRuntime r;
        r.robot = World::defaultEv3Robot(5);
        QCOMPARE(world.descOf(r).id, 5);
        QCOMPARE(world.descOf(r).sensors.size(), size_t(r.robot.value("sensors").toArray().size()));
    }

    // Motor A is medium and B large wherever motorTypes is given, so rateA and rateB show that the
    // rate follows the type on each port.
    void platformTable_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("motors");
        QTest::addColumn<int>("sensors");
        QTest::addColumn<double>("rateA");
        QTest::addColumn<double>("rateB");
        const QJsonObject types{{"A", "medium"}, {"B", "large"}};
        // Without a controller of EV3 the robot counts as Other, yet it gets the same ports and
        // rates; the next row sets the controller and only the platform changes.
        QJsonObject ev3 = World::defaultEv3Robot(0);
        ev3.insert("motorTypes", types);
        QTest::newRow("default robot") << ev3 << int(RobotPlatform::Other) << 4 << 4 << 1500.0 << 1050.0;
        ev3.insert("controller", "EV3");
        QTest::newRow("ev3") << ev3 << int(RobotPlatform::Ev3) << 4 << 4 << 1500.0 << 1050.0;
        QTest::newRow("nxt") << QJsonObject{{"controller", "NXT"}, {"motorTypes", types}} << int(RobotPlatform::Nxt)
                             << 3 << 4 << 1500.0 << 1050.0;
        QTest::newRow("spike") << QJsonObject{{"controller", "SPIKE"}, {"motorTypes", types}}
                               << int(RobotPlatform::Spike) << 6 << 6 << 1110.0 << 1050.0;
        // No motorTypes here: both ports are expected at 1050, the rate of a large motor.
        QTest::newRow("spike essential") << QJsonObject{{"controller", "SPIKE"}, {"spikeModel", "Essential"}}
                                         << int(RobotPlatform::Spike) << 2 << 2 << 1050.0 << 1050.0;
        QTest::newRow("vex") << vexStandardRobot("IQ2", 0) << int(RobotPlatform::Vex) << 12 << 12 << 600.0 << 600.0;
        QTest::newRow("uno") << createArduinoUnoRobot(0) << int(RobotPlatform::ArduinoUno) << 4 << 4 << 900.0 << 900.0;
        // The sensor count comes from the preset's own function, so this row checks that the
        // platform table agrees with it rather than with a fixed number.
        QTest::newRow("quelta t3") << createQueltaRobot("T3", "t2-standard", 0) << int(RobotPlatform::Quelta) << 8
                                   << qlSensorPortCount(createQueltaRobot("T3", "t2-standard", 0)) << 1080.0 << 1080.0;
        // The product starts with a double, so the division by 11 keeps its fraction: 51300 / 11
        // is about 4663.6.
        QTest::newRow("quelta sport") << createQueltaRobot("T2", "t2-sport", 0) << int(RobotPlatform::Quelta) << 4
                                      << qlSensorPortCount(createQueltaRobot("T2", "t2-sport", 0))
                                      << 190.0 * 6 * 45 / 11 << 190.0 * 6 * 45 / 11;
        // An unknown controller falls back to the values of the default robot instead of failing.
        QTest::newRow("unknown controller") << QJsonObject{{"controller", "X9"}, {"motorTypes", types}}
                                            << int(RobotPlatform::Other) << 4 << 4 << 1500.0 << 1050.0;
    }
    void platformTable()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(int, platform);
        QFETCH(int, motors);
        QFETCH(int, sensors);
        QFETCH(double, rateA);
        QFETCH(double, rateB);
        QCOMPARE(int(robotPlatform(robot)), platform);
        QCOMPARE(motorPortCount(robot), motors);
        QCOMPARE(sensorPortCount(robot), sensors);
        // QCOMPARE allows doubles a tiny relative difference, so rates that come from a division
        // need not match to the last bit.
        QCOMPARE(motorMaxRate(robot, 0), rateA);
        QCOMPARE(motorMaxRate(robot, 1), rateB);
        const RobotSpec desc = RobotSpec::fromJson(robot);
        QCOMPARE(desc.maxRate[0], rateA);
        // The free functions report all ports of the platform, 12 for the vex row, while the spec
        // stops at kModelledPorts when that is smaller.
        QCOMPARE(desc.motorCount, std::min(motors, kModelledPorts));
    }
};

QTEST_MAIN(FieldModelTest)
#include "tst_fieldmodel.moc"
