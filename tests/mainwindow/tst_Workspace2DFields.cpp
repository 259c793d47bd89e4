// The robots of a 2D field: EV3 body profiles, placing robots on starts, the
// RobotSets record; and on the real window the robot sets, "Пустое поле" and
// task editing through the task editor.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "canvas/Canvas.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "mainwindow/FieldRobots.h"
#include "tasks/TaskEditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QCheckBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace studio;

namespace {

// Wraps one robot in a scene of its own, because normalizeSceneRobots() takes whole scenes, and
// unwraps the single result. This lets the profile checks compare plain robots.
QJsonObject normalizedRobot(const QJsonObject &robot)
{
    return normalizeSceneRobots(QJsonObject{{"robots", QJsonArray{robot}}})
        .value("robots")
        .toArray()
        .first()
        .toObject();
}

} // namespace

// The first tests call the robot functions directly on JSON; the later ones build a Run2DProbe
// window each and drive it through its combo boxes, buttons and run2D() calls. They then read the
// result from fieldWorld().scene(), project() and the recorded prompts. The windows share one
// folder of personal fields on disk, so it is emptied between tests.
class Workspace2DFieldsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        useTestHome(m_home.path());
        QDir(fieldsFolder()).removeRecursively(); // personal fields of an earlier run
    }

    // Runs after each data row too. A field left behind would show up in the next window's list
    // and break the tests that expect no personal field, or exactly one.
    void cleanup() { QDir(fieldsFolder()).removeRecursively(); }

    void ev3Profiles()
    {
        // A robot with nothing but an id is filled up to a complete EV3 with the default profile
        // and its body.
        const QJsonObject bare = normalizedRobot(QJsonObject{{"id", 0}});
        QCOMPARE(bare.value("platform").toString(), QString("ev3"));
        QCOMPARE(bare.value("controller").toString(), QString("EV3"));
        QCOMPARE(bare.value("profile").toString(), QString("ev3-five-minute"));
        QCOMPARE(bare.value("bodyLength").toDouble(), 124.0);
        QCOMPARE(bare.value("bodyWidth").toDouble(), 164.0);
        QCOMPARE(bare.value("bodyOffsetX").toDouble(), -31.248);

        // Sizes the robot brings itself win over those of the named profile.
        const QJsonObject own = normalizedRobot(
            QJsonObject{{"profile", "ev3-five-minute"}, {"bodyLength", 200}, {"bodyWidth", 150}, {"bodyOffsetX", 3}});
        QCOMPARE(own.value("bodyLength").toDouble(), 200.0);
        QCOMPARE(own.value("bodyOffsetX").toDouble(), 3.0);
        // With a length but no offset, the offset follows the length at -0.252 of it: 200 gives
        // -50.4, just as the default 124 gives -31.248 above.
        QCOMPARE(normalizedRobot(QJsonObject{{"bodyLength", 200}}).value("bodyOffsetX").toDouble(), -50.4);
        // Another controller gets only the platform. Neither a profile nor body sizes are added,
        // which the comparison of the whole object proves.
        QCOMPARE(normalizedRobot(QJsonObject{{"controller", "NXT"}}),
                 QJsonObject({{"controller", "NXT"}, {"platform", "ev3"}}));
        // toArray() yields an empty array for a missing key as well, so this holds whether or not
        // "robots" is written into the scene.
        QCOMPARE(normalizeSceneRobots(QJsonObject{{"title", "x"}}).value("robots").toArray(), QJsonArray());

        // The rally robot takes over the identity, pose and sensors of the given one but drops its
        // mechanism, and brings its own port profiles and motor ports.
        const QJsonObject rally = ev3RallyRobot(QJsonObject{{"id", 4},
                                                            {"x", 10},
                                                            {"y", 20},
                                                            {"angle", 90},
                                                            {"sensors", QJsonArray{1}},
                                                            {"mechanism", QJsonObject{{"a", 1}}}});
        QCOMPARE(rally.value("id").toInt(), 4);
        QCOMPARE(rally.value("angle").toInt(), 90);
        QCOMPARE(rally.value("sensors").toArray(), QJsonArray{1});
        QVERIFY(!rally.contains("mechanism"));
        // The keys are port numbers as strings, and each profile repeats its number in "port", as
        // checked for 3.
        QCOMPARE(rally.value("sensorPortProfiles").toObject().keys(), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(rally.value("sensorPortProfiles").toObject().value("3").toObject().value("port").toInt(), 3);
        QCOMPARE(rally.value("leftPort").toString(), QString("B"));
    }

    // Three robots on two starts: the third keeps its offset from the first,
    // turned by the second start's angle.
    void placingOnStarts()
    {
        const QJsonArray robots{QJsonObject{{"id", 0}, {"x", 0}, {"y", 0}, {"angle", 0}},
                                QJsonObject{{"id", 1}, {"x", 100}, {"y", 0}, {"angle", 0}},
                                QJsonObject{{"id", 2}, {"x", 0}, {"y", 100}, {"angle", 0}}};
        const QJsonArray starts{QJsonObject{{"x", 500}, {"y", 500}, {"angle", 0}},
                                QJsonObject{{"x", 1000}, {"y", 1000}, {"angle", 90}}};
        const QJsonArray placed = placeRobotsOnStarts(robots, starts);
        QCOMPARE(placed.at(0).toObject().value("x").toDouble(), 500.0);
        QCOMPARE(placed.at(1).toObject().value("angle").toDouble(), 90.0);
        // The third robot stands (0, 100) from the first. Turned by 90 degrees that becomes (-100,
        // 0), and added to the second start (1000, 1000) it gives (900, 1000). The rotation may
        // leave rounding errors, hence the tolerance instead of an exact comparison.
        const QJsonObject third = placed.at(2).toObject();
        QVERIFY(qAbs(third.value("x").toDouble() - 900) < 1e-9);
        QVERIFY(qAbs(third.value("y").toDouble() - 1000) < 1e-9);
        QCOMPARE(third.value("angle").toDouble(), 90.0);
        // Without starts the robots come back unchanged.
        QCOMPARE(placeRobotsOnStarts(robots, QJsonArray()), robots);
    }

    void robotSetsRecord()
    {
        QTemporaryDir project;
        // Opening for writing creates the empty file, which must exist: restoring drops programs
        // whose file is missing.
        QFile(project.filePath("a.cpp")).open(QIODevice::WriteOnly);
        RobotSetsRecord sets;
        sets.robotSets.insert("normal", QJsonArray{QJsonObject{{"id", 0}}});
        // Of these three programs only robot 0's may reach the record. Robot 1's lies under the
        // .build folder and robot 2 has no path.
        sets.programSets["normal"].insert(0, project.filePath("a.cpp"));
        sets.programSets["normal"].insert(1, project.filePath(".build/blocks/robot-1.cpp"));
        sets.programSets["normal"].insert(2, QString());
        const QJsonObject record = robotSetsJson(sets, project.path());
        QCOMPARE(record.value("version").toInt(), 1);
        QCOMPARE(record.value("active").toString(), QString("normal"));
        QVERIFY(!record.contains("rally"));
        // The absolute path is stored relative to the project folder, so the record stays valid
        // when the project is moved.
        QCOMPARE(record.value("normal").toObject().value("programs").toArray(),
                 QJsonArray{QJsonObject({{"robot", 0}, {"file", "a.cpp"}})});

        QJsonObject stored = record;
        // There is no usable rally set to go with this mode, so restoring falls back to "normal".
        stored.insert("active", "Rally");
        QJsonObject normal = stored.value("normal").toObject();
        // Only robot 0's entry may survive. The others climb out of the project, give an absolute
        // path (refused even though it points at an existing project file) or name a file that is
        // not there.
        normal.insert("programs", QJsonArray{QJsonObject{{"robot", 0}, {"file", "a.cpp"}},
                                             QJsonObject{{"robot", 1}, {"file", "../a.cpp"}},
                                             QJsonObject{{"robot", 2}, {"file", project.filePath("a.cpp")}},
                                             QJsonObject{{"robot", 3}, {"file", "missing.cpp"}}});
        stored.insert("normal", normal);
        // A set whose robots are not an array is left out entirely, not restored as an empty set.
        stored.insert("rally", QJsonObject{{"robots", "not an array"}});
        const RobotSetsRecord back = restoreRobotSets(stored, project.path());
        QCOMPARE(back.fieldMode, QString("normal"));
        QCOMPARE(back.programSets.value("normal").keys(), QList<int>{0});
        QVERIFY(!back.robotSets.contains("rally"));
        QCOMPARE(back.robotSets.value("normal"), sets.robotSets.value("normal"));
    }

    // "Пустое поле" keeps size, robots, realism and wear; items and task go.
    void clearFieldKeepsSizeAndRobots()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        // The wall is the marker: finding it later would mean that the old items outlived the
        // clearing.
        window.placeRobots(
            {0}, QJsonArray{QJsonObject{{"type", "wall"}, {"x", 2000}, {"y", 100}, {"width", 20}, {"height", 300}}});
        QJsonObject scene = window.fieldWorld().scene();
        scene.insert("width", 3000);
        scene.insert("height", 2000);
        scene.insert("wear", 40);
        scene.insert("task", QJsonObject{{"nodes", QJsonArray()}});
        // The scene above is a local copy; the edits reach the World only through loading it back.
        window.fieldWorld().loadScene(scene);
        window.run2D().clearField();
        const QJsonObject cleared = window.fieldWorld().scene();
        QCOMPARE(cleared.value("width").toInt(), 3000);
        QCOMPARE(cleared.value("height").toInt(), 2000);
        QCOMPARE(cleared.value("wear").toInt(), 40);
        QCOMPARE(cleared.value("robots").toArray().size(), 1);
        QCOMPARE(cleared.value("training").toBool(), true);
        QVERIFY(cleared.value("task").toObject().isEmpty());
        // Looks for the wall only, so other items in the cleared field do not fail the test.
        for (const QJsonValue &item : cleared.value("items").toArray())
            QVERIFY(item.toObject().value("type").toString() != "wall");
        // Clearing also leaves the robot recorded as the normal set, which newField() can build on
        // later.
        QCOMPARE(window.run().robotSets.value("normal").size(), 1);
    }

    // Needs an empty fields folder. The list then holds a single row of text that says so, and
    // everything that would act on a chosen field is switched off.
    void noPersonalFieldsYet()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *mode = window.findChild<QComboBox *>("fieldsMode");
        auto *preset = window.findChild<QComboBox *>("fieldPreset");
        QCOMPARE(mode->currentData().toString(), QString("tasks"));
        // Index 0 is the mode of personal fields, "polygons"; changing it refills the preset box.
        mode->setCurrentIndex(0);
        QCOMPARE(preset->count(), 1);
        QCOMPARE(preset->itemText(0), QString("Пока нет сохранённых полигонов"));
        QVERIFY(!preset->isEnabled());
        QVERIFY(!window.findChild<QPushButton *>("loadFieldPreset")->isEnabled());
        QVERIFY(!window.findChild<QPushButton *>("removePersonalField")->isEnabled());
        // isHidden() reads the button's own flag, so the answer does not depend on whether the
        // window is on screen.
        QVERIFY(window.findChild<QPushButton *>("copyToPersonal")->isHidden());
        QCOMPARE(testPrompts(services).requests().size(), 0);
    }

    // The controls follow the scene: dirt rounded, a locked task field.
    void controlsFollowTheScene()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        QJsonObject scene = window.fieldWorld().scene();
        // The spin box holds whole numbers: 12.5 has to appear as 13, not be cut to 12.
        scene.insert("fieldDirt", 12.5);
        scene.insert("fieldLocked", true);
        scene.insert("fieldProfile", QJsonObject{{"mode", "tasks"}});
        window.fieldWorld().loadScene(scene);
        // The canvas lock and the boxes are checked after this explicit sync, which derives them
        // from the scene just loaded.
        window.run2D().syncFieldControls();
        QCOMPARE(window.findChild<QSpinBox *>("fieldDirt")->value(), 13);
        QVERIFY(window.findChild<Canvas *>()->isLocked());
        // fieldLocked is still true in this scene; training overrides it and opens the canvas for
        // editing.
        scene.insert("training", true);
        window.fieldWorld().loadScene(scene);
        window.run2D().syncFieldControls();
        QVERIFY(!window.findChild<Canvas *>()->isLocked());
        QVERIFY(window.findChild<QCheckBox *>("trainingCheck")->isChecked());
    }

    // The field box names the entry of the field on the view, or none; with
    // none, nothing is loaded, copied or shuffled from it.
    void fieldBoxNamesTheFieldOnTheView_data()
    {
        // "field" names the way the field gets onto the view, "mode" the expected data of the mode
        // box and "chosen" the expected row of the preset box, where -1 means no row.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("chosen");
        QTest::newRow("catalogue field loaded") << "catalogue"
                                                << "tasks" << 1;
        QTest::newRow("competition field loaded") << "competition"
                                                  << "competitions" << 2;
        QTest::newRow("scene naming an entry") << "profile"
                                               << "tasks" << 2;
        QTest::newRow("scene naming no entry") << "unknown"
                                               << "tasks" << -1;
        QTest::newRow("own field") << "own"
                                   << "tasks" << -1;
        QTest::newRow("own field with a task") << "own task"
                                               << "tasks" << -1;
        QTest::newRow("catalogue field cleared") << "cleared"
                                                 << "tasks" << -1;
        QTest::newRow("personal field") << "personal"
                                        << "polygons" << 0;
        QTest::newRow("personal field no longer on the view") << "personal gone"
                                                              << "polygons" << -1;
    }
    // Each branch brings a field onto the view in its own way, then all rows go through the same
    // checks of the two boxes, the buttons and the three actions.
    void fieldBoxNamesTheFieldOnTheView()
    {
        QFETCH(QString, field);
        QFETCH(QString, mode);
        QFETCH(int, chosen);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        auto *modes = window.findChild<QComboBox *>("fieldsMode");
        auto *preset = window.findChild<QComboBox *>("fieldPreset");
        // Some rows use index 2, so the list needs at least three entries.
        QVERIFY(preset->count() > 2);
        // Rows that expect no choice still need an entry to start from: "cleared" loads the one at
        // index 1 before emptying the field.
        const QString entry = preset->itemData(chosen < 0 ? 1 : chosen).toString();
        window.placeRobots({0});
        QJsonObject scene = window.fieldWorld().scene();
        if (field == "catalogue" || field == "cleared") {
            preset->setCurrentIndex(1);
            window.run2D().applyFieldSelection();
            QCOMPARE(window.fieldWorld().scene().value("fieldProfile").toObject().value("id").toString(), entry);
            if (field == "cleared")
                window.run2D().clearField();
        } else if (field == "competition") {
            modes->setCurrentIndex(modes->findData("competitions"));
            preset->setCurrentIndex(2);
            window.run2D().applyFieldSelection();
        } else if (field == "personal" || field == "personal gone") {
            // Saving switches the mode box to the personal fields by itself; no mode is set here.
            window.run2D().saveFieldToPersonal();
            QVERIFY(!window.project().fieldFilePath.isEmpty());
            if (field == "personal gone") {
                // Without a file path the view no longer belongs to any saved field. The mode
                // stays at "polygons", but the row that was chosen has to be dropped.
                window.project().fieldFilePath.clear();
                window.run2D().syncFieldControls();
            }
        } else {
            if (field == "profile")
                scene.insert("fieldProfile", QJsonObject{{"mode", "tasks"}, {"id", entry}});
            else if (field == "unknown")
                scene.insert("fieldProfile", QJsonObject{{"mode", "tasks"}, {"id", "noSuchField"}});
            else if (field == "own task")
                scene.insert("task", QJsonObject{{"title", "Своё задание"}});
            // For "own" the scene is loaded as it was. No syncFieldControls() follows in this
            // branch, so the boxes must follow the loading on their own.
            QVERIFY(window.fieldWorld().loadScene(scene));
        }
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QCOMPARE(modes->currentData().toString(), mode);
        QCOMPARE(preset->currentIndex(), chosen);
        // Rows of personal fields carry file paths, so there is no catalogue entry to compare
        // with.
        if (chosen >= 0 && mode != "polygons")
            QCOMPARE(preset->currentData().toString(), entry);
        QCOMPARE(window.findChild<QPushButton *>("loadFieldPreset")->isEnabled(), chosen >= 0);
        if (chosen < 0) {
            // Nothing to load, copy or vary: the field on the view stays.
            QVERIFY(!window.findChild<QPushButton *>("newFieldVariant")->isEnabled());
            const QJsonObject before = window.fieldWorld().scene();
            // Called directly because the disabled buttons would swallow a click: the actions
            // themselves must also do nothing when no row is chosen.
            window.run2D().applyFieldSelection();
            window.run2D().shuffleFieldVariant();
            window.run2D().copyFieldToPersonal();
            QCOMPARE(window.fieldWorld().scene(), before);
        }
    }

    // Unbinding empties every map of the robot, keeps the active robot and is
    // refused during a run.
    void unbindingARobotProgram()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        QTemporaryDir dir;
        const QString program = dir.filePath("a.cpp");
        QFile(program).open(QIODevice::WriteOnly);
        // Robot 0 gets an entry in each of the three maps and is the active robot as well, so both
        // the maps and the entry program have to be reset.
        window.project().programPaths.insert(0, program);
        window.project().programKinds.insert(0, ProgramLanguage::Cpp);
        window.project().sourceRoots.insert(0, dir.path());
        window.project().activeRobotId = 0;
        window.project().entryProgramPath = program;
        window.project().programLanguage = ProgramLanguage::Cpp;
        // Only the flag is set, no run is started; it is enough for the unbinding to be refused.
        window.run().simulationRunning = true;
        window.run2D().unbindRobotProgram(0);
        QVERIFY(window.project().programPaths.contains(0));
        window.run().simulationRunning = false;
        window.run2D().unbindRobotProgram(0);
        QVERIFY(window.project().programPaths.isEmpty());
        QVERIFY(window.project().programKinds.isEmpty());
        QVERIFY(window.project().sourceRoots.isEmpty());
        QCOMPARE(window.project().activeRobotId, 0);
        // The active robot has lost its program, so the project's language falls back to the one
        // with the key "field".
        QCOMPARE(programKindKey(window.project().programLanguage), QString("field"));
        QVERIFY(window.project().entryProgramPath.isEmpty());
        QVERIFY(QFile::exists(program)); // the file itself stays
    }

    void openingAFieldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ev3field") << "Поле.ev3field" << true;
        // The extension is compared without regard to case.
        QTest::newRow("JSON in capitals") << "Поле.JSON" << true;
        QTest::newRow("txt") << "Поле.txt" << false;
    }
    void openingAFieldFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        QTemporaryDir dir;
        // KV_SOURCE_DIR is joined to the path at compile time, so the test reads the example from
        // the source tree.
        QFile example(QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project/field-2d.ev3field"));
        QVERIFY(example.open(QIODevice::ReadOnly));
        const QString path = dir.filePath(name);
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(example.readAll());
        // Closing writes out the buffered data, so the window reads a complete file.
        copy.close();
        // The answer has to be queued before the call that asks for the path.
        testPrompts(services).answerText(path);
        window.run2D().openFieldFile();
        if (!opens) {
            // A recorded prompt is its title and its message joined by a line break. The refusal
            // names the accepted formats.
            QCOMPARE(testPrompts(services).texts().last(),
                     QString("Полигон\nВыбери файл полигона в формате .ev3field, .json или .xml."));
            return;
        }
        // The one request is the question for the path; a second would be an error message.
        QCOMPARE(testPrompts(services).requests().size(), 1);
        const QJsonObject scene = window.fieldWorld().scene();
        QCOMPARE(scene.value("title").toString(), QString("Первый проект: линия"));
        // The robot stands on the file's start; outside the fields folder the
        // field is not a personal one.
        QCOMPARE(scene.value("robots").toArray().size(), 1);
        QCOMPARE(scene.value("robots").toArray().first().toObject().value("x").toDouble(), 500.0);
        QVERIFY(window.project().fieldFilePath.isEmpty());
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
    }

    // "Создать" on the 2D page keeps the normal robot set's shape, its first
    // robot on the empty field's start; from the home page the field is bare.
    void newFieldKeepsTheRobotSet()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0, 1});
        // newField() takes the robots from this remembered set, so it must be recorded first.
        window.run2D().rememberRobotSet();
        // The page shown decides the outcome: from the workspace the robots are kept, from the
        // home page they are not.
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        // A lock left from the old field must not carry over, or the new one could not be edited.
        window.run().lockCheck->setChecked(true);
        window.project().projectModified = false; // nothing to save first
        window.run2D().newField();
        // The expected start is read from the built-in empty scene instead of being written out,
        // so the test holds if that scene moves it.
        const QJsonObject start = World::builtInScene("empty").value("robots").toArray().first().toObject();
        const QJsonArray robots = window.fieldWorld().scene().value("robots").toArray();
        QCOMPARE(robots.size(), 2);
        QCOMPARE(robots[0].toObject().value("x").toDouble(), start.value("x").toDouble());
        // Only the first robot is put on the start; the second keeps its distance of 400 along x,
        // which is what keeping the set's shape means.
        QCOMPARE(robots[1].toObject().value("x").toDouble(), start.value("x").toDouble() + 400);
        QCOMPARE(robots[1].toObject().value("y").toDouble(), start.value("y").toDouble());
        QVERIFY(window.fieldWorld().scene().value("training").toBool());
        QCOMPARE(window.findChild<QComboBox *>("fieldsMode")->currentData().toString(), QString("tasks"));
        QVERIFY(!window.run().lockCheck->isChecked());
        QVERIFY(!window.findChild<Canvas *>()->isLocked());
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        QVERIFY(window.project().projectModified);

        // The same remembered set, but started from the home page: now the robots and programs are
        // gone, and the project has a folder but no project file yet.
        Run2DProbe fromHome(services, nullptr, false);
        fromHome.placeRobots({0});
        fromHome.run2D().rememberRobotSet();
        fromHome.centralStack()->setCurrentIndex(MainWindow::HomePage);
        fromHome.project().projectModified = false;
        fromHome.run2D().newField();
        QVERIFY(fromHome.fieldWorld().scene().value("robots").toArray().isEmpty());
        QVERIFY(fromHome.project().projectFilePath.isEmpty());
        QVERIFY(!fromHome.project().projectFolder.isEmpty());
        QVERIFY(fromHome.project().programPaths.isEmpty());
        QCOMPARE(fromHome.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
    }

    // A field without a title is saved as "Новый полигон.xml" among the
    // personal fields; deleting it while loaded leaves an empty field.
    void personalFieldSavedAndDeleted()
    {
        QDir(fieldsFolder()).removeRecursively();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots(
            {0}, QJsonArray{QJsonObject{{"type", "wall"}, {"x", 2000}, {"y", 100}, {"width", 20}, {"height", 300}}});
        window.run2D().saveFieldToMyFields();
        const QString saved = QDir(fieldsFolder()).filePath("Новый полигон.xml");
        QVERIFY(QFileInfo(saved).isFile());
        // Comparing QFileInfo objects compares the files they point to, so a different spelling of
        // the same path does not matter.
        QCOMPARE(QFileInfo(window.project().fieldFilePath), QFileInfo(saved));
        auto *mode = window.findChild<QComboBox *>("fieldsMode");
        auto *preset = window.findChild<QComboBox *>("fieldPreset");
        QCOMPARE(mode->currentData().toString(), QString("polygons"));
        QCOMPARE(QFileInfo(preset->currentData().toString()), QFileInfo(saved));
        QCOMPARE(window.fieldWorld().scene().value("robots").toArray().size(), 1);
        QVERIFY(window.statusBar()->currentMessage().startsWith("Полигон сохранён: Новый полигон.xml"));

        // A second save of the loaded personal field writes the same file.
        window.run2D().saveFieldToPersonal();
        // Still one file: the second save reuses the loaded field's path instead of choosing a new
        // name beside it.
        QCOMPARE(QDir(fieldsFolder()).entryList(QDir::Files).size(), 1);

        // Both answers are tried: No must leave the file in place before Yes may delete it.
        testPrompts(services).answerButton(Prompts::No);
        window.run2D().removePersonalField();
        QVERIFY(QFileInfo(saved).isFile());
        testPrompts(services).answerButton(Prompts::Yes);
        window.run2D().removePersonalField();
        // The question shows the file name without its extension.
        QCOMPARE(testPrompts(services).texts().last(), QString("Полигон\nУдалить «Новый полигон»?"));
        QVERIFY(!QFileInfo(saved).exists());
        QVERIFY(window.project().fieldFilePath.isEmpty());
        // The deleted field was on the view, so its wall has to go from the scene as well as from
        // the disk.
        for (const QJsonValue &item : window.fieldWorld().scene().value("items").toArray())
            QVERIFY(item.toObject().value("type").toString() != "wall");
        QCOMPARE(preset->itemText(0), QString("Пока нет сохранённых полигонов"));
    }

    // "В мои полигоны" copies the chosen catalogue field and variant.
    void catalogFieldCopiedToPersonal()
    {
        QDir(fieldsFolder()).removeRecursively();
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        auto *mode = window.findChild<QComboBox *>("fieldsMode");
        auto *preset = window.findChild<QComboBox *>("fieldPreset");
        QCOMPARE(mode->currentData().toString(), QString("tasks"));
        // The robots' own field names no entry: the user picks one.
        QCOMPARE(preset->currentIndex(), -1);
        // Selecting a row does not load it; the copy is made from the row, not from the field on
        // the view.
        preset->setCurrentIndex(0);
        QVERIFY(!preset->currentData().toString().isEmpty());
        const QString title = preset->currentText();
        window.run2D().copyFieldToPersonal();
        QCOMPARE(testPrompts(services).requests().size(), 0);
        // The name joins the field's title and the variant number, which is read after the copy so
        // that it is the variant really saved.
        const QString saved =
            QDir(fieldsFolder())
                .filePath(title + " — вариант " + QString::number(window.project().fieldVariant) + ".xml");
        QVERIFY2(QFileInfo(saved).isFile(), qPrintable(saved));
        QCOMPARE(QFileInfo(window.project().fieldFilePath), QFileInfo(saved));
        QCOMPARE(mode->currentIndex(), 0);
        // The copy is in training mode, which keeps its canvas open for editing even if the
        // catalogue field was locked.
        QVERIFY(window.fieldWorld().scene().value("training").toBool());
        QVERIFY(window.statusBar()->currentMessage().startsWith("Создана копия: "));
        // On the personal fields there is nothing to copy.
        window.run2D().copyFieldToPersonal();
        QCOMPARE(QDir(fieldsFolder()).entryList(QDir::Files).size(), 1);
    }

    // "Редактор задания…" opens the editor on the field; its save becomes the
    // World's scene. While a run goes it does nothing.
    void editTaskThroughTheDialog()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        // The click on the button below does not return while the modal editor is open. The timer
        // is therefore set first and fires inside the editor's own event loop, where the editor is
        // the active modal widget.
        QTimer::singleShot(0, &window, [] {
            auto *editor = dynamic_cast<TaskEditor *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            // The new zone gets the id "zone1", which is looked for in the scene afterwards.
            editor->findChild<QPushButton *>("zonesTableAdd")->click();
            editor->findChild<QPushButton *>("quickAdd_reach")->click();
            auto *steps = editor->findChild<QTableWidget *>("stepsTable");
            // The new step is in row 0; its box in column 3 gets the first choice before saving.
            qobject_cast<QComboBox *>(steps->cellWidget(0, 3))->setCurrentIndex(0);
            // Saving closes the editor, which lets the click that opened it return.
            editor->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
        });
        window.findChild<QPushButton *>("editTaskButton")->click();
        const QJsonObject scene = window.fieldWorld().scene();
        QVERIFY(scene.value("task").toObject().value("nodes").isArray());
        // The zone must arrive among the field's items, not only inside the task: the editor's
        // save replaces the scene as a whole.
        bool zone = false;
        for (const QJsonValue &item : scene.value("items").toArray())
            zone = zone || item.toObject().value("id").toString() == "zone1";
        QVERIFY(zone);
        // Either sign is enough: the task's title in the browser or a status that speaks of a
        // task.
        QVERIFY(window.taskBrowserHtml().contains("Новое задание") || window.taskStatus().startsWith("Задание"));

        window.run().simulationRunning = true;
        window.run2D().editTask(); // no dialog: a modal one would hang here
        window.run().simulationRunning = false;
    }
};

// Creates the application object that the windows and the modal editor need.
QTEST_MAIN(Workspace2DFieldsTest)
#include "tst_Workspace2DFields.moc"
