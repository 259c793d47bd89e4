// Reading an import source, placing robots on a shared field and preparing
// another project's files for the shared field.

#include "TestServices.h"
#include "fields/FieldBasics.h"
#include "fields/ProjectImport.h"
#include "world/World.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace studio;
using namespace studio::ProjectImport;

namespace {

// Opening for writing empties an existing file, which lets a test rewrite the same project file
// for each case.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void writeJson(const QString &path, const QJsonObject &object)
{
    writeFile(path, QJsonDocument(object).toJson());
}

// Starts from the built-in empty scene and pins the origin to 0, 0, so valid coordinates run from
// 0 to the width and height and the expected positions can be read off directly.
QJsonObject fieldWith(const QJsonArray &robots, const QJsonArray &items = QJsonArray(), double width = 4000,
                      double height = 3000)
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    scene.insert("robots", robots);
    scene.insert("items", items);
    scene.insert("fieldOriginX", 0);
    scene.insert("fieldOriginY", 0);
    scene.insert("width", width);
    scene.insert("height", height);
    return scene;
}

// Without a name the robot keeps the default one; the tests that check renaming pass a name
// explicitly.
QJsonObject robotAt(int id, double x, double y, const QString &name = QString())
{
    QJsonObject robot = World::defaultEv3Robot(id);
    robot.insert("x", x);
    robot.insert("y", y);
    if (!name.isEmpty())
        robot.insert("name", name);
    return robot;
}

// The robots are placed on a field of the default 4000 by 3000; the programs refer to them by the
// robots' ids and not by their order.
QJsonObject project(const QJsonArray &robots, const QJsonArray &programs, const QJsonArray &files = QJsonArray())
{
    return QJsonObject{{"format", "pellamy-project"},
                       {"version", 2},
                       {"scene", fieldWith(robots)},
                       {"programs", programs},
                       {"files", files}};
}

} // namespace

// Goes from the small parts to the whole: the clearance circle, the test of one spot, the search
// for a spot, placing a program's robots, reading a source and finally prepare(), which copies
// files and places robots in one go.
class ProjectImportTest : public QObject
{
    Q_OBJECT

private slots:
    void clearance();
    void freeTest();
    void findPosition();
    void placeOnFieldRules();
    void sources_data();
    void sources();
    void sourceRefusals();
    void prepareCopies();
    void prepareRefusals();
};

// The clearance radius is the circle a robot needs around its centre. For an EV3 robot a sensor
// mounted at x 400 pushes it beyond 400; for T2 the same mounting must leave the radius as it was.
void ProjectImportTest::clearance()
{
    const QJsonObject robot = World::defaultEv3Robot(0);
    const double r = robotClearanceRadius(robot);
    QVERIFY(r >= 40);
    QJsonObject withSensor = robot;
    withSensor.insert("sensors", QJsonArray{QJsonObject{{"port", 1}, {"type", "ultrasonic"}, {"x", 400}, {"y", 0}}});
    QVERIFY(robotClearanceRadius(withSensor) > 400);
    QJsonObject quelta = defaultRobotForController("T2");
    const double q = robotClearanceRadius(quelta);
    quelta.insert("sensors", QJsonArray{QJsonObject{{"port", 1}, {"type", "sonar"}, {"x", 400}, {"y", 0}}});
    QCOMPARE(robotClearanceRadius(quelta), q);
}

void ProjectImportTest::freeTest()
{
    FreeTestContext context;
    context.field = QRectF(0, 0, 2000, 2000);
    context.radius = 100;
    // The other robot stands on the left edge at x 0, so distances to it along y 1000 are simply
    // the x of the tested point.
    context.robots = QJsonArray{robotAt(0, 0, 1000)};
    const double other = robotClearanceRadius(context.robots.at(0).toObject());
    context.obstacles = fieldObstaclePaths(fieldWith(
        QJsonArray(),
        QJsonArray{QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 500}, {"x2", 2000}, {"y2", 500}, {"strokeWidth", 20}},
                   QJsonObject{{"type", "line"}, {"x", 0}, {"y", 1500}, {"x2", 2000}, {"y2", 1500}},
                   QJsonObject{{"type", "line"}, {"x", 0}, {"y", 1800}, {"x2", 2000}, {"y2", 1800}, {"solid", true}}}));
    // Three items give two obstacles: the wall and the solid line. The plain line is paint on the
    // floor and contributes no path.
    QCOMPARE(context.obstacles.size(), 2);
    // The checks run once on the raw context and once after prepareFreeTest, which has to change
    // the speed at most and never an answer.
    for (bool prepared : {false, true}) {
        if (prepared)
            prepareFreeTest(context);
        // Circles that just touch may stand side by side.
        QVERIFY(isPlacementFree(context, QPointF(100 + other, 1000)));
        // One millimetre closer than touching is already a collision.
        QVERIFY(!isPlacementFree(context, QPointF(100 + other - 1, 1000)));
        // With a radius of 100 on a field 2000 wide the centre may go up to 1900; touching the
        // edge is allowed, 1901 is not.
        QVERIFY(!isPlacementFree(context, QPointF(1901, 1000)));
        QVERIFY(isPlacementFree(context, QPointF(1900, 1000)));
        // The wall's band is 20 wide: 10 either side of y 500.
        QVERIFY(!isPlacementFree(context, QPointF(300, 600)));
        // The band ends at y 510. A centre at 611 is 101 away and free, while 600 above is 90 away
        // and blocked.
        QVERIFY(isPlacementFree(context, QPointF(300, 611)));
        // A line that is not solid does not block; a solid one is stroked 20 wide.
        QVERIFY(isPlacementFree(context, QPointF(300, 1500)));
        // The band of the line at 1800 begins at 1790. A circle at 1705 reaches 1805 and is
        // blocked; at 1689 it reaches 1789 and is free.
        QVERIFY(!isPlacementFree(context, QPointF(300, 1705)));
        QVERIFY(isPlacementFree(context, QPointF(300, 1689)));
    }
}

// The search tries the robot's own place first and goes over the grid only if that is taken.
void ProjectImportTest::findPosition()
{
    const QJsonObject scene = fieldWith(QJsonArray());
    QJsonObject robot = robotAt(0, 1234.5, 987.25);
    QVERIFY(findFreeRobotPosition(robot, scene, QJsonArray(), fieldObstaclePaths(scene)));
    // A free place is kept to the fraction and not rounded to the grid.
    QCOMPARE(robot.value("x").toDouble(), 1234.5);
    QCOMPARE(robot.value("y").toDouble(), 987.25);
    const double r = robotClearanceRadius(robot);
    // Overlapping by one millimetre: the first grid point from the top-left corner.
    const QJsonArray others{robotAt(1, 1234.5 + 2 * r - 1, 987.25)};
    QVERIFY(findFreeRobotPosition(robot, scene, others, {}));
    // The grid starts one radius in from each edge, the closest a robot can stand to the corner.
    QCOMPARE(robot.value("x").toDouble(), r);
    QCOMPARE(robot.value("y").toDouble(), r);
    // A robot at the corner pushes the search along the first row.
    QJsonObject next = robotAt(2, r, r);
    const QJsonArray corner{robotAt(3, r, r)};
    QVERIFY(findFreeRobotPosition(next, scene, corner, {}));
    // The grid step is 0.8 of the radius but at least 80, so small robots do not make the search
    // needlessly fine.
    const double step = std::max(80.0, 0.8 * r);
    const double d = r + robotClearanceRadius(corner.at(0).toObject());
    // The first column at least d away is taken, since touching is allowed. For two robots of
    // radius 100 the step would be 80 and d 200: 200 / 80 rounds up to 3 columns, so x is 100 +
    // 240 = 340.
    const double expectedX = r + std::ceil(d / step) * step;
    QCOMPARE(next.value("x").toDouble(), expectedX);
    QCOMPARE(next.value("y").toDouble(), r);
    QJsonObject none = robotAt(0, 0, 0);
    QJsonObject zero = scene;
    zero.insert("width", 0);
    QVERIFY(!findFreeRobotPosition(none, zero, QJsonArray(), {}));
    // When nothing is found the robot keeps its coordinates, so the caller never sees a
    // half-changed position.
    QCOMPARE(none.value("x").toDouble(), 0.0);
}

// Places a program's robots on a field that may already hold some, using the map from program
// robot ids to field robot ids left by an earlier opening.
void ProjectImportTest::placeOnFieldRules()
{
    QString error;
    Placement placement;
    const QJsonObject program = fieldWith(QJsonArray{robotAt(0, 500, 500, "Бот"), robotAt(1, 500, 500, "Бот")});
    QJsonObject field = fieldWith(QJsonArray{robotAt(0, 2000, 1500, "Бот")});
    QVERIFY2(placeOnField(testServices(), field, program, {}, &placement, &error), qPrintable(error));
    // The field already uses id 0, so the program's robots 0 and 1 become 1 and 2. The map tells
    // the caller which is which.
    QCOMPARE(placement.addedRobotIds, (QList<int>{1, 2}));
    QCOMPARE(placement.robotIdMap.value(0), 1);
    const QJsonArray robots = placement.scene.value("robots").toArray();
    QCOMPARE(robots.size(), 3);
    // Names are made unique against the field and against each other, so the second newcomer gets
    // 3 and not another 2.
    QCOMPARE(robots.at(1).toObject().value("name").toString(), QStringLiteral("Бот (2)"));
    QCOMPARE(robots.at(2).toObject().value("name").toString(), QStringLiteral("Бот (3)"));
    QCOMPARE(robots.at(1).toObject().value("x").toDouble(), 500.0);
    // Both program robots ask for 500, 500. The first gets it, and from then on it counts as an
    // obstacle for the second.
    QVERIFY(robots.at(2).toObject().value("x").toDouble() != 500.0
            || robots.at(2).toObject().value("y").toDouble() != 500.0);

    // Without a place for the result the call is refused with a message instead of writing through
    // a null pointer.
    QVERIFY(!placeOnField(testServices(), field, program, {}, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Не задан результат открытия программы."));

    // A known id that still names a field robot adds nothing; a deleted one is placed again.
    QVERIFY(
        placeOnField(testServices(), field, fieldWith(QJsonArray{robotAt(0, 500, 500)}), {{0, 0}}, &placement, &error));
    QVERIFY(placement.addedRobotIds.isEmpty());
    QCOMPARE(placement.robotIdMap.value(0), 0);
    QVERIFY(
        placeOnField(testServices(), field, fieldWith(QJsonArray{robotAt(0, 500, 500)}), {{0, 5}}, &placement, &error));
    // The remembered id 5 is not reused: the robot gets the next free id, 1, like any newcomer.
    QCOMPARE(placement.addedRobotIds, QList<int>{1});

    QJsonArray eight;
    for (int i = 0; i < 8; ++i)
        eight.append(robotAt(i, 300 + 450 * i, 300));
    const QJsonObject full = fieldWith(eight);
    // A full field is no obstacle here, because program robot 0 is already there as robot 3 and
    // nothing has to be added. The limit concerns new robots, as the next call shows.
    QVERIFY2(placeOnField(testServices(), full, fieldWith(QJsonArray{robotAt(0, 0, 0)}), {{0, 3}}, &placement, &error),
             qPrintable(error));
    QVERIFY(!placeOnField(testServices(), full, fieldWith(QJsonArray{robotAt(0, 0, 0)}), {}, &placement, &error));
    QCOMPARE(error,
             QStringLiteral(
                 "На поле допускается до восьми роботов. Удали ненужного робота перед открытием новой программы."));

    // On 250 by 250 the robot already there leaves no room for a second, neither at its own place
    // nor on the grid.
    QJsonObject tiny = fieldWith(QJsonArray{robotAt(0, 100, 100)}, QJsonArray(), 250, 250);
    QVERIFY(!placeOnField(testServices(), tiny, fieldWith(QJsonArray{robotAt(0, 100, 100)}), {}, &placement, &error));
    QCOMPARE(error,
             QStringLiteral(
                 "На текущем поле не хватает свободного места для робота. Измени поле или расположение роботов."));
}

// A bare source file names no controller, so it is worked out from suffix and content. Python
// importing runloop or spike means SPIKE, otherwise T2; C and C++ mean EV3 unless quelta.h is
// included.
void ProjectImportTest::sources_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("controller");
    QTest::addColumn<QString>("language");
    QTest::newRow("spike runloop") << "a.py" << QByteArray("x = 1\n  import runloop\n") << "SPIKE"
                                   << "python";
    QTest::newRow("spike from spike") << "a.py" << QByteArray("from spike import Motor\n") << "SPIKE"
                                      << "python";
    QTest::newRow("plain python") << "a.py" << QByteArray("import math\n") << "T2"
                                  << "python";
    // The language follows the controller as well: a .c file is cpp for EV3 but stays c when
    // quelta.h makes it a T2 program.
    QTest::newRow("c without brand") << "a.c" << QByteArray("int main(){}") << "EV3"
                                     << "cpp";
    QTest::newRow("cpp with brand") << "a.cpp" << QByteArray("#include \"quelta.h\"") << "T2"
                                    << "cpp";
    QTest::newRow("c with brand") << "a.c" << QByteArray("#include \"quelta.h\"") << "T2"
                                  << "c";
    // The suffix is compared in lower case, so a.C is treated like a.c.
    QTest::newRow("upper case suffix") << "a.C" << QByteArray("int main(){}") << "EV3"
                                       << "cpp";
    QTest::newRow("nxc") << "a.nxc" << QByteArray("task main(){}") << "NXT"
                         << "nxc";
}

void ProjectImportTest::sources()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, controller);
    QFETCH(QString, language);
    QTemporaryDir dir;
    writeFile(dir.filePath(name), text);
    QJsonObject document;
    QString folder, error;
    // Starts as true so that the later check proves the function has set it.
    bool bundle = true;
    QVERIFY2(readImportSource(testServices(), dir.filePath(name), dir.path(), &document, &folder, &bundle, &error),
             qPrintable(error));
    QVERIFY(!bundle);
    // The folder comes back as an absolute path, whatever form the caller passed.
    QCOMPARE(folder, QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(document.value("language").toString(), language);
    QCOMPARE(document.value("entry").toString(), name);
    // A single file is turned into a project document with itself as entry and as the one listed
    // file, so later steps need no separate case for it.
    QCOMPARE(document.value("files").toArray(), QJsonArray{name});
    const QJsonObject robot = document.value("scene").toObject().value("robots").toArray().at(0).toObject();
    QCOMPARE(robot.value("controller").toString(), controller);
}

void ProjectImportTest::sourceRefusals()
{
    QTemporaryDir dir;
    QJsonObject document;
    QString folder, error;
    bool bundle = false;
    // The outputs are shared by all calls, so what a check reads comes from the latest read().
    auto read = [&](const QString &name) {
        return readImportSource(testServices(), dir.filePath(name), dir.path(), &document, &folder, &bundle, &error);
    };
    // A header is not a program of its own. It is refused with the same message as a JSON file
    // whose top level is an array.
    writeFile(dir.filePath("a.h"), "int x;");
    QVERIFY(!read("a.h"));
    QVERIFY(error.startsWith(QStringLiteral("Не удалось прочитать проект: ")));
    writeFile(dir.filePath("arr.json"), "[1]");
    QVERIFY(!read("arr.json"));
    QVERIFY(error.startsWith(QStringLiteral("Не удалось прочитать проект: ")));
    QVERIFY(!read("missing.json"));
    QVERIFY(error.startsWith(QStringLiteral("Не найден файл проекта: ")));
    writeJson(dir.filePath("other.json"), QJsonObject{{"format", "x"}});
    QVERIFY(!read("other.json"));
    QCOMPARE(error, QStringLiteral("Выбери проект Kelvaris, файл программы или файл блоков."));
    writeJson(dir.filePath("any.json"), QJsonObject{{"format", "pellamy-project"}, {"version", 99}});
    // The version is not judged at this stage: 99 is read without complaint.
    QVERIFY(read("any.json"));

    writeJson(dir.filePath("d.kvdiagram"), QJsonObject{{"format", "kelvaris-diagram"}, {"controller", "EV3"}});
    QVERIFY2(read("d.kvdiagram"), qPrintable(error));
    QCOMPARE(document.value("programs").toArray().at(0).toObject().value("blockFile").toString(),
             QStringLiteral("d.kvdiagram"));
    QCOMPARE(document.value("language").toString(), QStringLiteral("diagram"));
    writeJson(dir.filePath("b.qlblocks"), QJsonObject{{"format", "quelta-blocks"}});
    QVERIFY2(read("b.qlblocks"), qPrintable(error));
    QVERIFY(!document.value("programs").toArray().at(0).toObject().contains("blockFile"));
    QCOMPARE(
        document.value("scene").toObject().value("robots").toArray().at(0).toObject().value("controller").toString(),
        QStringLiteral("T2"));
    // The content is valid for a diagram but the suffix says blocks; the two must agree.
    writeJson(dir.filePath("wrong.qlblocks"), QJsonObject{{"format", "kelvaris-diagram"}});
    QVERIFY(!read("wrong.qlblocks"));
    QCOMPARE(error, QStringLiteral("Расширение файла не соответствует формату программы."));

    writeJson(dir.filePath("proj/field.json"), fieldWith(QJsonArray{robotAt(0, 1, 1)}));
    writeFile(dir.filePath("outside.json"), QJsonDocument(fieldWith(QJsonArray())).toJson());
    // Three ways for a folder project to name no usable field: a relative path leading out, an
    // absolute path and an empty one. The file outside is a readable field, so it is refused for
    // where it lies.
    for (const QString &field2D : {QStringLiteral("../outside.json"), dir.filePath("outside.json"), QString()}) {
        writeJson(dir.filePath("proj/m.json"),
                  QJsonObject{{"format", "kelvaris-folder-project"}, {"version", 1}, {"field2D", field2D}});
        QVERIFY(!read("proj/m.json"));
        QCOMPARE(error, QStringLiteral("Не удалось открыть поле из проекта Kelvaris."));
    }
    // The link itself lies inside the project, but its target does not, so the path has to be
    // resolved before it is compared with the folder.
    QFile::link(dir.filePath("outside.json"), dir.filePath("proj/link.json"));
    writeJson(dir.filePath("proj/m.json"),
              QJsonObject{{"format", "kelvaris-folder-project"}, {"version", 1}, {"field2D", "link.json"}});
    QVERIFY(!read("proj/m.json"));
    QCOMPARE(error, QStringLiteral("Не удалось открыть поле из проекта Kelvaris."));
    // The manifest brings both a field file with robot 0 and a scene with robot 4. The robot list
    // of the manifest's scene wins, as the id 4 below shows.
    writeJson(dir.filePath("proj/m.json"), QJsonObject{{"format", "kelvaris-folder-project"},
                                                       {"version", 1},
                                                       {"field2D", "field.json"},
                                                       {"scene", QJsonObject{{"robots", QJsonArray{robotAt(4, 9, 9)}}}},
                                                       {"files", QJsonArray{"x"}}});
    QVERIFY2(read("proj/m.json"), qPrintable(error));
    // A folder project comes out in the ordinary project format, so the steps after reading deal
    // with one format.
    QCOMPARE(document.value("format").toString(), QStringLiteral("pellamy-project"));
    QCOMPARE(document.value("scene").toObject().value("robots").toArray().at(0).toObject().value("id").toInt(), 4);
    QCOMPARE(document.value("files").toArray(), QJsonArray{"x"});
    writeFile(dir.filePath("proj/bad.json"), "nope");
    writeJson(dir.filePath("proj/m.json"),
              QJsonObject{{"format", "kelvaris-folder-project"}, {"version", 1}, {"field2D", "bad.json"}});
    QVERIFY(!read("proj/m.json"));
    // The file lies in an allowed place but is not JSON, which gets a message different from the
    // one for a refused location.
    QCOMPARE(error, QStringLiteral("Некорректное поле проекта Kelvaris."));

    writeFile(dir.filePath("large.cpp"), "");
    QFile large(dir.filePath("large.cpp"));
    // One byte over the limit: 128 * 1024 * 1024 = 134217728. Resizing sets the length without
    // writing that much data from the test.
    QVERIFY(large.resize(134217729));
    QVERIFY(!read("large.cpp"));
    QCOMPARE(error, QStringLiteral("Файл проекта больше 128 МБ."));
    QFile::remove(dir.filePath("large.cpp"));

    QVERIFY(isProgramFile("x.NQH"));
    QVERIFY(isProgramFile("x.kvdiagram"));
    QVERIFY(!isProgramFile("x.png"));
    // A folder that does not exist contains nothing, even though the path as text begins with its
    // name.
    QVERIFY(!isInsideFolder(dir.filePath("none"), dir.filePath("none/x")));
    QVERIFY(isInsideFolder(dir.path(), dir.filePath("proj/m.json")));
    // The same link as above: what counts is where it leads, not where it lies.
    QVERIFY(!isInsideFolder(dir.filePath("proj"), dir.filePath("proj/link.json")));
    QCOMPARE(defaultRobotForController("NXT").value("name").toString(), QStringLiteral("NXT 1"));
    QCOMPARE(defaultRobotForController("W2").value("chassis").toString(), QStringLiteral("w2"));
}

// Runs one complete import and then a second into the result of the first, checking files, ids,
// names and positions together.
void ProjectImportTest::prepareCopies()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("src-project");
    // Four kinds of include: a plain one, one with spaces around the hash and a path going up, one
    // whose file is missing and a system header. The last two must not stop the import, and the
    // first two must be found in the copy.
    writeFile(source + "/src/main.cpp",
              "#include \"x.h\"\n  # include \"../common/y.h\"\n#include \"missing.h\"\n#include <vector>\n");
    // The header includes another one, so z.h is reached from main.cpp only through x.h.
    writeFile(source + "/src/x.h", "#include \"deeper/z.h\"\n");
    writeFile(source + "/src/deeper/z.h", "");
    writeFile(source + "/common/y.h", "");
    writeFile(source + "/data/map.txt", "map");
    writeFile(source + "/tool.py", "print(1)");
    // Build output, hidden folders and node_modules are left out of the copy even though they hold
    // program files.
    writeFile(source + "/build/skip.py", "skipped");
    writeFile(source + "/.hidden/skip.py", "skipped");
    writeFile(source + "/node_modules/skip.py", "skipped");
    // Ids 0 and 5 leave a gap on purpose, and both robots want the place already taken on the
    // current field.
    const QJsonArray robots{robotAt(0, 500, 500, "Участник"), robotAt(5, 500, 500)};
    // Both robots run the same file. The first gives a source root but no kind, the second a kind
    // but no source root, so each missing value has to be filled in.
    const QJsonArray programs{QJsonObject{{"robot", 0}, {"file", "src/main.cpp"}, {"sourceRoot", "src"}},
                              QJsonObject{{"robot", 5}, {"file", "src/main.cpp"}, {"kind", "cpp"}}};
    writeJson(source + "/team.kvproj", project(robots, programs));
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    const QJsonObject current = fieldWith(QJsonArray{robotAt(0, 500, 500, "Участник")});
    Prepared prepared;
    QString error;
    QVERIFY2(prepare(testServices(), source + "/team.kvproj", target, current, &prepared, &error), qPrintable(error));
    QCOMPARE(prepared.projectName, QStringLiteral("team"));
    QVERIFY(prepared.memberFolder.startsWith(QDir(target).filePath("imports/team-")));
    // The folder name is the project name team, a dash and eight more characters that keep
    // repeated imports apart.
    QCOMPARE(QFileInfo(prepared.memberFolder).fileName().size(), 4 + 1 + 8);
    for (const char *file : {"src/main.cpp", "src/x.h", "src/deeper/z.h", "common/y.h", "data/map.txt", "tool.py"})
        QVERIFY2(QFile::exists(prepared.memberFolder + "/" + file), file);
    for (const char *file : {"build/skip.py", ".hidden/skip.py", "node_modules/skip.py", "team.kvproj"})
        QVERIFY2(!QFile::exists(prepared.memberFolder + "/" + file), file);
    // Robot 0 becomes 1 and robot 5 becomes 2. The maps checked below are keyed by these new ids,
    // not by those in the project.
    QCOMPARE(prepared.robotIds, (QList<int>{1, 2}));
    QCOMPARE(prepared.kinds.value(1), QStringLiteral("cpp"));
    QCOMPARE(prepared.entryFiles.value(2), prepared.memberFolder + "/src/main.cpp");
    QCOMPARE(prepared.sourceRoots.value(1), prepared.memberFolder + "/src");
    // Without a source root the member folder itself is used.
    QCOMPARE(prepared.sourceRoots.value(2), prepared.memberFolder);
    // Two robots share main.cpp, but it is listed once.
    QCOMPARE(prepared.programFiles, QStringList{prepared.memberFolder + "/src/main.cpp"});
    // Asset paths are relative to the target folder, unlike the entry files and source roots,
    // which are absolute.
    QVERIFY(prepared.assetFiles.contains(QDir(target).relativeFilePath(prepared.memberFolder + "/data/map.txt")));
    const QJsonArray placed = prepared.scene.value("robots").toArray();
    QCOMPARE(placed.size(), 3);
    QCOMPARE(placed.at(1).toObject().value("name").toString(), QStringLiteral("Участник (2)"));
    QVERIFY(placed.at(1).toObject().value("x").toDouble() != 500.0
            || placed.at(1).toObject().value("y").toDouble() != 500.0);
    // Hidden entries are counted too, so a leftover working folder next to the finished one would
    // show up here.
    QVERIFY(QDir(target + "/imports").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() == 1);

    Prepared again;
    QVERIFY2(prepare(testServices(), source + "/team.kvproj", target, prepared.scene, &again, &error),
             qPrintable(error));
    // Importing the same project again must not touch the first copy, whose files the robots
    // already placed still use.
    QVERIFY(again.memberFolder != prepared.memberFolder);
    QCOMPARE(again.scene.value("robots").toArray().at(3).toObject().value("name").toString(),
             QStringLiteral("Участник (3)"));
}

void ProjectImportTest::prepareRefusals()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("p");
    const QString target = dir.filePath("target");
    QDir().mkpath(target);
    QString error;
    Prepared prepared;
    // Rewrites the project file for each case, while the other files in the folder stay. Cases
    // therefore have to remove what would make a later one fail too early.
    auto run = [&](const QJsonObject &document, const QJsonObject &current = fieldWith(QJsonArray())) {
        writeJson(source + "/p.kvproj", document);
        return prepare(testServices(), source + "/p.kvproj", target, current, &prepared, &error);
    };
    // The project file has not been written yet, so the message also shows that the missing result
    // is noticed before the source is read.
    QVERIFY(!prepare(testServices(), source + "/p.kvproj", target, QJsonObject(), nullptr, &error));
    QCOMPARE(error, QStringLiteral("Не задан результат добавления проекта."));

    QJsonArray six, three;
    for (int i = 0; i < 6; ++i)
        six.append(robotAt(i, 300 + i * 500, 300));
    for (int i = 0; i < 3; ++i)
        three.append(robotAt(i, 300 + i * 500, 2000));
    // Six robots joining three make nine, one over the limit.
    QVERIFY(!run(project(six, QJsonArray()), fieldWith(three)));
    QCOMPARE(error, QStringLiteral("На общем поле допускается до восьми роботов."));
    // Two joining three make five and succeed. This import leaves the one member folder that is
    // counted at the end.
    QVERIFY2(run(project(QJsonArray{six.at(0), six.at(1)}, QJsonArray()), fieldWith(three)), qPrintable(error));

    writeFile(source + "/main.cpp", "#include \"../x.h\"\n");
    writeFile(dir.filePath("x.h"), "");
    const QJsonArray one{robotAt(0, 500, 500)};
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "main.cpp"}}})));
    // The header exists one level above the project, so it is refused for its location and not for
    // being absent.
    QCOMPARE(error, QStringLiteral("Файл проекта должен находиться внутри его папки: ../x.h"));
    // A Python program does not fit the EV3 robot of this project, and the mismatch is reported
    // before the file's suffix matters.
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"kind", "python"}, {"file", "main.cpp"}}})));
    QCOMPARE(error, QStringLiteral("Программа относится к другому контроллеру."));
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 3}, {"file", "main.cpp"}}})));
    QCOMPARE(error, QStringLiteral("Программа назначена неизвестному или повторяющемуся роботу."));
    QVERIFY(!run(project(one, QJsonArray{5})));
    QCOMPARE(error, QStringLiteral("Некорректная программа робота в проекте."));
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}}})));
    QCOMPARE(error, QStringLiteral("У программы робота не указан основной файл."));
    // A file listed in the project must exist, in contrast to an included header, which may be
    // missing.
    QVERIFY(!run(project(one, QJsonArray(), QJsonArray{"nothere.cpp"})));
    QCOMPARE(error, QStringLiteral("Не найден безопасный файл проекта: nothere.cpp"));
    QVERIFY(
        !run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"kind", "diagram"}, {"blockFile", "b.qlblocks"}}})));
    QCOMPARE(error, QStringLiteral("Расширение файла не соответствует формату программы."));
    writeFile(source + "/ok.cpp", "");
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "ok.cpp"}, {"sourceRoot", "../"}}})));
    QCOMPARE(error, QStringLiteral("Некорректная папка программы робота."));
    QJsonObject empty = project(QJsonArray(), QJsonArray());
    QVERIFY(!run(empty));
    QCOMPARE(error, QStringLiteral("В выбранном проекте нет роботов."));

    // Names that Windows would take for one file.
    writeFile(source + "/data/Map.txt", "a");
    writeFile(source + "/data/map.txt", "b");
    // The program itself is fine; the clash between Map.txt and map.txt elsewhere in the folder is
    // enough to refuse the project. This needs a file system that keeps the two apart.
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "ok.cpp"}}})));
    QVERIFY2(error.startsWith(QStringLiteral("Имена файлов проекта совпадают в Windows: ")), qPrintable(error));
    // One of the pair has to go, or the following cases would stop at the same message.
    QFile::remove(source + "/data/Map.txt");

    QString deep = source;
    // Builds 26 nested folders with a program file at the bottom, deeper than the folder scan
    // accepts.
    for (int i = 0; i < 26; ++i)
        deep += "/d";
    writeFile(deep + "/x.py", "");
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "ok.cpp"}}})));
    QCOMPARE(error, QStringLiteral("Слишком глубокая папка проекта."));
    QDir(source + "/d").removeRecursively();

    const QJsonObject crowded = fieldWith(QJsonArray{robotAt(0, 100, 100)}, QJsonArray(), 250, 250);
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "ok.cpp"}}}), crowded));
    QCOMPARE(error, QStringLiteral("На текущем поле не хватает свободного места для роботов выбранного проекта."));
    // An included header is measured before the include scan reads it.
    writeFile(source + "/big.cpp", "#include \"huge.h\"\n");
    writeFile(source + "/huge.h", "");
    QFile huge(source + "/huge.h");
    // One byte over 32 * 1024 * 1024 = 33554432. The program that includes it is tiny, so the size
    // found must be the header's.
    QVERIFY(huge.resize(33554433));
    QVERIFY(!run(project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "big.cpp"}}})));
    QCOMPARE(error, QStringLiteral("Файлы участника превышают допустимый размер проекта."));
    QFile::remove(source + "/huge.h");

    // A copy whose path the system cannot name is refused with the writer's text.
    {
        const QString longName(250, QLatin1Char('n'));
        QString relative;
        // Each name of 250 characters fits the usual limit of 255, and 15 levels give 15 * 251 + 4
        // = 3769 characters, still below the 4096 Linux allows for a path. The target adds another
        // 501 and goes over, so the source can be written and the copy cannot.
        for (int i = 0; i < 15; ++i)
            relative += longName + "/";
        relative += "x.py";
        writeFile(source + "/" + relative, "");
        const QString farTarget = dir.filePath(longName + "/" + longName);
        QVERIFY(QDir().mkpath(farTarget));
        writeJson(source + "/p.kvproj", project(one, QJsonArray{QJsonObject{{"robot", 0}, {"file", "ok.cpp"}}}));
        QVERIFY(!prepare(testServices(), source + "/p.kvproj", farTarget, fieldWith(QJsonArray()), &prepared, &error));
        // The message has to name the file, checked by the last 40 characters of its path, and
        // carry the system's own text for the error.
        QVERIFY2(error.contains(relative.right(40)) && error.contains(qt_error_string(ENAMETOOLONG)),
                 qPrintable(error));
        // The failure comes in the middle of copying, so this checks that the part already copied
        // is cleared away.
        QVERIFY(
            QDir(farTarget + "/imports").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        QDir(source + "/" + longName).removeRecursively();
    }

    // No refusal leaves a member folder behind.
    const QStringList left = QDir(target + "/imports").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // The one folder is from the successful import near the top; each refusal after it must have
    // cleaned up.
    QCOMPARE(left.size(), 1);
}

// Supplies a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(ProjectImportTest)
#include "tst_projectimport.moc"
