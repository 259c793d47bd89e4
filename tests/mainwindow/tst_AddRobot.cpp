// Adding robots to the 2D field through the real window's add-robot dialog,
// removing them with the window's program tables, and the new robot records.
#include "Run2DProbe.h"

#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "fields/ProjectImport.h"
#include "mainwindow/AddRobot.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the rows' item data in row order, so the tests compare stable keys rather than visible
// labels, and a comparison also covers order and count. An empty box gives an empty list.
QStringList data(QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemData(i).toString());
    return list;
}

// A combo box has no per-row enabled flag of its own, so it is read from the item model. This
// relies on the box keeping a QStandardItemModel, which is the QComboBox default, and on the row
// existing.
bool enabled(QComboBox *box, int row)
{
    return qobject_cast<QStandardItemModel *>(box->model())->item(row)->isEnabled();
}

// Runs `inspect` on the modal add-robot dialog once it is shown.
void whenShown(std::function<void(QDialog *)> inspect)
{
    // The dialog call does not return while the dialog is open, so this must be queued before
    // showAddRobotDialog(). The zero timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [inspect] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A failing check macro returns only from the lambda it stands in, not from the test
        // function. That is why callers keep a flag or check the resulting scene afterwards.
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), u"addRobotDialog"_s);
        inspect(dialog);
        // An inspect step that pressed OK has already closed the dialog. Otherwise it is cancelled
        // here, also after a failed check inside inspect, so that the blocked showAddRobotDialog()
        // call can return.
        if (dialog->isVisible())
            dialog->reject();
    });
}

QComboBox *combo(QDialog *dialog, const char *name)
{
    // Searches the whole widget tree by object name and gives null when nothing matches. Callers
    // use the result directly, so the names must match those set in the dialog.
    return dialog->findChild<QComboBox *>(QLatin1String(name));
}

} // namespace

// QtTest runs the private slots in order of declaration, and a slot with a _data twin once per row
// of that twin. A check that fails ends only the current row.
class AddRobotTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

    // Each test builds its own window, so robots, selection and project state do not carry over
    // from one test to the next.
    struct Window
    {
        Window()
            : window(testServices(), nullptr, false)
        {
            // Starts from a field without robots. Tests depend on it: the first robot added must
            // get id 0, and a cancelled dialog must leave the robots array empty.
            window.placeRobots({});
        }
        Run2DProbe window;
    };

private slots:
    // Runs once before the other slots, so the home is set before any window exists. The temporary
    // directory is a member and therefore lasts as long as the test object.
    void initTestCase() { useTestHome(m_home.path()); }

    void choicesPerKitAndController_data()
    {
        QTest::addColumn<QString>("kit");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QStringList>("chassis");
        // The order in the list matters, as the whole list is compared. Chassis keys are not
        // unique to a controller: "t2-standard" also serves T3, and "standard" serves both EV3 and
        // SPIKE.
        QTest::newRow("T2") << u"quelta"_s << u"T2"_s << QStringList{u"t2-standard"_s, u"t2-sport"_s, u"car"_s};
        QTest::newRow("W2") << u"quelta"_s << u"W2"_s << QStringList{u"w2"_s};
        QTest::newRow("T3") << u"quelta"_s << u"T3"_s << QStringList{u"t2-standard"_s};
        QTest::newRow("EV3") << u"ev3"_s << u"EV3"_s << QStringList{u"standard"_s, u"ev3-rally"_s};
        QTest::newRow("SPIKE") << u"ev3"_s << u"SPIKE"_s << QStringList{u"standard"_s};
        QTest::newRow("Uno") << u"arduino"_s << u"UNO"_s << QStringList{u"arduino-uno"_s};
        QTest::newRow("VEX") << u"vex"_s << u"IQ1"_s << QStringList{u"vex-sprint"_s};
    }

    void choicesPerKitAndController()
    {
        QFETCH(QString, kit);
        QFETCH(QString, controller);
        QFETCH(QStringList, chassis);
        QStringList actual;
        // Only the second half of each pair, the chassis key, is compared. The dereferenced
        // lookups need kit and controller names that the program knows.
        for (const auto &item : addRobotChassis(robotPlatformOf(kit), controllerOf(controller)))
            actual.append(item.second);
        QCOMPARE(actual, chassis);
    }

    void dialogKits()
    {
        Window w;
        bool seen = false;
        whenShown([&seen](QDialog *dialog) {
            QComboBox *kit = combo(dialog, "addRobotPlatform");
            // The extra parentheses keep the macro from splitting the list at its commas, as
            // braces do not protect them. The order checked here also fixes the row numbers used
            // below: 1 is "quelta", 3 is "vex".
            QCOMPARE(data(kit), (QStringList{u"ev3"_s, u"quelta"_s, u"arduino"_s, u"vex"_s}));
            QCOMPARE(kit->currentData().toString(), u"ev3"_s);
            QVERIFY(!enabled(kit, 3)); // VEX IQ needs its marker file
            QVERIFY(!kit->itemData(3, Qt::ToolTipRole).toString().isEmpty());
            QCOMPARE(data(combo(dialog, "addRobotController")), (QStringList{u"EV3"_s, u"NXT"_s, u"SPIKE"_s}));
            // Changing the kit refills the controller box, and changing the controller refills the
            // chassis box. The steps must go in this order, or "T3" would not be among the choices
            // yet.
            kit->setCurrentIndex(1);
            QComboBox *controller = combo(dialog, "addRobotController");
            controller->setCurrentIndex(controller->findData(u"T3"_s));
            QCOMPARE(data(combo(dialog, "addRobotChassis")), QStringList{u"t2-standard"_s});
            QVERIFY(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
            // Set last, so it stays false if the dialog never appeared or if any check above
            // returned early.
            seen = true;
        });
        w.window.run2D().showAddRobotDialog(QString());
        QVERIFY(seen);
        // The inspection left the dialog open, so whenShown() cancelled it, and cancelling must
        // add nothing.
        QVERIFY(w.window.fieldWorld().scene().value("robots").toArray().isEmpty());
    }

    void controllerHint()
    {
        Window w;
        bool seen = false;
        whenShown([&seen](QDialog *dialog) {
            QCOMPARE(combo(dialog, "addRobotPlatform")->currentData().toString(), u"ev3"_s);
            QCOMPARE(combo(dialog, "addRobotController")->currentData().toString(), u"NXT"_s);
            QVERIFY(!combo(dialog, "addRobotPlatform")->isEnabled());
            QVERIFY(!combo(dialog, "addRobotController")->isEnabled());
            QCOMPARE(data(combo(dialog, "addRobotChassis")), QStringList{u"standard"_s});
            seen = true;
        });
        // The hint is given in lower case and still has to select "NXT". It settles the kit as
        // well, so both boxes are locked and only the chassis is left to choose.
        w.window.run2D().showAddRobotDialog(u"nxt"_s);
        QVERIFY(seen);
    }

    void missingComponentHint()
    {
        Window w;
        // No whenShown() is needed: the call is expected to return at once with a status bar
        // message instead of a dialog. The expected text comes from the same helpers, so rewording
        // the hint does not break the test.
        w.window.run2D().showAddRobotDialog(u"IQ2"_s);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w.window.statusBar()->currentMessage(), componentInstallHint(componentForController(u"IQ2"_s)));
    }

    void addThroughTheDialog()
    {
        Window w;
        whenShown([](QDialog *dialog) {
            QComboBox *controller = combo(dialog, "addRobotController");
            controller->setCurrentIndex(controller->findData(u"SPIKE"_s));
            // OK closes the dialog, so whenShown() does not reject it afterwards. No flag is
            // needed here, because the robot count below fails if this click never happened.
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        w.window.run2D().showAddRobotDialog(QString());
        const QJsonArray robots = w.window.fieldWorld().scene().value("robots").toArray();
        QCOMPARE(robots.size(), 1);
        const QJsonObject robot = robots.at(0).toObject();
        QCOMPARE(robot.value("id").toInt(), 0);
        QCOMPARE(robot.value("controller").toString(), u"SPIKE"_s);
        // The number in the name is the id plus one: id 0 gives "SPIKE 1".
        QCOMPARE(robot.value("name").toString(), u"SPIKE 1"_s);
        QVERIFY(w.window.project().projectModified);
        // The new robot must become the current one everywhere at once: in the picker, on the
        // canvas and in the side panel, which switches to the robot tab.
        QCOMPARE(w.window.run().robotPicker->currentData().toInt(), 0);
        QCOMPARE(w.window.shell().canvas->selectedRobot(), 0);
        QCOMPARE(w.window.run().sideTabs->currentWidget(), w.window.run().robotTab);
    }

    void nextIdAfterTheLargest()
    {
        Window w;
        // The gap tells apart the possible numbering rules. Counting robots would give 2 and
        // filling the gap would give 1, but the largest id plus one gives 5 + 1 = 6, and so the
        // name "EV3 7".
        w.window.placeRobots({0, 5});
        QCOMPARE(w.window.run2D().addRobot(Controller::Ev3, u"standard"_s, QString()), 6);
        QCOMPARE(w.window.fieldWorld().robot(6).value("name").toString(), u"EV3 7"_s);
    }

    void eightRobotsAtMost()
    {
        Window w;
        w.window.placeRobots({0, 1, 2, 3, 4, 5, 6, 7});
        w.window.run2D().showAddRobotDialog(QString());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w.window.statusBar()->currentMessage(), u"На поле допускается до восьми роботов."_s);
        // The limit also holds in addRobot() itself, which reports refusal as -1, so callers that
        // bypass the dialog cannot add a ninth robot.
        QCOMPARE(w.window.run2D().addRobot(Controller::Ev3, u"standard"_s, QString()), -1);
    }

    // A new robot never stands on another one (body, gripper, sensors) or on
    // a wall: the grid place when it is clear, else the field's first free place.
    void newRobotStandsClear_data()
    {
        QTest::addColumn<QString>("firstController");
        QTest::addColumn<QString>("firstChassis");
        QTest::addColumn<bool>("firstSensor");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("chassis");
        QTest::addColumn<bool>("wall");
        QTest::addColumn<bool>("gridPlace");
        // The last column says whether the second robot should get its grid place. It is false
        // where the first robot's gripper or sensor, the new robot's own gripper, or a wall leaves
        // too little room there.
        QTest::newRow("Uno with gripper, Uno")
            << u"UNO"_s << u"arduino-uno"_s << false << u"UNO"_s << u"arduino-uno"_s << false << false;
        QTest::newRow("EV3, EV3") << u"EV3"_s << u"standard"_s << false << u"EV3"_s << u"standard"_s << false << true;
        QTest::newRow("EV3 with a far sensor, EV3")
            << u"EV3"_s << u"standard"_s << true << u"EV3"_s << u"standard"_s << false << false;
        QTest::newRow("EV3, Uno with gripper")
            << u"EV3"_s << u"standard"_s << false << u"UNO"_s << u"arduino-uno"_s << false << false;
        QTest::newRow("rally, T2") << u"EV3"_s << u"ev3-rally"_s << false << u"T2"_s << u"t2-standard"_s << false
                                   << true;
        QTest::newRow("W2, SPIKE") << u"W2"_s << u"w2"_s << false << u"SPIKE"_s << u"standard"_s << false << true;
        QTest::newRow("EV3, EV3 on a wall")
            << u"EV3"_s << u"standard"_s << false << u"EV3"_s << u"standard"_s << true << false;
    }

    void newRobotStandsClear()
    {
        QFETCH(QString, firstController);
        QFETCH(QString, firstChassis);
        QFETCH(bool, firstSensor);
        QFETCH(QString, controller);
        QFETCH(QString, chassis);
        QFETCH(bool, wall);
        QFETCH(bool, gridPlace);
        Window w;
        World &world = w.window.fieldWorld();
        if (wall) {
            // Across the place the grid gives robot 1.
            QJsonObject scene = world.scene();
            // Scene coordinates include the field's origin, so it is added to each offset. The
            // wall runs from 450 to 750 at height 300, and its middle, (600, 300), is exactly the
            // grid place computed further down.
            const double ox = scene.value("fieldOriginX").toDouble();
            const double oy = scene.value("fieldOriginY").toDouble();
            QJsonArray items = scene.value("items").toArray();
            items.append(QJsonObject{{"type", "wall"},
                                     {"x", ox + 450},
                                     {"y", oy + 300},
                                     {"x2", ox + 750},
                                     {"y2", oy + 300},
                                     {"strokeWidth", 20}});
            // JSON values are copies: the extended array must be put back into the scene, and the
            // scene handed back to the world, before the wall counts.
            scene.insert("items", items);
            QVERIFY(world.updateScene(scene));
        }
        const int first = w.window.run2D().addRobot(*controllerOf(firstController), firstChassis, QString());
        QCOMPARE(first, 0);
        if (firstSensor) {
            // Must be applied before the second robot is added, since its place is chosen at that
            // moment. The sensor sits 260 out from the robot and so widens the room the robot
            // takes.
            const QJsonArray sensors{QJsonObject{{"port", 1}, {"type", "ultrasonic"}, {"x", 260}, {"y", 0}}};
            QVERIFY(world.applyRobotConstruction(first, QJsonObject{{"sensors", sensors}}, nullptr));
        }
        const int id = w.window.run2D().addRobot(*controllerOf(controller), chassis, QString());
        QCOMPARE(id, 1);

        const QJsonObject scene = world.scene();
        const QJsonObject robot = world.robot(id);
        const QPointF at(robot.value("x").toDouble(), robot.value("y").toDouble());
        const QPointF grid(scene.value("fieldOriginX").toDouble() + 600, scene.value("fieldOriginY").toDouble() + 300);
        // Checks both directions: a row with false also fails if the robot lands on the grid place
        // after all.
        QCOMPARE(at == grid, gridPlace);
        ProjectImport::FreeTestContext context;
        context.field = QRectF(scene.value("fieldOriginX").toDouble(), scene.value("fieldOriginY").toDouble(),
                               scene.value("width").toDouble(), scene.value("height").toDouble());
        context.radius = ProjectImport::robotClearanceRadius(robot);
        // Only the first robot is listed. The new one stands at the tested point itself and must
        // not count as its own obstacle.
        context.robots = QJsonArray{world.robot(first)};
        context.obstacles = ProjectImport::fieldObstaclePaths(scene);
        QVERIFY2(ProjectImport::isPlacementFree(context, at), qPrintable(u"%1, %2"_s.arg(at.x()).arg(at.y())));
        // Where Start puts it, too: nothing blocks either robot.
        world.reset();
        // The reset must keep the robot where it was added, not shift it to another place.
        QCOMPARE(world.robotTelemetry(id).value("x").toDouble(), at.x());
        QVERIFY(!world.robotTelemetry(id).value("blocked").toBool());
        QVERIFY(!world.robotTelemetry(first).value("blocked").toBool());
    }

    void newRecords_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("chassis");
        QTest::addColumn<QString>("hub");
        QTest::addColumn<QJsonObject>("expected");
        // Each row lists only the fields that matter for it, not the whole record. The two SPIKE
        // hubs differ in their drive ports: A and B for Essential, B and C for Prime.
        QTest::newRow("SPIKE Essential") << u"SPIKE"_s << u"standard"_s << u"pybricks-essential"_s
                                         << QJsonObject{{"spikeModel", "Essential"},
                                                        {"spikeFirmware", "pybricks"},
                                                        {"leftPort", "A"},
                                                        {"rightPort", "B"},
                                                        {"motorTypes", QJsonObject{{"A", "medium"}, {"B", "medium"}}},
                                                        {"sensors", QJsonArray{}}};
        QTest::newRow("SPIKE Prime") << u"SPIKE"_s << u"standard"_s << u"pybricks-prime"_s
                                     << QJsonObject{
                                            {"spikeFirmware", "pybricks"}, {"leftPort", "B"}, {"rightPort", "C"}};
        QTest::newRow("EV3") << u"EV3"_s << u"standard"_s << QString()
                             << QJsonObject{{"platform", "ev3"},
                                            {"controller", "EV3"},
                                            {"name", "EV3 4"},
                                            {"sensors", QJsonArray{}}};
        QTest::newRow("rally") << u"EV3"_s << u"ev3-rally"_s << QString()
                               << QJsonObject{{"name", "EV3 · Ралли"}, {"sensors", QJsonArray{}}};
        // An empty chassis key must fall back to the controller's own build, here "w2".
        QTest::newRow("W2 without build")
            << u"W2"_s << QString() << QString() << QJsonObject{{"chassis", "w2"}, {"sensors", QJsonArray{}}};
    }

    void newRecords()
    {
        QFETCH(QString, controller);
        QFETCH(QString, chassis);
        QFETCH(QString, hub);
        QFETCH(QJsonObject, expected);
        // The final 3 is where the "EV3 4" of the EV3 row comes from (3 + 1). The rally row
        // expects a name without a number.
        const QJsonObject record = newFieldRobot(*controllerOf(controller), chassis, hub, 3);
        // Fields of the record that are not expected are ignored. A missing field reads as
        // undefined, which equals none of the expected values, so it fails with its key as the
        // message.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(record.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    void removeRobots()
    {
        Window w;
        w.window.placeRobots({0, 2});
        // A reference to the live state, so the checks below see what each removal changed.
        ProjectState &p = w.window.project();
        p.activeRobotId = 2;
        p.entryProgramPath = u"/tmp/a.cpp"_s;
        p.programLanguage = ProgramLanguage::Cpp;
        p.programPaths = {{0, u"/tmp/b.cpp"_s}, {2, u"/tmp/a.cpp"_s}};
        p.compileRequiredRobots = {0, 2};
        QComboBox *picker = w.window.run().robotPicker;
        // Robot 0 is removed first while robot 2 is active. Only the entries of robot 0 may leave
        // the tables; the active robot and its program stay.
        picker->setCurrentIndex(picker->findData(0));
        w.window.run2D().removeSelectedRobot();
        QCOMPARE(p.activeRobotId, 2);
        QCOMPARE(p.programPaths.keys(), QList<int>{2});
        QCOMPARE(p.compileRequiredRobots, QSet<int>{2});
        w.window.run2D().refreshRobotSelector(-1);
        // The row is looked up again after the refresh, because removing a robot can shift the
        // rows of the picker.
        picker->setCurrentIndex(picker->findData(2));
        w.window.run2D().removeSelectedRobot();
        // With the last robot gone, no robot is active (-1), the program kind goes back to
        // "field", and the entry path and both robot tables' leftovers must not point at a removed
        // robot.
        QCOMPARE(p.activeRobotId, -1);
        QCOMPARE(programKindKey(p.programLanguage), u"field"_s);
        QVERIFY(p.entryProgramPath.isEmpty());
        QVERIFY(p.programPaths.isEmpty());
        QVERIFY(w.window.fieldWorld().scene().value("robots").toArray().isEmpty());
    }

    void noQueltaBlocksWithoutADiagram()
    {
        Window w;
        QVERIFY(!w.window.run2D().currentQueltaBlocksEditor());
    }

    void pythonProgramFileName()
    {
        Window w;
        // Only the folder is cut off; the inner dot stays, so "lesson.2.py" is not shortened. An
        // empty path gives the default name "program.py".
        QCOMPARE(w.window.run2D().pythonProgramFileName(u"/x/lesson.2.py"_s), u"lesson.2.py"_s);
        QCOMPARE(w.window.run2D().pythonProgramFileName(QString()), u"program.py"_s);
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(AddRobotTest)
#include "tst_AddRobot.moc"
