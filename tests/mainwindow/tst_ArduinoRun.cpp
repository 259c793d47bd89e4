// Arduino Uno robots in the 2D run through the real window: the host under
// node builds the sketch with the kit and runs it on the AVR helper, and its
// frames drive the World's clock.
#include "Run2DProbe.h"

#include "devices/ArduinoPresets.h"
#include "mainwindow/UnoRobotHosts.h"
#include "world/RobotRuntime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

const QJsonObject kPins{{"leftEnable", "D5"}, {"leftIn1", "D2"}, {"leftIn2", "D4"}, {"rightEnable", "D6"},
                        {"rightIn1", "D7"},   {"rightIn2", "D8"}, {"grip", "D9"},    {"lift", "D10"},
                        {"trigger", "D11"},   {"echo", "D12"},    {"line0", "A0"},   {"line1", "A1"},
                        {"line2", "A2"},      {"line3", "A3"},    {"line4", "A4"}};

constexpr double kClawRange = 27.502; // the World's gripper travel of a Uno robot, degrees

QString writeSketch(const QString &folder, const QByteArray &body)
{
    QDir().mkpath(folder);
    const QString path = folder + "/" + QFileInfo(folder).fileName() + ".ino";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("#include \"KelvarisPins.h\"\n#include <Servo.h>\nusing namespace KelvarisPins;\n" + body);
    return path;
}

QByteArray driveSketch(int leftDuty)
{
    return "void setup() {\n"
           "  pinMode(LEFT_IN1, OUTPUT); pinMode(LEFT_IN2, OUTPUT); pinMode(RIGHT_IN1, OUTPUT); pinMode(RIGHT_IN2, OUTPUT);\n"
           "  digitalWrite(LEFT_IN1, HIGH); digitalWrite(LEFT_IN2, LOW);\n"
           "  digitalWrite(RIGHT_IN1, HIGH); digitalWrite(RIGHT_IN2, LOW);\n"
           "  analogWrite(LEFT_EN, " + QByteArray::number(leftDuty) + ");\n"
           "  analogWrite(RIGHT_EN, 200);\n"
           "}\nvoid loop() {}\n";
}

const QByteArray kServoSonar = R"(Servo grip;
void setup() {
  Serial.begin(115200);
  pinMode(SONAR_TRIG, OUTPUT); pinMode(SONAR_ECHO, INPUT);
  grip.attach(GRIP);
  grip.write(90);
}
void loop() {
  digitalWrite(SONAR_TRIG, HIGH); delayMicroseconds(10); digitalWrite(SONAR_TRIG, LOW);
  unsigned long us = pulseIn(SONAR_ECHO, HIGH, 30000);
  Serial.print("cm=");
  Serial.println(us / 58.0);
  delay(40);
}
)";

} // namespace

class ArduinoRunTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    int placeUno(Run2DProbe &window, double angle, int x = 1000)
    {
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonObject robot = createArduinoUnoRobot(0);
        robot.insert("id", 0);
        robot.insert("x", x);
        robot.insert("y", 1000);
        robot.insert("angle", angle);
        robot.insert("arduinoPins", kPins);
        scene.insert("robots", QJsonArray{robot});
        QString error;
        window.fieldWorld().loadScene(scene, &error);
        if (!error.isEmpty())
            qWarning() << error;
        window.refreshRobotSelector(-1);
        return 0;
    }

    void launch(Run2DProbe &window, int id, const QString &sketch)
    {
        window.project().programPaths.insert(id, sketch);
        window.run().builtPrograms.insert(id, sketch);
        window.launchSimulationPrograms();
    }

    static const RobotRuntime *runtime(Run2DProbe &window, int id) { return window.fieldWorld().findRobot(id); }

private slots:
    void initTestCase()
    {
        // The data location lies under the home: another run of this program
        // at the same time would share the hosts' build folder otherwise.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        useTestHome(m_home.path(), "KelvarisArduinoRun");
        if (QStandardPaths::findExecutable("node").isEmpty())
            QSKIP("node is not installed");
        if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/runtime/quelta3d/arduino-robot-host.cjs"))
            QSKIP("no staged runtime beside the test");
        for (const char *name : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
            qunsetenv(name);
        setUnoHostWaitScale(0.05);
    }

    void drive_data()
    {
        QTest::addColumn<int>("leftDuty");
        QTest::addColumn<bool>("straight");
        QTest::newRow("both motors at 200") << 200 << true;
        QTest::newRow("left enable at 0") << 0 << false;
    }

    void drive()
    {
        QFETCH(int, leftDuty);
        QFETCH(bool, straight);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir sketches;
        const int id = placeUno(window, 0);
        const QPointF start = runtime(window, id)->position;
        launch(window, id, writeSketch(sketches.filePath("Drive"), driveSketch(leftDuty)));
        QVERIFY(window.run().unoHostDrivesWorld);
        QTRY_VERIFY_WITH_TIMEOUT(window.fieldWorld().time() >= 2.0 || window.run().unoRobotHosts.isEmpty(), 120000);
        QVERIFY2(window.fieldWorld().time() >= 2.0, qPrintable(window.output()));
        const RobotRuntime *r = runtime(window, id);
        const double heading = std::remainder(r->angle, 360.0);
        if (straight) {
            QVERIFY2(std::abs(heading) <= 5.0, qPrintable(QString::number(heading)));
            QVERIFY2(r->position.x() - start.x() > 50, qPrintable(QString::number(r->position.x() - start.x())));
        } else {
            QVERIFY2(std::abs(heading) > 20.0, qPrintable(QString::number(heading)));
        }
        window.stopAll();
        QVERIFY(window.run().unoRobotHosts.isEmpty());
    }

    void servoSonarAndEnd()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir sketches;
        // Half a metre from the wall: pulseIn of the core reads about 1 % short.
        const int id = placeUno(window, 0, 1800);
        launch(window, id, writeSketch(sketches.filePath("Sonar"), kServoSonar));
        QTRY_VERIFY_WITH_TIMEOUT(window.fieldWorld().time() >= 1.0 || window.run().unoRobotHosts.isEmpty(), 120000);
        QVERIFY2(window.fieldWorld().time() >= 1.0, qPrintable(window.output()));
        QVERIFY2(std::abs(runtime(window, id)->mechanismAngle / kClawRange - 0.5) <= 0.02,
                 qPrintable(QString::number(runtime(window, id)->mechanismAngle / kClawRange)));

        const double worldCm = window.fieldWorld().arduinoInputs(id).value("distance").toDouble() * 100;
        QVERIFY(worldCm > 5);
        const QRegularExpression line("cm=([0-9.]+)");
        QList<double> seen;
        for (auto it = line.globalMatch(window.output()); it.hasNext();)
            seen << it.next().captured(1).toDouble();
        QVERIFY2(seen.size() >= 3, qPrintable(window.output()));
        QVERIFY2(std::abs(seen.last() - worldCm) <= 1.0, qPrintable(QString("%1 vs %2").arg(seen.last()).arg(worldCm)));

        // The host ends when its input ends; the last host ending stops the run.
        QProcess *host = qobject_cast<QProcess *>(window.run().unoRobotHosts.value(id));
        QVERIFY(host);
        host->closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(window.run().unoRobotHosts.isEmpty(), 30000);
        QCOMPARE(window.status(), QString("Скетч завершён"));
        QVERIFY(!window.run().simulationRunning);
    }

    void missingSketchIsReported()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        const int id = placeUno(window, 0);
        window.startUnoRobotHost(id, m_home.filePath("nothing.txt"), false);
        QVERIFY(window.run().unoRobotHosts.isEmpty());
        QVERIFY(window.output().contains("Выбери скетч .ino или проект Arduino .kvcircuit."));
        QCOMPARE(window.status(), QString("Ошибка Arduino"));
    }
};

QTEST_MAIN(ArduinoRunTest)
#include "tst_ArduinoRun.moc"
