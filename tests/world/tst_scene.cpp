// Field documents: ordered refusals, atomic commit, signals, kept poses,
// built-in scenes and the robot lookups.

#include "TestServices.h"
#include "world/World.h"
#include "world/WorldHelpers.h"

#include "core/PlatformCatalog.h"
#include "devices/PortNames.h"
#include "world/RobotDescription.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace studio;

namespace {

// Feeds field documents to World and checks which are refused and with what text, what is filled
// in, and what happens to the running state. The small builders start from a minimal valid
// document and replace one part, so a row's outcome can be traced to that part. refusals sends
// every bad document through both loadScene and updateScene, while accepted covers values that
// must pass, many of them lying exactly on a limit. The remaining tests read the stored scene, the
// signals, the robot poses and the built-in scenes. All of them share one VEX catalogue, which is
// installed before the first test and reset after the last.
QJsonObject baseScene()
{
    return QJsonObject{
        {"width", 1000}, {"height", 1000}, {"items", QJsonArray()}, {"robots", QJsonArray{QJsonObject{{"id", 0}}}}};
}

// Replaces the whole robot list, so the given robot must carry its own id; without one it is
// refused for the id.
QJsonObject withRobot(const QJsonObject &robot)
{
    QJsonObject s = baseScene();
    s.insert("robots", QJsonArray{robot});
    return s;
}

// Keeps the valid robot of the base document. Robots are checked before items, so a bad robot here
// would hide the item's message.
QJsonObject withItem(const QJsonObject &item)
{
    QJsonObject s = baseScene();
    s.insert("items", QJsonArray{item});
    return s;
}

// Every item is a valid rectangle, which leaves the count as the only possible reason for a
// refusal.
QJsonArray manyItems(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QJsonObject{{"type", "rect"}, {"x", 10}, {"y", 10}});
    return a;
}

// The parameter type lets the rows write each sensor as plain braces of key and value pairs, which
// are then read as objects.
QJsonArray sensors(std::initializer_list<QJsonObject> list)
{
    QJsonArray a;
    for (const QJsonObject &o : list)
        a.append(o);
    return a;
}

// The extra keys are inserted last and replace equal ones, so a caller could even override the
// type.
QJsonObject car(const QJsonObject &extra)
{
    QJsonObject drive{{"type", "car"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        drive.insert(it.key(), it.value());
    return QJsonObject{{"id", 0}, {"drive", drive}};
}

// Works like car(), but the extra keys go into the robot itself and can replace the platform or
// controller.
QJsonObject quelta(const QJsonObject &extra)
{
    QJsonObject r{{"id", 0}, {"platform", "quelta"}, {"controller", "T2"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Port and type are constant and valid, so the settings alone decide whether the sensor passes.
QJsonObject queltaSensor(const QJsonObject &settings)
{
    return QJsonObject{{"port", 1}, {"type", "line"}, {"settings", settings}};
}

// Points zigzag between y = 0 and y = 1: three points give (0,0), (1,1), (2,0). Callers raise
// either the number of polygons or the number of points, and so test the two limits separately.
QJsonArray polygons(int count, int points)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonArray poly;
        for (int k = 0; k < points; ++k)
            poly.append(QJsonArray{k, k % 2});
        list.append(poly);
    }
    return list;
}

} // namespace

// Holds no data of its own; each test builds the World it needs, and only the VEX catalogue
// outlives a single test.
class SceneTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. The path is formed by joining two string literals, so the build
    // must define KV_TEST_DATA_DIR as a quoted string.
    void initTestCase() { resetVexHardwareCatalogForTests(QStringLiteral(KV_TEST_DATA_DIR "/vex-catalog.js")); }
    void cleanupTestCase() { resetVexHardwareCatalogForTests(); }
    void refusals_data();
    void refusals();
    void robotMessageBeatsItemMessage();
    void unoPinResolver();
    void accepted_data();
    void accepted();
    void normalisedCopyIsStored();
    void successEmitsSceneChangedThenAdvanced();
    void failedLoadAfterSuccessChangesNothing();
    void errorTextIsClearedAndNullPointerAllowed();
    void updateSceneKeepsUnmovedRobots();
    void robotCompletion();
    void builtInScenes();
    void defaultRobot();
    void lookups();
    void screenHelpers_data();
    void screenHelpers();
};

// One row per refusal message, in the order the reader checks them.
void SceneTest::refusals_data()
{
    QTest::addColumn<QJsonObject>("scene");
    QTest::addColumn<QString>("message");

    // Changes one top-level key of the valid base document and leaves the rest alone.
    auto doc = [](const char *key, const QJsonValue &v) {
        QJsonObject s = baseScene();
        if (v.isUndefined())
            s.remove(QLatin1String(key));
        else
            s.insert(QLatin1String(key), v);
        return s;
    };
    // Width and height share this text. The limits themselves are valid: 100 and 50000 appear
    // among the accepted rows, while 99.9 and 50000.1 are refused here.
    const QString size = "Размер поля должен быть от 100 до 50000 мм.";
    QTest::newRow("format") << doc("format", "x") << "Неизвестный формат полигона.";
    QTest::newRow("version 2") << doc("version", 2) << "Версия полигона не поддерживается.";
    QTest::newRow("width 99.9") << doc("width", 99.9) << size;
    QTest::newRow("width 50000.1") << doc("width", 50000.1) << size;
    QTest::newRow("width text") << doc("width", "a") << size;
    QTest::newRow("width missing") << doc("width", QJsonValue()) << size;
    QTest::newRow("height 50001") << doc("height", 50001) << size;
    QTest::newRow("origin") << doc("fieldOriginY", 2e6) << "Некорректное начало координат поля.";
    QTest::newRow("dirt") << doc("fieldDirt", 101) << "Загрязнение полигона должно быть от 0 до 100 %.";
    const QString itemsMessage = "Некорректные элементы поля: допускается до 5000 объектов.";
    QTest::newRow("items missing") << doc("items", QJsonValue()) << itemsMessage;
    // One more than the 5000 items that accepted_data loads successfully.
    QTest::newRow("items 5001") << doc("items", manyItems(5001)) << itemsMessage;
    // The nine ids differ, so the refusal comes from the count and not from a duplicate id.
    QJsonArray nine;
    for (int i = 0; i < 9; ++i)
        nine.append(QJsonObject{{"id", i}});
    QTest::newRow("robots 9") << doc("robots", nine) << "На поле допускается до восьми роботов.";
    QTest::newRow("robots missing") << doc("robots", QJsonValue()) << "На поле допускается до восьми роботов.";

    // Robot description, in step order.
    QTest::newRow("robot not object") << doc("robots", QJsonArray{5}) << "Некорректная конструкция робота.";
    QTest::newRow("L-DXU") << withRobot({{"id", 0}, {"controller", "L"}})
                           << "Контроллер L-DXU больше не поддерживается в Kelvaris.";
    QTest::newRow("platform") << withRobot({{"id", 0}, {"platform", "lego"}}) << "Неизвестная платформа робота.";
    QTest::newRow("arduino") << withRobot({{"id", 0}, {"platform", "arduino"}, {"controller", "MEGA"}})
                             << "Для 2D-робота Arduino выбери Uno.";
    QTest::newRow("quelta") << withRobot({{"id", 0}, {"platform", "quelta"}, {"controller", "X9"}})
                            << "Неизвестный контроллер или конструкция Quelta.";
    // The chassis is checked together with the controller, and both faults give the same text.
    QTest::newRow("quelta chassis") << withRobot({{"id", 0}, {"platform", "quelta"}, {"chassis", "tank"}})
                                    << "Неизвестный контроллер или конструкция Quelta.";
    QTest::newRow("vex") << withRobot({{"id", 0}, {"platform", "vex"}, {"controller", "IQ3"}})
                         << "Неизвестный контроллер VEX IQ.";
    QTest::newRow("lego") << withRobot({{"id", 0}, {"controller", "RCX"}}) << "Неизвестный контроллер LEGO Mindstorms.";
    // One text covers every id fault: negative, above 100000, not a number, missing or used twice.
    const QString ids = "Идентификаторы роботов должны быть уникальными неотрицательными числами.";
    QTest::newRow("id -1") << withRobot({{"id", -1}}) << ids;
    QTest::newRow("id 100001") << withRobot({{"id", 100001}}) << ids;
    // Text is not converted, so "3" is refused even though the number 3 would be valid.
    QTest::newRow("id text") << withRobot({{"id", "3"}}) << ids;
    QTest::newRow("id missing") << withRobot({{"name", "a"}}) << ids;
    QTest::newRow("id twice") << doc("robots", QJsonArray{QJsonObject{{"id", 3}}, QJsonObject{{"id", 3}}}) << ids;
    QTest::newRow("uno pins") << withRobot(
        {{"id", 0}, {"platform", "arduino"}, {"controller", "UNO"}, {"arduinoPins", 5}})
                              << "Некорректная таблица пинов Uno.";
    QTest::newRow("sensors") << withRobot({{"id", 0}, {"sensors", "x"}}) << "Некорректный список датчиков.";
    // The same camera on an IQ2 is accepted further down, so the controller's generation is what
    // decides.
    QTest::newRow("vex generation") << withRobot(
        {{"id", 0},
         {"platform", "vex"},
         {"controller", "IQ1"},
         {"sensors", sensors({{{"port", 1}, {"type", "vex_vision"}, {"vexDevice", "aivision"}}})}})
                                    << "Камера IQ AI Vision требует контроллер второго поколения.";
    // The message ends with the name of the offending key, so this row and the next expect
    // different endings.
    QTest::newRow("number x") << withRobot({{"id", 0}, {"x", "a"}}) << "Некорректный числовой параметр робота: x";
    QTest::newRow("number bodyLength") << withRobot({{"id", 0}, {"bodyLength", 1e6}})
                                       << "Некорректный числовой параметр робота: bodyLength";
    QTest::newRow("wear") << withRobot({{"id", 0}, {"wear", 101}}) << "Изношенность робота должна быть от 0 до 100 %.";
    QTest::newRow("sizes") << withRobot({{"id", 0}, {"wheelDiameter", 5}})
                           << "Проверь размеры робота, колею и диаметр колёс.";
    const QString wheels = "Колёсам нужны разные доступные моторные порты.";
    QTest::newRow("same wheel ports") << withRobot({{"id", 0}, {"leftPort", "B"}, {"rightPort", "B"}}) << wheels;
    // An NXT has motor ports A to C only. The port is refused with the same text as two wheels on
    // one port.
    QTest::newRow("NXT port D") << withRobot({{"id", 0}, {"controller", "NXT"}, {"leftPort", "D"}}) << wheels;
    QTest::newRow("drive type") << withRobot({{"id", 0}, {"drive", QJsonObject{{"type", "tank"}}}})
                                << "Неизвестный тип ходовой части.";
    // A car is driven by a traction and a steering motor, so these two ports must differ, with a
    // message separate from the one for wheel ports.
    QTest::newRow("car ports") << withRobot(car({{"tractionPort", "A"}, {"steeringPort", "A"}}))
                               << "Приводу и рулю нужны разные доступные моторные порты.";
    QTest::newRow("car base") << withRobot(car({{"wheelBase", 10}})) << "Проверь колёсную базу и колею автомобиля.";
    QTest::newRow("car ratio") << withRobot(car({{"steeringRatio", 0}}))
                               << "Передаточное отношение должно быть положительным числом.";
    QTest::newRow("car steering") << withRobot(car({{"steeringLimit", 80}}))
                                  << "Проверь угол руля и размеры автомобильных колёс.";
    QTest::newRow("car acceleration") << withRobot(car({{"braking", 5}})) << "Проверь параметры ускорения автомобиля.";
    QTest::newRow("car axle") << withRobot(car({{"rearAxleX", 3000}})) << "Некорректное положение оси автомобиля.";
    // Puts the mechanism on an otherwise default robot, whose wheels occupy ports B and C.
    auto mech = [](const QJsonObject &m) { return withRobot({{"id", 0}, {"mechanism", m}}); };
    QTest::newRow("mechanism type") << mech({{"type", "arm"}}) << "Неизвестный механизм робота.";
    QTest::newRow("mechanism x") << mech({{"type", "fixed"}, {"x", 2e6}}) << "Некорректное положение механизма.";
    QTest::newRow("mechanism length") << mech({{"type", "fixed"}, {"length", 5}}) << "Проверь размеры механизма.";
    QTest::newRow("mechanism ratio") << mech({{"type", "fixed"}, {"maxOpening", 200}})
                                     << "Проверь раскрытие захвата и передачу механизма.";
    // B is a real motor port but already drives the left wheel, so it is not free for the gripper.
    QTest::newRow("mechanism port") << mech({{"type", "gripper"}, {"port", "B"}})
                                    << "Механизму нужен свободный доступный моторный порт.";
    // The limit applies to the gripper; a kicker with the same angle of -1 is accepted.
    QTest::newRow("gripper angle") << mech({{"type", "gripper"}, {"initialAngle", -1}})
                                   << "Начальное положение захвата не может быть отрицательным.";
    // Each of the 129 outlines is a valid triangle, so their number is at fault. The next row does
    // the reverse, with one outline of 257 points.
    QTest::newRow("polygons 129") << withRobot(
        {{"id", 0}, {"drive", QJsonObject{{"chassisPolygons", polygons(129, 3)}}}})
                                  << "Слишком сложная геометрия робота.";
    QTest::newRow("polygon 257 points") << mech({{"polygons", polygons(1, 257)}}) << "Некорректный контур робота.";
    // The third point has three numbers, and a point must be exactly a pair.
    QTest::newRow("polygon point") << mech(
        {{"polygons", QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 0}, QJsonArray{1, 2, 3}}}}})
                                   << "Некорректная точка контура робота.";
    // A single point does not make a beam. The next row has two points but places one too far
    // away, and gets the point message instead.
    QTest::newRow("beam") << mech({{"points", QJsonArray{QJsonArray{0, 0}}}})
                          << "Некорректная геометрия балки механизма.";
    QTest::newRow("beam point") << mech({{"jawPoints", QJsonArray{QJsonArray{0, 0}, QJsonArray{3000, 0}}}})
                                << "Некорректная точка балки механизма.";
    const QJsonObject badNames{{"id", 0}, {"motorNames", QJsonObject{{"B", "2a"}}}};
    // The expected text comes from validateNamedPorts itself. The row proves that its message is
    // passed on unchanged, not how it is worded.
    QTest::newRow("port names") << withRobot(badNames) << validateNamedPorts(badNames);
    // The fifth sensor also repeats port 1. Expecting the count message shows that the number of
    // sensors is checked before the uniqueness of their ports.
    QTest::newRow("sensor count") << withRobot({{"id", 0},
                                                {"sensors", sensors({{{"port", 1}, {"type", "touch"}},
                                                                     {{"port", 2}, {"type", "touch"}},
                                                                     {{"port", 3}, {"type", "touch"}},
                                                                     {{"port", 4}, {"type", "touch"}},
                                                                     {{"port", 1}, {"type", "touch"}}})}})
                                  << "У выбранного контроллера 4 входов датчиков.";
    QTest::newRow("sensor port") << withRobot({{"id", 0}, {"sensors", sensors({{{"port", 5}, {"type", "touch"}}})}})
                                 << "Порты датчиков 1–4 должны быть уникальными.";
    // An entry that is not an object has no port to read, so it gets the port message instead of
    // one of its own.
    QTest::newRow("sensor not object") << withRobot({{"id", 0}, {"sensors", QJsonArray{7}}})
                                       << "Порты датчиков 1–4 должны быть уникальными.";
    // 2.5 lies between 1 and 5 but is not whole, so this tests the integer rule and not the range.
    QTest::newRow("sensor height") << withRobot(
        {{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "touch"}, {"heightModules", 2.5}}})}})
                                   << "Высота датчика должна быть целым числом от 1 до 5 модулей.";
    QTest::newRow("sensor direction") << withRobot(
        {{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "touch"}, {"direction", "up"}}})}})
                                      << "Направление датчика: down или forward.";
    QTest::newRow("sensor type") << withRobot({{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "none"}}})}})
                                 << "Неизвестный тип датчика: none";
    // Just past the limit: exactly 10000 is accepted.
    QTest::newRow("sensor position") << withRobot(
        {{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "touch"}, {"x", 10000.5}}})}})
                                     << "Некорректное положение датчика.";
    // On SPIKE motors and sensors share the same sockets, and sensor port 1 is motor port A, here
    // taken by the left wheel.
    QTest::newRow("shared port") << withRobot({{"id", 0},
                                               {"controller", "SPIKE"},
                                               {"leftPort", "A"},
                                               {"rightPort", "B"},
                                               {"sensors", sensors({{{"port", 1}, {"type", "color"}}})}})
                                 << "Общий порт не может одновременно обслуживать мотор и датчик.";
    QTest::newRow("quelta memory") << withRobot(quelta({{"cells", 5}})) << "Некорректная память Quelta.";
    // 157 is one past the last cell address, and 156 is accepted. Addresses are object keys and
    // therefore arrive as text.
    QTest::newRow("quelta cell") << withRobot(quelta({{"cells", QJsonObject{{"157", 5}}}}))
                                 << "Ячейки памяти Quelta: адрес 1–156 и конечное число.";
    // Builds a Quelta robot with one line sensor, so each following row needs to name only the
    // setting under test.
    auto q = [](const QJsonObject &settings) {
        return withRobot(quelta({{"sensors", QJsonArray{queltaSensor(settings)}}}));
    };
    // Eight colours fail on the count. The next row has seven, which passes the count, and then
    // fails on the value 8.
    QTest::newRow("quelta colour count") << q({{"lineColors", QJsonArray{1, 1, 1, 1, 1, 1, 1, 1}}})
                                         << "Некорректное число цветов модуля Quelta.";
    QTest::newRow("quelta colour") << q({{"lineColors", QJsonArray{1, 1, 1, 1, 1, 1, 8}}})
                                   << "Некорректный цвет модуля Quelta.";
    QTest::newRow("quelta calibration") << q({{"blackLevel", 70000}}) << "Калибровка цвета должна быть от 0 до 65535.";
    // Equal levels are refused as well: white must be strictly greater than black.
    QTest::newRow("quelta white") << q({{"blackLevel", 100}, {"whiteLevel", 100}})
                                  << "Значение белого должно быть больше чёрного.";
    QTest::newRow("quelta threshold") << q({{"lineThreshold", 101}}) << "Порог линейки должен быть от 0 до 100.";
    QTest::newRow("quelta eye mode") << q({{"eyeMode", 10}}) << "Некорректный режим умного глаза.";
    QTest::newRow("quelta eye colour") << q({{"eyeColor", 1.5}}) << "Некорректный цвет умного глаза.";
    // This start pose has x and y but no angle.
    QTest::newRow("start pose") << withRobot({{"id", 0}, {"startPose", QJsonObject{{"x", 0}, {"y", 0}}}})
                                << "Некорректная точка старта робота.";

    // Items, after every robot.
    QTest::newRow("item not object") << doc("items", QJsonArray{3}) << "Некорректный объект полигона.";
    // Type names are case-sensitive: "Wall" is unknown although "wall" is a valid type, and the
    // message repeats the name as it was given.
    QTest::newRow("item type") << withItem({{"type", "Wall"}}) << "Неизвестный объект поля: Wall";
    QTest::newRow("item number") << withItem({{"type", "can"}, {"radius", 2e6}})
                                 << "Слишком большое значение параметра объекта.";
    // Three points are refused, yet leaving the points out altogether is accepted below.
    QTest::newRow("curved wall points") << withItem(
        {{"type", "curvedWall"}, {"points", QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1}, QJsonArray{2, 2}}}})
                                        << "Кривая стена требует четыре точки Безье.";
    QTest::newRow("curved wall width") << withItem({{"type", "curvedWall"}, {"width", 0}})
                                       << "Некорректная толщина кривой стены.";
    QTest::newRow("item point") << withItem({{"type", "polygon"}, {"points", QJsonArray{QJsonArray{1, 2, 3}}}})
                                << "Некорректная точка линии.";
}

// Loads a known good scene, then offers the bad one through both entry points. Each must return
// false with the expected text and leave document, clock, robots and signals untouched.
void SceneTest::refusals()
{
    QFETCH(QJsonObject, scene);
    QFETCH(QString, message);
    World world(testServices());
    // Size, robot id and x all differ from those in baseScene(), so any part of a refused document
    // that leaked through would show up.
    QVERIFY(world.loadScene(QJsonObject{{"width", 1200},
                                        {"height", 900},
                                        {"items", QJsonArray()},
                                        {"robots", QJsonArray{QJsonObject{{"id", 4}, {"x", 321}}}}}));
    // Moves the clock off zero; otherwise an unwanted reset of the time could not be noticed.
    world.advance(0.5);
    const QJsonObject before = world.scene();
    QSignalSpy changed(&world, &World::sceneChanged);
    QSignalSpy advanced(&world, &World::advanced);
    // Starts with other text to prove that the refusal replaces the message and does not append to
    // it.
    QString error = "stale";
    QVERIFY(!world.loadScene(scene, &error));
    QCOMPARE(error, message);
    // -1 names no robot, since valid ids are not negative, so no robot counts as the edited one.
    QVERIFY(!world.updateScene(scene, &error, -1));
    QCOMPARE(error, message);
    QCOMPARE(world.scene(), before);
    QCOMPARE(world.time(), 0.5);
    QCOMPARE(world.robots.size(), 1);
    QCOMPARE(world.robots[0].position.x(), 321.0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(advanced.count(), 0);
}

// The document has two faults, and the robot's must be the one reported, because robots are read
// before items.
void SceneTest::robotMessageBeatsItemMessage()
{
    QJsonObject scene = withRobot({{"id", -1}});
    scene.insert("items", QJsonArray{QJsonObject{{"type", "Wall"}}});
    World world(testServices());
    QString error;
    QVERIFY(!world.loadScene(scene, &error));
    QCOMPARE(error, QString("Идентификаторы роботов должны быть уникальными неотрицательными числами."));
}

// Covers three resolver outcomes: a refusal whose text reaches the caller, a replaced pin table,
// and a table kept as it was given.
void SceneTest::unoPinResolver()
{
    const QJsonObject uno{
        {"id", 0}, {"platform", "arduino"}, {"controller", "UNO"}, {"arduinoPins", QJsonObject{{"line0", "D2"}}}};
    Services refusing = testServices();
    // The result of setError is returned as the refusal, so the message and the false result are
    // produced in one step.
    refusing.unoPinResolver = [](const QJsonValue &, QJsonObject *, QString *error) {
        return setError(error, QStringLiteral("Пин D2 уже занят."));
    };
    World busy(refusing);
    QString error;
    QVERIFY(!busy.loadScene(withRobot(uno), &error));
    QCOMPARE(error, QString("Пин D2 уже занят."));
    Services moving = testServices();
    moving.unoPinResolver = [](const QJsonValue &, QJsonObject *resolved, QString *) {
        *resolved = QJsonObject{{"line0", "D3"}};
        return true;
    };
    World moved(moving);
    QVERIFY(moved.loadScene(withRobot(uno), &error));
    QCOMPARE(moved.robot(0).value("arduinoPins").toObject(), (QJsonObject{{"line0", "D3"}}));
    World world(testServices()); // pins kept as given
    QVERIFY(world.loadScene(withRobot(uno), &error));
    QCOMPARE(world.robot(0).value("arduinoPins").toObject(), (QJsonObject{{"line0", "D2"}}));
}

void SceneTest::accepted_data()
{
    QTest::addColumn<QJsonObject>("scene");
    auto doc = [](const char *key, const QJsonValue &v) {
        QJsonObject s = baseScene();
        s.insert(QLatin1String(key), v);
        return s;
    };
    // Only a numeric version can be refused as unsupported: 1.5 passes, and so does the text "2",
    // although the number 2 does not.
    QTest::newRow("version 1.5") << doc("version", 1.5);
    QTest::newRow("version text") << doc("version", "2");
    QTest::newRow("width 100") << doc("width", 100);
    QTest::newRow("width 50000") << doc("width", 50000);
    QTest::newRow("5000 items") << doc("items", manyItems(5000));
    QJsonArray eight;
    for (int i = 0; i < 8; ++i)
        eight.append(QJsonObject{{"id", i}});
    QTest::newRow("8 robots") << doc("robots", eight);
    QTest::newRow("no robots") << doc("robots", QJsonArray());
    QTest::newRow("id 100000") << withRobot({{"id", 100000}, {"x", 10}});
    // A null platform counts as not given, so the robot falls back to the default instead of
    // failing as unknown.
    QTest::newRow("platform null") << withRobot({{"id", 0}, {"platform", QJsonValue::Null}});
    // Empty ports count as unset. Compared literally they would be equal and fail the rule that
    // wheels need different ports.
    QTest::newRow("empty wheel ports") << withRobot({{"id", 0}, {"leftPort", ""}, {"rightPort", ""}});
    QTest::newRow("kicker below zero") << withRobot(
        {{"id", 0}, {"mechanism", QJsonObject{{"type", "kicker"}, {"initialAngle", -1}}}});
    QTest::newRow("item label text") << withItem({{"type", "rect"}, {"label", "x"}});
    QTest::newRow("curved wall without points") << withItem({{"type", "curvedWall"}});
    QTest::newRow("sensor height 5") << withRobot(
        {{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "touch"}, {"heightModules", 5}}})}});
    QTest::newRow("sensor x 10000") << withRobot(
        {{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "touch"}, {"x", 10000}}})}});
    QTest::newRow("sonar alias") << withRobot({{"id", 0}, {"sensors", sensors({{{"port", 1}, {"type", "sonar"}}})}});
    // Port 5 is valid on this controller, whereas the default one refuses any sensor port above 4.
    QTest::newRow("spike gyro") << withRobot(
        {{"id", 0}, {"controller", "SPIKE"}, {"sensors", sensors({{{"port", 5}, {"type", "gyro"}}})}});
    // Same wiring as the refused shared port, but the motor type for A is "none", which frees the
    // socket for the sensor.
    QTest::newRow("spike free port") << withRobot({{"id", 0},
                                                   {"controller", "SPIKE"},
                                                   {"leftPort", "A"},
                                                   {"rightPort", "B"},
                                                   {"motorTypes", QJsonObject{{"A", "none"}}},
                                                   {"sensors", sensors({{{"port", 1}, {"type", "color"}}})}});
    QTest::newRow("vex generation fits") << withRobot(
        {{"id", 0},
         {"platform", "vex"},
         {"controller", "IQ2"},
         {"sensors", sensors({{{"port", 1}, {"type", "vex_vision"}, {"vexDevice", "aivision"}}})}});
    QTest::newRow("quelta cell 156") << withRobot(quelta({{"cells", QJsonObject{{"156", 1e9}}}}));
    // With no settings at all, the rule that white must exceed black has to hold for the default
    // levels.
    QTest::newRow("quelta default levels") << withRobot(quelta({{"sensors", QJsonArray{queltaSensor({})}}}));
}

// On failure the refusal text is printed, so a broken row shows which rule rejected it.
void SceneTest::accepted()
{
    QFETCH(QJsonObject, scene);
    World world(testServices());
    QString error;
    QVERIFY2(world.loadScene(scene, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
}

// The base document has no format, version or origin, so the values read back for these were
// filled in while loading. Given values such as the 0.5 origin and the task must pass through
// unchanged.
void SceneTest::normalisedCopyIsStored()
{
    QJsonObject scene = baseScene();
    scene.insert("task", QJsonObject{{"kind", "finish"}});
    scene.insert("fieldOriginY", 0.5);
    World world(testServices());
    QVERIFY(world.loadScene(scene));
    const QJsonObject stored = world.scene();
    QCOMPARE(stored.value("format").toString(), QString("pellamy-field"));
    QCOMPARE(stored.value("version").toInt(), 1);
    QCOMPARE(stored.value("fieldOriginX").toDouble(), 0.0);
    QCOMPARE(stored.value("fieldOriginY").toDouble(), 0.5);
    QCOMPARE(stored.value("task"), scene.value("task"));
    const QJsonObject robot = stored.value("robots").toArray().at(0).toObject();
    // The robot was given as an id only; platform, controller and four sensors come from the EV3
    // defaults.
    QCOMPARE(robot.value("platform").toString(), QString("ev3"));
    QCOMPARE(robot.value("controller").toString(), QString("EV3"));
    QCOMPARE(robot.value("sensors").toArray().size(), 4);
}

// Listeners to sceneChanged run before those of advanced, and the judge is called exactly once per
// load.
void SceneTest::successEmitsSceneChangedThenAdvanced()
{
    int judged = 0;
    Services services = testServices();
    // The lambda counts through a reference to judged, which is declared before the world and
    // therefore outlives it.
    services.judgeFactory = [&] { return Services::Judge([&](World &) { ++judged; }); };
    World world(services);
    // The constructor loads a scene of its own and may already have run the judge, so counting
    // restarts here.
    judged = 0;
    QStringList order;
    connect(&world, &World::sceneChanged, this, [&] { order << "sceneChanged"; });
    connect(&world, &World::advanced, this, [&] { order << "advanced"; });
    QVERIFY(world.loadScene(baseScene()));
    QCOMPARE(order, (QStringList{"sceneChanged", "advanced"}));
    QCOMPARE(judged, 1);
    QCOMPARE(world.time(), 0.0);
}

// The maze provides walls and a painted floor, giving the refused load something it could damage.
void SceneTest::failedLoadAfterSuccessChangesNothing()
{
    World world(testServices());
    QVERIFY(world.loadScene(World::builtInScene("maze")));
    // QImage shares its pixels until one side is written to, so this copy keeps the old picture
    // even if the world repaints its own.
    const QImage floor = world.floorImage;
    const int obstacles = world.obstaclePaths.size();
    QVERIFY(!world.loadScene(withItem({{"type", "Wall"}})));
    QCOMPARE(world.obstaclePaths.size(), obstacles);
    QCOMPARE(world.floorImage, floor);
    QCOMPARE(world.scene().value("title").toString(), QString("Лабиринт"));
}

// Success must empty the error text, so callers may reuse one string, and a refusal without an
// error string must still work.
void SceneTest::errorTextIsClearedAndNullPointerAllowed()
{
    World world(testServices());
    QString error = "old";
    QVERIFY(world.loadScene(baseScene(), &error));
    QVERIFY(error.isEmpty());
    QVERIFY(!world.loadScene(QJsonObject(), nullptr));
}

// After an update a robot keeps its driven pose only if its place in the document is unchanged and
// it is not the one being edited. Each of the three robots covers one of these cases.
void SceneTest::updateSceneKeepsUnmovedRobots()
{
    World world(testServices());
    QJsonObject scene = baseScene();
    scene.insert("robots", QJsonArray{QJsonObject{{"id", 1}, {"x", 100}, {"y", 100}},
                                      QJsonObject{{"id", 2}, {"x", 300}, {"y", 300}},
                                      QJsonObject{{"id", 3}, {"x", 500}, {"y", 500}}});
    QVERIFY(world.loadScene(scene));
    // Moves every robot away from its document place, as if it had been driven, and switches a
    // motor on.
    for (RobotRuntime &r : world.robots) {
        r.position += QPointF(7, 9);
        r.angle = 33;
        r.motors[1].power = 50;
    }
    QJsonArray robots = scene.value("robots").toArray();
    // Index 2 holds the robot with id 3. The QJsonArray gives out copies, so the changed object
    // must be written back at each level.
    QJsonObject moved = robots.at(2).toObject();
    moved.insert("x", 600);
    robots[2] = moved;
    scene.insert("robots", robots);
    // The last argument is a robot id, not an index: robot 2 is the edited one.
    QVERIFY(world.updateScene(scene, nullptr, 2));
    // The kept pose is the document place plus the offset, (100 + 7, 100 + 9). The motor is still
    // stopped, so only the pose survives an update.
    QCOMPARE(world.findRobot(1)->position, QPointF(107, 109));
    QCOMPARE(world.findRobot(1)->angle, 33.0);
    QCOMPARE(world.findRobot(1)->motors[1].power, 0.0);
    QCOMPARE(world.findRobot(2)->position, QPointF(300, 300)); // the edited robot
    QCOMPARE(world.findRobot(3)->position, QPointF(600, 500)); // moved in the document
    QVERIFY(world.loadScene(scene));
    QCOMPARE(world.findRobot(1)->position, QPointF(100, 100)); // a plain load keeps nothing
}

// Loads robots with few keys and checks what each kind gets. For most keys the document wins over
// the default, but an Arduino preset overrides some of them.
void SceneTest::robotCompletion()
{
    World world(testServices());
    QJsonObject scene = baseScene();
    scene.insert("robots",
                 QJsonArray{QJsonObject{{"id", 2}, {"platform", "ev3"}}, QJsonObject{{"id", 3}, {"controller", "NXT"}},
                            QJsonObject{{"id", 4}, {"controller", "SPIKE"}, {"spikeModel", "Essential"}},
                            QJsonObject{{"id", 5}, {"drive", QJsonObject{{"type", "car"}}}},
                            QJsonObject{{"id", 6},
                                        {"platform", "arduino"},
                                        {"controller", "UNO"},
                                        {"name", "Mine"},
                                        {"x", 50},
                                        {"leftPort", "D"}}});
    QString error;
    QVERIFY2(world.loadScene(scene, &error), qPrintable(error));
    const QJsonObject ev3 = world.robot(2);
    // Name and place follow the id and not the position in the list: id 2 is the first entry, yet
    // it becomes number 3 at x = 400 + 2 * 250 = 900.
    QCOMPARE(ev3.value("name").toString(), QString("EV3 3"));
    QCOMPARE(ev3.value("x").toDouble(), 900.0);
    QCOMPARE(ev3.value("y").toDouble(), 800.0);
    QCOMPARE(ev3.value("sensors").toArray().size(), 4);
    // Each default sensor also carries its robot's platform and controller, which defaultEv3Robot
    // does not write itself.
    for (const QJsonValue &s : ev3.value("sensors").toArray()) {
        QCOMPARE(s.toObject().value("platform").toString(), QString("ev3"));
        QCOMPARE(s.toObject().value("controller").toString(), QString("EV3"));
    }
    // The four default sensors belong to the EV3; an NXT without a sensor list stays without
    // sensors.
    QCOMPARE(world.robot(3).value("sensors").toArray().size(), 0);
    // The default wheel ports depend on the controller: A and B here, but B and C on an EV3.
    QCOMPARE(world.robot(4).value("leftPort").toString(), QString("A"));
    QCOMPARE(world.robot(4).value("rightPort").toString(), QString("B"));
    const QJsonObject carRobot = world.robot(5);
    // Choosing the car drive also changes the default body size and fills in missing drive values
    // such as the wheel base.
    QCOMPARE(carRobot.value("bodyLength").toDouble(), 311.6);
    QCOMPARE(carRobot.value("bodyWidth").toDouble(), 180.0);
    QVERIFY(carRobot.value("drive").toObject().contains("wheelBase"));
    const QJsonObject uno = world.robot(6);
    QCOMPARE(uno.value("name").toString(), QString("Mine"));
    QCOMPARE(uno.value("x").toDouble(), 50.0);
    QCOMPARE(uno.value("leftPort").toString(), QString("A")); // the preset's keys win
}

void SceneTest::builtInScenes()
{
    // Nothing is loaded here, so these checks describe the scene that the constructor sets up.
    World fresh(testServices());
    QCOMPARE(fresh.scene().value("title").toString(), QString("Линия"));
    QCOMPARE(fresh.robots.size(), 1);
    QCOMPARE(fresh.time(), 0.0);
    QCOMPARE(fresh.robots[0].position, QPointF(500, 500));
    // Kinds are case-sensitive, and an unknown one yields the free field instead of an empty
    // document.
    QCOMPARE(World::builtInScene("Line").value("title").toString(), QString("Свободный полигон"));
    QCOMPARE(World::builtInScene("empty").value("items").toArray().size(), 0);
    QCOMPARE(World::builtInScene("empty").value("robots").toArray().at(0).toObject().value("x").toInt(), 400);
    for (const char *kind : {"line", "maze", "ring", "empty"}) {
        const QJsonObject s = World::builtInScene(kind);
        // The exact key count makes a key added to or dropped from one scene show up.
        QCOMPARE(s.keys().size(), 10);
        World world(testServices());
        QString error;
        QVERIFY2(world.loadScene(s, &error), qPrintable(error));
    }
    World ring(testServices());
    QVERIFY(ring.loadScene(World::builtInScene("ring")));
    QCOMPARE(ring.items.size(), 8);
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(ring.items[k].type, QString("can"));
        // Odd positions are light and even ones dark, so the cans alternate around the ring.
        QCOMPARE(ring.items[k].color, QColor(k % 2 ? "#eeeeee" : "#262c34"));
    }
    QCOMPARE(ring.items[0].position, QPointF(1650, 800));
    // Cans are field items and must not be listed as obstacles, unlike the seven walls of the maze
    // below.
    QVERIFY(ring.obstaclePaths.isEmpty());
    QCOMPARE(ring.floorImage.pixelColor(1200, 800), QColor(Qt::white));
    World maze(testServices());
    QVERIFY(maze.loadScene(World::builtInScene("maze")));
    QCOMPARE(maze.obstaclePaths.size(), 7);
    QCOMPARE(maze.obstacleColors[0], QColor("#b6bdc9"));
}

void SceneTest::defaultRobot()
{
    const QJsonObject r = World::defaultEv3Robot(3);
    QCOMPARE(r.keys().size(), 14);
    QCOMPARE(r.value("name").toString(), QString("EV3 4"));
    QCOMPARE(r.value("x").toDouble(), 1150.0);
    QCOMPARE(r.value("y").toDouble(), 800.0);
    QCOMPARE(r.value("leftPort").toString(), QString("B"));
    QCOMPARE(r.value("rightPort").toString(), QString("C"));
    // These two keys are left out on purpose of the check: loading adds them, so only the stored
    // robot has them.
    QVERIFY(!r.contains("platform") && !r.contains("controller"));
    const QJsonArray sensors = r.value("sensors").toArray();
    QCOMPARE(sensors.size(), 4);
    const char *types[] = {"color", "ultrasonic", "gyro", "touch"};
    const double xs[] = {75, 90, 0, 100};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject s = sensors.at(i).toObject();
        QCOMPARE(s.keys().size(), 5);
        QCOMPARE(s.value("port").toInt(), i + 1);
        QCOMPARE(s.value("type").toString(), QString(types[i]));
        QCOMPARE(s.value("x").toDouble(), xs[i]);
    }
    // Loading the same document again still resets and signals.
    World world(testServices());
    QSignalSpy changed(&world, &World::sceneChanged);
    // There is no shortcut for an identical document, so two updates give two signals.
    QVERIFY(world.updateScene(world.scene()));
    QVERIFY(world.updateScene(world.scene()));
    QCOMPARE(changed.count(), 2);
}

// An unknown id gives an empty object, a null screen or a null pointer, so callers must test the
// result before using it.
void SceneTest::lookups()
{
    World world(testServices());
    QVERIFY(world.robot(42).isEmpty());
    QVERIFY(world.robotScreen(42).isNull());
    QVERIFY(!world.mutableRobot(42));
    QVERIFY(!world.findRobot(42));
    // Two robots with one id cannot come from a document, since loading refuses them, so the list
    // is edited directly.
    world.robots.append(world.robots[0]);
    world.robots[1].position = QPointF(1, 1);
    QCOMPARE(world.findRobot(0)->position, QPointF(500, 500)); // the first of two with one id
    // The pointer leads into the list itself. Appending may move the list's storage, so such a
    // pointer must be fetched again after robots are added.
    QCOMPARE(world.mutableRobot(0), &world.robots[0]);
}

// Colours are 16-bit with 5 bits red, 6 green and 5 blue. 0xF800 sets just the five red bits,
// which scale up to 255.
void SceneTest::screenHelpers_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("white") << QJsonValue(65535) << QColor(255, 255, 255);
    QTest::newRow("black") << QJsonValue(0) << QColor(0, 0, 0);
    QTest::newRow("red") << QJsonValue(0xF800) << QColor(255, 0, 0);
    // Values outside 0 to 65535 are limited to the nearest end: -5 becomes black and 70000 white.
    QTest::newRow("below") << QJsonValue(-5) << QColor(0, 0, 0);
    QTest::newRow("above") << QJsonValue(70000) << QColor(255, 255, 255);
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QColor(0, 0, 255);
}

void SceneTest::screenHelpers()
{
    QFETCH(QJsonValue, value);
    QFETCH(QColor, colour);
    // 31 is the fallback for a missing value. It sets only the five low bits, which is why the
    // last row expects pure blue.
    QCOMPARE(screenColor(value, 31), colour);
    const QJsonObject command{{"a", 2.5}, {"b", -2.5}, {"c", 1e9}};
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    QCOMPARE(screenCoordinate(command, "a"), 3);
    QCOMPARE(screenCoordinate(command, "b"), -3);
    // Large coordinates are cut to 131072, which keeps them well inside the range of int. A
    // missing key reads as 0.
    QCOMPARE(screenCoordinate(command, "c"), 131072);
    QCOMPARE(screenCoordinate(command, "d"), 0);
}

// No GUI application is needed: the tests use QImage and QColor as plain data and open no window.
QTEST_GUILESS_MAIN(SceneTest)
#include "tst_scene.moc"
