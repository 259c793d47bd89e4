// The field catalogue and course fields, robot starts, fit to content and
// personal field profiles.

#include "TestServices.h"
#include "core/DefaultFolders.h"
#include "fields/FieldBasics.h"
#include "fields/FieldCatalog.h"
#include "fields/FieldFit.h"
#include "fields/FieldProfiles.h"
#include "fields/RobotStarts.h"
#include "fields/SceneImport.h"
#include "world/World.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace studio;

namespace {

void writeJson(const QString &path, const QJsonValue &value)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson());
}

// Builds the smallest field the catalogue tests can tell apart: the title and robotX show which
// variant was picked. The body numbers matter, because catalogueFields expects a robot of 160 by
// 120 with offset -40.32 to come back resized. Change them here and the expected 124, 164 and
// -31.248 there stop holding.
QJsonObject simpleField(const QString &title, double robotX = 1000)
{
    QJsonObject field = emptyFieldDocument();
    field.insert("title", title);
    field.insert("description", title + " описание");
    field.insert("items", QJsonArray{QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"x2", 1000}, {"y2", 0}}});
    QJsonObject robot = defaultSceneRobot(0);
    robot.insert("x", robotX);
    robot.insert("bodyLength", 160);
    robot.insert("bodyWidth", 120);
    robot.insert("bodyOffsetX", -40.32);
    field.insert("robots", QJsonArray{robot});
    // The task is there so the tests can see that polygons mode drops it and competitions mode
    // keeps it.
    field.insert("task", QJsonObject{{"kind", "line"}});
    return field;
}

// Keeps the list order and the empty ids, so one comparison checks which entries were loaded,
// where they stand and where a malformed one ended up.
QStringList ids(const QList<FieldCatalogEntry> &list)
{
    QStringList result;
    for (const FieldCatalogEntry &entry : list)
        result.append(entry.id);
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. That matters for profiles(),
// which expects an empty fields folder at its start: the tests before it save no personal field,
// and profileTitlesWithDots() clears the folder itself.
class CatalogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also after a failed check.
    // Without it the next test would read a catalogue from a temporary folder that is already
    // gone.
    void cleanup() { setFieldCatalogFolderForTests(QString()); }
    void installedCatalogue();
    void catalogueModes_data();
    void catalogueModes();
    void catalogueEntries();
    void catalogueFields();
    void builtInFields();
    void tennis();
    void robotStarts();
    void fit_data();
    void fit();
    void profiles();
    void profileTitlesWithDots_data();
    void profileTitlesWithDots();
};

void CatalogTest::installedCatalogue()
{
    // Running from the build tree uses the source tree's catalogue; every
    // variant of every entry is a field the world loads.
    const QString folder = fieldCatalogFolder();
    QVERIFY2(QFile::exists(folder + "/catalog.json"), qPrintable(folder));
    const QList<FieldCatalogEntry> list = loadFieldCatalog("tasks");
    // The lower bound tells the installed catalogue from the fallback: with no catalogue file,
    // tasks mode still returns one entry, the built-in tennis, and the test would otherwise pass
    // on that alone.
    QVERIFY(list.size() > 8);
    for (const FieldCatalogEntry &entry : list) {
        QVERIFY2(!entry.title.isEmpty(), qPrintable(entry.id));
        // Variants are counted from 1, so the loop runs up to and including size(). An entry with
        // an empty variant list creates no field here and has just its title and description
        // checked.
        for (int variant = 1; variant <= entry.variants.size(); ++variant) {
            QString error;
            // The entries come from the tasks list, yet the fields are created in competitions
            // mode, so the entries meant for tasks must be creatable in that mode too.
            const QJsonObject field = createCatalogField(entry.id, variant, "competitions", &error);
            QVERIFY2(!field.isEmpty(), qPrintable(entry.id + ": " + error));
            World world(testServices());
            QVERIFY2(world.loadScene(field, &error), qPrintable(entry.id + ": " + error));
        }
        // Tennis is excused from the description check in this listing; catalogueEntries() checks
        // its description from the competitions list.
        if (entry.id != "tennis")
            QVERIFY2(!entry.description.isEmpty(), qPrintable(entry.id));
    }
    QCOMPARE(fieldFileFilter(), QStringLiteral("Полигоны EV3 / Quelta / TRIK (*.ev3field *.json *.xml)"));
}

// Each row is the full expected order for one mode. Polygons puts empty and crossings in front of
// the catalogue file's entries, and tennis closes the list in all three modes. Entry t is marked
// taskOnly and so appears under tasks alone. The empty id stands for the bare number 5 in the
// catalogue array, which yields an entry instead of being dropped.
void CatalogTest::catalogueModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("polygons") << "polygons" << QStringList{"empty", "crossings", "a", "", "tennis"};
    QTest::newRow("tasks") << "tasks" << QStringList{"a", "t", "", "tennis"};
    QTest::newRow("competitions") << "competitions" << QStringList{"a", "", "tennis"};
}

void CatalogTest::catalogueModes()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    // The files named in variants are never written, so the test also shows that listing an entry
    // does not depend on its variant files being there. The trailing 5 is a deliberately malformed
    // element.
    writeJson(
        dir.filePath("catalog.json"),
        QJsonArray{QJsonObject{{"id", "a"}, {"title", "A"}, {"family", "rally"}, {"variants", QJsonArray{"a.json", 3}}},
                   QJsonObject{{"id", "t"}, {"taskOnly", true}}, 5});
    setFieldCatalogFolderForTests(dir.path());
    QCOMPARE(ids(loadFieldCatalog(mode)), expected);
    // Without a catalogue only the built-in entries remain.
    setFieldCatalogFolderForTests(dir.filePath("none"));
    // The folder does not exist at all, which must behave like an empty catalogue and not like an
    // error.
    QCOMPARE(ids(loadFieldCatalog(mode)).last(), QStringLiteral("tennis"));
    // Polygons keeps empty, crossings and tennis, which makes 3; the other two modes keep tennis
    // alone.
    QCOMPARE(loadFieldCatalog(mode).size(), mode == "polygons" ? 3 : 1);
}

// Covers what is derived while an entry is read: the group from the family, the description from
// the field file and the shuffle flag from the id.
void CatalogTest::catalogueEntries()
{
    QTemporaryDir dir;
    // The entry gives no description of its own, so the text has to come from this file:
    // simpleField turns the title into "Один описание".
    writeJson(dir.filePath("f/one.json"), simpleField("Один"));
    writeJson(dir.filePath("catalog.json"),
              QJsonArray{QJsonObject{{"id", "a"},
                                     {"title", "A"},
                                     {"family", "rally"},
                                     {"variants", QJsonArray{"a.json", 3}},
                                     {"file", "f/one.json"}},
                         QJsonObject{{"id", "slalom"}, {"family", "odd"}, {"file", "../outside.json"}},
                         QJsonObject{{"id", "Slalom"}}});
    // This puts a readable field just outside the catalogue folder. Since the file exists and has
    // a description, the empty description expected for slalom shows that the path was refused,
    // not that the file was missing.
    writeJson(dir.filePath("../outside.json"), simpleField("Снаружи"));
    setFieldCatalogFolderForTests(dir.path());
    const QList<FieldCatalogEntry> list = loadFieldCatalog("competitions");
    // A known family is turned into its display name, while an unknown one such as "odd" is shown
    // as written.
    QCOMPARE(list.at(0).group, QStringLiteral("Ралли"));
    // The number 3 becomes an empty string and keeps its place, so the variants after a bad
    // element would not be renumbered.
    QCOMPARE(list.at(0).variants, (QStringList{"a.json", ""}));
    QCOMPARE(list.at(0).description, QStringLiteral("Один описание"));
    QCOMPARE(list.at(1).group, QStringLiteral("odd"));
    // The flag follows the exact id: slalom has it and Slalom, further down, does not, so the
    // comparison is case-sensitive.
    QVERIFY(list.at(1).shuffleVariants);
    QVERIFY(list.at(1).description.isEmpty());
    QVERIFY(!list.at(2).shuffleVariants);
    const FieldCatalogEntry tennis = list.last();
    QCOMPARE(tennis.title, QStringLiteral("Теннис · 2 робота"));
    QCOMPARE(tennis.group, QStringLiteral("Теннис"));
    // Four blank lines between paragraphs mean the description has five of them.
    QCOMPARE(tennis.description.count("\n\n"), 4);
    // The temporary folder removes its own contents only, and this file lies beside it, so it has
    // to be deleted by hand.
    QFile::remove(dir.filePath("../outside.json"));
}

// Follows createCatalogField from the variant choice through the mode settings to its refusals.
// The three files v1 to v3 differ in title and robot position, so the title alone tells which one
// was opened.
void CatalogTest::catalogueFields()
{
    QTemporaryDir dir;
    writeJson(dir.filePath("v1.json"), simpleField("1", 1000));
    writeJson(dir.filePath("v2.json"), simpleField("2", 2000));
    writeJson(dir.filePath("v3.json"), simpleField("3", 3000));
    QJsonObject car = simpleField("car");
    QJsonObject carRobot = car.value("robots").toArray().at(0).toObject();
    // The three robots of this field each differ in one respect from the body that gets resized.
    // This one has the matching size but a car drive, and must keep its length of 160.
    carRobot.insert("drive", QJsonObject{{"type", "car"}});
    QJsonObject wide = defaultSceneRobot(1);
    wide.insert("bodyLength", 160);
    // One millimetre more than 120 is enough for the body to be left alone, so the size has to
    // match and not just come close.
    wide.insert("bodyWidth", 121);
    QJsonObject offset = defaultSceneRobot(2);
    offset.insert("bodyLength", 160);
    offset.insert("bodyWidth", 120);
    // This body is resized, but its offset is -40 instead of -40.32 and must stay as it is: the
    // offset has its own match, separate from length and width.
    offset.insert("bodyOffsetX", -40);
    car.insert("robots", QJsonArray{carRobot, wide, offset});
    writeJson(dir.filePath("car.json"), car);
    writeJson(dir.filePath("empty.json"), QJsonObject());
    // After two usable entries come three ways to fail: a path leading out of the folder, a file
    // holding an empty object and a file that does not exist.
    writeJson(dir.filePath("catalog.json"),
              QJsonArray{QJsonObject{{"id", "three"}, {"variants", QJsonArray{"v1.json", "v2.json", "v3.json"}}},
                         QJsonObject{{"id", "car"}, {"variants", QJsonArray{"car.json"}}},
                         QJsonObject{{"id", "bad"}, {"variants", QJsonArray{"../v1.json"}}},
                         QJsonObject{{"id", "hollow"}, {"variants", QJsonArray{"empty.json"}}},
                         QJsonObject{{"id", "gone"}, {"variants", QJsonArray{"missing.json"}}}});
    setFieldCatalogFolderForTests(dir.path());
    QString error;
    // The variant wraps around the list: with three files, number 5 gives (5 - 1) % 3 = 1, the
    // second file, hence title 2. The course: prefix is accepted and stripped, as the stored
    // profile id shows.
    QJsonObject field = createCatalogField("course:three", 5, "competitions", &error);
    QVERIFY2(!field.isEmpty(), qPrintable(error));
    QCOMPARE(field.value("title").toString(), QStringLiteral("2"));
    // The seed keeps the number that was asked for, 5, and not the wrapped 2, so variants sharing
    // one file still differ in their seed.
    QCOMPARE(field.value("seed").toInt(), 5);
    // Comparing the whole object also catches an extra key in the profile, which separate checks
    // would miss.
    QCOMPARE(field.value("fieldProfile").toObject(),
             (QJsonObject{{"id", "three"}, {"mode", "competitions"}, {"seed", 5}}));
    QCOMPARE(field.value("realistic").toBool(), true);
    QCOMPARE(field.value("wear").toInt(), 75);
    QCOMPARE(field.value("fieldLocked").toBool(), true);
    // The fallback is true, so a missing key fails here; the value has to be written out as false.
    QCOMPARE(field.value("training").toBool(true), false);
    QVERIFY(field.contains("task"));
    const QJsonObject robot = field.value("robots").toArray().at(0).toObject();
    // Length 160 becomes 124, a factor of 0.775. The offset is scaled by the same factor, -40.32 *
    // 0.775 = -31.248, so the body keeps its place relative to its length. The width goes from 120
    // to 164 independently.
    QCOMPARE(robot.value("bodyLength").toDouble(), 124.0);
    QCOMPARE(robot.value("bodyWidth").toDouble(), 164.0);
    QCOMPARE(robot.value("bodyOffsetX").toDouble(), -31.248);
    // The origin is one of the keys fitFieldToContent writes, so its presence shows that the field
    // was fitted to its content.
    QVERIFY(field.contains("fieldOriginX"));

    // Zero and negative variants are raised to 1 before anything else uses them: both the chosen
    // file and the seed come out as 1, not as a wrapped or negative number.
    for (int variant : {0, -3}) {
        field = createCatalogField("three", variant, "polygons", &error);
        QCOMPARE(field.value("title").toString(), QStringLiteral("1"));
        QCOMPARE(field.value("seed").toInt(), 1);
        QVERIFY(!field.contains("task"));
        // As above, the fallback is the opposite of the expected value, so an absent key cannot
        // pass for false.
        QCOMPARE(field.value("realistic").toBool(true), false);
        QCOMPARE(field.value("fieldLocked").toBool(true), false);
        QCOMPARE(field.value("wear").toInt(), 25);
    }
    field = createCatalogField("car", 1, "tasks", &error);
    const QJsonArray robots = field.value("robots").toArray();
    // In order: the car, the body of width 121 and the body with offset -40. The first two stay at
    // 160 and the third is shortened to 124 with its offset untouched.
    QCOMPARE(robots.at(0).toObject().value("bodyLength").toDouble(), 160.0);
    QCOMPARE(robots.at(1).toObject().value("bodyLength").toDouble(), 160.0);
    QCOMPARE(robots.at(2).toObject().value("bodyLength").toDouble(), 124.0);
    QCOMPARE(robots.at(2).toObject().value("bodyOffsetX").toDouble(), -40.0);

    QVERIFY(createCatalogField("foo", 1, "tasks", &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Неизвестный полигон: foo"));
    // A variant path that leaves the folder gives the same message as an id that does not exist.
    QVERIFY(createCatalogField("bad", 1, "tasks", &error).isEmpty());
    QCOMPARE(error, QStringLiteral("Неизвестный полигон: bad"));
    QVERIFY(createCatalogField("hollow", 1, "tasks", &error).isEmpty());
    // The previous call left a message in error, so finding it empty proves that the function
    // clears it. For a file with an empty object the empty result is the sole sign of failure.
    QVERIFY(error.isEmpty());
    QVERIFY(createCatalogField("gone", 1, "tasks", &error).isEmpty());
    // The wording for a missing file is left open; the test requires just that there is one.
    QVERIFY(!error.isEmpty());
}

void CatalogTest::builtInFields()
{
    QString error;
    const QJsonObject empty = createCatalogField("empty", 1, "polygons", &error);
    QCOMPARE(empty.value("width").toInt(), 8000);
    // The empty field has nothing to fit to and keeps its 8000 width without an origin, whereas
    // crossings below has items and does get one.
    QVERIFY(!empty.contains("fieldOriginX"));
    QCOMPARE(empty.value("robots").toArray().size(), 1);
    const QJsonObject crossings = createCatalogField("crossings", 2, "polygons", &error);
    QCOMPARE(crossings.value("items").toArray().size(), 6);
    QCOMPARE(crossings.value("robots").toArray().at(0).toObject().value("x").toInt(), 2000);
    QVERIFY(crossings.contains("fieldOriginX"));
    // A built-in field records the requested variant as its seed in the same way as a field from
    // the catalogue file.
    QCOMPARE(crossings.value("fieldProfile").toObject().value("seed").toInt(), 2);
}

void CatalogTest::tennis()
{
    QString error;
    const QJsonObject field = createCatalogField("course:tennis", 1, "competitions", &error);
    QVERIFY2(!field.isEmpty(), qPrintable(error));
    // Creating the same variant twice must give equal documents, which rules out any random part
    // in it, and the course: prefix must make no difference.
    QCOMPARE(field, createCatalogField("tennis", 1, "competitions", &error));
    QCOMPARE(field.value("fieldProfile").toObject().value("id").toString(), QStringLiteral("tennis"));
    const QJsonObject task = field.value("task").toObject();
    QCOMPARE(task.value("kind").toString(), QStringLiteral("tennis"));
    QCOMPARE(task.value("limitSeconds").toInt(), 60);
    QCOMPARE(task.value("tennis").toObject().value("players").toArray(), (QJsonArray{"robot1", "robot2"}));
    QCOMPARE(task.value("description").toString(), field.value("description").toString());
    QVERIFY(task.value("description").toString().startsWith("Перекатывай мячи"));
    QCOMPARE(field.value("items").toArray().size(), 16);
    const QJsonArray robots = field.value("robots").toArray();
    QCOMPARE(robots.size(), 2);
    // The robots stand 196.5 to either side of y 2500: 2500 + 196.5 = 2696.5 and 2500 - 196.5 =
    // 2303.5.
    QCOMPARE(robots.at(0).toObject().value("y").toDouble(), 2696.5);
    QCOMPARE(robots.at(1).toObject().value("y").toDouble(), 2303.5);
    QCOMPARE(robots.at(0).toObject().value("angle").toInt(), 0);
    QCOMPARE(robots.at(1).toObject().value("angle").toInt(), 180);
    // Rears touch the baselines: the robots stand symmetric about the court.
    QCOMPARE(robots.at(0).toObject().value("x").toDouble() + robots.at(1).toObject().value("x").toDouble(), 8000.0);
    // The sum above would also hold for robots placed far off the court. With this bound the first
    // x is above 3000 and so the second is below 5000.
    QVERIFY(robots.at(0).toObject().value("x").toDouble() > 3000);
    World world(testServices());
    QVERIFY2(world.loadScene(field, &error), qPrintable(error));

    const QJsonObject polygons = createCatalogField("tennis", 1, "polygons", &error);
    // Polygons mode takes the task away, but the robots have already been placed by it, so their
    // starting positions stay.
    QVERIFY(!polygons.contains("task"));
    QCOMPARE(polygons.value("robots").toArray().at(0).toObject().value("y").toDouble(), 2696.5);

    // The court is given by three numbers, and there is one robot where the built-in field has
    // two. The placement has to cope with both.
    QJsonObject custom{
        {"task", QJsonObject{{"kind", "tennis"}, {"tennis", QJsonObject{{"field", QJsonArray{1, 2, 3}}}}}},
        {"items", QJsonArray{QJsonObject{{"type", "ball"}}}},
        {"robots", QJsonArray{defaultSceneRobot(0)}}};
    placeTennisRobots(custom);
    // The sum is 2696.5, the same y as on the built-in field, so the incomplete court array is
    // ignored in favour of the default court.
    QCOMPARE(custom.value("robots").toArray().at(0).toObject().value("y").toDouble(), 2000 + 725 - 28.5);
}

// Checks the way there and back: collectRobotStarts turns robots into bare starting positions, and
// applyRobotStarts puts those onto another list of robots.
void CatalogTest::robotStarts()
{
    // Four robots, three usable: the second has its x as a string and is left out. Its absence
    // must not shift the others' names, which come from the id and not from the position in the
    // list.
    const QJsonObject scene{{"robots", QJsonArray{QJsonObject{{"id", 0}, {"x", 1}, {"y", 2}},
                                                  QJsonObject{{"id", 1}, {"x", "100"}, {"y", 2}},
                                                  QJsonObject{{"id", 3}, {"x", 5}, {"y", 6}, {"angle", 90}},
                                                  QJsonObject{{"id", 9}, {"sourceId", "keep"}, {"x", 7}, {"y", 8}}}},
                            {"programs", QJsonObject()},
                            {"importedPrograms", QJsonArray()}};
    const QJsonObject saved = collectRobotStarts(scene);
    const QJsonArray starts = saved.value("robotStarts").toArray();
    QCOMPARE(starts.size(), 3);
    // The source id is r plus the id plus one, so id 0 gives r1 and id 3 gives r4. A missing angle
    // is stored as 0, and an existing sourceId, as in the last robot, is kept.
    QCOMPARE(starts.at(0).toObject(), (QJsonObject{{"x", 1}, {"y", 2}, {"angle", 0}, {"sourceId", "r1"}}));
    QCOMPARE(starts.at(1).toObject().value("sourceId").toString(), QStringLiteral("r4"));
    QCOMPARE(starts.at(2).toObject().value("sourceId").toString(), QStringLiteral("keep"));
    QVERIFY(saved.value("robots").toArray().isEmpty());
    QVERIFY(!saved.contains("programs") && !saved.contains("importedPrograms"));
    // Collecting from a scene that already holds starts and has no robots keeps them, so saving a
    // saved field again does not lose its positions.
    QCOMPARE(collectRobotStarts(saved).value("robotStarts"), saved.value("robotStarts"));

    // Starts are handed out by position in the list, not by id. The first robot's own angle of 45
    // is replaced by the stored 0, and the third robot receives the third start, x 7.
    QJsonArray robots{QJsonObject{{"x", 0}, {"angle", 45}}, QJsonObject{{"x", 0}}, QJsonObject{{"x", 99}}};
    QJsonObject applied = applyRobotStarts(saved, robots);
    QCOMPARE(applied.value("robots").toArray().at(0).toObject().value("sourceId").toString(), QStringLiteral("r1"));
    QCOMPARE(applied.value("robots").toArray().at(0).toObject().value("angle").toInt(), 0);
    QCOMPARE(applied.value("robots").toArray().at(2).toObject().value("x").toInt(), 7);
    QJsonObject noStarts = scene;
    noStarts.remove("importedPrograms");
    // With no robotStarts key the starts are taken from the scene's own robots, hence x 1. Unlike
    // collecting, applying leaves the programs in place.
    applied = applyRobotStarts(noStarts, QJsonArray{QJsonObject(), QJsonObject(), QJsonObject()});
    QCOMPARE(applied.value("robots").toArray().at(0).toObject().value("x").toInt(), 1);
    QVERIFY(applied.contains("programs"));
    QJsonObject empty = scene;
    // An empty list differs from a missing one: it counts as an answer, nothing is taken from the
    // scene's robots and the given robots come back unchanged.
    empty.insert("robotStarts", QJsonArray());
    applied = applyRobotStarts(empty, robots);
    QCOMPARE(applied.value("robots").toArray(), robots);
}

// Expected values are origin x, origin y, width and height. Each row changes one thing in the base
// scene; s is reset from base where a change must not carry over.
void CatalogTest::fit_data()
{
    QTest::addColumn<QJsonObject>("scene");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QJsonArray>("expected");
    const QJsonObject line{{"type", "line"}, {"x", 1200}, {"y", 1500}, {"x2", 6800}, {"y2", 1500}, {"strokeWidth", 25}};
    const QJsonObject base{{"items", QJsonArray{line}}, {"robots", QJsonArray()}, {"width", 8000}, {"height", 5000}};
    // The line spans 1200 to 6800 and its stroke of 25 adds 12.5 at each end, which makes 5625. A
    // margin of 0.15 on both sides gives 5625 * 1.3 = 7312.5, centred on x 4000. The height would
    // be 25 * 1.3 = 32.5 and is raised to the minimum of 100, so y starts at 1500 - 50.
    const QJsonArray fitted{4000 - 7312.5 / 2, 1450, 7312.5, 100};
    // A null entry means the key must be absent from the result, so an unfitted field keeps its
    // size and gains no origin.
    const QJsonArray unchanged{QJsonValue(), QJsonValue(), 8000, 5000};
    QTest::newRow("line") << base << 0.15 << fitted;
    // A margin that is too large, negative or not a number gives the same result as 0.15 instead
    // of a distorted field.
    QTest::newRow("margin 11") << base << 11.0 << fitted;
    QTest::newRow("margin -1") << base << -1.0 << fitted;
    QTest::newRow("margin nan") << base << double(NAN) << fitted;
    QJsonObject s = base;
    s.insert("backgroundImage", "data:image/png;base64,AA");
    QTest::newRow("background image") << s << 0.15 << unchanged;
    s = base;
    s.insert("backgroundRect", QJsonArray{0, 0, 1, 1});
    QTest::newRow("background rect 4") << s << 0.15 << unchanged;
    // A background rectangle blocks fitting when it has four numbers; with three it is treated as
    // if it were not there.
    s.insert("backgroundRect", QJsonArray{0, 0, 1});
    QTest::newRow("background rect 3") << s << 0.15 << fitted;
    s = base;
    s.insert("items", QJsonArray());
    // Robots do not count as content: a field holding nothing else is left at its size.
    s.insert("robots", QJsonArray{defaultSceneRobot(0)});
    QTest::newRow("robots only") << s << 0.15 << unchanged;
    s = base;
    // One coordinate of two million stops the fitting altogether, even though the line beside it
    // could be fitted.
    s.insert("items", QJsonArray{line, QJsonObject{{"type", "rect"}, {"x", 2000000}}});
    QTest::newRow("beyond range") << s << 0.15 << unchanged;
    s = base;
    s.insert("items",
             QJsonArray{QJsonObject{{"type", "wall"}, {"x", 100}, {"y", 100}, {"width", 200}, {"height", 100}}});
    // A wall without x2 and y2 is read as a rectangle. With a margin of 0 and a height already at
    // the minimum of 100, the result is the rectangle itself.
    QTest::newRow("rectangular wall") << s << 0.0 << QJsonArray{100, 100, 200, 100};
    s.insert("items", QJsonArray{QJsonObject{{"type", "wall"}, {"x", 0}, {"y", 0}, {"x2", 1000}, {"y2", 0}}});
    // Without a strokeWidth the wall counts as 20 wide, so 10 is added at each end: -10 to 1010 is
    // 1020. The 20 of height is raised to 100 around y 0.
    QTest::newRow("segment wall default width") << s << 0.0 << QJsonArray{-10, -50, 1020, 100};
    s.insert(
        "items",
        QJsonArray{QJsonObject{
            {"type", "ball"},
            {"x", 0},
            {"y", 0},
            {"radius", 34},
            {"motion", QJsonObject{{"originX", 100}, {"originY", 50}, {"heading", 0}, {"min", -20}, {"max", 30}}}}});
    // The motion numbers count tenfold: origin 100, 50 is the point 1000, 500, and the path runs
    // from 800 to 1300. Together with the ball's own place at 0, 0 and its radius of 34 this spans
    // -34 to 1334 and -34 to 534, which is 1368 by 568.
    QTest::newRow("moving ball") << s << 0.0 << QJsonArray{-34, -34, 1368, 568};
    // The heading is in radians, as the world's reset reads it.
    s.insert("items",
             QJsonArray{QJsonObject{
                 {"type", "ball"},
                 {"x", 1000},
                 {"y", 500},
                 {"radius", 34},
                 {"motion",
                  QJsonObject{{"originX", 100}, {"originY", 50}, {"heading", M_PI / 2}, {"min", -20}, {"max", 30}}}}});
    // Turned by a quarter, the path runs along y from 500 - 200 to 500 + 300. With the radius that
    // is 266 to 834, a height of 568. The width of 68 is raised to 100 around x 1000, hence 950.
    QTest::newRow("moving ball across") << s << 0.0 << QJsonArray{950, 266, 100, 568};
    s.insert("items", QJsonArray{QJsonObject{{"type", "line"},
                                             {"points", QJsonArray{QJsonArray{500}, QJsonArray{1000, 1000}}},
                                             {"strokeWidth", 0}}});
    // The one-number point counts as 0, 0. Were its 500 used for x, the fitted field would start
    // at 500 instead of 0.
    QTest::newRow("short point") << s << 0.0 << QJsonArray{0, 0, 1000, 1000};
}

void CatalogTest::fit()
{
    QFETCH(QJsonObject, scene);
    QFETCH(double, margin);
    QFETCH(QJsonArray, expected);
    const QJsonObject result = fitFieldToContent(scene, margin);
    // The order has to match the expected arrays built in fit_data().
    const char *keys[] = {"fieldOriginX", "fieldOriginY", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        // A null expectation checks that the key is missing; reading the value instead would give
        // 0 for an absent key and hide the difference.
        if (expected.at(i).isNull()) {
            QVERIFY(!result.contains(keys[i]));
            continue;
        }
        QVERIFY2(std::fabs(result.value(keys[i]).toDouble() - expected.at(i).toDouble()) < 0.01,
                 qPrintable(QStringLiteral("%1: %2").arg(keys[i]).arg(result.value(keys[i]).toDouble())));
    }
}

// One long story in one folder: each step builds on the files left by the steps before it, up to
// the listing and the removals at the end, so the steps cannot be reordered.
void CatalogTest::profiles()
{
    QVERIFY(listFieldProfiles().isEmpty());
    QString error, path;
    QJsonObject saved;
    QJsonObject sceneDoc = simpleField("Поле");
    // An empty current path means the field has not been saved yet, so a new file is named after
    // the title.
    QVERIFY2(saveFieldProfile(sceneDoc, QString(), "Поле", &path, &saved, &error), qPrintable(error));
    const QString folder = fieldsFolder();
    QCOMPARE(path, QDir(folder).filePath("Поле.xml"));
    // The key must be present and null: a missing key would read as undefined, which is not equal
    // to null.
    QCOMPARE(saved.value("fieldProfile").toObject().value("sourceProfile"), QJsonValue(QJsonValue::Null));
    QCOMPARE(saved.value("fieldProfile").toObject().value("id").toString(), QStringLiteral("user:Поле.xml"));
    QCOMPARE(saved.value("training").toBool(), true);
    // A personal field stores starting positions and no robots, as collectRobotStarts produces
    // them.
    QVERIFY(saved.value("robots").toArray().isEmpty());
    QCOMPARE(saved.value("robotStarts").toArray().size(), 1);
    // What the caller receives in saved must equal what a later read of the file gives.
    QCOMPARE(importSceneFile(path, &error), saved);

    sceneDoc.insert("fieldProfile", QJsonObject{{"id", "mazeBeginner"}, {"mode", "tasks"}});
    QVERIFY(saveFieldProfile(sceneDoc, QString(), "Поле", &path, &saved, &error));
    // The name is taken, so a number is added, and the stored title follows the file name. The
    // field's earlier profile is recorded as its source.
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Поле — 2.xml"));
    QCOMPARE(saved.value("fieldProfile").toObject().value("title").toString(), QStringLiteral("Поле — 2"));
    QCOMPARE(saved.value("fieldProfile").toObject().value("sourceProfile").toObject().value("id").toString(),
             QStringLiteral("mazeBeginner"));
    // The link points nowhere, so an ordinary existence test reports no such file. The name is
    // still occupied, and the next save has to move on to number 4.
    QVERIFY(QFile::link("nowhere", QDir(folder).filePath("Поле — 3.xml")));
    // The saved document is an optional output; a null pointer is accepted.
    QVERIFY(saveFieldProfile(sceneDoc, QString(), "Поле", &path, nullptr, &error));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Поле — 4.xml"));

    // Saving a personal field again overwrites it and keeps its source profile.
    const QString second = QDir(folder).filePath("Поле — 2.xml");
    const QJsonObject reopened = importSceneFile(second, &error);
    // The title passed here differs from the file name, yet the path stays. The reopened field now
    // carries a user: id, but the source recorded is still mazeBeginner and not the personal field
    // itself.
    QVERIFY(saveFieldProfile(reopened, second, "Другое", &path, &saved, &error));
    QCOMPARE(path, second);
    QCOMPARE(saved.value("fieldProfile").toObject().value("sourceProfile").toObject().value("id").toString(),
             QStringLiteral("mazeBeginner"));
    // An .ev3field or outside file is saved as a new XML file.
    writeJson(QDir(folder).filePath("old.ev3field"), simpleField("Старое"));
    QVERIFY(
        saveFieldProfile(simpleField("x"), QDir(folder).filePath("old.ev3field"), "Старое", &path, nullptr, &error));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Старое.xml"));
    QVERIFY(QFile::exists(QDir(folder).filePath("old.ev3field")));

    // The content is JSON under an XML suffix, so it cannot be read as a field. The upper-case
    // suffix serves the removal at the end.
    writeJson(QDir(folder).filePath("Broken.XML"), QJsonObject{{"x", 1}});
    writeJson(QDir(folder).filePath("a.json"), simpleField("json"));
    // The expected order follows the file names and not the titles: in "Поле — 2.xml" a space
    // comes where "Поле.xml" has a dot, and the space sorts first. The dangling number 3 and
    // a.json do not appear.
    const QList<FieldProfileEntry> entries = listFieldProfiles();
    QStringList titles;
    for (const FieldProfileEntry &entry : entries)
        titles.append(entry.title);
    // A file without a profile title shows its base name; a broken one is left out.
    QCOMPARE(titles, (QStringList{"old", "Поле — 2", "Поле — 4", "Поле", "Старое"}));

    // Removal is refused for a file of another type, and the message names the file without its
    // folder.
    QVERIFY(!removeFieldProfileFile(QDir(folder).filePath("a.json"), &error));
    QCOMPARE(error, QStringLiteral("Файл полигона недоступен: a.json"));
    QDir(folder).mkdir("sub");
    writeJson(QDir(folder).filePath("sub/s.xml"), simpleField("s"));
    // The file has the right suffix but lies one level down; a field has to be directly in the
    // fields folder to be removed.
    QVERIFY(!removeFieldProfileFile(QDir(folder).filePath("sub/s.xml"), &error));
    QCOMPARE(error, QStringLiteral("Файл полигона недоступен: s.xml"));
    QVERIFY(!removeFieldProfileFile(QDir(folder).filePath("Поле — 3.xml"), &error));
    // A file too damaged to be listed can still be removed, and its suffix is compared without
    // regard to case.
    QVERIFY2(removeFieldProfileFile(QDir(folder).filePath("Broken.XML"), &error), qPrintable(error));
    QVERIFY(!QFile::exists(QDir(folder).filePath("Broken.XML")));
}

// The titles test how a file name is made: slashes become underscores, so "../../evil" stays one
// name inside the folder, and a title with nothing but dots falls back to the default name.
void CatalogTest::profileTitlesWithDots_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("leading dot") << ".Поле"
                                 << ".Поле.xml";
    QTest::newRow("parent folders") << "../../evil"
                                    << ".._.._evil.xml";
    QTest::newRow("dots only") << "..."
                               << "Новый полигон.xml";
}

// Whatever name the save makes, the list shows it and it can be deleted.
void CatalogTest::profileTitlesWithDots()
{
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    // Clears what profiles() or an earlier row left behind, since the list below must hold exactly
    // one entry.
    QDir(fieldsFolder()).removeRecursively();
    QString error, path;
    QVERIFY2(saveFieldProfile(simpleField("x"), QString(), title, &path, nullptr, &error), qPrintable(error));
    QCOMPARE(path, QDir(fieldsFolder()).filePath(fileName));
    const QList<FieldProfileEntry> entries = listFieldProfiles();
    QCOMPARE(entries.size(), 1);
    // Names with a leading dot are hidden files on Unix, and a directory listing skips those
    // unless asked, so this fails if the list does not ask for them.
    QCOMPARE(entries.first().path, path);
    // The complete base name runs up to the last dot, so ".._.._evil.xml" gives ".._.._evil" and
    // not an empty title.
    QCOMPARE(entries.first().title, QFileInfo(fileName).completeBaseName());
    QVERIFY2(removeFieldProfileFile(entries.first().path, &error), qPrintable(error));
    QVERIFY(listFieldProfiles().isEmpty());
    QDir(fieldsFolder()).removeRecursively();
}

int main(int argc, char **argv)
{
    // Personal fields live under the documents folder: keep them in a scratch home.
    QTemporaryDir home;
    // The variables must be set before the application object and the first path lookup. The two
    // XDG ones are set as well because they take precedence over HOME where the user has defined
    // them.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    QCoreApplication app(argc, argv);
    // Both the test and the application are declared after the scratch home, so they are destroyed
    // before its folder is deleted.
    CatalogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalog.moc"
