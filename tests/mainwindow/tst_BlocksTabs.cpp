// Block and flowchart programs on the real window (offscreen, no page
// loaded): opening them into blocks tabs, the tabs' page requests, the
// blocks editor in view, generated programs of block robots, the flowchart
// menus, new flowchart files and the window's web pages.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "builds/T2cBuilder.h"
#include "core/DefaultFolders.h"
#include "core/Prompts.h"
#include "devices/VexPresets.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Creates the parent folders, then overwrites the file with indented JSON. The path comes back as
// it was given, so a call can be nested in openBlocks(); an empty string means the file could not
// be opened.
QString write(const QString &path, const QJsonObject &document)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(document).toJson());
    return path;
}

// Documents as the editor's own defaults make them (C++ for EV3 flowcharts,
// Python for Quelta ones).
QJsonObject blocks(const QString &controller)
{
    // The tests compare open tabs and saved files with this same default, so a default document
    // has to pass through opening and saving unchanged.
    return BlocksEditor::defaultDocument(controller);
}

QJsonObject diagram(const QString &controller)
{
    return BlocksEditor::defaultDiagram(controller, QString());
}

// Speaks for the (absent) page: its program with the given code and
// errors, sent at the editor's current document revision.
bool pageSends(BlocksEditor *editor, const QString &code, const QJsonArray &errors)
{
    // The test does not know the editor's revision, so it tries 0, 1, 2 and on until a message is
    // taken. Success is read back from the editor as the same code and the same number of errors;
    // the error texts are not compared.
    for (int revision = 0; revision < 10000; ++revision) {
        editor->handleMessage(QJsonObject{{"type", "change"},
                                          {"revision", QString::number(revision)},
                                          {"project", editor->document()},
                                          {"code", code},
                                          {"errors", errors}});
        if (editor->generatedCode() == code && editor->errors().size() == errors.size())
            return true;
    }
    // No revision below 10000 was taken. Callers must check this result, or they would go on with
    // an editor that holds no program.
    return false;
}

// Identifies the file behind a path, so that a test can tell a replaced file from one left alone.
// The result is 0 when stat() fails, so a caller checks for 0 before it compares two results.
ino_t inode(const QString &path)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// Each test function, and each data row of one, gets a fresh window and fresh scripted prompts
// from init(). The tests then act as the user or the page would, by calling the blocks controller
// or emitting an editor's signals, and read the outcome from tabs, project state, prompts and
// files.
class BlocksTabsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    // Shared by the whole class and not emptied between tests: files of earlier rows are still
    // there, so a test writes what it needs first and one that must see an untouched folder makes
    // its own QTemporaryDir.
    QTemporaryDir files;
    QTemporaryDir noEditors; // no page files: the tabs never load a page here
    // Lives from init() to cleanup(), so a pointer to a tab or an editor must not be kept from one
    // row to the next.
    std::unique_ptr<Run2DProbe> window;
    Services services;

    // The prompts belong to the current services. They start empty for each row, which is why
    // tests can check the exact number of requests without clearing them first.
    ScriptedPrompts &prompts() { return testPrompts(services); }
    QTabWidget *tabs() { return window->shell().editorTabs; }
    // Null when there is no tab at that index or its widget is not a blocks editor, so tests
    // verify the result before they use it.
    BlocksEditor *tab(int i) { return qobject_cast<BlocksEditor *>(tabs()->widget(i)); }

private slots:
    // The test home is set before the first window exists, so that settings and folders of the
    // real user are not touched by building one. The editor folder is an empty temporary one.
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisBlocksTabs");
        BlocksEditor::setEditorDirectoryForTests(noEditors.path());
    }

    void init()
    {
        // New services for each row mean that answers or requests left by a failed row cannot leak
        // into the next one.
        services = testServices();
        window = std::make_unique<Run2DProbe>(services, nullptr, false);
        // Index 1 is the workspace and 0 the home page. Flowcharts and the 3D simulation count as
        // in view only in the workspace, so most tests start there.
        window->shell().centralStack->setCurrentIndex(1);
    }
    // The window goes here, before the next init() replaces the services it was built with, and
    // also when a row has failed.
    void cleanup() { window.reset(); }

    // The rows cover two kinds of refusal: a path that gives no readable file ends silently, while
    // a file that was read but does not fit ends in one message box.
    void openRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("message"); // empty: refused without a box
        QTest::newRow("relative") << u"rel"_s << blocks(u"EV3"_s) << QString() << QString();
        QTest::newRow("missing") << u"missing"_s << QJsonObject() << QString() << QString();
        // The file is an EV3 program and the caller asks for NXT; the request does not override
        // what the document says.
        QTest::newRow("other controller")
            << u"a.qlblocks"_s << blocks(u"EV3"_s) << u"NXT"_s << u"Программа предназначена для другого контроллера."_s;
        // No controller is asked for here, so the missing key in the document is enough for the
        // refusal.
        QJsonObject bare = blocks(u"EV3"_s);
        bare.remove(u"controller"_s);
        QTest::newRow("no controller") << u"a.qlblocks"_s << bare << QString()
                                       << u"Программа предназначена для другого контроллера."_s;
        // The suffix promises blocks and the content is a flowchart, so the two are checked
        // against each other and the suffix alone does not decide.
        QTest::newRow("flowchart in a block file") << u"a.qlblocks"_s << diagram(u"EV3"_s) << QString()
                                                   << u"Расширение файла не соответствует формату программы."_s;
    }
    void openRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, document);
        QFETCH(QString, controller);
        QFETCH(QString, message);
        QString path = files.filePath(name);
        // The file really exists in the temporary folder, but the folder and its slash are cut off
        // the path, which leaves rel.qlblocks. So the refusal is about the relative path, not
        // about a missing file.
        if (name == u"rel")
            path = write(path + u".qlblocks"_s, document).mid(files.path().size() + 1);
        else if (!document.isEmpty())
            write(path, document);
        window->blocks().openBlocks(path, controller);
        // Whatever the reason, a refused program must leave no tab behind.
        QCOMPARE(tabs()->count(), 0);
        if (message.isEmpty()) {
            QVERIFY(prompts().requests().isEmpty());
            return;
        }
        QCOMPARE(prompts().requests().size(), 1);
        QCOMPARE(prompts().requests().first().title, u"Программа из блоков"_s);
        QCOMPARE(prompts().requests().first().text, message);
    }

    void oneTabPerFileAndItsForms()
    {
        const QString program = write(files.filePath(u"drive.qlblocks"_s), blocks(u"EV3"_s));
        window->blocks().openBlocks(program, QString());
        // The second call names the controller and the first did not; the tab is found by its
        // file, so the count stays at one.
        window->blocks().openBlocks(program, u"EV3"_s);
        QCOMPARE(tabs()->count(), 1);
        BlocksEditor *editor = tab(0);
        QVERIFY(editor);
        QCOMPARE(tabs()->tabText(0), u"drive.qlblocks"_s);
        // The path is kept in absolute form; saving, exporting and the lookup of an open file all
        // depend on being able to match it.
        QCOMPARE(editor->property("path").toString(), QFileInfo(program).absoluteFilePath());
        // Block programs are always 3D-model tabs.
        QCOMPARE(editor->property("scene3D").toBool(), true);
        QCOMPARE(editor->property("controller3D").toString(), u"EV3"_s);
        // The document as last saved is kept beside the one being edited; right after opening it
        // equals the file's content.
        QCOMPARE(editor->property("savedBlockProject").toJsonObject(), blocks(u"EV3"_s));
        QCOMPARE(window->shell().workspaceTabs->currentIndex(), int(MainWindow::CodeTab));
        // Stands in for an edit on the page. The star in the tab title and the modified3D property
        // have to change together, since the title is for the user and the property for the code.
        emit editor->workspaceChanged();
        QCOMPARE(tabs()->tabText(0), u"drive.qlblocks *"_s);
        QVERIFY(editor->property("modified3D").toBool());

        // A flowchart is a 2D tab until it is opened for the 3D model.
        const QString flow = write(files.filePath(u"line.kvdiagram"_s), diagram(u"EV3"_s));
        window->blocks().openBlocks(flow, QString());
        QCOMPARE(tabs()->count(), 2);
        BlocksEditor *chart = tab(1);
        QCOMPARE(tabs()->currentWidget(), chart);
        QCOMPARE(chart->property("scene3D").toBool(), false);
        QVERIFY(!chart->property("controller3D").isValid());
        // The third argument asks for the 3D model. The tab already open for this file is switched
        // over in place: the count stays at 2 and the same editor now carries a controller.
        window->blocks().openBlocks(flow, u"EV3"_s, true);
        QCOMPARE(tabs()->count(), 2);
        QCOMPARE(chart->property("scene3D").toBool(), true);
        QCOMPARE(chart->property("controller3D").toString(), u"EV3"_s);
        QVERIFY(prompts().requests().isEmpty());
    }

    // The three flags are independent answers about one tab. An EV3 flowchart is both an EV3
    // editor and a flowchart, a W2 flowchart is both native and a flowchart, and W1 or IQ2 blocks
    // are none of the three.
    void editorInView_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("ev3");
        QTest::addColumn<bool>("native");
        QTest::addColumn<bool>("flowchart");
        QTest::newRow("EV3 blocks") << blocks(u"EV3"_s) << u".qlblocks"_s << true << false << false;
        QTest::newRow("T2 blocks") << blocks(u"T2"_s) << u".qlblocks"_s << false << true << false;
        QTest::newRow("T3 blocks") << blocks(u"T3"_s) << u".qlblocks"_s << false << true << false;
        QTest::newRow("W1 blocks") << blocks(u"W1"_s) << u".qlblocks"_s << false << false << false;
        QTest::newRow("IQ2 blocks") << blocks(u"IQ2"_s) << u".qlblocks"_s << false << false << false;
        QTest::newRow("EV3 flowchart") << diagram(u"EV3"_s) << u".kvdiagram"_s << true << false << true;
        QTest::newRow("W2 flowchart") << diagram(u"W2"_s) << u".kvdiagram"_s << false << true << true;
    }
    void editorInView()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, suffix);
        QFETCH(bool, ev3);
        QFETCH(bool, native);
        QFETCH(bool, flowchart);
        window->blocks().openBlocks(write(files.filePath(u"p"_s + suffix), document), QString());
        BlocksEditor *editor = tab(0);
        QVERIFY(editor);
        // Each accessor gives either this very editor or something else, so comparing pointers
        // checks both the match and the refusal.
        QCOMPARE(window->blocks().currentEv3BlocksEditor() == editor, ev3);
        QCOMPARE(window->blocks().currentQlNativeBlocksEditor() == editor, native);
        // The Ql and the Quelta accessor must agree for each of these documents, hence the same
        // expected flag.
        QCOMPARE(window->blocks().currentQueltaNativeBlocksEditor() == editor, native);
        QCOMPARE(window->blocks().currentDiagramEditor() == editor, flowchart);
        // The comparison above would also hold if another editor came back for a row with ev3
        // false; this one asks for null.
        QCOMPARE(window->blocks().currentEv3BlocksEditor() == nullptr, !ev3);
        // Away from the code page nothing is in view; a flowchart needs the workspace.
        window->shell().workspaceTabs->setCurrentIndex(MainWindow::Simulation2DTab);
        QVERIFY(!window->blocks().currentEv3BlocksEditor() && !window->blocks().currentQlNativeBlocksEditor()
                && !window->blocks().currentDiagramEditor());
        window->shell().workspaceTabs->setCurrentIndex(MainWindow::CodeTab);
        window->shell().centralStack->setCurrentIndex(0);
        // The code tab is current again, so the home page alone is what hides the flowchart.
        QVERIFY(!window->blocks().currentDiagramEditor());
    }

    // Two tabs report a successful check, but the status bar may speak only for the one the user
    // is looking at.
    void checkInA3DTabOnlyWhenCurrent()
    {
        window->blocks().openBlocks(write(files.filePath(u"a.qlblocks"_s), blocks(u"EV3"_s)), QString());
        window->blocks().openBlocks(write(files.filePath(u"b.kvdiagram"_s), diagram(u"EV3"_s)), u"EV3"_s, true);
        // The tab opened last is current, so this signal comes from a tab in the background and
        // must leave the status bar empty.
        emit tab(0)->compileRequested(u"int main() {}"_s);
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
        emit tab(1)->compileRequested(u"int main() {}"_s);
        QCOMPARE(window->statusBar()->currentMessage(), u"Блок-схема проверена. Запуск доступен в 3D-модели."_s);
        // The same signal that was ignored above now counts, because its tab has become current.
        // The wording changes from flowchart to blocks with the tab's kind.
        tabs()->setCurrentIndex(0);
        emit tab(0)->compileRequested(u"int main() {}"_s);
        QCOMPARE(window->statusBar()->currentMessage(),
                 u"Программа из блоков проверена. Запуск доступен в 3D-модели."_s);
    }

    // The generated file's suffix follows the controller and its language. IQ2 with Python gives
    // .py, IQ1 with the same setting still gives .cpp, and NXT gives .nxc.
    void blockProgramPath_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("codeLanguage");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("expected");
        QTest::newRow("EV3") << u"EV3"_s << QString() << false << u".build/blocks/robot-2.cpp"_s;
        QTest::newRow("IQ2 python") << u"IQ2"_s << u"python"_s << false << u".build/blocks/robot-2.py"_s;
        QTest::newRow("IQ1 python") << u"IQ1"_s << u"python"_s << false << u".build/blocks/robot-2.cpp"_s;
        QTest::newRow("NXT") << u"NXT"_s << QString() << false << u".build/blocks/robot-2.nxc"_s;
        // A draft project gets a folder for each robot and a file named Untitled in it, where
        // other projects get robot-2 as the file name itself.
        QTest::newRow("draft") << u"EV3"_s << QString() << true << u".build/blocks/robot-2/Untitled.cpp"_s;
    }
    void blockProgramPath()
    {
        QFETCH(QString, controller);
        QFETCH(QString, codeLanguage);
        QFETCH(bool, draft);
        QFETCH(QString, expected);
        // The base robot is only a shape that the world accepts; its id and controller are
        // overwritten just below, so the NXT row starts from an EV3 robot.
        QJsonObject robot =
            controller.startsWith(u"IQ"_s) ? vexStandardRobot(controller, 0) : World::defaultEv3Robot(2);
        robot.insert("id", 2);
        robot.insert("controller", controller);
        QJsonObject scene = World::builtInScene(u"empty"_s);
        scene.insert("robots", QJsonArray{robot});
        window->fieldWorld().loadScene(scene);
        ProjectState &project = window->project();
        project.projectFolder = files.path();
        project.blockFiles.insert(2, files.filePath(u"Untitled.qlblocks"_s));
        QJsonObject document = blocks(controller);
        if (!codeLanguage.isEmpty())
            document.insert("codeLanguage", codeLanguage);
        project.blockDocuments.insert(2, document);
        // Lying under the drafts folder is what makes the project a draft here; the project folder
        // stays the temporary one, so the expected path is still relative to it.
        if (draft)
            project.projectFilePath = draftsFolder() + u"/draft-1/Untitled/Untitled.kelvaris"_s;
        // Guards the setup: if loading the scene changed the robot's controller, the path below
        // would be checked for the wrong one.
        QCOMPARE(window->fieldWorld().robot(2).value("controller").toString(), controller);
        QCOMPARE(window->blocks().blockProgramPath(2), QDir(files.path()).filePath(expected));
    }

    void preparedProgramsAreWrittenOnce()
    {
        // Robot 0 stays without a block file and robot 2 gets one later, so the two places for a
        // generated program are tested side by side.
        window->placeRobots({0, 2});
        ProjectState &project = window->project();
        project.projectFolder = files.path();
        // Nothing to run: a line in the output, nothing written.
        QVERIFY(!window->blocks().prepareBlockProgram(0, u" \n\t\n"_s));
        QVERIFY(window->output().contains(u"В программе нет исполняемых блоков."_s));
        QVERIFY(project.programPaths.isEmpty());

        // No block file and no program: a program of its own in the project.
        QVERIFY(window->blocks().prepareBlockProgram(0, u"int main() {}\n"_s));
        const QString own = files.filePath(u"block_program_0.cpp"_s);
        QCOMPARE(project.programPaths.value(0), own);
        QVERIFY(project.projectFiles.contains(own));
        const ino_t first = inode(own);
        QVERIFY(first != 0);
        QVERIFY(window->blocks().prepareBlockProgram(0, u"int main() {}\n"_s));
        // An unchanged program leaves the file alone. The inode shows it without waiting for a new
        // timestamp, since a changed program is put in place as a new file, as the check after the
        // next call confirms.
        QCOMPARE(inode(own), first);
        QVERIFY(window->blocks().prepareBlockProgram(0, u"int main() { return 1; }\n"_s));
        QVERIFY(inode(own) != first);
        // Three successful calls were made for this file, and it must still be listed in the
        // project once.
        QCOMPARE(project.projectFiles.count(own), 1);

        // A robot with a block file gets its generated file under .build, kept out of the project.
        project.blockFiles.insert(2, files.filePath(u"two.qlblocks"_s));
        QVERIFY(window->blocks().prepareBlockProgram(2, u"int main() {}\n"_s));
        const QString built = files.filePath(u".build/blocks/robot-2.cpp"_s);
        QCOMPARE(project.programPaths.value(2), built);
        QVERIFY(QFile::exists(built));
        QVERIFY(!project.projectFiles.contains(built));
    }

    // A robot's own source folder takes its generated program only when it
    // lies inside the project; otherwise the program goes to the project folder.
    void generatedProgramStaysInTheProject_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("used");
        QTest::newRow("inside") << u"inside"_s << true;
        QTest::newRow("outside") << u"outside"_s << false;
        QTest::newRow("link to outside") << u"link"_s << false;
    }
    // Two temporary folders are used so that a file written outside the project can be seen by
    // name.
    void generatedProgramStaysInTheProject()
    {
        QFETCH(QString, root);
        QFETCH(bool, used);
        QTemporaryDir project;
        QTemporaryDir elsewhere;
        QString folder;
        if (root == u"inside"_s) {
            folder = project.filePath(u"src"_s);
            QVERIFY(QDir().mkpath(folder));
        } else if (root == u"outside"_s) {
            folder = elsewhere.path();
        } else {
            folder = project.filePath(u"src"_s);
            // The link's own path lies inside the project while the folder it leads to does not,
            // so comparing path text would accept it; the target has to be resolved.
            QVERIFY(QFile::link(elsewhere.path(), folder));
        }
        window->placeRobots({0});
        ProjectState &state = window->project();
        state.projectFolder = project.path();
        state.sourceRoots.insert(0, folder);
        QVERIFY(window->blocks().prepareBlockProgram(0, u"int main() {}\n"_s));
        const QString expected = QDir(used ? folder : project.path()).filePath(u"block_program_0.cpp"_s);
        QCOMPARE(state.programPaths.value(0), expected);
        QVERIFY(QFile::exists(expected));
        // The main point of the outside and link rows: the program must not appear in the other
        // folder, even as an extra copy.
        QVERIFY(!QFile::exists(QDir(elsewhere.path()).filePath(u"block_program_0.cpp"_s)));
    }

    // Two conditions must hold together: the project's program kind is visual, and a robot is
    // active. The last two rows break one of them each.
    void currentBlockProgramNeedsAVisualRobot_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("robot");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("blocks") << u"blocks"_s << 0 << true;
        QTest::newRow("flowchart") << u"diagram"_s << 0 << true;
        QTest::newRow("text program") << u"cpp"_s << 0 << false;
        QTest::newRow("no robot") << u"blocks"_s << -1 << false;
    }
    void currentBlockProgramNeedsAVisualRobot()
    {
        QFETCH(QString, language);
        QFETCH(int, robot);
        QFETCH(bool, prepared);
        window->placeRobots({0});
        ProjectState &project = window->project();
        project.projectFolder = files.path();
        project.programLanguage = programKindOf(language);
        project.activeRobotId = robot;
        QCOMPARE(window->blocks().prepareCurrentBlockProgram(u"int main() {}\n"_s), prepared);
        // A refusal must also leave no program bound to the robot, so the same flag is checked
        // against the project state.
        QCOMPARE(project.programPaths.contains(0), prepared);
    }

    void flowchartPreparationFailures_data()
    {
        QTest::addColumn<QString>("robotController");
        QTest::addColumn<QString>("message");
        QTest::newRow("other controller") << u"NXT"_s << u"Программа предназначена для другого контроллера."_s;
        // Without a page nothing was generated, so nothing can be written.
        QTest::newRow("nothing generated") << u"EV3"_s << u"Не удалось подготовить блок-схему к сборке."_s;
    }
    void flowchartPreparationFailures()
    {
        QFETCH(QString, robotController);
        QFETCH(QString, message);
        window->placeRobots({0});
        ProjectState &project = window->project();
        project.projectFolder = files.path();
        // Only the binding is made; a file of this name is not needed. The test is about whether a
        // failed preparation drops the robot's earlier program.
        project.programPaths.insert(0, files.filePath(u"stale.cpp"_s));
        // This editor is in no tab and has no page, so it holds a document but no generated code.
        // That is what leads the EV3 row to the second message.
        BlocksEditor editor;
        editor.setDocument(diagram(u"EV3"_s));
        QJsonObject robot = window->fieldWorld().robot(0);
        // The change is made in a copy of the robot's description and passed to the call; the
        // robot in the field world keeps its controller.
        robot.insert("controller", robotController);
        QString error;
        QVERIFY(!window->blocks().prepareDiagramProgram(0, &editor, robot, &error));
        QCOMPARE(error, message);
        // A stale program cannot run.
        QVERIFY(!project.programPaths.contains(0));
    }

    // Both must hold for the 3D simulation to count as active with water: the scene is set to
    // water and the workspace is on show. The code tab need not be left for it.
    void waterSimulation_data()
    {
        QTest::addColumn<bool>("water");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("active");
        QTest::newRow("water in the workspace") << true << 1 << true;
        QTest::newRow("water on the home page") << true << 0 << false;
        QTest::newRow("land") << false << 1 << false;
    }
    void waterSimulation()
    {
        QFETCH(bool, water);
        QFETCH(int, page);
        QFETCH(bool, active);
        Simulation3DPage *scene = window->shell().simulation3DPage;
        QVERIFY(scene);
        // Makes sure the page that the shell hands out is the one in the 3D tab, so that setting
        // water on it is setting it on what the window uses.
        QCOMPARE(window->shell().workspaceTabs->widget(MainWindow::Simulation3DTab), scene);
        scene->setWaterOnly(water);
        window->shell().centralStack->setCurrentIndex(page);
        QCOMPARE(window->blocks().isSimulation3DActive(), active);
    }

    // The menu here is built by hand. The controller finds it by its object name and recognises
    // the actions by their diagramMenuAction property, so both strings are part of the contract.
    void flowchartMenus()
    {
        QMenu *menu = new QMenu(window.get());
        menu->setObjectName(u"projectDiagramMenu"_s);
        QMap<QString, QAction *> actions;
        for (const char *key : {"toggleCode", "exportPython", "exportCpp", "undo", "saveSubprogramFile"}) {
            QAction *action = menu->addAction(QString::fromLatin1(key));
            action->setProperty("diagramMenuAction", QString::fromLatin1(key));
            actions.insert(QString::fromLatin1(key), action);
        }
        window->blocks().updateDiagramMenu();
        // With no flowchart in view the whole menu is hidden, and its actions are both hidden and
        // disabled so that a shortcut cannot reach them.
        QVERIFY(!menu->menuAction()->isVisible());
        for (QAction *action : actions)
            QVERIFY(!action->isVisible() && !action->isEnabled());

        window->blocks().openBlocks(write(files.filePath(u"c.kvdiagram"_s), diagram(u"EV3"_s)), QString());
        window->blocks().updateDiagramMenu();
        QVERIFY(menu->menuAction()->isVisible());
        QCOMPARE(actions["toggleCode"]->text(), u"Показать C++ блок-схемы"_s);
        // An EV3 default flowchart generates C++, so one export is offered and the other hidden.
        QVERIFY(actions["exportCpp"]->isVisible() && !actions["exportPython"]->isVisible());
        // The page is not ready: nothing is enabled yet.
        for (QAction *action : actions)
            QVERIFY(!action->isEnabled());

        // A second flowchart becomes the current tab; the same menu and actions are then updated
        // for it, so text and visibility must switch to Python and not stay from the first.
        window->blocks().openBlocks(write(files.filePath(u"p.kvdiagram"_s), diagram(u"T2"_s)), QString());
        window->blocks().updateDiagramMenu();
        QCOMPARE(actions["toggleCode"]->text(), u"Показать Python блок-схемы"_s);
        QVERIFY(!actions["exportCpp"]->isVisible() && actions["exportPython"]->isVisible());
    }

    void flowchartCopies()
    {
        const QJsonObject example = diagram(u"T2"_s);
        const QString examplePath = write(files.filePath(u"examples/move-and-limit.kvdiagram"_s), example);
        window->project().projectFilePath = files.filePath(u"p.kelvaris"_s);
        window->project().projectFolder = files.path();
        // The answers are used in order. The first call takes the example's own path and then the
        // Ok on the refusal; the second call takes the new name. With another order the wrong
        // dialog would get the answer.
        prompts().answerText(examplePath).answerButton(Prompts::Ok).answerText(files.filePath(u"copy"_s));
        window->blocks().createDiagram(example, u"quelta-move-and-limit.kvdiagram"_s, examplePath);
        window->blocks().createDiagram(example, u"quelta-move-and-limit.kvdiagram"_s, examplePath);
        const QList<Prompts::Request> asked = prompts().requests();
        // Two save dialogs with the warning between them make at least three requests.
        QVERIFY(asked.size() >= 3);
        QCOMPARE(asked.at(0).title, u"Сохранить копию примера"_s);
        // The dialog starts in the project folder with the suggested name, not in the folder of
        // the example.
        QCOMPARE(asked.at(0).directory, files.filePath(u"quelta-move-and-limit.kvdiagram"_s));
        QCOMPARE(asked.at(0).filter, u"Блок-схема (*.kvdiagram)"_s);
        // The example itself is never overwritten.
        QCOMPARE(asked.at(1).text, u"Выбери новое имя файла."_s);
        // The copy gets the flowchart suffix and the document as it was given.
        QFile written(files.filePath(u"copy.kvdiagram"_s));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(written.readAll()).object(), example);
    }

    // The example commands copy the installed examples into the project and
    // open the copy: the brand controllers' from the Quelta folder, under the
    // "quelta-" name and with the controller shown.
    void flowchartExamplesOpen_data()
    {
        QTest::addColumn<QString>("shown"); // controller of the flowchart in view; empty: none
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("example");
        QTest::addColumn<QString>("controller");
        // With no flowchart to take a controller from, the EV3 example is used.
        QTest::newRow("nothing shown") << QString() << u"exampleRegulator"_s << u"line-regulator.kvdiagram"_s
                                       << u"examples/diagrams/line-regulator.kvdiagram"_s << u"EV3"_s;
        QTest::newRow("EV3") << u"EV3"_s << u"exampleMove"_s << u"move-and-limit.kvdiagram"_s
                             << u"examples/diagrams/move-and-limit.kvdiagram"_s << u"EV3"_s;
        // SPIKE has no examples of its own in this choice: it gets the EV3 file, and the copy says
        // EV3 although a SPIKE flowchart is shown.
        QTest::newRow("SPIKE") << u"SPIKE"_s << u"exampleRegulator"_s << u"line-regulator.kvdiagram"_s
                               << u"examples/diagrams/line-regulator.kvdiagram"_s << u"EV3"_s;
        // The installed file is called line-regulator in both folders; the prefix is added only to
        // the name suggested for the copy.
        QTest::newRow("T2") << u"T2"_s << u"exampleRegulator"_s << u"quelta-line-regulator.kvdiagram"_s
                            << u"quelta/diagrams/line-regulator.kvdiagram"_s << u"T2"_s;
        QTest::newRow("W2") << u"W2"_s << u"exampleMove"_s << u"quelta-move-and-limit.kvdiagram"_s
                            << u"quelta/diagrams/move-and-limit.kvdiagram"_s << u"W2"_s;
    }
    void flowchartExamplesOpen()
    {
        QFETCH(QString, shown);
        QFETCH(QString, action);
        QFETCH(QString, suggested);
        QFETCH(QString, example);
        QFETCH(QString, controller);
        QFile installed(QStringLiteral(KV_SOURCE_DIR "/resources/") + example);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QJsonObject expected = QJsonDocument::fromJson(installed.readAll()).object();
        // The expected copy is the installed example with the row's controller put in and then
        // normalised, since the file and the editor are both compared with that form.
        expected.insert(u"controller"_s, controller);
        QString error;
        QVERIFY2(BlocksEditor::normalizeDocument(expected, &error), qPrintable(error));

        QTemporaryDir project;
        window->project().projectFilePath = project.filePath(u"p.kelvaris"_s);
        window->project().projectFolder = project.path();
        const QString copy = project.filePath(u"copy.kvdiagram"_s);
        prompts().answerText(project.filePath(u"copy"_s));
        // Covers the two ways in. With nothing shown the example is opened directly by file name;
        // otherwise the shown flowchart's own page asks for it by action, and its controller
        // decides the folder.
        if (shown.isEmpty()) {
            window->blocks().openDiagramExample(action == u"exampleMove" ? u"move-and-limit.kvdiagram"_s
                                                                         : u"line-regulator.kvdiagram"_s);
        } else {
            window->blocks().openBlocks(write(project.filePath(u"shown.kvdiagram"_s), diagram(shown)), QString());
            // The next line emits from this pointer, so the shown flowchart has to be in view
            // first.
            QVERIFY(window->blocks().currentDiagramEditor());
            emit window->blocks().currentDiagramEditor()->fileActionRequested(action);
        }
        const QList<Prompts::Request> asked = prompts().requests();
        // One request means the save dialog alone: no refusal and no error came after it.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, u"Сохранить копию примера"_s);
        QCOMPARE(asked.first().directory, project.filePath(suggested));
        QFile written(copy);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(written.readAll()).object(), expected);
        // The copy must be opened as well as written, and must be the current tab, although the
        // flowchart that asked for it is open too.
        auto *opened = qobject_cast<BlocksEditor *>(tabs()->currentWidget());
        QVERIFY(opened);
        QCOMPARE(opened->property("path").toString(), QFileInfo(copy).absoluteFilePath());
        QCOMPARE(opened->document(), expected);
    }

    void missingFlowchartExample()
    {
        // No save dialog may come first: the example is read before the user is asked for a name,
        // so the one request is the error that names the file.
        window->blocks().openDiagramExample(u"no-such-example.kvdiagram"_s);
        QCOMPARE(prompts().requests().size(), 1);
        QCOMPARE(prompts().requests().first().title, u"Пример блок-схемы"_s);
        QCOMPARE(prompts().requests().first().text, u"Не удалось прочитать программу «no-such-example.kvdiagram»."_s);
    }

    // Saving all programs writes the blocks tab in view and every changed
    // one, indented; an unchanged tab elsewhere is left alone, and one that
    // cannot be written stops the save.
    void savingAllProgramsWritesBlocksTabs_data()
    {
        // The rows combine where the tab is and whether it was changed. The expected column
        // written says whether the file's bytes differ afterwards; both unchanged rows expect the
        // same bytes.
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("folderGone");
        QTest::addColumn<bool>("written");
        QTest::newRow("in view, unchanged") << true << false << false << false;
        QTest::newRow("in view, changed") << true << true << false << true;
        QTest::newRow("elsewhere, changed") << false << true << false << true;
        QTest::newRow("elsewhere, unchanged") << false << false << false << false;
        QTest::newRow("changed, its folder gone") << false << true << true << false;
    }
    // A save is detected by format. The files start as compact JSON and the program saves indented
    // JSON, so the bytes change even though the document is the same.
    void savingAllProgramsWritesBlocksTabs()
    {
        QFETCH(bool, current);
        QFETCH(bool, changed);
        QFETCH(bool, folderGone);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QByteArray compact = QJsonDocument(blocks(u"EV3"_s)).toJson(QJsonDocument::Compact);
        const auto place = [&](const QString &name) {
            const QString path = dir.filePath(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(compact);
            return path;
        };
        // Each program has a folder of its own, so that removing one folder takes away only the
        // file under test.
        const QString first = place(u"one/a.qlblocks"_s);
        const QString second = place(u"two/b.qlblocks"_s);
        window->blocks().openBlocks(first, QString());
        window->blocks().openBlocks(second, QString());
        QCOMPARE(tabs()->count(), 2);
        QWidget *shown = tabs()->currentWidget();
        // With two tabs open, the one not shown is picked by comparing with the current widget, so
        // the test does not rely on the order of the tabs.
        QWidget *target = current ? shown : (tab(0) == shown ? tab(1) : tab(0));
        const QString path = target->property("path").toString();
        if (changed) {
            // Sets by hand the two marks that an edit leaves, the property and the star, without
            // changing the document itself. Saving should clear both.
            target->setProperty("modified3D", true);
            tabs()->setTabText(tabs()->indexOf(target), QFileInfo(path).fileName() + u" *"_s);
        }
        if (folderGone)
            QVERIFY(QDir(QFileInfo(path).absolutePath()).removeRecursively());

        // Run2DProbe has a project() of its own that gives the plain state; the qualified call
        // reaches the main window's, which can save.
        QCOMPARE(window->MainWindow::project().saveAllPrograms(), !folderGone);
        if (folderGone) {
            QCOMPARE(prompts().requests().size(), 1);
            QCOMPARE(prompts().requests().first().title, u"Сохранение программы"_s);
            // After a failed save the tab must still count as changed, or the user could close it
            // and lose the work.
            QVERIFY(target->property("modified3D").toBool());
            return;
        }
        QVERIFY2(prompts().requests().isEmpty(), qPrintable(prompts().texts().join(u'|')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Equal bytes mean the file was not written, so the result is compared with the negated
        // flag.
        QCOMPARE(bytes == compact, !written);
        // Holds for written and unwritten rows alike: a save may change the layout of the JSON,
        // never the document.
        QCOMPARE(QJsonDocument::fromJson(bytes).object(), blocks(u"EV3"_s));
        QVERIFY(!target->property("modified3D").toBool());
        QCOMPARE(tabs()->tabText(tabs()->indexOf(target)), QFileInfo(path).fileName());
    }

    // A blocks tab's own Save writes its file in place; Save as writes the
    // copy the user names and leaves the file as it was (the code page saves
    // the tab; no project is open).
    void tabSaveGoesToTheCodePage_data()
    {
        // The expected results are opposite: Save rewrites the tab's own file and asks nothing,
        // Save as asks for one name and leaves that file byte for byte as it was.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("copy");   // the copy's name, empty when none is asked
        QTest::addColumn<bool>("rewritten"); // the tab's own file written again
        QTest::newRow("save") << u"save"_s << QString() << true;
        QTest::newRow("save as") << u"saveAs"_s << u"copy.qlblocks"_s << false;
    }
    void tabSaveGoesToTheCodePage()
    {
        QFETCH(QString, action);
        QFETCH(QString, copy);
        QFETCH(bool, rewritten);
        QTemporaryDir dir;
        // Compact on purpose, as the program saves indented JSON; a file that was written again
        // can then be told from an untouched one.
        const QByteArray compact = QJsonDocument(blocks(u"EV3"_s)).toJson(QJsonDocument::Compact);
        const QString path = dir.filePath(u"a.qlblocks"_s);
        {
            // The block closes the file before the tab opens it; until then the bytes may still be
            // in QFile's buffer.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(compact);
        }
        window->blocks().openBlocks(path, QString());
        BlocksEditor *editor = tab(0);
        QVERIFY(editor);
        prompts().clear();
        if (!copy.isEmpty())
            prompts().answerText(dir.filePath(copy));

        window->blocks().runBlocksFileAction(editor, false, action);

        QCOMPARE(prompts().unanswered(), 0);
        const QList<Prompts::Request> asked = prompts().requests();
        // One request for Save as and none for Save; the comparison is turned into 1 or 0 to fit
        // the size.
        QCOMPARE(asked.size(), int(!copy.isEmpty()));
        if (!copy.isEmpty())
            QCOMPARE(asked.first().title, u"Сохранить копию программы"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes != compact, rewritten);
        QCOMPARE(QJsonDocument::fromJson(bytes).object(), blocks(u"EV3"_s));
        if (!copy.isEmpty()) {
            QFile made(dir.filePath(copy));
            QVERIFY(made.open(QIODevice::ReadOnly));
            QCOMPARE(QJsonDocument::fromJson(made.readAll()).object(), blocks(u"EV3"_s));
        }
    }

    // Export writes the program of the tab in view: the language follows the
    // document (a native Quelta program's own C or C++, else the code
    // language), and what the page reports, the controller form and the
    // write each end in a warning under "Экспорт <язык>" instead.
    // A blocks tab exports the page's last program in the action's language,
    // under its own file's name; nothing when the page has nothing or errors.
    void exportFromATab_data()
    {
        // In each row the three text columns after the answer depend on one another: with no
        // dialog there is no warning and no file, and a warning means that the dialog was answered
        // but no file was made.
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QJsonArray>("pageErrors");
        QTest::addColumn<QString>("answer");  // the chosen name, empty when nothing is asked
        QTest::addColumn<QString>("dialog");  // title|filter|suggested name
        QTest::addColumn<QString>("warning"); // title, empty when written
        QTest::addColumn<QString>("written"); // the file written, empty when none
        const QString code = u"// generated\nint main() { return 0; }\n"_s;
        QJsonObject nativeC = blocks(u"T2"_s);
        // The document asks for C, yet the action exportCpp decides: the export is offered and
        // written as .cpp.
        nativeC.insert("codeLanguage", "c");
        QTest::newRow("flowchart to Python")
            << diagram(u"EV3"_s) << u"e.kvdiagram"_s << u"exportPython"_s << code << QJsonArray{} << u"out"_s
            << u"Экспорт Python…|Python (*.py)|e.py"_s << u""_s << u"out.py"_s;
        QTest::newRow("C document, C++ as the action says")
            << nativeC << u"c.qlblocks"_s << u"exportCpp"_s << code << QJsonArray{} << u"out"_s
            << u"Экспорт C++…|C++ (*.cpp)|c.cpp"_s << u""_s << u"out.cpp"_s;
        // The chosen name already ends in the right suffix apart from its case, so it stays
        // OUT.CPP and does not become OUT.CPP.cpp.
        QTest::newRow("a suffix in capitals is kept")
            << blocks(u"EV3"_s) << u"b.qlblocks"_s << u"exportCpp"_s << code << QJsonArray{} << u"OUT.CPP"_s
            << u"Экспорт C++…|C++ (*.cpp)|b.cpp"_s << u""_s << u"OUT.CPP"_s;
        // Errors come in two shapes, a plain string and an object with a message. Either way there
        // is code to export, and still no dialog is opened.
        QTest::newRow("the page reports errors")
            << blocks(u"EV3"_s) << u"err.qlblocks"_s << u"exportCpp"_s << code
            << QJsonArray{"Нет входа", QJsonObject{{"message", "Пустой цикл"}}} << u""_s << u""_s << u""_s << u""_s;
        // Code made up of white space counts as nothing generated, so this ends before a name is
        // asked for.
        QTest::newRow("nothing generated") << blocks(u"EV3"_s) << u"n.qlblocks"_s << u"exportPython"_s << u" \n\t"_s
                                           << QJsonArray{} << u""_s << u""_s << u""_s << u""_s;
        // The folders missing and folder do not exist and export does not create them, so the
        // write fails after the dialog and ends in a warning.
        QTest::newRow("the file cannot be written")
            << blocks(u"EV3"_s) << u"w.qlblocks"_s << u"exportCpp"_s << code << QJsonArray{} << u"missing/folder/out"_s
            << u"Экспорт C++…|C++ (*.cpp)|w.cpp"_s << u"Экспорт C++"_s << u""_s;
    }
    void exportFromATab()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, file);
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QJsonArray, pageErrors);
        QFETCH(QString, answer);
        QFETCH(QString, dialog);
        QFETCH(QString, warning);
        QFETCH(QString, written);
        QTemporaryDir out;
        window->blocks().openBlocks(write(files.filePath(file), document), QString());
        BlocksEditor *editor = tab(0);
        QVERIFY(editor);
        // Without this the editor would hold no program, and each row would behave like the one
        // where nothing was generated.
        QVERIFY(pageSends(editor, code, pageErrors));
        // Drops what opening the tab may have asked, so that the requests counted below come from
        // the export alone.
        prompts().clear();
        if (!answer.isEmpty())
            prompts().answerText(out.filePath(answer));
        if (!warning.isEmpty())
            prompts().answerButton(Prompts::Ok);
        // The second argument tells whether the tab is a flowchart, taken here from the file's
        // suffix.
        window->blocks().runBlocksFileAction(editor, file.endsWith(u".kvdiagram"_s), action);
        QCOMPARE(prompts().unanswered(), 0);
        const QList<Prompts::Request> asked = prompts().requests();
        // The dialog and the warning count as one request each: 1 for a written file, 2 when the
        // write fails, 0 when there is nothing to export.
        QCOMPARE(asked.size(), int(!dialog.isEmpty()) + int(!warning.isEmpty()));
        if (!dialog.isEmpty()) {
            // One column carries title, filter and suggested name separated by bars; none of the
            // three contains a bar, so the split gives three parts.
            const QStringList parts = dialog.split(u'|');
            QCOMPARE(asked.at(0).title, parts.at(0));
            QCOMPARE(asked.at(0).filter, parts.at(1));
            // Only the last part of the path is compared, as the folder is the program's own and
            // differs between runs. The name is the source file's with the export suffix, such as
            // e.kvdiagram to e.py.
            QCOMPARE(QFileInfo(asked.at(0).directory).fileName(), parts.at(2));
        }
        if (!warning.isEmpty()) {
            QCOMPARE(asked.at(1).title, warning);
            QVERIFY(!asked.at(1).text.isEmpty());
        }
        const QStringList made = QDir(out.path()).entryList(QDir::Files);
        // Lists the whole folder, so a wrong suffix or a leftover temporary file fails the row as
        // well as a missing export.
        QCOMPARE(made, written.isEmpty() ? QStringList{} : QStringList{written});
        if (!written.isEmpty()) {
            QFile exported(out.filePath(written));
            QVERIFY(exported.open(QIODevice::ReadOnly));
            // The exported text is the page's code as it was sent, with nothing added or
            // converted.
            QCOMPARE(QString::fromUtf8(exported.readAll()), code);
        }
    }

    // The scene page's signals carry a pointer for the answer. The receiver fills it during the
    // emit, so the connection must stay a direct one and the result can be read on the next line.
    void scenePageRequestsReachTheWindow()
    {
        Simulation3DPage *scene = window->shell().simulation3DPage;
        QVERIFY(scene);
        window->blocks().openBlocks(write(files.filePath(u"r.qlblocks"_s), blocks(u"EV3"_s)), QString());
        // The buffer of an open blocks tab: its document (no page to flush here).
        QJsonValue buffer;
        emit scene->blocksBufferRequested(files.filePath(u"r.qlblocks"_s), &buffer);
        // The document comes wrapped under the key project, not as the bare document.
        QCOMPARE(buffer.toObject(), (QJsonObject{{"project", blocks(u"EV3"_s)}}));
        QJsonValue none;
        // No tab is open for this path. The value is still the default null or has been set to
        // undefined, and both mean that there is no buffer.
        emit scene->blocksBufferRequested(files.filePath(u"other.qlblocks"_s), &none);
        QVERIFY(none.isUndefined() || none.isNull());
        // Without a project a program stays where it is.
        QString adopted;
        const QString path = files.filePath(u"x.cpp"_s);
        emit scene->adoptProgramFileRequested(path, &adopted);
        // The string started empty, so getting the same path back also shows that the request was
        // answered and not ignored.
        QCOMPARE(adopted, path);
    }
};

QTEST_MAIN(BlocksTabsTest)
#include "tst_BlocksTabs.moc"
