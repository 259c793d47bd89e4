// A typed edit leaves the world as a fresh load of its scene() would be: the
// same floor and reflectance pixels, and the same judge result after a step,
// with the studio's judge on a field with a task.
#include "TestServices.h"
#include "tasks/CompetitionRules.h"
#include "world/World.h"

#include <QBuffer>
#include <QJsonArray>
#include <QtTest>

using studio::FieldEdit;
using studio::World;

// Checks that editing a loaded world in place gives the same world as loading its edited scene
// from nothing. The helpers build one scene and the edits address its items by index; a test
// applies an edit to one World, loads that world's scene() into a second, and compares their
// images and judge output. Both are then advanced by equal steps, since their results are
// comparable only at equal times. The single-edit test also keeps an unedited third world, which
// shows whether the edit mattered to the judge. The metatype declaration lets an edit travel
// through a test data column.
Q_DECLARE_METATYPE(studio::FieldEdit)

namespace {

studio::Services judgedServices()
{
    studio::Services s = studio::testServices();
    studio::installCompetitionRules(s);
    return s;
}

QString pngDataUrl()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor("#3070c0"));
    // The diagonal wraps because the picture is wider than it is tall: x = 29 gives y = 29 and x =
    // 30 gives y = 0, so no pixel falls outside the 30 rows.
    for (int x = 0; x < 40; ++x)
        image.setPixelColor(x, x % 30, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, and must be open for writing before save can put the
    // PNG there.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

// Items: 0 a line given by points, 1 a curve, 2 a polygon, 3 a picture,
// 4 the finish zone (away from the robot), 5 a rectangle far from the others.
// The field is placed away from (0, 0), so that a repaint stretched to the
// field's corner shows.
QJsonObject fieldScene(bool dirt)
{
    // Edits address these items by position, so inserting or reordering one changes what the rows
    // below edit. The zone spans x 3000 to 3400 and y 2300 to 2700, so its centre is (3200, 2500),
    // the point the zone and robot edits are computed from.
    const QJsonArray items{
        QJsonObject{{"type", "line"},
                    {"points", QJsonArray{QJsonArray{1300, 1300}, QJsonArray{1800, 1450}, QJsonArray{2100, 1350}}},
                    {"strokeWidth", 25},
                    {"reflectance", 10}},
        QJsonObject{{"type", "curve"},
                    {"strokeWidth", 18},
                    {"points", QJsonArray{QJsonArray{1200, 1900}, QJsonArray{1500, 1700}, QJsonArray{1700, 2100},
                                          QJsonArray{1900, 1950}}}},
        QJsonObject{{"type", "polygon"},
                    {"points", QJsonArray{QJsonArray{2300, 1200}, QJsonArray{2600, 1250}, QJsonArray{2450, 1500}}},
                    {"fill", "#3366aa"},
                    {"reflectance", 40}},
        QJsonObject{
            {"type", "image"}, {"x", 2600}, {"y", 1800}, {"width", 300}, {"height", 200}, {"data", pngDataUrl()}},
        QJsonObject{{"type", "zone"},
                    {"id", "finish"},
                    {"kind", "rectangle"},
                    {"x", 3000},
                    {"y", 2300},
                    {"width", 400},
                    {"height", 400}},
        QJsonObject{{"type", "rect"},
                    {"x", 1100},
                    {"y", 2500},
                    {"width", 200},
                    {"height", 100},
                    {"color", "#aa3333"},
                    {"reflectance", 70}},
    };
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", 1400);
    robot.insert("y", 2300);
    QJsonObject scene{{"width", 3600},
                      {"height", 2800},
                      {"fieldOriginX", 1000},
                      {"fieldOriginY", 1000},
                      {"items", items},
                      {"robots", QJsonArray{robot}},
                      {"task", QJsonObject{{"kind", "finish"}, {"finishZone", "finish"}}}};
    if (dirt)
        scene.insert("fieldDirt", 40);
    return scene;
}

// The fixture's robot as a whole description, at another pose or with its
// sonar moved on the body, as a robot drag replaces it.
QJsonObject robotAt(double x, double y, double angle, double sonarX = 90)
{
    QJsonObject robot = World::defaultEv3Robot(0);
    robot.insert("x", x);
    robot.insert("y", y);
    robot.insert("angle", angle);
    // JSON values are read out as copies, so the changed sonar has to go back into the array and
    // the array back into the robot; leave out either step and the returned robot keeps its old
    // sonar. The sonar is taken to be the default robot's second sensor.
    QJsonArray sensors = robot.value("sensors").toArray();
    QJsonObject sonar = sensors.at(1).toObject();
    sonar.insert("x", sonarX);
    sensors.replace(1, sonar);
    robot.insert("sensors", sensors);
    return robot;
}

} // namespace

class EditedFieldTest : public QObject
{
    Q_OBJECT

private slots:
    void typedEditEqualsAFreshLoad_data()
    {
        QTest::addColumn<bool>("dirt");
        QTest::addColumn<FieldEdit>("edit");
        QTest::addColumn<bool>("judgeChanges");
        // Each edit runs once without and once with dirt, and the suffix keeps the two row names
        // apart.
        for (bool dirt : {false, true}) {
            const char *d = dirt ? ", dirt" : "";
            QTest::addRow("move a line%s", d) << dirt << FieldEdit::moveItem(0, QPointF(40, -25)) << false;
            QTest::addRow("move a curve%s", d) << dirt << FieldEdit::moveItem(1, QPointF(-30, 60)) << false;
            QTest::addRow("move a polygon%s", d) << dirt << FieldEdit::moveItem(2, QPointF(15, 35)) << false;
            QTest::addRow("move a picture%s", d) << dirt << FieldEdit::moveItem(3, QPointF(-120, 45)) << false;
            QTest::addRow("recolour a line%s", d) << dirt << FieldEdit::setItemProperty(0, "color", "#ff8800") << false;
            // The offset is the robot's position minus the zone's centre, (-1800, -200): the
            // zone's corner goes from (3000, 2300) to (1200, 2100), which centres it on the robot
            // at (1400, 2300).
            QTest::addRow("move the zone under the robot%s", d)
                << dirt << FieldEdit::moveItem(4, QPointF(1400 - 3200, 2300 - 2500)) << true;
            QTest::addRow("robot dragged into the zone%s", d)
                << dirt << FieldEdit::replaceRobot(0, robotAt(3200, 2500, 30)) << true;
            // x = 1450 is still far left of the zone's edge at 3000, so the verdict has to match
            // the unedited world's.
            QTest::addRow("robot dragged along%s", d)
                << dirt << FieldEdit::replaceRobot(0, robotAt(1450, 2280, 0)) << false;
            QTest::addRow("robot's sonar dragged%s", d)
                << dirt << FieldEdit::replaceRobot(0, robotAt(1400, 2300, 0, 60)) << false;
        }
    }

    void typedEditEqualsAFreshLoad()
    {
        QFETCH(bool, dirt);
        QFETCH(FieldEdit, edit);
        QFETCH(bool, judgeChanges);
        QString error;
        // The baseline: same scene, no edit, used only for the last comparison.
        World untouched(judgedServices());
        QVERIFY2(untouched.loadScene(fieldScene(dirt), &error), qPrintable(error));
        World world(judgedServices());
        QVERIFY2(world.loadScene(fieldScene(dirt), &error), qPrintable(error));
        const studio::FieldEditResult result = world.apply(edit);
        QVERIFY2(result.ok, qPrintable(result.error));

        World fresh(judgedServices());
        QVERIFY2(fresh.loadScene(world.scene(), &error), qPrintable(error));
        // Sizes, and below whether an image is null, are compared first because a failure there
        // prints both values, while the pixel check only says that the images differ.
        QCOMPARE(world.floorImage.size(), fresh.floorImage.size());
        QVERIFY(world.floorImage == fresh.floorImage);
        QCOMPARE(world.reflectanceImage.isNull(), fresh.reflectanceImage.isNull());
        QVERIFY(world.reflectanceImage == fresh.reflectanceImage);
        // Compared before any step, so a result that only catches up on the next advance fails
        // here.
        QCOMPARE(world.taskResult, fresh.taskResult);

        world.advance(0.5);
        fresh.advance(0.5);
        untouched.advance(0.5);
        QCOMPARE(world.taskResult, fresh.taskResult);
        // Checks the row's expectation in both directions: without it, a zone edit that the judge
        // ignored in both worlds would still pass as equal.
        QCOMPARE(world.taskResult != untouched.taskResult, judgeChanges);
    }

    // Edits in turn, each judged as a fresh load would judge it: one that the
    // judge reads between two that it does not.
    void editsInTurnJudgeAsAFreshLoad()
    {
        QString error;
        World world(judgedServices());
        QVERIFY2(world.loadScene(fieldScene(true), &error), qPrintable(error));
        // The edits build on each other. The zone goes under the robot and back to (3000, 2300);
        // the robot then drives to its centre and shifts by 10 with a moved sonar; the zone slides
        // to x 2000 to 2400, leaving the robot outside; the robot follows to the new centre (2200,
        // 2500) and at last returns to its start.
        const QList<FieldEdit> edits{FieldEdit::moveItem(0, QPointF(40, -25)),
                                     FieldEdit::moveItem(4, QPointF(1400 - 3200, 2300 - 2500)),
                                     FieldEdit::moveItem(1, QPointF(-30, 60)),
                                     FieldEdit::moveItem(4, QPointF(3200 - 1400, 2500 - 2300)),
                                     FieldEdit::setItemProperty(2, "fill", "#22aa44"),
                                     FieldEdit::replaceRobot(0, robotAt(3200, 2500, 30)),
                                     FieldEdit::replaceRobot(0, robotAt(3210, 2500, 30, 70)),
                                     FieldEdit::moveItem(4, QPointF(-1000, 0)),
                                     FieldEdit::replaceRobot(0, robotAt(2200, 2500, 0)),
                                     FieldEdit::moveItem(0, QPointF(10, 10)),
                                     FieldEdit::replaceRobot(0, robotAt(1400, 2300, 0))};
        // The edited world lives through the whole list, while its counterpart is loaded anew for
        // each edit and so carries nothing over from earlier ones.
        for (const FieldEdit &edit : edits) {
            const studio::FieldEditResult result = world.apply(edit);
            QVERIFY2(result.ok, qPrintable(result.error));
            World fresh(judgedServices());
            QVERIFY2(fresh.loadScene(world.scene(), &error), qPrintable(error));
            QCOMPARE(world.taskResult, fresh.taskResult);
            QCOMPARE(world.visitedZones, fresh.visitedZones);
            QCOMPARE(world.judgeMemory, fresh.judgeMemory);
            QVERIFY(world.floorImage == fresh.floorImage);
            QVERIFY(world.reflectanceImage == fresh.reflectanceImage);
            // Gives the edited world some judged time before the next edit. That edit must then
            // bring the judge back to the state of a world that has not been stepped at all.
            world.advance(0.2);
            fresh.advance(0.2);
            QCOMPARE(world.taskResult, fresh.taskResult);
        }
    }
};

QTEST_MAIN(EditedFieldTest)
#include "tst_editedfield.moc"
