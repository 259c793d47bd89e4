// The binding of field robots to their programs on the real window: making
// another robot the active one, the questions about the program in front of
// the user, the robot picker's refill, the cells tab, the saves of a
// single-file project around a run, leaving for the home page and saving a
// field under a chosen format.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "canvas/Canvas.h"
#include "connections/MemoryGrid.h"
#include "core/DefaultFolders.h"
#include "core/Prompts.h"
#include "devices/QueltaPresets.h"
#include "editor/CodeEditor.h"
#include "simulation/GraphWidget.h"
#include "web/BlocksEditor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

QStringList openTabPaths(Run2DProbe &window)
{
    QStringList paths;
    QTabWidget *tabs = window.shell().editorTabs;
    for (int i = 0; i < tabs->count(); ++i)
        paths << tabs->widget(i)->property("path").toString();
    return paths;
}

} // namespace

class Run2DBindingTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase() { useTestHome(m_home.path(), "KelvarisRun2DBinding"); }

    // A robot with a source program brings it into a code tab, unless the
    // 2D tab is in front; a circuit project never opens as source.
    void switchOpensTheProgram_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opened");
        QTest::newRow("code tab") << int(MainWindow::CodeTab) << QString("robot.cpp") << true;
        QTest::newRow("2D tab") << int(MainWindow::Simulation2DTab) << QString("robot.cpp") << false;
        QTest::newRow("circuit") << int(MainWindow::CodeTab) << QString("robot.kvcircuit") << false;
    }
    void switchOpensTheProgram()
    {
        QFETCH(int, tab);
        QFETCH(QString, name);
        QFETCH(bool, opened);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0, 1});
        QCOMPARE(window.project().activeRobotId, 0);
        const QString program = writeFile(dir.filePath(name), "int main() { return 0; }\n");
        window.project().programPaths.insert(1, program);
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        window.shell().workspaceTabs->setCurrentIndex(tab);
        window.run2D().switchActiveRobot(1);
        QCOMPARE(window.project().activeRobotId, 1);
        QCOMPARE(window.project().entryProgramPath, program);
        QCOMPARE(programKindKey(window.project().programLanguage),
                 name.endsWith(".cpp") ? QString("cpp") : QString("ino"));
        QCOMPARE(openTabPaths(window).contains(QFileInfo(program).absoluteFilePath()), opened);
    }

    // A visual robot's blocks go into the window's blocks editor: its own
    // document, else the default one of its controller; the outgoing
    // robot's document is kept for it.
    void switchCarriesTheBlocks_data()
    {
        QTest::addColumn<bool>("ownDocument");
        QTest::newRow("own document") << true;
        QTest::newRow("default document") << false;
    }
    void switchCarriesTheBlocks()
    {
        QFETCH(bool, ownDocument);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0, 1});
        QJsonObject scene = window.fieldWorld().scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject robot = robots.at(1).toObject();
        robot.insert("controller", "NXT");
        robots.replace(1, robot);
        scene.insert("robots", robots);
        QVERIFY(window.fieldWorld().loadScene(scene));
        BlocksEditor *editor = window.shell().visualEditor;
        const QJsonObject outgoing = BlocksEditor::defaultDocument("EV3");
        window.project().programKinds.insert(0, VisualKind::Blocks);
        window.project().programLanguage = VisualKind::Blocks;
        editor->setDocument(outgoing);
        QJsonObject own = BlocksEditor::defaultDocument("NXT");
        own.insert("workspace", QJsonObject{{"xml", "<xml xmlns=\"http://www.w3.org/1999/xhtml\"></xml>"}});
        window.project().programKinds.insert(1, VisualKind::Blocks);
        if (ownDocument)
            window.project().blockDocuments.insert(1, own);
        window.run2D().switchActiveRobot(1);
        QCOMPARE(programKindKey(window.project().programLanguage), QString("blocks"));
        QCOMPARE(editor->document(), ownDocument ? own : BlocksEditor::defaultDocument("NXT"));
        QCOMPARE(window.project().blockDocuments.value(0), outgoing);
        QCOMPARE(editor->isActive(), false); // the home page is in front
    }

    // No switch to an unknown robot, to the current one, or while a switch runs.
    void switchGuards_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("switching");
        QTest::newRow("unknown robot") << 7 << false;
        QTest::newRow("current robot") << 0 << false;
        QTest::newRow("switch under way") << 1 << true;
    }
    void switchGuards()
    {
        QFETCH(int, target);
        QFETCH(bool, switching);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0, 1});
        window.project().programPaths.insert(1, writeFile(dir.filePath("one.cpp"), "int main(){}\n"));
        window.project().entryProgramPath = "kept";
        window.run().switchingRobot = switching;
        window.run2D().switchActiveRobot(target);
        QCOMPARE(window.project().activeRobotId, 0);
        QCOMPARE(window.project().entryProgramPath, QString("kept"));
    }

    // The platform and language of the program in front: the code tab's
    // program speaks for itself, the chosen robot otherwise.
    void questionsFollowTheCodeTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("language");
        QTest::newRow("code tab") << int(MainWindow::CodeTab) << QString("quelta") << QString("python");
        QTest::newRow("2D tab") << int(MainWindow::Simulation2DTab) << QString("ev3") << QString("cpp");
    }
    void questionsFollowTheCodeTab()
    {
        QFETCH(int, tab);
        QFETCH(QString, platform);
        QFETCH(QString, language);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0});
        QJsonObject scene = window.fieldWorld().scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject quelta = createQueltaRobot("T2", "t2-standard", 1);
        quelta.insert("x", 1500);
        quelta.insert("y", 1000);
        robots.append(quelta);
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(0);
        const QString program = writeFile(dir.filePath("t2.py"), "print(1)\n");
        window.project().programPaths.insert(1, program);
        QVERIFY(window.code().openSource(program, QString()));
        QCOMPARE(window.project().activeRobotId, 1); // the program's tab brings its robot
        window.run2D().switchActiveRobot(0);         // the user chooses the other one
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        window.shell().workspaceTabs->setCurrentIndex(tab);
        QCOMPARE(window.project().activeRobotId, 0);
        QVERIFY(window.run2D().currentPlatform() == robotPlatformOf(platform));
        QCOMPARE(programLanguageKey(window.run2D().currentCodeLanguage()), language);
    }

    // A Python program is judged by the text of its open editor, not the
    // file on disk.
    void pythonMatchReadsTheOpenEditor_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("editorText");
        QTest::addColumn<bool>("matches");
        QTest::newRow("editor brings SPIKE imports") << QByteArray("import ev3\n") << QString("import hub\n") << false;
        QTest::newRow("editor mends the imports") << QByteArray("import hub\n") << QString("import ev3\n") << true;
    }
    void pythonMatchReadsTheOpenEditor()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, editorText);
        QFETCH(bool, matches);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0});
        const QString program = writeFile(dir.filePath("robot.py"), file);
        window.project().programPaths.insert(0, program);
        window.project().programKinds.insert(0, ProgramLanguage::Python);
        QVERIFY(window.code().openSource(program, QString()));
        auto *editor = qobject_cast<CodeEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        editor->setSourceText(editorText);
        QCOMPARE(window.run2D().robotProgramMatches(0, program), matches);
    }

    // The current robot's in-memory blocks are the editor's live document.
    void visualMatchReadsTheLiveDocument_data()
    {
        QTest::addColumn<QString>("editorController");
        QTest::addColumn<QString>("storedController");
        QTest::addColumn<bool>("matches");
        QTest::newRow("editor fits") << QString("EV3") << QString("NXT") << true;
        QTest::newRow("editor does not fit") << QString("NXT") << QString("EV3") << false;
    }
    void visualMatchReadsTheLiveDocument()
    {
        QFETCH(QString, editorController);
        QFETCH(QString, storedController);
        QFETCH(bool, matches);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        window.project().programKinds.insert(0, VisualKind::Blocks);
        window.project().blockDocuments.insert(0, BlocksEditor::defaultDocument(storedController));
        window.shell().visualEditor->setDocument(BlocksEditor::defaultDocument(editorController));
        QCOMPARE(window.run2D().robotProgramMatches(0, QString()), matches);
    }

    // The refill lists an unnamed robot as "EV3", keeps the chosen robot and
    // leaves a field selection of a live robot alone; while a project loads
    // nothing is switched.
    void refillOfThePicker()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0, 1, 2});
        QJsonObject scene = window.fieldWorld().scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject unnamed = robots.at(1).toObject();
        unnamed.insert("name", "");
        robots.replace(1, unnamed);
        scene.insert("robots", robots);
        QVERIFY(window.fieldWorld().loadScene(scene));
        window.shell().canvas->setSelectedRobot(2);
        window.run2D().refreshRobotSelector(1);
        QComboBox *picker = window.run().robotPicker;
        QCOMPARE(picker->itemText(1), QString("EV3"));
        QCOMPARE(picker->currentData().toInt(), 1);
        QCOMPARE(window.project().activeRobotId, 1);
        QCOMPARE(window.shell().canvas->selectedRobot(), 2);

        robots.removeAt(2);
        scene.insert("robots", robots);
        QVERIFY(window.fieldWorld().loadScene(scene));
        window.project().loadingProject = true;
        window.run2D().refreshRobotSelector(0);
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->currentData().toInt(), 0);
        QCOMPARE(window.project().activeRobotId, 1); // loading: no switch
    }

    // An edit in the cells tab stores the cells in a robot without a program
    // and marks the project; during a run it changes nothing.
    void cellEdits_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("idle") << false;
        QTest::newRow("running") << true;
    }
    void cellEdits()
    {
        QFETCH(bool, running);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QJsonObject scene = World::builtInScene("empty");
        QJsonObject quelta = createQueltaRobot("T2", "t2-standard", 0);
        quelta.insert("x", 1500);
        quelta.insert("y", 1000);
        scene.insert("robots", QJsonArray{quelta});
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(0);
        window.code().updateRobotMemoryTab();
        MemoryGrid *grid = window.run().robotMemoryGrid;
        QVERIFY(grid->isEnabled());
        window.project().projectModified = false;
        window.run().simulationRunning = running;
        QLineEdit *cell = grid->findChildren<QLineEdit *>().value(0);
        QVERIFY(cell);
        cell->setText("42");
        QTest::keyClick(cell, Qt::Key_Return);
        window.run().simulationRunning = false;
        const QJsonObject cells = window.fieldWorld().robot(0).value("cells").toObject();
        QCOMPARE(cells.value("1").toDouble(), running ? 0.0 : 42.0);
        QCOMPARE(window.project().projectModified, !running);
    }

    // A single-file project is written back before a build or a start goes
    // on; a project in folder form is not.
    void bundleSavedBeforeBuildAndStart_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("folderForm");
        QTest::newRow("build") << false << false;
        QTest::newRow("start") << true << false;
        QTest::newRow("start, folder form") << true << true;
    }
    void bundleSavedBeforeBuildAndStart()
    {
        QFETCH(bool, start);
        QFETCH(bool, folderForm);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0});
        window.project().projectFolder = dir.path();
        window.project().projectFilePath = dir.filePath("lesson.kelvaris");
        window.project().folderProject = folderForm;
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        if (start)
            window.run2D().start2DSimulation();
        else
            window.run2D().buildFor2D();
        QCOMPARE(QFile::exists(dir.filePath("lesson.kelvaris")), !folderForm);
        // No program: the command then stops with its own box.
        const QList<Prompts::Request> requests = testPrompts(services).requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().text, QString("Создай или открой программу."));
    }

    // A robot taken over from another project whose blocks cannot be read
    // stops the start with a warning.
    void addedRobotBlocksStopTheStart()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0, 1});
        window.project().programKinds.insert(1, VisualKind::Blocks);
        window.project().blockFiles.insert(1, dir.filePath("missing.qlblocks"));
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        window.run2D().start2DSimulation();
        const QList<Prompts::Request> requests = testPrompts(services).requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().title, QString("Блоки добавленного робота"));
        QVERIFY(!requests.first().text.isEmpty());
        QVERIFY(!window.run().launchAfterBuild);
    }

    // A launch clears the value plots; the panel feeds them while the clock runs.
    void plotsFollowTheRun()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        GraphWidget *graph = window.shell().graphWidget;
        QVERIFY(graph);
        window.run2D().refreshTaskPanel();
        QVERIFY(graph->channelNames().isEmpty()); // the clock stands
        window.run2D().setSimulationRunning(true);
        window.run2D().refreshTaskPanel();
        QVERIFY(graph->channelNames().contains("EV3 1 / Энкодер A"));
        window.run2D().setSimulationRunning(false);
        window.run2D().launchSimulationPrograms(); // nothing to run: the plots are still cleared
        QVERIFY(graph->channelNames().isEmpty());
    }

    // "На главную" on a schematic page only shows the home page; on the
    // Arduino page that page closes itself. Neither closes the project.
    void homeFromAnotherPage_data()
    {
        QTest::addColumn<bool>("arduino");
        QTest::newRow("schematic page") << false;
        QTest::newRow("Arduino page") << true;
    }
    void homeFromAnotherPage()
    {
        QFETCH(bool, arduino);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.project().projectOpen = true;
        if (arduino) {
            QVERIFY(!writeFile(m_home.filePath("arduino-sdk/KELVARIS_BUNDLED_SDK.json"), "{}").isEmpty());
            window.arduinoPage().showArduinoWorkspace(QString(), false);
            QVERIFY(window.shell().centralStack->currentIndex() > MainWindow::WorkspacePage);
        } else {
            window.arduinoPage().showSchematicEditor(QString());
        }
        window.home().goHome();
        QCOMPARE(window.shell().centralStack->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
        QVERIFY(window.project().projectOpen);
    }

    // The field is saved from the fields folder; the QUELTA entry writes the
    // scene XML even when the name has no suffix.
    void saveFieldAsFollowsTheFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("QUELTA without suffix")
            << QString("field") << QString("Полигон QUELTA (*.xml)") << QString("field.xml");
        QTest::newRow("EV3 without suffix")
            << QString("field") << QString("Полигон EV3 (*.ev3field)") << QString("field.ev3field");
        QTest::newRow("xml name, EV3 entry")
            << QString("field.XML") << QString("Полигон EV3 (*.ev3field)") << QString("field.XML");
    }
    void saveFieldAsFollowsTheFilter()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({0});
        testPrompts(services).answerSave(dir.filePath(name), filter);
        window.run2D().saveFieldAs();
        QCOMPARE(testPrompts(services).requests().size(), 1);
        QCOMPARE(testPrompts(services).requests().first().directory, QDir(fieldsFolder()).filePath("Полигон"));
        QVERIFY(QFileInfo(fieldsFolder()).isDir());
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(64).trimmed();
        QCOMPARE(head.startsWith("<"), written.endsWith("xml", Qt::CaseInsensitive));
    }

    // A catalogue field is framed around the robots as they stand on it,
    // also one far from the others.
    void catalogueFieldFramesItsRobots()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0, 1, 2});
        QJsonObject scene = window.fieldWorld().scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject far = robots.at(2).toObject();
        far.insert("x", 2900);
        far.insert("y", 1900);
        robots.replace(2, far);
        scene.insert("robots", robots);
        QVERIFY(window.fieldWorld().loadScene(scene));
        auto *mode = window.findChild<QComboBox *>("fieldsMode");
        QVERIFY(mode->currentIndex() != 0);
        // The robots' own field names no entry; the first one is chosen and loaded.
        auto *preset = window.findChild<QComboBox *>("fieldPreset");
        QCOMPARE(preset->currentIndex(), -1);
        preset->setCurrentIndex(0);
        window.run2D().applyFieldSelection();
        QCOMPARE(testPrompts(services).requests().size(), 0);
        const QJsonObject field = window.fieldWorld().scene();
        QCOMPARE(field.value("fieldProfile").toObject().value("id").toString(), preset->itemData(0).toString());
        QCOMPARE(preset->currentIndex(), 0);
        const QRectF frame(field.value("fieldOriginX").toDouble(), field.value("fieldOriginY").toDouble(),
                           field.value("width").toDouble(), field.value("height").toDouble());
        QVERIFY(frame.width() < 8000);
        for (const QJsonValue &robot : field.value("robots").toArray()) {
            const QPointF at(robot.toObject().value("x").toDouble(), robot.toObject().value("y").toDouble());
            QVERIFY2(frame.contains(at), qPrintable(QString("%1,%2").arg(at.x()).arg(at.y())));
        }
    }

    // Removing the current robot's program leaves the blocks editor idle.
    void unbindDeactivatesTheBlocksEditor()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        window.project().programKinds.insert(0, VisualKind::Blocks);
        window.project().programLanguage = VisualKind::Blocks;
        window.shell().visualEditor->setActive(true);
        window.run2D().unbindRobotProgram(0);
        QVERIFY(!window.shell().visualEditor->isActive());
        QCOMPARE(programKindKey(window.project().programLanguage), QString("field"));
    }
};

QTEST_MAIN(Run2DBindingTest)
#include "tst_Run2DBinding.moc"
