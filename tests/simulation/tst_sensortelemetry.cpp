// The telemetry's sensor readings against the command set: for the preset
// robots of each platform, every sensor kind in every one of its modes reads
// a value (never null) in "sensorValues", and that value is what the robot's
// program gets from the generic sensor command at the same model time.

#include "TestServices.h"
#include "devices/ArduinoPresets.h"
#include "devices/LegoPresets.h"
#include "devices/SensorCatalog.h"
#include "devices/VexPresets.h"
#include "simulation/LineProtocol.h"
#include "simulation/RobotCommands.h"
#include "world/World.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace studio;

namespace {

// A white floor, a wall 300 mm ahead of the robot and a black square under
// its front, so that distance, light and colour readings are all non-trivial.
QJsonObject field(const QJsonObject &robot)
{
    const QJsonArray items{
        QJsonObject{{"type", "wall"}, {"x", 800}, {"y", 0}, {"width", 40}, {"height", 2000}},
        QJsonObject{{"type", "rect"}, {"x", 540}, {"y", 940}, {"width", 120}, {"height", 120}, {"color", "#202020"}},
    };
    return QJsonObject{{"width", 2000}, {"height", 2000}, {"items", items}, {"robots", QJsonArray{robot}}};
}

QJsonObject placed(QJsonObject robot)
{
    robot.insert("id", 0);
    robot.insert("x", 500);
    robot.insert("y", 1000);
    robot.insert("angle", 0);
    return robot;
}

QJsonObject sensorOf(const QString &kind, const QString &mode)
{
    return QJsonObject{
        {"port", 1},
        {"type", kind},
        {"mode", mode},
        {"x", 80},
        {"y", 0},
        {"angle", 0},
        {"settings", QJsonObject{{"simulationValues", QJsonArray{1, 2, 3, 4, 5, 6, 7}}, {"maxDistance", 100}}}};
}

// The command's text for a telemetry value, as the line protocol writes it.
QString asAnswer(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? "1" : "0";
    if (value.isArray()) {
        QStringList parts;
        for (const QJsonValue &v : value.toArray())
            parts << asAnswer(v);
        return parts.join(',');
    }
    return QString::asprintf("%.16g", value.toDouble());
}

} // namespace

class SensorTelemetryTest : public QObject
{
    Q_OBJECT

private slots:
    void legoReadingsMatchTheCommands_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mode");
        QJsonObject nxt = World::defaultEv3Robot(0);
        nxt.insert("controller", "NXT");
        const QJsonObject chassis = nxtStandardChassis();
        for (auto it = chassis.begin(); it != chassis.end(); ++it)
            nxt.insert(it.key(), it.value());
        QJsonObject car = World::defaultEv3Robot(0);
        car.insert("drive", defaultCarDrive());
        const QList<QPair<const char *, QJsonObject>> robots{
            {"EV3", World::defaultEv3Robot(0)}, {"NXT", nxt}, {"EV3 car", car}};
        for (const auto &[name, robot] : robots) {
            for (const SensorKind &kind : ev3SensorKinds()) {
                for (const SensorMode &mode : kind.modes)
                    QTest::addRow("%s %s %s", name, qPrintable(kind.id), qPrintable(mode.id))
                        << placed(robot) << kind.id << mode.id;
            }
        }
    }

    void legoReadingsMatchTheCommands()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QString, kind);
        QFETCH(QString, mode);
        robot.insert("sensors", QJsonArray{sensorOf(kind, mode)});
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(field(robot), &error), qPrintable(error));
        world.reset();
        RobotCommands commands(world);
        QCOMPARE(commands.callCommand(0, "sensor_mode_set", {"1", mode}, &error), QVariant(true));
        // Turning on the spot moves the gyro and the beams between readings.
        world.mutableRobot(0)->angularRate = 12;
        world.mutableRobot(0)->angle = 7;
        world.advance(0.05);

        const QJsonObject entry = world.robotTelemetry(0).value("sensorValues").toObject().value("1").toObject();
        QVERIFY2(entry.contains("value") && !entry.value("value").isNull(), qPrintable(kind + " " + mode));
        const QVariant answer = commands.callCommand(0, "sensor_values", {"1"}, &error);
        if (kind == QLatin1String("nxt_servo") || kind == QLatin1String("nxt_touch")) {
            // Not answered by the generic command: the servo controller is
            // read through the I2C registers, the NXT touch sensor through
            // its own command.
            QCOMPARE(error, "Неизвестный тип датчика: " + kind);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString text = lineprotocol::resultText(answer);
        if (kind == QLatin1String("color")
            && (mode == QLatin1String("reflectedRaw") || mode == QLatin1String("rgbRaw"))) {
            // The command answers the raw list; the telemetry shows it whole
            // and, as its value, the first channel or the mean of the colours.
            const QString key = mode;
            QCOMPARE(asAnswer(entry.value(key)), text);
            const QStringList parts = text.split(',');
            const double value = mode == QLatin1String("reflectedRaw")
                                     ? parts.at(0).toDouble()
                                     : (parts.at(0).toDouble() + parts.at(1).toDouble() + parts.at(2).toDouble()) / 3;
            QCOMPARE(entry.value("value").toDouble(), value);
            return;
        }
        QCOMPARE(asAnswer(entry.value("value")), text);
    }

    void vexAndUnoPresetsReadTheField_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        for (const char *model : {"IQ1", "IQ2"})
            QTest::newRow(model) << placed(vexStandardRobot(model, 0));
        QTest::newRow("Uno") << placed(createArduinoUnoRobot(0));
    }

    void vexAndUnoPresetsReadTheField()
    {
        QFETCH(QJsonObject, robot);
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(field(robot), &error), qPrintable(error));
        world.reset();
        world.advance(0.05);
        const QJsonObject t = world.robotTelemetry(0);
        const QJsonObject values = t.value("sensorValues").toObject();
        QCOMPARE(values.size(), world.robot(0).value("sensors").toArray().size());
        for (auto it = values.begin(); it != values.end(); ++it)
            QVERIFY2(!it.value().toObject().value("value").isNull(), qPrintable(it.key()));
        if (t.contains("unoSensors")) {
            QVERIFY(!t.value("unoSensors").toObject().isEmpty());
            QCOMPARE(t.value("unoSensors").toObject(), world.arduinoInputs(0));
        }
    }
};

QTEST_GUILESS_MAIN(SensorTelemetryTest)
#include "tst_sensortelemetry.moc"
