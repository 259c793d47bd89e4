// Recorded results of the world over a scripted drive: for every fixture
// field, catalogue course field and imported TRIK world the normalised scene,
// telemetry and direct sensor readings at four moments, the final snapshot
// and the judged result must equal the files under data/golden/. The files
// were written by this test with KV_RECORD_GOLDEN=1 before the world's
// internals changed; set it again only when a behaviour change is intended.

#include "TestServices.h"
#include "devices/ArduinoPresets.h"
#include "devices/LegoPresets.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "fields/FieldCatalog.h"
#include "fields/SceneImport.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"
#include "world/World.h"
#include "world/model/FieldCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace studio;

namespace {

// The directory macro must expand to a string literal, because it is joined with "/golden" at
// compile time.
QString goldenDir()
{
    return QStringLiteral(KV_TEST_DATA_DIR "/golden");
}

// Takes the robot by value, so the caller's object stays as it is, and overwrites any id and pose
// the preset came with.
QJsonObject robotAt(QJsonObject robot, int id, double x, double y, double angle)
{
    robot.insert("id", id);
    robot.insert("x", x);
    robot.insert("y", y);
    robot.insert("angle", angle);
    return robot;
}

QJsonObject withRobots(QJsonObject scene, const QJsonArray &robots)
{
    scene.insert("robots", robots);
    return scene;
}

// Eight robots stand on a circle of radius 500 around (1000, 1000), 45 degrees apart. The added
// 180 turns each towards the centre: robot 2 stands at (1000, 1500) with angle 270. Driving
// forward brings them together, which exercises contacts between robots.
QJsonObject ringGrippers()
{
    QJsonArray robots;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        QJsonObject r =
            robotAt(World::defaultEv3Robot(i), i, 1000 + 500 * std::cos(a), 1000 + 500 * std::sin(a), i * 45 + 180);
        r.insert("mechanism", QJsonObject{{"type", "gripper"}, {"port", "A"}});
        robots.append(r);
    }
    return withRobots(World::builtInScene("ring"), robots);
}

// Positions come from multiplication and remainder, not from random numbers, so the field is the
// same on each run. Wall 30, for example, gets x = 150 + 2910 % 2600 = 460. Changing a factor
// moves the items and no longer matches the recorded scene.
QJsonObject stressField()
{
    QJsonArray items;
    for (int i = 0; i < 40; ++i)
        items.append(QJsonObject{{"type", "wall"},
                                 {"x", 150 + (i * 97) % 2600},
                                 {"y", 150 + (i * 61) % 1700},
                                 {"width", 90},
                                 {"height", 14}});
    for (int i = 0; i < 20; ++i)
        items.append(QJsonObject{{"type", "ball"}, {"x", 300 + (i * 131) % 2400}, {"y", 300 + (i * 89) % 1400}});
    for (int i = 0; i < 6; ++i)
        items.append(QJsonObject{{"type", "can"}, {"x", 500 + 350 * i}, {"y", 1000}});
    // One point of this curve lies at y = 2300, below the field's lower edge at 2200, so geometry
    // reaching past the border is covered too.
    items.append(QJsonObject{{"type", "curvedWall"},
                             {"points", QJsonArray{QJsonArray{200, 1900}, QJsonArray{800, 1500}, QJsonArray{1400, 2300},
                                                   QJsonArray{2000, 1900}}},
                             {"strokeWidth", 25}});
    items.append(QJsonObject{{"type", "circle"}, {"x", 2600}, {"y", 400}, {"radius", 60}, {"solid", true}});
    items.append(QJsonObject{{"type", "polygon"},
                             {"points", QJsonArray{QJsonArray{100, 100}, QJsonArray{400, 120}, QJsonArray{250, 300}}},
                             {"fill", "#224488"},
                             {"reflectance", 30}});
    items.append(
        QJsonObject{{"type", "zone"}, {"id", "finish"}, {"x", 2500}, {"y", 1500}, {"width", 300}, {"height", 300}});
    items.append(QJsonObject{{"type", "line"},
                             {"x", 100},
                             {"y", 1000},
                             {"x2", 2900},
                             {"y2", 1050},
                             {"strokeWidth", 25},
                             {"color", "#111111"}});
    QJsonArray robots;
    for (int i = 0; i < 4; ++i)
        robots.append(robotAt(World::defaultEv3Robot(i), i, 400 + 650 * i, 600 + 200 * (i % 2), 30 * i));
    return QJsonObject{{"width", 3000},  {"height", 2200},   {"fieldDirt", 20},  {"realistic", true},
                       {"items", items}, {"robots", robots}, {"title", "stress"}};
}

// All platform fixtures share these surroundings: a wall across the way at x = 1700, a line, a
// coloured patch and a can. Differences between their results then come from the robots.
QJsonObject platformField(const QJsonArray &robots)
{
    QJsonArray items{
        QJsonObject{{"type", "wall"}, {"x", 1700}, {"y", 100}, {"width", 30}, {"height", 1300}},
        QJsonObject{{"type", "line"},
                    {"x", 100},
                    {"y", 700},
                    {"x2", 1600},
                    {"y2", 760},
                    {"strokeWidth", 30},
                    {"color", "#101010"}},
        QJsonObject{{"type", "rect"}, {"x", 300}, {"y", 1100}, {"width", 300}, {"height", 200}, {"color", "#d02020"}},
        QJsonObject{{"type", "can"}, {"x", 1200}, {"y", 350}},
    };
    return QJsonObject{{"width", 2000}, {"height", 1500}, {"items", items}, {"robots", robots}};
}

// Robots are numbered from 0 in the order they are listed, and the id given to the preset matches
// the one set by robotAt. A name outside the list gives the field without robots.
QJsonObject platform(const QString &name)
{
    QJsonArray robots;
    if (name == QLatin1String("quelta-t2"))
        robots = {robotAt(createQueltaRobot("T2", "t2-standard", 0), 0, 400, 500, 0),
                  robotAt(createQueltaRobot("T2", "t2-sport", 1), 1, 400, 1000, 10)};
    else if (name == QLatin1String("quelta-t3"))
        robots = {robotAt(createQueltaRobot("T3", "t2-standard", 0), 0, 500, 650, 5),
                  robotAt(createQueltaRobot("W2", "w2", 1), 1, 900, 300, -20),
                  robotAt(createQueltaRobot("T2", "car", 2), 2, 900, 1200, 180)};
    else if (name == QLatin1String("vex"))
        robots = {robotAt(vexStandardRobot("IQ1", 0), 0, 400, 500, 0),
                  robotAt(vexStandardRobot("IQ2", 1), 1, 800, 1100, 90)};
    else if (name == QLatin1String("uno"))
        robots = {robotAt(createArduinoUnoRobot(0), 0, 500, 700, 0)};
    else if (name == QLatin1String("lego")) {
        // These two name just their controller; loading the scene has to complete the rest of the
        // robot from defaults.
        QJsonObject nxt{{"controller", "NXT"}};
        QJsonObject spike{{"controller", "SPIKE"}};
        QJsonObject car = World::defaultEv3Robot(2);
        car.insert("drive", defaultCarDrive());
        QJsonArray rally = ev3RallySensors();
        // Ports are numbered from 1 by position in the list. at() returns a copy, so the changed
        // sensor has to be stored back into the array.
        for (int i = 0; i < rally.size(); ++i) {
            QJsonObject sensor = rally.at(i).toObject();
            sensor.insert("port", i + 1);
            rally[i] = sensor;
        }
        car.insert("sensors", rally);
        QJsonObject ev3 = World::defaultEv3Robot(3);
        ev3.insert("mechanism", QJsonObject{{"type", "kicker"}, {"port", "A"}});
        robots = {robotAt(nxt, 0, 400, 400, 0), robotAt(spike, 1, 400, 1100, 0), robotAt(car, 2, 1000, 500, 90),
                  robotAt(ev3, 3, 1100, 1100, 200)};
    }
    return platformField(robots);
}

// The name serves as test row and, with ".json" added, as file name of the recorded results.
// Renaming a fixture therefore means renaming its file.
struct Fixture
{
    QString name;
    QJsonObject scene;
};

QList<Fixture> fixtures()
{
    QList<Fixture> list;
    for (const char *kind : {"line", "maze", "ring"})
        list.append({QStringLiteral("builtin-") + kind, World::builtInScene(kind)});
    list.append({"ring-grippers", ringGrippers()});
    list.append({"stress", stressField()});
    for (const char *name : {"quelta-t2", "quelta-t3", "vex", "uno", "lego"})
        list.append({QStringLiteral("platform-") + name, platform(name)});
    // The fields are listed from the catalogue itself, so a new entry there becomes a new fixture
    // and needs a recorded file before the tests pass.
    QFile catalog(QStringLiteral(KV_SOURCE_DIR "/resources/fields/catalog.json"));
    if (catalog.open(QIODevice::ReadOnly)) {
        QList<QPair<QString, int>> entries{{"empty", 1}, {"crossings", 1}, {"tennis", 1}};
        // Variants count from 1: an entry listing three gives fixtures 1, 2 and 3, and one without
        // variants gives none.
        for (const QJsonValue &v : QJsonDocument::fromJson(catalog.readAll()).array())
            for (int variant = 1; variant <= v.toObject().value("variants").toArray().size(); ++variant)
                entries.append({v.toObject().value("id").toString(), variant});
        for (const auto &[id, variant] : entries)
            list.append({QStringLiteral("catalog-%1-%2").arg(id).arg(variant),
                         createCatalogField(id, variant, QStringLiteral("tasks"))});
        // The same field is built once more in the other mode, so both forms of a catalogue field
        // are covered.
        list.append({"catalog-lineBasic-1-polygons", createCatalogField("lineBasic", 1, QStringLiteral("polygons"))});
    }
    const QDir trik(QStringLiteral(KV_SOURCE_DIR "/tests/fields/data/trik"));
    // Sorting by name keeps the row order independent of the file system. chopped(4) drops ".xml",
    // so maze.xml would become trik-maze.
    for (const QString &file : trik.entryList({"*.xml"}, QDir::Files, QDir::Name))
        list.append({"trik-" + file.chopped(4), importSceneFile(trik.filePath(file))});
    return list;
}

// Every motor of every robot run at a power that changes each second, so
// robots drive, turn and reverse into walls, items and each other.
void drive(World &world, int second)
{
    // Motor states are written directly, without going through a robot program, so the results
    // depend on the world alone.
    for (RobotRuntime &r : world.robots) {
        const int id = r.robot.value("id").toInt();
        for (int m = 0; m < kMotorSlots; ++m) {
            MotorState &s = r.motors[size_t(m)];
            // Powers run from 35 to 56 depending on robot and motor slot: robot 1, slot 2 gives 35
            // + 7 * 3 = 56. Neighbouring slots differ, so robots curve even when all motors turn
            // the same way.
            const double base = 35 + 7 * ((id + m) % 4);
            // In second 0 all motors run forward, in second 1 the odd slots are reversed, and in
            // second 2 all run backwards.
            const double sign = (second == 1 && m % 2 == 1) ? -1 : (second == 2 ? -1 : 1);
            s.power = sign * base;
            // These are set along with the power so that nothing left from an earlier command
            // stays in the slot.
            s.busy = false;
            s.until = -1;
        }
    }
}

// Everything the world can sense is read for each sensor, whatever its type, so a change in one
// kind of sensing shows up even in fields with few sensor types. The world is const here: taking
// readings must not affect the drive.
QJsonObject readings(const World &world)
{
    QJsonArray robots;
    for (const RobotRuntime &r : world.robots) {
        QJsonArray sensors;
        for (const SensorDesc &sensor : world.descOf(r).sensors) {
            const QPointF p = world.sensorPosition(r, sensor);
            // The robot's own id is passed along with its angle, and the range of 2550 is the same
            // one used for the distance reading below.
            const BeamHit hit = world.traceBeam(r, sensor, r.robot.value("id").toInt(), r.angle, 2550);
            sensors.append(QJsonObject{
                {"position", QJsonArray{p.x(), p.y()}},
                {"distance", world.measureDistance(r, sensor, 2550)},
                {"beam", QJsonArray{hit.hit, hit.distance, hit.color.name(), hit.incidence}},
                {"light", world.lightSensorValue(r, sensor, false)},
                {"ambient", world.lightSensorValue(r, sensor, true)},
                {"color", world.sampleColorSensor(r, sensor).name(QColor::HexArgb)},
                {"rgb", world.colorSensorRgb(r, sensor, true)},
                {"touch", world.touchContact(r, sensor)},
                {"view", world.sensorView(r, sensor)},
            });
        }
        // The values of the installed sensor models are theirs, not the world's:
        // the direct readings above stand for the world's sensing.
        QJsonObject telemetry = world.robotTelemetry(r.robot.value("id").toInt());
        telemetry.remove("sensorValues");
        telemetry.remove("unoSensors");
        robots.append(QJsonObject{{"id", r.robot.value("id")},
                                  {"telemetry", telemetry},
                                  {"sensors", sensors},
                                  {"blocked", world.robotBlockedAt(r, r.position, r.angle)}});
    }
    return QJsonObject{{"time", world.time()}, {"robots", robots}};
}

// Loads, resets, drives for three seconds and gathers the results in one object. An empty object
// means that loading failed, and error then holds the reason; callers test for that before
// comparing.
QJsonObject record(const QJsonObject &input, QString *error)
{
    Services services = testServices();
    // The real judge is plugged in here, so taskResult at the end is a judged result and part of
    // the comparison.
    services.judgeFactory = makeWorldJudgeFactory(std::make_shared<TaskJudge>());
    World world(services);
    if (!world.loadScene(input, error))
        return {};
    // The scene is stored before anything moves, because it later serves as the input for
    // replaying the drive.
    QJsonObject out{{"scene", world.scene()}};
    world.reset();
    // The first frame shows the world at rest. With one more after each second there are four.
    QJsonArray frames{readings(world)};
    for (int second = 0; second < 3; ++second) {
        drive(world, second);
        // Fifty steps of 0.02 make one second. The step length is part of the recorded behaviour:
        // other steps covering the same time could end in different positions.
        for (int i = 0; i < 50; ++i)
            world.advance(0.02);
        frames.append(readings(world));
    }
    out.insert("frames", frames);
    QJsonObject snapshot = world.snapshot();
    QJsonArray snapshotRobots = snapshot.value("robots").toArray();
    // The same two keys as in the telemetry are removed. Arrays and objects are copies here, so
    // each robot goes back into the array and the array back into the snapshot.
    for (int i = 0; i < snapshotRobots.size(); ++i) {
        QJsonObject robot = snapshotRobots.at(i).toObject();
        robot.remove("sensorValues");
        robot.remove("unoSensors");
        snapshotRobots[i] = robot;
    }
    snapshot.insert("robots", snapshotRobots);
    out.insert("snapshot", snapshot);
    out.insert("taskResult", world.taskResult);
    return out;
}

// The first path where two values differ, for a readable failure.
QString firstDifference(const QJsonValue &a, const QJsonValue &b, const QString &path)
{
    // Keys of both sides are visited. A key present on one side alone reads as undefined on the
    // other, and undefined differs from any stored value, so added and lost keys are both
    // reported.
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        QStringList keys = x.keys();
        for (const QString &k : y.keys())
            if (!x.contains(k))
                keys.append(k);
        for (const QString &k : keys) {
            const QString d = firstDifference(x.value(k), y.value(k), path + "." + k);
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        // Different lengths are reported at once, since comparing by index could then blame an
        // entry that has merely shifted.
        if (x.size() != y.size())
            return path + QStringLiteral(": %1 entries against %2").arg(x.size()).arg(y.size());
        for (int i = 0; i < x.size(); ++i) {
            const QString d = firstDifference(x.at(i), y.at(i), path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty())
                return d;
        }
        return {};
    }
    // Numbers are compared exactly, without tolerance, so the smallest drift in the physics counts
    // as a difference. Values of different types also end up here.
    if (a == b)
        return {};
    // A JSON document can hold just an array or an object at the top, so single values are wrapped
    // in an array to be printed. A message thus looks like "stress.frames[1].time: [1] against
    // [1.02]".
    return path + ": " + QString::fromUtf8(QJsonDocument(QJsonArray{a}).toJson(QJsonDocument::Compact)) + " against "
           + QString::fromUtf8(QJsonDocument(QJsonArray{b}).toJson(QJsonDocument::Compact));
}

} // namespace

// Test functions run in the order they are declared, so when recording, results() writes the files
// before roundTrip() reads them.
class GoldenTest : public QObject
{
    Q_OBJECT

private slots:
    void results_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("scene");
        for (const Fixture &f : fixtures())
            QTest::newRow(qPrintable(f.name)) << f.name << f.scene;
    }

    void results()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, scene);
        QFile file(goldenDir() + "/" + name + ".json");
        // What counts is that the variable is set, not its value: KV_RECORD_GOLDEN=0 records as
        // well.
        const bool recording = qEnvironmentVariableIsSet("KV_RECORD_GOLDEN");
        QJsonObject want;
        if (!recording) {
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            want = QJsonDocument::fromJson(file.readAll()).object();
            // The world runs on the document it stored when the results were
            // recorded: importers and catalogue files may change on their own.
            scene = want.value("scene").toObject();
        }
        // Also catches a recorded file that is empty or not valid JSON, since its scene then reads
        // as an empty object.
        QVERIFY(!scene.isEmpty());
        QString error;
        const QJsonObject got = record(scene, &error);
        QVERIFY2(!got.isEmpty(), qPrintable(error));
        // The same drive twice gives the same results.
        QCOMPARE(record(scene, &error), got);

        if (recording) {
            QDir().mkpath(goldenDir());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(got).toJson(QJsonDocument::Compact));
            return;
        }
        // The fixture's name starts the path, so the message tells which file and which value
        // differ.
        const QString difference = firstDifference(got, want, name);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // read -> model -> write gives the normalised document the world stored,
    // and a stored document comes back unchanged.
    void roundTrip_data() { results_data(); }
    void roundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, scene);
        QFile file(goldenDir() + "/" + name + ".json");
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object().value("scene").toObject();

        // A stored document comes back unchanged.
        FieldModel model;
        QString error;
        // The document goes through the model alone, without a World. An exact match with the
        // stored scene shows that writing is stable: normalising an already normalised document
        // changes nothing.
        QVERIFY2(readFieldDocument(stored, &model, &error, keepUnoPinsAsGiven), qPrintable(error));
        const QString difference = firstDifference(writeFieldDocument(model), stored, name);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // Equal documents would not show an item that the model holds twice or keeps outside its
        // list, so the counts are checked on the model itself.
        QCOMPARE(model.robots().size(), size_t(stored.value("robots").toArray().size()));
        QCOMPARE(model.items().size(), size_t(stored.value("items").toArray().size()));

        // The fixture as it is today: every key but the completed robots and
        // the added defaults comes back as given.
        FieldModel fresh;
        QVERIFY2(readFieldDocument(scene, &fresh, &error, keepUnoPinsAsGiven), qPrintable(error));
        const QJsonObject written = writeFieldDocument(fresh);
        // Walks the keys of the given scene and not those of the written one, so defaults added by
        // the writer are allowed while a lost or altered key fails. Robots are completed on
        // reading, so just their number is compared below.
        for (auto it = scene.begin(); it != scene.end(); ++it)
            if (it.key() != QLatin1String("robots") && it.key() != QLatin1String("version")
                && it.key() != QLatin1String("format"))
                QVERIFY2(written.value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(written.value("robots").toArray().size(), scene.value("robots").toArray().size());
    }
};

QTEST_MAIN(GoldenTest)
#include "tst_golden.moc"
