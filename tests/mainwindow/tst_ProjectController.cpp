// The open project driven through its own controller, without the main
// window: a bare frame, the widgets the project reads, scripted peers and
// scripted prompts.
#include "ControllerTestProfile.h"
#include "core/Prompts.h"
#include "TestPrompts.h"
#include "core/InstallerComponent.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/FolderWorkspace.h"
#include "mainwindow/ProjectTrash.h"
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/MainWindowState.h"
#include "world/World.h"
#include "NullHosts.h"
#include "NullPeers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace studio;

namespace {

// What the project asked of the window and the other controllers, and the
// answers it gets.
class ScriptedHost : public NullWindowShell, public NullCodeEditing, public NullProgramBuilding, public NullOutputPane
{
public:
    // A count, but the tests only ask for more than zero: closing may stop things more than once.
    int stops = 0;
    QStringList openedSources;

    void stopAll() override { ++stops; }
    // Reports success without opening anything, so the caller carries on as if an editor had
    // appeared. The recorded path tells a program opened as a plain source from one opened on a
    // robot.
    bool openSource(const QString &path, const QString &controller) override
    {
        (void)controller;
        openedSources << path;
        return true;
    }
};

// Scripted prompts that note the page on show when a question is asked.
class PageNotingPrompts : public ScriptedPrompts
{
public:
    // Must be set before the first question, since message() uses it unchecked. The page starts at
    // -1, which is no valid index for a page on show, so a question that was never asked cannot
    // pass for one asked on page 0.
    QStackedWidget *stack = nullptr;
    int pageWhileAsked = -1;

    Button message(QWidget *parent, const Request &request) override
    {
        // Read before the answer is given, because the controller may change the page again as
        // soon as it has the answer.
        pageWhileAsked = stack->currentIndex();
        return ScriptedPrompts::message(parent, request);
    }
};

// Builds a controller with real state, world and widgets but scripted peers. Members are
// initialised in declaration order, so services must stay above world, and project and world above
// model, which take them in their initialisers.
struct ProjectFixture
{
    Services services = testServices();
    QMainWindow frame;
    QStackedWidget *stack = new QStackedWidget(&frame);
    // Has no parent here; the stack takes ownership when the constructor adds it as a page.
    QTabWidget *tabs = new QTabWidget;
    QTabWidget *editorTabs = new QTabWidget(&frame);
    QLabel status;
    World world{services};
    ShellState shell;
    ProjectState project;
    ProjectModel model{project, &world};
    ScriptedHost host;
    NullArduinoPageControl arduino;
    RunState run; // a run that never started
    ProjectController *controller = nullptr;

    ProjectFixture()
    {
        frame.setCentralWidget(stack);
        // The order of these three calls fixes the page numbers used throughout the tests: 0 home,
        // 1 workspace, 2 another page. The first page added becomes current, so every fixture
        // starts at home.
        stack->addWidget(new QWidget); // home
        stack->addWidget(tabs);        // workspace
        stack->addWidget(new QWidget); // another page
        shell.services = services;
        // The same object that prompts() returns, so answers queued through the fixture reach the
        // controller. A test may point this at other prompts later.
        shell.prompts = services.prompts.get();
        shell.world = &world;
        shell.centralStack = stack;
        shell.workspaceTabs = tabs;
        host.shownPages = stack;
        host.shownTabs = tabs;
        shell.editorTabs = editorTabs;
        shell.statusLabel = &status;
        host.statusView = &status;
        host.widgets = &shell; // the writes the controllers ask the shell for
        shell.projectModel = &model;
        // One host fills several peer roles, so whatever the project asks of any of them ends up
        // in the same record.
        controller = new ProjectController(shell, project, {host, host, host, arduino}, &frame, &frame);
        controller->connectPeers(run);
    }

    ScriptedPrompts &prompts() { return testPrompts(services); }

    // A modified project described by a plain manifest in folder, on the workspace page.
    QString openModifiedProject(const QString &folder)
    {
        // Sets the state directly and loads nothing. The project file is not created, so its
        // existence later proves that something saved it.
        project.projectFolder = folder;
        project.projectFilePath = folder + QStringLiteral("/Robots.kvproject");
        project.projectModified = true;
        stack->setCurrentIndex(1);
        return project.projectFilePath;
    }
};

} // namespace

class ProjectControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { useControllerTestProfile(m_home); }

    // The unsaved-work question: Save writes the project and clears the
    // mark, Discard leaves the file unwritten, Cancel keeps the project open.
    void unsavedWorkQuestion()
    {
        // Each row gets a new fixture and a new temporary folder, so neither the project state nor
        // the file of one answer can influence the next.
        QFETCH(int, answer);
        QFETCH(bool, proceeds);
        QFETCH(bool, written);
        ProjectFixture f;
        QTemporaryDir folder;
        const QString path = f.openModifiedProject(folder.path());
        // Queued before the call, because maybeSave() asks its question and needs the answer
        // before it returns.
        f.prompts().answerButton(Prompts::Button(answer));

        // True means the caller may go on. That holds for Save and for Discard, and only Cancel
        // holds it back.
        QCOMPARE(f.controller->maybeSave(), proceeds);
        QCOMPARE(f.prompts().requests().size(), 1);
        QCOMPARE(f.prompts().requests().first().text, QString("Сохранить изменения проекта?"));
        QCOMPARE(QFile::exists(path), written);
        // Discard lets the caller proceed but does not clear the modified mark; only a real save
        // does.
        QCOMPARE(f.project.projectModified, !written);
        // The settings outlive a row, so the list may still hold earlier projects. Looking for
        // this row's own path, in its own temporary folder, keeps the check independent of them.
        const QStringList recent = QSettings().value("projects/recent").toStringList();
        QCOMPARE(recent.contains(path), written);
        if (written) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compared as JSON objects, so key order and spacing in the file do not matter. The
            // manifest is built again after the save, which shows that saving did not change what
            // it describes.
            QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), f.controller->projectManifest());
            QCOMPARE(f.status.text(), QString("Проект сохранён"));
        }
    }
    void unsavedWorkQuestion_data()
    {
        // The button travels as an int, which QTest can store without registering the enum as a
        // metatype, and is cast back where the answer is queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("proceeds");
        QTest::addColumn<bool>("written");
        QTest::newRow("save") << int(Prompts::Save) << true << true;
        QTest::newRow("discard") << int(Prompts::Discard) << true << false;
        QTest::newRow("cancel") << int(Prompts::Cancel) << false << false;
    }

    // Nothing modified: no question, nothing written.
    void nothingModifiedAsksNothing()
    {
        ProjectFixture f;
        QTemporaryDir folder;
        const QString path = f.openModifiedProject(folder.path());
        // The helper always marks the project modified, so the mark is taken off again. All else
        // equals the case that does ask, which leaves the mark as the only difference.
        f.project.projectModified = false;
        QVERIFY(f.controller->maybeSave());
        QVERIFY(f.prompts().requests().isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // Closing the window asks on the workspace page when a project is open;
    // a cancelled question brings back the page that was on show.
    void mayCloseAsksOnTheWorkspacePage()
    {
        QFETCH(bool, projectOpen);
        QFETCH(bool, confirmed);
        QFETCH(int, pageAsked);
        QFETCH(int, pageAfter);
        ProjectFixture f;
        // The folder alone makes a project count as open here: projectFilePath stays empty in
        // every row. Nothing is written to the temporary path, because the answers are only
        // Discard and Cancel.
        if (projectOpen)
            f.project.projectFolder = QDir::tempPath();
        f.project.projectModified = true;
        // Starts on a page that is neither home nor workspace, so both the switch for the question
        // and the return after a cancel can be seen.
        f.stack->setCurrentIndex(2);
        PageNotingPrompts prompts;
        prompts.stack = f.stack;
        prompts.answerButton(confirmed ? Prompts::Discard : Prompts::Cancel);
        // Replaced after the controller was built. This works only as long as the controller takes
        // the prompts from the shell when it asks, rather than keeping a pointer from its
        // construction.
        f.shell.prompts = &prompts;

        QCOMPARE(f.controller->mayClose(), confirmed);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.pageWhileAsked, pageAsked);
        // With a project open the page goes from 2 to 1 for the question, then stays at 1 when
        // confirmed or returns to 2 when cancelled. With none open it remains 2 throughout.
        QCOMPARE(f.stack->currentIndex(), pageAfter);
    }
    void mayCloseAsksOnTheWorkspacePage_data()
    {
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("pageAsked");
        QTest::addColumn<int>("pageAfter");
        QTest::newRow("open, confirmed") << true << true << 1 << 1;
        QTest::newRow("open, cancelled") << true << false << 1 << 2;
        QTest::newRow("none, confirmed") << false << true << 2 << 2;
        QTest::newRow("none, cancelled") << false << false << 2 << 2;
    }

    // The open project is never moved to the trash: the refusal is shown and
    // the file stays.
    void openProjectStaysOutOfTheTrash()
    {
        ProjectFixture f;
        QTemporaryDir folder;
        const QString path = folder.filePath("Robots.kelvaris");
        // A real file is needed, or its survival at the end would prove nothing.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        // Only the path is set, without a folder or a modified mark, so the refusal rests on this
        // path matching the one to be deleted.
        f.project.projectFilePath = path;

        f.controller->deleteRecentProject(path);
        // Exactly one message: the refusal comes at once, with no question about deleting shown
        // before it.
        QCOMPARE(f.prompts().requests().size(), 1);
        QCOMPARE(f.prompts().requests().first().text, QString("Закрой проект перед удалением."));
        QVERIFY(QFile::exists(path));
    }

    // Closing a project outside the folder workspace stops what runs,
    // forgets the project and goes home.
    void closeProjectGoesHome()
    {
        ProjectFixture f;
        QTemporaryDir folder;
        f.openModifiedProject(folder.path());
        // No answer is scripted in this test, so the project must count as unmodified for closing
        // to go through without the unsaved-work question.
        f.project.projectModified = false;
        f.project.programPaths.insert(0, folder.filePath("main.cpp"));
        // Set by hand so that the reset to the bare application name is a visible change.
        f.frame.setWindowTitle("Robots — Kelvaris");
        f.controller->closeProject();
        QVERIFY(f.host.stops > 0);
        QVERIFY(f.project.projectFilePath.isEmpty());
        QVERIFY(f.project.projectFolder.isEmpty());
        QVERIFY(f.project.programPaths.isEmpty());
        // "field" is the kind that stands for no program, the same one a robot without a program
        // gets in activateRobot().
        QCOMPARE(programKindKey(f.project.programLanguage), QString("field"));
        QCOMPARE(f.stack->currentIndex(), 0);
        QCOMPARE(f.frame.windowTitle(), QString("Kelvaris"));
    }

    // Without a files panel there is no folder workspace: capturing keeps
    // nothing. Once there is one, a field with a robot on the workspace page
    // is captured under one shared scene id, kept by later captures; the
    // home page captures nothing.
    void folderWorkspaceCapture()
    {
        QFETCH(bool, started);
        QFETCH(int, page);
        QFETCH(bool, captured);
        ProjectFixture f;
        // A field with one robot gives the capture something to keep, so in the rows that capture
        // nothing the cause is the missing workspace or the page, not an empty field.
        QJsonObject scene = World::builtInScene("empty");
        scene.insert("robots", QJsonArray{World::defaultEv3Robot(0)});
        QVERIFY(f.world.loadScene(scene));
        f.stack->setCurrentIndex(page);
        // Called for its side effect: asking for the state creates the workspace, which takes the
        // place of a files panel here. Without the call the workspace stays inactive.
        if (started)
            f.controller->folderWorkspaceState();

        f.controller->captureFolderWorkspace();
        QCOMPARE(f.controller->isFolderWorkspaceActive(), started);
        const QString id = f.controller->sharedSceneId();
        // 36 is the length of a UUID written without braces, 32 hex digits and 4 hyphens. Where
        // nothing was captured the id stays empty.
        QCOMPARE(id.size(), captured ? 36 : 0);
        // The pointer is tested first, because in the row without a workspace there is no snapshot
        // to look into.
        QCOMPARE(f.project.folderWorkspace && f.project.folderWorkspace->snapshot.captured, captured);
        // A second capture must reuse the id. A new one each time would part the programs from the
        // scene they share.
        f.controller->captureFolderWorkspace();
        QCOMPARE(f.controller->sharedSceneId(), id);
    }
    void folderWorkspaceCapture_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("captured");
        // This row stays on the workspace page, where a capture would otherwise succeed, so only
        // the missing workspace can explain the empty result.
        QTest::newRow("none") << false << 1 << false;
        QTest::newRow("workspace page") << true << 1 << true;
        QTest::newRow("home page") << true << 0 << false;
    }

    // A removed robot's program records all go, another robot's stay; the
    // active robot leaves no program open. The project is modified and the
    // folder workspace keeps the bindings that are left.
    void forgetRobotDropsItsRecords()
    {
        QFETCH(int, active);
        QFETCH(int, activeAfter);
        QFETCH(QString, languageAfter);
        ProjectFixture f;
        QJsonObject scene = World::builtInScene("empty");
        scene.insert("robots", QJsonArray{World::defaultEv3Robot(0), World::defaultEv3Robot(1)});
        QVERIFY(f.world.loadScene(scene));
        f.stack->setCurrentIndex(1);
        f.controller->folderWorkspaceState();
        ProjectState &p = f.project;
        // Both robots get an entry in each container that is keyed by robot. A container that
        // forgetRobot() overlooks would still list 1 and fail its own comparison below; a new
        // per-robot container belongs in this loop as well.
        for (int id : {0, 1}) {
            const QString file = QStringLiteral("/p/robot-%1").arg(id);
            p.programPaths.insert(id, file + ".cpp");
            p.programKinds.insert(id, ProgramLanguage::Cpp);
            p.blockDocuments.insert(id, QJsonObject{{"controller", "EV3"}});
            p.blockFiles.insert(id, file + ".kvblocks");
            p.sourceRoots.insert(id, "/p");
            p.compileRequiredRobots.insert(id);
        }
        p.activeRobotId = active;
        p.entryProgramPath = "/p/main.cpp";
        p.programLanguage = ProgramLanguage::Cpp;

        f.controller->forgetRobot(1);

        QCOMPARE(p.programPaths.keys(), QList<int>{0});
        QCOMPARE(p.programKinds.keys(), QList<int>{0});
        QCOMPARE(p.blockDocuments.keys(), QList<int>{0});
        QCOMPARE(p.blockFiles.keys(), QList<int>{0});
        QCOMPARE(p.sourceRoots.keys(), QList<int>{0});
        QCOMPARE(p.compileRequiredRobots, QSet<int>{0});
        // Removing robot 1 while 0 is active leaves 0 active. Removing the active robot gives -1,
        // and the entry path and language are cleared with it.
        QCOMPARE(p.activeRobotId, activeAfter);
        QCOMPARE(programKindKey(p.programLanguage), languageAfter);
        QCOMPARE(p.entryProgramPath.isEmpty(), activeAfter < 0);
        QVERIFY(p.projectModified);
        // The workspace was started, page 1 is showing and robot 0 is still on the field, so the
        // conditions for a capture hold when the robot is forgotten.
        QVERIFY(p.folderWorkspace && p.folderWorkspace->snapshot.captured);
    }
    void forgetRobotDropsItsRecords_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("activeAfter");
        QTest::addColumn<QString>("languageAfter");
        QTest::newRow("another robot") << 0 << 0 << QString("cpp");
        QTest::newRow("the active robot") << 1 << -1 << QString("field");
    }

    // The working folder: a file is refused; a folder is remembered, listed
    // in the files panel (programs and projects, skipped folders left out)
    // and shows the workspace.
    void openWorkingFolder()
    {
        ProjectFixture f;
        // Handed to the shell after the controller was built and before the folder is opened,
        // which is when the panel gets filled.
        auto *tree = new QTreeWidget(&f.frame);
        f.shell.projectFilesTree = tree;
        QTemporaryDir folder;
        // Two names that should be listed, one of a type the panel leaves out, and a program
        // inside a skipped folder. The files can stay empty, since only their names are shown.
        for (const char *name : {"main.cpp", "notes.txt", "Robots.kelvaris", "node_modules/x.cpp"}) {
            // Needed for node_modules/x.cpp, because QFile does not create missing folders when it
            // opens a file for writing.
            QVERIFY(QDir(folder.path()).mkpath(QFileInfo(folder.filePath(name)).path()));
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The refusal must also leave the view alone: the stack is still on the home page, where
        // the fixture started.
        QVERIFY(!f.controller->openWorkingFolder(folder.filePath("main.cpp")));
        QCOMPARE(f.stack->currentIndex(), 0);

        QVERIFY(f.controller->openWorkingFolder(folder.path()));
        QCOMPARE(QSettings().value("workspace/folder").toString(), normalizedPath(folder.path()));
        QVERIFY(tree->property("workspaceFolderOpen").toBool());
        QCOMPARE(f.stack->currentIndex(), 1);
        // The opened folder is taken to be the last top-level entry of the tree, so anything added
        // below it would break this lookup.
        QTreeWidgetItem *listed = tree->topLevelItem(tree->topLevelItemCount() - 1);
        QStringList names;
        for (int i = 0; i < listed->childCount(); ++i)
            names.append(listed->child(i)->text(0));
        // The order is checked too. It is not plain code-point order, in which "R" (82) would come
        // before "m" (109).
        QCOMPARE(names, QStringList({"main.cpp", "Robots.kelvaris"}));
    }

    // The project's actions: each id under the page "projects", its object
    // name found from the window, its text and shortcut; the recent submenu
    // with nothing recent offers one disabled entry.
    void registeredActions()
    {
        QFETCH(QString, id);
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        ProjectFixture f;
        ActionRegistry registry;
        f.controller->registerActions(registry);
        QAction *action = registry.action(id);
        // Stops the test for an unknown id before the pointer is used below.
        QVERIFY(action);
        QCOMPARE(registry.page(id), QString("projects"));
        QCOMPARE(action->text(), text);
        // The portable form spells keys the same way on each platform and in each language. An
        // action without a shortcut gives an empty string, which matches the rows that leave it
        // blank.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        // Rows without an object name check the action through the registry only. For the others
        // the lookup from the frame must find the very same object, not a second action with that
        // name.
        if (!objectName.isEmpty())
            QCOMPARE(f.frame.findChild<QAction *>(objectName), action);
    }
    void registeredActions_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("new") << "project.new"
                             << ""
                             << "Создать проект…"
                             << "Ctrl+N";
        QTest::newRow("open") << "project.open"
                              << ""
                              << "Открыть проект…"
                              << "Ctrl+O";
        QTest::newRow("folder") << "project.openFolder"
                                << "openWorkspaceFolder"
                                << "Открыть папку…"
                                << "";
        QTest::newRow("files") << "project.files"
                               << "showProjectFiles"
                               << "Файлы проекта…"
                               << "";
        QTest::newRow("save") << "project.save"
                              << "mainSaveAction"
                              << "Сохранить"
                              << "Ctrl+S";
        QTest::newRow("save as") << "project.saveAs"
                                 << "mainSaveAsAction"
                                 << "Сохранить как…"
                                 << "Ctrl+Shift+S";
        QTest::newRow("project as") << "project.saveProjectAs"
                                    << "mainSaveProjectAsAction"
                                    << "Сохранить проект как…"
                                    << "";
        QTest::newRow("close") << "project.close"
                               << ""
                               << "Закрыть проект"
                               << "";
    }

    // A sketch bound to a robot replaces its block program and is listed
    // once; the other robot keeps its own; no robot is left active.
    void bindSketchProgram_data()
    {
        QTest::addColumn<bool>("hasFolder");
        QTest::addColumn<bool>("alreadyListed");
        QTest::newRow("in a project folder") << true << false;
        // Here projectFolder starts empty, and binding has to fill it; with a folder already set
        // it must stay as it was.
        QTest::newRow("no folder yet") << false << false;
        QTest::newRow("already listed") << true << true;
    }
    void bindSketchProgram()
    {
        QFETCH(bool, hasFolder);
        QFETCH(bool, alreadyListed);
        ProjectFixture f;
        QTemporaryDir folder;
        // Only a path: the sketch is never written to disk, so binding has to manage with the name
        // and the records.
        const QString sketch = folder.filePath("Blink/Blink.ino");
        if (hasFolder)
            f.project.projectFolder = folder.path();
        // Both robots start with identical block records. Robot 1 is then bound, and robot 2
        // serves as the control that shows nothing else was touched.
        for (int robot : {1, 2}) {
            f.project.programKinds.insert(robot, VisualKind::Blocks);
            f.project.blockDocuments.insert(robot, QJsonObject{{"format", "kelvaris-blocks"}});
            f.project.blockFiles.insert(robot, folder.filePath(QString("robot%1.kvblocks").arg(robot)));
            f.project.compileRequiredRobots.insert(robot);
        }
        if (alreadyListed)
            f.project.projectFiles.append(sketch);
        f.project.activeRobotId = 1;

        f.controller->bindSketchProgram(1, sketch);

        QCOMPARE(f.project.programPaths.value(1), sketch);
        QCOMPARE(programKindKey(f.project.programKinds.value(1)), QString("ino"));
        // The source root is the sketch's own folder, Blink, and not the project folder above it.
        QCOMPARE(f.project.sourceRoots.value(1), folder.filePath("Blink"));
        QVERIFY(!f.project.blockDocuments.contains(1));
        QVERIFY(!f.project.blockFiles.contains(1));
        QVERIFY(!f.project.compileRequiredRobots.contains(1));
        // One entry, whether the sketch was added by this call or had been listed before it.
        QCOMPARE(f.project.projectFiles.count(sketch), 1);
        // Robot 1 was active before the call. Binding leaves no robot active, although the robot
        // that got the sketch keeps its records.
        QCOMPARE(f.project.activeRobotId, -1);
        QVERIFY(!f.project.projectFolder.isEmpty());
        if (hasFolder)
            QCOMPARE(f.project.projectFolder, folder.path());
        QCOMPARE(programKindKey(f.project.programKinds.value(2)), QString("blocks"));
        QVERIFY(f.project.blockDocuments.contains(2));
        QVERIFY(f.project.blockFiles.contains(2));
        QVERIFY(f.project.compileRequiredRobots.contains(2));
        QVERIFY(!f.project.programPaths.contains(2));
    }

    // The others make the active robot through the project: its program
    // opens with the kind recorded for it, else the kind its file names, a
    // robot without a program counting as a field one; the model hears of
    // the new active robot.
    void activateRobotTakesItsProgram()
    {
        QFETCH(QString, path);
        QFETCH(QString, recorded);
        QFETCH(QString, kind);
        ProjectFixture f;
        if (!path.isEmpty())
            f.project.programPaths.insert(3, path);
        // Recorded only in the row that names a kind. In the others the map has no entry for robot
        // 3, which forces the choice by file name.
        if (!recorded.isEmpty())
            f.project.programKinds.insert(3, programKindOf(recorded));
        // Starts on another program, so the row without a program must really clear the path
        // rather than find it empty already.
        f.project.entryProgramPath = "/p/other.cpp";
        // Connected before the call, since a spy only sees signals emitted after it was made.
        QSignalSpy active(&f.model, &ProjectModel::activeRobotChanged);
        ProjectPrograms &programs = *f.controller;

        QCOMPARE(programKindKey(programs.activateRobot(3)), kind);

        QCOMPARE(f.project.activeRobotId, 3);
        QCOMPARE(f.project.entryProgramPath, path);
        QCOMPARE(programKindKey(f.project.programLanguage), kind);
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.first().first().toInt(), 3);
    }
    void activateRobotTakesItsProgram_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<QString>("kind");
        // Traced by row: a recorded "blocks" is taken as it is; robot.py has no record, so its
        // suffix gives "python"; with neither a path nor a record the result is "field".
        QTest::newRow("recorded kind") << QString("/p/robot.kvblocks") << QString("blocks") << QString("blocks");
        QTest::newRow("kind of its file") << QString("/p/robot.py") << QString() << QString("python");
        QTest::newRow("no program") << QString() << QString() << QString("field");
    }

    // A robot bound to a source drops its block records; bound to a visual
    // program it drops its source and is built before it runs.
    void programRecordsFollowTheBinding()
    {
        QFETCH(bool, visual);
        ProjectFixture f;
        ProjectState &p = f.project;
        // Robot 1 starts with a source and a block program at once, so either way of binding has
        // something to drop. Robot 2 must come through unchanged.
        p.programPaths.insert(1, "/p/old.cpp");
        p.blockDocuments.insert(1, QJsonObject{{"controller", "EV3"}});
        p.blockFiles.insert(1, "/p/old.kvblocks");
        p.programPaths.insert(2, "/p/two.cpp");
        ProjectPrograms &programs = *f.controller;
        const QJsonObject document{{"controller", "EV3"}, {"workspace", QJsonObject()}};

        if (visual)
            programs.recordVisualProgram(1, "/p/new.kvblocks", document);
        else
            programs.recordProgramFile(1, "/p/new.cpp");

        // value() returns an empty default for a missing key, so comparing with an empty string or
        // object checks that the record is gone.
        QCOMPARE(p.programPaths.value(1), visual ? QString() : QString("/p/new.cpp"));
        QCOMPARE(p.blockFiles.value(1), visual ? QString("/p/new.kvblocks") : QString());
        QCOMPARE(p.blockDocuments.value(1), visual ? document : QJsonObject());
        // Only the visual program marks the robot as needing a build; binding a source must not
        // add the mark.
        QCOMPARE(p.compileRequiredRobots.contains(1), visual);
        QCOMPARE(p.programPaths.value(2), QString("/p/two.cpp"));
    }
    void programRecordsFollowTheBinding_data()
    {
        QTest::addColumn<bool>("visual");
        QTest::newRow("source") << false;
        QTest::newRow("visual program") << true;
    }

    // Unbinding leaves the robot no records and the project modified; the
    // active robot's program is no longer on show, another robot's stays.
    void unbindRobotProgramDropsItsRecords()
    {
        QFETCH(int, active);
        QFETCH(QString, languageAfter);
        ProjectFixture f;
        ProjectState &p = f.project;
        // Both robots get the full set of records, so a container missed by the unbinding still
        // shows key 1 below.
        for (int id : {0, 1}) {
            p.programPaths.insert(id, QStringLiteral("/p/robot-%1.cpp").arg(id));
            p.programKinds.insert(id, ProgramLanguage::Cpp);
            p.sourceRoots.insert(id, "/p");
            p.blockFiles.insert(id, QStringLiteral("/p/robot-%1.kvblocks").arg(id));
            p.blockDocuments.insert(id, QJsonObject{{"controller", "EV3"}});
            p.compileRequiredRobots.insert(id);
        }
        p.activeRobotId = active;
        p.entryProgramPath = "/p/main.cpp";
        p.programLanguage = ProgramLanguage::Cpp;

        static_cast<ProjectPrograms &>(*f.controller).unbindRobotProgram(1);

        QCOMPARE(p.programPaths.keys(), QList<int>{0});
        QCOMPARE(p.programKinds.keys(), QList<int>{0});
        QCOMPARE(p.sourceRoots.keys(), QList<int>{0});
        QCOMPARE(p.blockFiles.keys(), QList<int>{0});
        QCOMPARE(p.blockDocuments.keys(), QList<int>{0});
        QCOMPARE(p.compileRequiredRobots, QSet<int>{0});
        // Unlike forgetRobot(), which sets the active robot to -1, unbinding keeps it: the robot
        // still exists and has merely lost its program.
        QCOMPARE(p.activeRobotId, active);
        QCOMPARE(p.entryProgramPath.isEmpty(), active == 1);
        QCOMPARE(programKindKey(p.programLanguage), languageAfter);
        QVERIFY(p.projectModified);
    }
    void unbindRobotProgramDropsItsRecords_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("languageAfter");
        QTest::newRow("another robot") << 0 << QString("cpp");
        QTest::newRow("the active robot") << 1 << QString("field");
    }

    // Loading is set and put back as it was, so nested loads keep the outer one.
    void projectLoadingNests()
    {
        ProjectFixture f;
        ProjectPrograms &programs = *f.controller;
        // The setter returns the value it replaced: false for the outer call, true for the inner
        // one. Putting back the inner value leaves loading on, and only the outer one turns it
        // off. Restoring in another order would end the outer load early.
        const bool outer = programs.setProjectLoading(true);
        const bool inner = programs.setProjectLoading(true);
        QVERIFY(!outer);
        QVERIFY(inner);
        programs.setProjectLoading(inner);
        QVERIFY(f.project.loadingProject);
        programs.setProjectLoading(outer);
        QVERIFY(!f.project.loadingProject);
    }

    // A program opened on its own that runs on a robot of its own: the 2D run
    // adds the robot and binds the program; the robot it answers gets the
    // program, and a refused binding or no robot opens the source instead.
    void standaloneProgramAsksTheRunForItsRobot()
    {
        QFETCH(int, answeredRobot);
        QFETCH(bool, assigned);
        QFETCH(bool, assignAsked);
        QFETCH(bool, robotOpened);
        ProjectFixture f;
        QTemporaryDir folder;
        // The .bas file makes the project ask for an EV3 robot, which the check of the added kind
        // relies on.
        const QString path = folder.filePath("drive.bas");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PRINT 1\n");
        file.close();
        QList<Controller> addedKinds;
        QList<QPair<int, QString>> assignments;
        // The answer goes back through the pointer, so the connection has to be direct: the slot
        // must have run by the time the emit returns. A queued one would leave the controller
        // reading the value too early.
        QObject::connect(f.controller, &ProjectController::fieldRobotAddRequested,
                         [&](Controller kind, const QString &, const QString &, int *robotId) {
                             addedKinds << kind;
                             *robotId = answeredRobot;
                         });
        QObject::connect(f.controller, &ProjectController::robotProgramAssignRequested,
                         [&](int robotId, const QString &program, bool *done) {
                             assignments << qMakePair(robotId, program);
                             *done = assigned;
                         });
        QSignalSpy opened(f.controller, &ProjectController::robotProgramOpenRequested);

        // Opening succeeds in all three rows. What differs is whether the program ends up on a
        // robot or as a plain source.
        QVERIFY(f.controller->openProgram(path));
        QCOMPARE(addedKinds.size(), 1);
        QVERIFY(addedKinds.first() == Controller::Ev3);
        QCOMPARE(assignments.size(), assignAsked ? 1 : 0);
        if (assignAsked)
            QCOMPARE(assignments.first(), qMakePair(answeredRobot, QFileInfo(path).absoluteFilePath()));
        QCOMPARE(opened.size(), robotOpened ? 1 : 0);
        if (robotOpened)
            QCOMPARE(opened.first().first().toInt(), answeredRobot);
        // The two outcomes exclude each other: either the robot's program is opened and the host
        // gets no source, or the host gets exactly this one file.
        QCOMPARE(f.host.openedSources, robotOpened ? QStringList() : QStringList{QFileInfo(path).absoluteFilePath()});
    }
    void standaloneProgramAsksTheRunForItsRobot_data()
    {
        QTest::addColumn<int>("answeredRobot");
        QTest::addColumn<bool>("assigned");
        QTest::addColumn<bool>("assignAsked");
        QTest::addColumn<bool>("robotOpened");
        // Traced by row: robot 4 accepts the program and is opened; robot 4 refuses it, so the
        // source opens instead; with -1 there is no robot, so no binding is asked for, even though
        // it would have been accepted.
        QTest::newRow("bound") << 4 << true << true << true;
        QTest::newRow("binding refused") << 4 << false << true << false;
        QTest::newRow("no robot") << -1 << true << false << false;
    }

    void recentMenuWithNothingRecent()
    {
        ProjectFixture f;
        // Settings are shared by the tests of this run, and the save row of unsavedWorkQuestion()
        // leaves a project in the list.
        QSettings().remove("projects/recent");
        ActionRegistry registry;
        f.controller->registerActions(registry);
        auto *menu = f.frame.findChild<QMenu *>("recentProjectsMenu");
        QVERIFY(menu);
        // A submenu is represented in the registry by its menuAction(), the action that a parent
        // menu shows for it.
        QCOMPARE(registry.action("project.recent"), menu->menuAction());
        // The menu fills itself when it is about to show. Invoking the signal by name triggers
        // that without opening a popup on screen.
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString("Нет недавних проектов"));
        QVERIFY(!menu->actions().first()->isEnabled());
    }
};

QTEST_MAIN(ProjectControllerTest)
#include "tst_ProjectController.moc"
