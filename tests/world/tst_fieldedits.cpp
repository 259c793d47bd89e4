// Typed edits of the field: each edit leaves the world as updateScene of the
// edited document would (scene, snapshot, floor images), its inverse gives
// back the scene JSON exactly, the signal names what changed, and the floor
// is painted again only when a painted item changed.

#include "TestServices.h"
#include "world/World.h"

#include <QJsonArray>
#include <QTest>

using namespace studio;

// Lets a FieldEdit travel through the test data columns. The macro has to stand outside any
// namespace and before the first use of the type there.
Q_DECLARE_METATYPE(studio::FieldEdit)

namespace {

// Item indices of the fixture.
enum { Wall, Can, Line, Polygon, Zone, Rect, Guide, Ball };

// The items must stay in the order of the enum above, which the tests use as indices. There are
// eight, so index 8 is the end of the list: valid for an insertion, past the end for a move.
QJsonObject fixture()
{
    QJsonObject s = World::builtInScene("free");
    s.insert("fieldDirt", 20);
    s.insert(
        "items",
        QJsonArray{
            QJsonObject{{"type", "wall"}, {"x", 600}, {"y", 200}, {"width", 20}, {"height", 600}},
            QJsonObject{{"type", "can"}, {"x", 900}, {"y", 500}},
            QJsonObject{{"type", "line"},
                        {"x", 100},
                        {"y", 1200},
                        {"x2", 900},
                        {"y2", 1300},
                        {"strokeWidth", 20},
                        {"color", "#141414"}},
            QJsonObject{{"type", "polygon"},
                        {"points", QJsonArray{QJsonArray{1200, 200}, QJsonArray{1400, 250}, QJsonArray{1300, 400}}},
                        {"fill", "#3366aa"},
                        {"reflectance", 40}},
            QJsonObject{{"type", "zone"}, {"id", "finish"}, {"x", 1800}, {"y", 1100}, {"width", 300}, {"height", 250}},
            QJsonObject{
                {"type", "rect"}, {"x", 1500}, {"y", 900}, {"width", 120}, {"height", 80}, {"color", "#aa3333"}},
            QJsonObject{{"type", "rect"}, {"x", 200}, {"y", 300}, {"width", 50}, {"height", 50}, {"guide", true}},
            QJsonObject{{"type", "ball"}, {"x", 1000}, {"y", 900}, {"radius", 25}},
        });
    // Here the robot ids 0 and 1 equal the positions in the list, so one number serves as id for
    // the edits and as index for withEntry.
    QJsonObject r0 = World::defaultEv3Robot(0), r1 = World::defaultEv3Robot(1);
    r0.insert("x", 300);
    r0.insert("y", 900);
    r1.insert("x", 1600);
    r1.insert("y", 500);
    s.insert("robots", QJsonArray{r0, r1});
    return s;
}

// The document with one item or robot entry replaced, inserted or removed,
// as a caller of updateScene would build it.
QJsonObject withEntry(const QJsonObject &scene, const char *list, int index, const QJsonValue &entry, bool insert)
{
    // An undefined entry means removal, and then insert is ignored. Otherwise the entry goes in
    // before index or takes its place; inserting at 8 in a list of eight appends.
    QJsonObject out = scene;
    QJsonArray a = out.value(QLatin1String(list)).toArray();
    if (entry.isUndefined())
        a.removeAt(index);
    else if (insert)
        a.insert(index, entry);
    else
        a.replace(index, entry);
    out.insert(QLatin1String(list), a);
    return out;
}

// Gives a copy, so a test row can change it freely and hand it to withEntry without touching the
// scene.
QJsonObject item(const QJsonObject &scene, int index)
{
    return scene.value("items").toArray().at(index).toObject();
}

QJsonObject robotEntry(const QJsonObject &scene, int index)
{
    return scene.value("robots").toArray().at(index).toObject();
}

} // namespace

class FieldEditsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a typed edit with the document a caller would have written by hand. The item
    // rows spell out the resulting values, so they do not depend on the arithmetic of the edit. An
    // itemIndex or robotId of -1 means that the signal names no item or no robot.
    void editsMatchUpdateSceneAndUndo_data()
    {
        QTest::addColumn<FieldEdit>("edit");
        QTest::addColumn<QJsonObject>("expected"); // the document updateScene would get
        QTest::addColumn<int>("itemIndex");
        QTest::addColumn<int>("robotId");
        QTest::addColumn<bool>("floorPainted");
        const QJsonObject s = fixture();
        QJsonObject wall = item(s, Wall);
        // 600 + 50.5 and 200 - 20: a move adds its offset to the record, fractions included.
        wall.insert("x", 650.5);
        wall.insert("y", 180);
        QTest::newRow("move wall") << FieldEdit::moveItem(Wall, {50.5, -20}) << withEntry(s, "items", Wall, wall, false)
                                   << int(Wall) << -1 << false;
        QJsonObject can = item(s, Can);
        can.insert("x", 1000);
        can.insert("y", 500);
        QTest::newRow("move can") << FieldEdit::moveItem(Can, {100, 0}) << withEntry(s, "items", Can, can, false)
                                  << int(Can) << -1 << false;
        QJsonObject line = item(s, Line);
        // Both ends of the line shift by (10, -10); moving x and y alone would turn and stretch
        // it.
        line.insert("x", 110);
        line.insert("y", 1190);
        line.insert("x2", 910);
        line.insert("y2", 1290);
        QTest::newRow("move line") << FieldEdit::moveItem(Line, {10, -10}) << withEntry(s, "items", Line, line, false)
                                   << int(Line) << -1 << true;
        QJsonObject polygon = item(s, Polygon);
        // A polygon has no x and y of its own, so the move has to add 5 to both coordinates of
        // every point.
        polygon.insert("points", QJsonArray{QJsonArray{1205, 205}, QJsonArray{1405, 255}, QJsonArray{1305, 405}});
        QTest::newRow("move polygon") << FieldEdit::moveItem(Polygon, {5, 5})
                                      << withEntry(s, "items", Polygon, polygon, false) << int(Polygon) << -1 << true;
        QJsonObject zone = item(s, Zone);
        // The fixture's zone has no angle, so the edit has to add the key. Zones are not painted
        // on the floor, hence no repaint.
        zone.insert("angle", 30);
        QTest::newRow("rotate zone") << FieldEdit::rotateItem(Zone, 30) << withEntry(s, "items", Zone, zone, false)
                                     << int(Zone) << -1 << false;
        QJsonObject rect = item(s, Rect);
        rect.insert("width", 200);
        rect.insert("height", 40);
        QTest::newRow("resize rect") << FieldEdit::resizeItem(Rect, {200, 40})
                                     << withEntry(s, "items", Rect, rect, false) << int(Rect) << -1 << true;
        QJsonObject guide = item(s, Guide);
        // A guide is not part of the painted floor, so moving it must leave the image alone,
        // unlike the other rect.
        guide.insert("x", 260);
        QTest::newRow("move guide") << FieldEdit::moveItem(Guide, {60, 0}) << withEntry(s, "items", Guide, guide, false)
                                    << int(Guide) << -1 << false;
        // Setting a property to undefined removes its key. The rect then counts as painted, so the
        // floor has to change although nothing moved.
        QJsonObject unguided = item(s, Guide);
        unguided.remove("guide");
        QTest::newRow("guide no more") << FieldEdit::setItemProperty(Guide, "guide", QJsonValue::Undefined)
                                       << withEntry(s, "items", Guide, unguided, false) << int(Guide) << -1 << true;
        QJsonObject blue = item(s, Line);
        blue.insert("color", "#0000ff");
        QTest::newRow("line colour") << FieldEdit::setItemProperty(Line, "color", "#0000ff")
                                     << withEntry(s, "items", Line, blue, false) << int(Line) << -1 << true;
        QJsonObject solid = item(s, Rect);
        solid.insert("solid", true);
        QTest::newRow("rect made solid") << FieldEdit::setItemProperty(Rect, "solid", true)
                                         << withEntry(s, "items", Rect, solid, false) << int(Rect) << -1 << true;
        // Inserted at 2, before the line, so the items from there on move up by one. A wall is not
        // painted, and the floor stays.
        const QJsonObject added{{"type", "wall"}, {"x", 1200}, {"y", 1400}, {"width", 300}, {"height", 20}};
        QTest::newRow("add wall") << FieldEdit::addItem(added, 2) << withEntry(s, "items", 2, added, true) << 2 << -1
                                  << false;
        const QJsonObject mark{{"type", "circle"}, {"x", 400}, {"y", 400}, {"width", 60}, {"height", 60}};
        // Without an index the item is appended, and the signal must report the place it got, 8.
        QTest::newRow("add circle at the end")
            << FieldEdit::addItem(mark) << withEntry(s, "items", 8, mark, true) << 8 << -1 << true;
        // A removal reports the index the item had before it went.
        QTest::newRow("remove ball") << FieldEdit::removeItem(Ball)
                                     << withEntry(s, "items", Ball, QJsonValue::Undefined, false) << int(Ball) << -1
                                     << false;
        QTest::newRow("remove polygon") << FieldEdit::removeItem(Polygon)
                                        << withEntry(s, "items", Polygon, QJsonValue::Undefined, false) << int(Polygon)
                                        << -1 << true;

        // The robot rows start from the scene as a loaded world returns it, not from the raw
        // fixture, so the edited records are the ones the world holds.
        World scratch(testServices());
        QVERIFY(scratch.loadScene(s));
        const QJsonObject normal = scratch.scene();
        QJsonObject moved = robotEntry(normal, 1);
        moved.insert("x", 1700);
        moved.insert("y", 450);
        moved.insert("angle", 90);
        QTest::newRow("robot pose") << FieldEdit::setRobotPose(1, {1700, 450}, 90)
                                    << withEntry(normal, "robots", 1, moved, false) << -1 << 1 << false;
        QJsonObject renamed = robotEntry(normal, 0);
        renamed.insert("name", "Ровер");
        QTest::newRow("robot name") << FieldEdit::setRobotProperty(0, "name", "Ровер")
                                    << withEntry(normal, "robots", 0, renamed, false) << -1 << 0 << false;
        // The new robot has id 5 but goes to position 1; the signal must carry the id, not the
        // position.
        QJsonObject third = World::defaultEv3Robot(5);
        third.insert("x", 1200);
        third.insert("y", 1300);
        // Here the expected document is what scratch holds after its own updateScene. The row
        // below still builds on normal, which was copied before this change.
        scratch.updateScene(withEntry(normal, "robots", 1, third, true));
        QTest::newRow("add robot") << FieldEdit::addRobot(third, 1) << scratch.scene() << -1 << 5 << false;
        QTest::newRow("remove robot") << FieldEdit::removeRobot(0)
                                      << withEntry(normal, "robots", 0, QJsonValue::Undefined, false) << -1 << 0
                                      << false;
    }
    // Applies the edit to a world that has already run, compares it with a twin that got the whole
    // document through updateScene, then undoes the edit and applies it once more through the
    // inverse of the undo.
    void editsMatchUpdateSceneAndUndo()
    {
        QFETCH(FieldEdit, edit);
        QFETCH(QJsonObject, expected);
        QFETCH(int, itemIndex);
        QFETCH(int, robotId);
        QFETCH(bool, floorPainted);
        World world(testServices());
        QVERIFY(world.loadScene(fixture()));
        // Runs a little first: robots not edited keep their run-time pose.
        for (RobotRuntime &r : world.robots)
            r.motors[1].power = r.motors[2].power = 50;
        world.advance(0.3);
        const QJsonObject before = world.scene();
        // The cache key changes when the image is replaced or painted on, even if the pixels come
        // out the same, so it reveals a needless repaint that comparing pixels would miss.
        const qint64 floorKey = world.floorImage.cacheKey();
        QList<FieldChange> changes;
        // The slot runs directly within apply(), so the list is filled when apply() returns.
        connect(&world, &World::fieldEdited, this, [&](const FieldChange &c) { changes.append(c); });

        const FieldEditResult result = world.apply(edit);
        QVERIFY2(result.ok, qPrintable(result.error));
        // One edit gives exactly one signal; this check also guards the access to changes[0]
        // below.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].kind, edit.kind);
        QCOMPARE(changes[0].itemIndex, itemIndex);
        QCOMPARE(changes[0].robotId, robotId);
        QCOMPARE(changes[0].floorRepainted, floorPainted);
        // Works in both directions: a painted edit must give a new key, any other must keep the
        // old one.
        QCOMPARE(world.floorImage.cacheKey() != floorKey, floorPainted);

        // The same as updateScene of the edited document on a twin world.
        World twin(testServices());
        QVERIFY(twin.loadScene(fixture()));
        // The twin must get the same motor power and the same advance as the first world, or the
        // snapshots would differ in the robots' run-time state rather than because of the edit.
        for (RobotRuntime &r : twin.robots)
            r.motors[1].power = r.motors[2].power = 50;
        twin.advance(0.3);
        QString error;
        QVERIFY2(twin.updateScene(expected, &error), qPrintable(error));
        QCOMPARE(world.scene(), twin.scene());
        QCOMPARE(world.snapshot(), twin.snapshot());
        // Comparing QImages compares their pixels, so two separately painted floors can be equal.
        QVERIFY(world.floorImage == twin.floorImage);
        QVERIFY(world.reflectanceImage == twin.reflectanceImage);

        const FieldEditResult undo = world.apply(result.inverse);
        QVERIFY2(undo.ok, qPrintable(undo.error));
        // Compared with the scene taken after the run and just before the edit, so the inverse has
        // to restore every key, including one that was removed or added.
        QCOMPARE(world.scene(), before);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[1].floorRepainted, floorPainted);
        // And the undo of the undo is the edit again.
        QVERIFY(world.apply(undo.inverse).ok);
        QCOMPARE(world.scene(), twin.scene());
    }

    // A drag moves the item on step by step: after every step the world
    // reads as one loaded fresh with the scene it now holds (sensor readings,
    // floor), and both run on alike (collisions).
    void draggedItemMatchesAFreshLoad_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("step");
        QTest::addColumn<bool>("typed"); // moveItem, else replaceItem of the moved entry
        // Eight steps of -40 take the wall's x from 600 to 280, past the 300 at which robot 0
        // stands, so its surroundings change during the drag. The next row makes the same drag
        // with whole records.
        QTest::newRow("wall toward a robot, moveItem") << int(Wall) << QPointF(-40, 0) << true;
        QTest::newRow("wall toward a robot, replaceItem") << int(Wall) << QPointF(-40, 0) << false;
        QTest::newRow("can, moveItem") << int(Can) << QPointF(0, 40) << true;
        // The line passes x = 300 at y = 1225 (1200 plus an eighth of 200). Eight steps of -40
        // bring that to 905, close to robot 0 at y = 900.
        QTest::newRow("line under a robot, replaceItem") << int(Line) << QPointF(0, -40) << false;
        QTest::newRow("polygon, moveItem") << int(Polygon) << QPointF(4, 4) << true;
        QTest::newRow("zone, replaceItem") << int(Zone) << QPointF(-40, 0) << false;
    }
    void draggedItemMatchesAFreshLoad()
    {
        QFETCH(int, index);
        QFETCH(QPointF, step);
        QFETCH(bool, typed);
        World world(testServices());
        QVERIFY(world.loadScene(fixture()));
        for (int k = 0; k < 8; ++k) {
            FieldEditResult result;
            if (typed) {
                result = world.apply(FieldEdit::moveItem(index, step));
            } else {
                // The entry the canvas builds: the moved item, in full.
                World scratch(testServices());
                QVERIFY(scratch.loadScene(world.scene()));
                QVERIFY(scratch.apply(FieldEdit::moveItem(index, step)).ok);
                result = world.apply(FieldEdit::replaceItem(index, item(scratch.scene(), index)));
            }
            QVERIFY2(result.ok, qPrintable(result.error));
            // A fresh world has nothing kept from earlier steps. Comparing inside the loop shows
            // the first step at which something stale survives in the dragged world.
            World fresh(testServices());
            QVERIFY(fresh.loadScene(world.scene()));
            QCOMPARE(world.snapshot(), fresh.snapshot());
            QVERIFY(world.floorImage == fresh.floorImage);
            QVERIFY(world.reflectanceImage == fresh.reflectanceImage);
        }
        World fresh(testServices());
        QVERIFY(fresh.loadScene(world.scene()));
        // Neither world has run so far, so both start from the same state; equal motor power and
        // time must then lead to equal results, collisions with the moved item included.
        for (World *w : {&world, &fresh}) {
            for (RobotRuntime &r : w->robots)
                r.motors[1].power = r.motors[2].power = 60;
            w->advance(1.5);
        }
        QCOMPARE(world.snapshot(), fresh.snapshot());
    }

    // The rows cover bad indices, an unknown robot id and records that fail validation.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<FieldEdit>("edit");
        QTest::addColumn<QString>("error");
        QTest::newRow("no such item") << FieldEdit::moveItem(8, {1, 1}) << "Объект поля не найден.";
        QTest::newRow("negative index") << FieldEdit::removeItem(-1) << "Объект поля не найден.";
        // Index 8 would append to the eight items; 9 is the first one refused.
        QTest::newRow("insert past the end")
            << FieldEdit::addItem(QJsonObject{{"type", "can"}}, 9) << "Объект поля не найден.";
        QTest::newRow("no such robot") << FieldEdit::setRobotPose(7, {1, 1}, 0) << "Робот не найден.";
        QTest::newRow("unknown item type")
            << FieldEdit::setItemProperty(Rect, "type", "tree") << "Неизвестный объект поля: tree";
        QTest::newRow("huge coordinate") << FieldEdit::moveItem(Wall, {2e6, 0})
                                         << "Слишком большое значение параметра объекта.";
        // A point has to be a coordinate pair; the bare number 1 is not one.
        QTest::newRow("bad point") << FieldEdit::addItem(QJsonObject{{"type", "polygon"}, {"points", QJsonArray{1}}})
                                   << "Некорректная точка линии.";
    }
    // A refused edit must report its error, keep the scene equal and stay silent. Both signals
    // feed one counter, so either of them fails the test.
    void refusalsChangeNothing()
    {
        QFETCH(FieldEdit, edit);
        QFETCH(QString, error);
        World world(testServices());
        QVERIFY(world.loadScene(fixture()));
        const QJsonObject before = world.scene();
        int emitted = 0;
        connect(&world, &World::fieldEdited, this, [&] { ++emitted; });
        connect(&world, &World::sceneChanged, this, [&] { ++emitted; });
        const FieldEditResult result = world.apply(edit);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error);
        QCOMPARE(world.scene(), before);
        QCOMPARE(emitted, 0);
    }

    // The line already has this colour. The edit succeeds, but its inverse is of kind None and no
    // signal is sent, so an undo list has nothing to record.
    void unchangedEditRecordsNothing()
    {
        World world(testServices());
        QVERIFY(world.loadScene(fixture()));
        int emitted = 0;
        connect(&world, &World::fieldEdited, this, [&] { ++emitted; });
        const FieldEditResult result = world.apply(FieldEdit::setItemProperty(Line, "color", "#141414"));
        QVERIFY(result.ok);
        QCOMPARE(result.inverse.kind, FieldEdit::Kind::None);
        QCOMPARE(emitted, 0);
    }
};

QTEST_MAIN(FieldEditsTest)
#include "tst_fieldedits.moc"
