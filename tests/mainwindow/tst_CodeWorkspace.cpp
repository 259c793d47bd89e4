// The code page driven through its own interface, without the main window:
// a bare frame with the editor tabs and output pane it reads, scripted
// peers and scripted prompts.
#include "ControllerTestProfile.h"
#include "core/Prompts.h"
#include "TestPrompts.h"
#include "core/InstallerComponent.h"
#include "editor/CodeEditor.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/code/CodeWorkspace.h"
#include "mainwindow/devices/DeviceLinks.h"
#include "devices/QueltaPresets.h"
#include "devices/VexPresets.h"
#include "projects/ProgramKinds.h"
#include "web/BlocksEditor.h"
#include "world/World.h"
#include "NullHosts.h"
#include "ProfileRobot.h"
#include "NullPeers.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace studio;

Q_DECLARE_METATYPE(studio::CodeStep)

namespace {

// The builds and routes the page asked for, and the answers it gets.
class ScriptedHost : public NullWindowShell,
                     public NullOpenProject,
                     public NullBlocksEditing,
                     public NullProgramBuilding,
                     public NullProjectSaving,
                     public NullProjectPrograms,
                     public NullShownProgram
{
public:
    QStringList calls;
    bool saves = true;

    bool saveAllPrograms() override
    {
        calls << QStringLiteral("saveAll");
        return saves;
    }
    void buildVexProgram(bool upload, BlocksEditor *) override { calls << QStringLiteral("vex %1").arg(upload); }
    void buildT2C(bool upload, BlocksEditor *editor) override
    {
        calls << QStringLiteral("t2 %1").arg(upload);
        t2Editor = editor;
    }
    // The Quelta native blocks editor on show and its code language.
    BlocksEditor *nativeEditor = nullptr;
    std::optional<ProgramLanguage> nativeLanguage;
    BlocksEditor *t2Editor = nullptr;
    BlocksEditor *currentQueltaNativeBlocksEditor() const override { return nativeEditor; }
    std::optional<ProgramLanguage> queltaNativeCodeLanguage() const override { return nativeLanguage; }
    void buildEv3Python(const QString &, const QString &, bool upload) override
    {
        calls << QStringLiteral("ev3Python %1").arg(upload);
    }
    void buildNxcFor2D(bool upload) override { calls << QStringLiteral("nxc %1").arg(upload); }
    void showCodeWorkspace(bool visual) override { calls << QStringLiteral("show %1").arg(visual); }
    // Kept apart from calls, which the route tests compare whole.
    int fileRefreshes = 0;
    QStringList statusMessages;
    void refreshFiles() override { ++fileRefreshes; }
    void showStatusMessage(const QString &text, int) override { statusMessages << text; }
    // What the code actions ask and the updates that follow them.
    bool busy = false;
    QString programPath;
    QStringList followUps;
    bool isBusy() const override { return busy; }
    QString editorProgramPath() const override { return programPath; }
    void updateSimulationButtons() { followUps << QStringLiteral("run buttons"); }
    void clearStatusMessage(const QString &ifShown) override { followUps << QStringLiteral("clear ") + ifShown; }
    void updateWorkspaceModeControls() override { followUps << QStringLiteral("modes"); }
    void updateDiagramMenu() override { followUps << QStringLiteral("diagram menu"); }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Replaces the editor's text the way typing does, so that it counts as an edit.
void typeText(CodeEditor *editor, const QString &text)
{
    editor->selectAll();
    editor->insertPlainText(text);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The links, with each bringing up to date of their controls among the
// follow-ups of the host they were given.
class LoggedLinks : public DeviceLinks
{
public:
    LoggedLinks(Prompts &prompts, QWidget *dialogParent, const ShellState &shell, const DeviceLinksPeers &peers,
                QObject *parent)
        : DeviceLinks(prompts, dialogParent, shell, peers, parent)
        , host(dynamic_cast<ScriptedHost &>(peers.window))
    {}
    void updateConnectionControls() override
    {
        host.followUps << QStringLiteral("connection");
        DeviceLinks::updateConnectionControls();
    }

private:
    ScriptedHost &host;
};

struct CodeFixture
{
    Services services = testServices();
    QMainWindow frame;
    QStackedWidget *stack = new QStackedWidget(&frame);
    QTabWidget *workspace = new QTabWidget;
    QTabWidget *editorTabs = new QTabWidget;
    QPlainTextEdit *outputPane = new QPlainTextEdit(&frame);
    QLabel status;
    World world{services};
    ShellState shell;
    ProjectState project;
    ScriptedHost host;
    RunState run;
    NullArduinoPageControl arduino;
    NullDeviceLinksPeers linksPeers;
    DeviceLinks *links = nullptr;
    CodeWorkspace *code = nullptr;

    CodeFixture()
    {
        frame.setCentralWidget(stack);
        stack->addWidget(new QWidget);
        stack->addWidget(workspace);
        workspace->addTab(editorTabs, QStringLiteral("code"));
        stack->setCurrentIndex(1);
        shell.services = services;
        shell.prompts = services.prompts.get();
        shell.world = &world;
        shell.centralStack = stack;
        shell.workspaceTabs = workspace;
        host.shownPages = stack;
        host.shownTabs = workspace;
        shell.editorTabs = editorTabs;
        shell.statusLabel = &status;
        host.statusView = &status;
        host.widgets = &shell; // the writes the controllers ask the shell for
        // The links see no robot and report when their controls are brought up to date.
        links = new LoggedLinks(*shell.prompts, &frame, shell,
                                DeviceLinksPeers{host, linksPeers.shown, linksPeers.project, host, linksPeers.programs,
                                                 linksPeers.projectState, linksPeers.run},
                                &frame);
        links->connectPeers(linksPeers.builds, linksPeers.blocks);
        shell.deviceLinksController = links;
        // The project's changes asked of the host reach the fixture's state.
        host.records = &project;
        host.modifies = &project;
        code = new CodeWorkspace(shell, project, host, &frame, &frame);
        code->connectPeers({host, host, run, host, host, arduino, *links});
        ScriptedHost *h = &host;
        QObject::connect(code, &CodeWorkspace::projectModificationRequested, [h] { h->markProjectModified(); });
        QObject::connect(code, &CodeWorkspace::assetListingRequested, [h](const QString &path) {
            if (h->records)
                ProjectRecords(*h->records).listAssetFile(path);
        });
        QObject::connect(code, &CodeWorkspace::folderWorkspaceCaptureRequested, [h] { h->captureFolderWorkspace(); });
        QObject::connect(code, &CodeWorkspace::filesRefreshRequested, [h] { h->refreshFiles(); });
        QObject::connect(code, &CodeWorkspace::programMemoryCellsChangeRequested,
                         [h](const QString &path, const QJsonArray &cells, bool persist) {
                             h->setProgramMemoryCells(path, cells, persist);
                         });
        QObject::connect(code, &CodeWorkspace::codeWorkspaceShowRequested,
                         [h](bool visual) { h->showCodeWorkspace(visual); });
        QObject::connect(code, &CodeWorkspace::workspaceModeControlsUpdateRequested,
                         [h] { h->updateWorkspaceModeControls(); });
        QObject::connect(code, &CodeWorkspace::programsSaveRequested,
                         [h](bool *saved) { *saved = h->saveAllPrograms(); });
        QObject::connect(code, &CodeWorkspace::projectSaveRequested,
                         [h](const QString &path, bool *saved) { *saved = h->saveProject(path); });
        QObject::connect(code, &CodeWorkspace::projectRelocationRequested,
                         [](bool, bool *found) { *found = true; }); // the project is where it was left
        QObject::connect(code, &CodeWorkspace::projectFileListingRequested,
                         [h](const QString &path, bool *listed) { *listed = h->listProjectFile(path); });
        QObject::connect(code, &CodeWorkspace::cachedProgramTabRequested,
                         [](const QString &, QWidget **tab) { *tab = nullptr; }); // nothing is parked
        // The run's buttons the page asks for are recorded by the host.
        QObject::connect(code, &CodeWorkspace::runButtonsUpdateRequested, code,
                         [this] { host.updateSimulationButtons(); });
        code->state().outputPane = outputPane;
    }

    ScriptedPrompts &prompts() { return testPrompts(services); }
    // The field's only robot, the active one: EV3 by default, with the
    // profile's keys; matches: whether the program bound to it fits (none
    // is bound, else an NXC one, which no robot but the NXT runs).
    void placeRobot(const QJsonObject &profile, bool matches = true)
    {
        QString error;
        QVERIFY2(placeProfileRobot(world, profile, &error), qPrintable(error));
        project.activeRobotId = 0;
        if (!matches)
            project.programKinds.insert(0, ProgramKind(ProgramLanguage::Nxc));
    }
    // The program on show: a source of the language (its suffix) in dir,
    // open in its tab and bound to the robot when the robot runs it.
    void showProgramOf(ProgramLanguage language, const QTemporaryDir &dir)
    {
        const QString path = dir.filePath(QStringLiteral("program") + programLanguageSuffix(language));
        writeFile(path, "\n");
        QVERIFY(code->openSource(path, QString()));
        host.programPath = path;
        if (robotSupportsLanguage(world.robot(0), language)) // a sketch stays unbound on an EV3
            project.programPaths.insert(0, path);
        host.calls.clear(); // opening the tab shows the code page
    }
    CodeEditor *editorAt(int index) const { return qobject_cast<CodeEditor *>(editorTabs->widget(index)); }
};

} // namespace

class CodeWorkspaceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { useControllerTestProfile(m_home); }

    // A source opens once in a tab of its own and joins the project's files;
    // opening it again shows the same tab.
    void openSourceOpensOneTabPerFile()
    {
        CodeFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath("robot.cpp");
        writeFile(path, "int main() { return 0; }\n");
        QVERIFY(f.code->openSource(path, QString()));
        QVERIFY(f.code->openSource(dir.path() + "/./robot.cpp", QString()));
        QCOMPARE(f.editorTabs->count(), 1);
        QCOMPARE(f.editorTabs->tabText(0), QString("robot.cpp"));
        QCOMPARE(f.code->currentCodeEditor(), f.editorAt(0));
        QCOMPARE(f.code->currentProgramPath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(f.editorAt(0)->sourceText(), QString("int main() { return 0; }\n"));
        QCOMPARE(f.project.projectFiles, QStringList{QFileInfo(path).absoluteFilePath()});
        QCOMPARE(f.host.calls, QStringList({"show 0", "show 0"}));
        QCOMPARE(f.prompts().unanswered(), 0);
    }

    // A file that cannot be opened, or one too large for a tab, is refused
    // with a warning and opens no tab.
    void openSourceRefusesWithAWarning()
    {
        QFETCH(qint64, size);
        QFETCH(bool, exists);
        QFETCH(QString, text);
        CodeFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath("big.py");
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        f.prompts().answerButton(Prompts::Ok);
        QVERIFY(!f.code->openSource(path, QString()));
        QCOMPARE(f.editorTabs->count(), 0);
        QCOMPARE(f.prompts().requests().size(), 1);
        QVERIFY2(f.prompts().texts().join('\n').contains(text), qPrintable(f.prompts().texts().join('\n')));
    }
    void openSourceRefusesWithAWarning_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("text");
        QTest::newRow("too large") << CodeWorkspace::maxSourceFileSize + 1 << true << QString("больше 128 МБ");
        QTest::newRow("missing") << qint64(0) << false << QString("Файл");
    }

    // Saving a tab writes the editor's text in place and drops the mark; a
    // copy goes where the save dialog says and leaves the tab as it was.
    void saveProgramTabInPlaceAndAsCopy()
    {
        CodeFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath("robot.cpp");
        writeFile(path, "int a;\n");
        QVERIFY(f.code->openSource(path, QString()));
        CodeEditor *editor = f.editorAt(0);
        typeText(editor, "int b;\n");
        QVERIFY(editor->isModified());
        QVERIFY(f.editorTabs->tabText(0).endsWith(" *"));

        QVERIFY(f.code->saveProgramTab(editor, false));
        QCOMPARE(readFile(path), QByteArray("int b;\n"));
        QVERIFY(!editor->isModified());
        QCOMPARE(f.editorTabs->tabText(0), QString("robot.cpp"));

        typeText(editor, "int c;\n");
        const QString copy = dir.filePath("copy.cpp");
        f.prompts().answerText(copy);
        QString copyPath;
        QVERIFY(f.code->saveProgramTab(editor, true, false, &copyPath));
        QCOMPARE(copyPath, QFileInfo(copy).absoluteFilePath());
        QCOMPARE(readFile(copy), QByteArray("int c;\n"));
        QCOMPARE(readFile(path), QByteArray("int b;\n"));
        QVERIFY(editor->isModified());
    }

    // A copy for upload must keep the program's suffix and may not be the
    // program itself; either way nothing is written.
    void saveProgramCopyRefusesBadTargets()
    {
        QFETCH(QString, target);
        QFETCH(QString, text);
        CodeFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath("robot.py");
        writeFile(path, "print(1)\n");
        QVERIFY(f.code->openSource(path, QString()));
        typeText(f.editorAt(0), "print(2)\n");
        f.prompts().answerText(dir.filePath(target)).answerButton(Prompts::Ok);
        QString copyPath;
        QVERIFY(!f.code->saveProgramTab(f.editorAt(0), true, false, &copyPath));
        QVERIFY(copyPath.isEmpty());
        QCOMPARE(readFile(path), QByteArray("print(1)\n"));
        QVERIFY2(f.prompts().texts().join('\n').contains(text), qPrintable(f.prompts().texts().join('\n')));
    }
    void saveProgramCopyRefusesBadTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("other suffix") << QString("copy.txt") << QString("Выбери файл с расширением .py");
        QTest::newRow("the program") << QString("robot.py") << QString("Выбери другое место для копии.");
    }

    // The first compiler error brings its tab forward with the line marked;
    // every line of the output reaches the pane, without an empty last line.
    void buildErrorMarksItsTab()
    {
        CodeFixture f;
        QTemporaryDir dir;
        for (const char *name : {"main.cpp", "motor.cpp"})
            writeFile(dir.filePath(name), "int x;\nint y\n");
        QVERIFY(f.code->openSource(dir.filePath("main.cpp"), QString()));
        QVERIFY(f.code->openSource(dir.filePath("motor.cpp"), QString()));
        f.editorTabs->setCurrentIndex(0);
        f.code->resolveBuildDiagnostic("build/motor.cpp:2:6: error: expected ';'\nmake: failed\n");
        QCOMPARE(f.editorTabs->currentIndex(), 1);
        QCOMPARE(f.outputPane->toPlainText(), QString("build/motor.cpp:2:6: error: expected ';'\nmake: failed"));
        f.code->resolveBuildDiagnostic("no errors here\n");
        QCOMPARE(f.editorTabs->currentIndex(), 1);
        QCOMPARE(f.outputPane->toPlainText(),
                 QString("build/motor.cpp:2:6: error: expected ';'\nmake: failed\nno errors here"));
    }

    // Compile and Upload take the build of the program's controller and
    // language, or report a program meant for another controller.
    void routesReachTheirBuild()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QString, language);
        QFETCH(bool, matches);
        QFETCH(bool, upload);
        QFETCH(QStringList, calls);
        QFETCH(QString, output);
        CodeFixture f;
        QTemporaryDir dir;
        f.placeRobot(profile, matches);
        f.showProgramOf(*programLanguageOf(language), dir);
        if (upload)
            f.code->upload();
        else
            f.code->compile();
        QCOMPARE(f.host.calls, calls);
        QVERIFY2(f.outputPane->toPlainText().contains(output), qPrintable(f.outputPane->toPlainText()));
    }
    void routesReachTheirBuild_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("output");
        const QJsonObject vex{{"platform", "vex"}, {"controller", "IQ2"}};
        const QJsonObject t2{{"controller", "T2"}};
        const QJsonObject ev3{{"controller", "EV3"}};
        const QJsonObject nxt{{"controller", "NXT"}};
        QTest::newRow("VEX compile") << vex << "cpp" << true << false << QStringList{"vex 0"} << QString();
        QTest::newRow("VEX upload") << vex << "cpp" << true << true << QStringList{"vex 1"} << QString();
        QTest::newRow("T2 C upload") << t2 << "cpp" << true << true << QStringList{"t2 1"} << QString();
        QTest::newRow("EV3 Python compile")
            << ev3 << "python" << true << false << QStringList{"ev3Python 0"} << QString();
        QTest::newRow("NXC upload") << nxt << "nxc" << true << true << QStringList{"nxc 1"} << QString();
        QTest::newRow("sketch upload") << ev3 << "ino" << true << true << QStringList()
                                       << QString("Для загрузки на плату открой Arduino");
        QTest::newRow("other controller") << ev3 << "cpp" << false << true << QStringList()
                                          << QString("Программа предназначена для другого контроллера.");
    }

    // F7 on the Quelta native blocks editor builds its program natively only
    // when the editor's code language is C or C++.
    void nativeBlocksCompileFollowsTheCodeLanguage()
    {
        QFETCH(QString, language);
        QFETCH(CodeStep, step);
        QFETCH(QStringList, calls);
        CodeFixture f;
        BlocksEditor editor;
        f.host.nativeEditor = &editor;
        f.host.nativeLanguage = programLanguageOf(language);
        CodeRouteInputs in;
        f.code->fillCodeRouteInputs(&in);
        QCOMPARE(compileRoute(in), step);
        if (step != CodeStep::T2CBlocks)
            return;
        f.code->compile();
        QCOMPARE(f.host.calls, calls);
        QCOMPARE(f.host.t2Editor, &editor);
    }
    void nativeBlocksCompileFollowsTheCodeLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<CodeStep>("step");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("C") << "c" << CodeStep::T2CBlocks << QStringList{"t2 0"};
        QTest::newRow("C++") << "cpp" << CodeStep::T2CBlocks << QStringList{"t2 0"};
        QTest::newRow("Python") << "python" << CodeStep::Driver << QStringList();
        QTest::newRow("none") << "" << CodeStep::Driver << QStringList();
    }

    // Closing tabs keeps the 3D model's programs unless all go; the tabs
    // leave at once and are deleted later.
    void closeEditorTabsKeepsModelPrograms()
    {
        CodeFixture f;
        QTemporaryDir dir;
        writeFile(dir.filePath("a.cpp"), "int a;\n");
        writeFile(dir.filePath("b.py"), "print(1)\n");
        QVERIFY(f.code->openSource(dir.filePath("a.cpp"), QString()));
        QVERIFY(f.code->openSource(dir.filePath("b.py"), QStringLiteral("EV3")));
        QVERIFY(f.code->hasController3DTabs());
        QPointer<QWidget> plain = f.editorTabs->widget(0);
        f.code->closeEditorTabs(false);
        QCOMPARE(f.editorTabs->count(), 1);
        QCOMPARE(f.editorTabs->tabText(0), QString("b.py"));
        QVERIFY(plain && !plain->parent());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!plain);
        f.code->closeEditorTabs(true);
        QCOMPARE(f.editorTabs->count(), 0);
        QVERIFY(!f.code->hasController3DTabs());
    }

    // Closing a changed tab asks first: Save saves every program, a save
    // that fails or Cancel keeps the tab; an unchanged tab goes unasked.
    void closeEditorTabAsksAboutChanges()
    {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, saves);
        QFETCH(bool, closed);
        QFETCH(QStringList, calls);
        CodeFixture f;
        QTemporaryDir dir;
        writeFile(dir.filePath("a.cpp"), "int a;\n");
        QVERIFY(f.code->openSource(dir.filePath("a.cpp"), QString()));
        if (changed)
            typeText(f.editorAt(0), "int b;\n");
        f.host.saves = saves;
        f.host.calls.clear();
        f.host.fileRefreshes = 0;
        if (answer >= 0)
            f.prompts().answerChoice(answer);
        QPointer<QWidget> tab = f.editorTabs->widget(0);
        f.code->closeEditorTab(0);
        QCOMPARE(f.editorTabs->count(), closed ? 0 : 1);
        if (closed)
            calls << "refreshFiles";
        QCOMPARE(f.host.calls + QStringList(f.host.fileRefreshes, QStringLiteral("refreshFiles")), calls);
        QCOMPARE(f.prompts().requests().size(), changed ? 1 : 0);
        if (changed)
            QCOMPARE(f.prompts().requests().first().text, QString("Сохранить изменения?"));
        QCOMPARE(f.prompts().unanswered(), 0);
        QCOMPARE(readFile(dir.filePath("a.cpp")), QByteArray("int a;\n")); // the scripted host saves nothing
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tab.isNull(), closed);
    }
    void closeEditorTabAsksAboutChanges_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("unchanged") << false << -1 << true << true << QStringList();
        QTest::newRow("save") << true << 0 << true << true << QStringList{"saveAll"};
        QTest::newRow("save fails") << true << 0 << false << false << QStringList{"saveAll"};
        QTest::newRow("do not save") << true << 1 << true << true << QStringList();
        QTest::newRow("cancel") << true << 2 << true << false << QStringList();
    }

    // A tab counts as changed by its editor's mark, a page's window mark or
    // the 3D model's "modified3D" marker.
    void tabIsModifiedReadsEachKindOfTab()
    {
        QCOMPARE(CodeWorkspace::tabIsModified(nullptr), false);
        CodeEditor editor;
        QCOMPARE(CodeWorkspace::tabIsModified(&editor), false);
        typeText(&editor, "x");
        QCOMPARE(CodeWorkspace::tabIsModified(&editor), true);
        QWidget page;
        QCOMPARE(CodeWorkspace::tabIsModified(&page), false);
        page.setProperty("modified3D", true);
        QCOMPARE(CodeWorkspace::tabIsModified(&page), true);
        QWidget marked;
        marked.setWindowTitle("page[*]");
        marked.setWindowModified(true);
        QCOMPARE(CodeWorkspace::tabIsModified(&marked), true);
    }

    // The docks carry the object names the window and tests find them by;
    // the output pane keeps its last 5,000 lines and the scope button
    // starts on the essential commands.
    void createDocksMakesTheCommandsAndOutputDocks()
    {
        CodeFixture f;
        const CodeState &docks = f.code->state();
        f.code->state().outputPane = nullptr;
        f.code->createDocks(&f.frame);
        QVERIFY(docks.commandsDock && docks.commandsTree && docks.commandScope && docks.outputDock && docks.outputPane);
        QCOMPARE(f.frame.findChild<QDockWidget *>("commandsDock"), docks.commandsDock);
        QCOMPARE(f.frame.findChild<QDockWidget *>("outputDock"), docks.outputDock);
        QCOMPARE(f.frame.dockWidgetArea(docks.outputDock), Qt::BottomDockWidgetArea);
        QCOMPARE(docks.outputPane->maximumBlockCount(), 5000);
        QVERIFY(docks.commandScope->isChecked());
        f.code->appendOutput("built\n");
        QCOMPARE(docks.outputPane->toPlainText(), QString("built"));
    }

    // A command that needs its device set up first says so and inserts
    // nothing; a column other than the name inserts nothing either.
    void insertCommandItemNeedsTheNameColumnAndDevices()
    {
        CodeFixture f;
        QTemporaryDir dir;
        writeFile(dir.filePath("a.cpp"), "int a;\n");
        QVERIFY(f.code->openSource(dir.filePath("a.cpp"), QString()));
        f.host.statusMessages.clear();
        QTreeWidgetItem item;
        item.setData(0, Qt::UserRole, "ql:motor");
        item.setData(0, Qt::UserRole + 2, QJsonObject{{"snippet", "motor();"}});
        f.code->insertCommandItem(&item, 1);
        QCOMPARE(f.editorAt(0)->toPlainText(), QString("int a;\n"));
        item.setData(0, Qt::UserRole + 2, QJsonObject{{"snippet", "motor();"}, {"requiresVexConfiguration", true}});
        f.code->insertCommandItem(&item, 0);
        QCOMPARE(f.editorAt(0)->toPlainText(), QString("int a;\n"));
        QCOMPARE(f.host.statusMessages, QStringList{"Сначала настрой устройство в «Устройства и порты»."});
    }

    // The code actions follow the program on show: Compile and Upload only
    // for a program of this robot while nothing builds, Upload named after
    // the program; the controls that depend on them follow in order.
    void updateCodeActionsFollowsTheProgram()
    {
        QFETCH(bool, busy);
        QFETCH(bool, matches);
        QFETCH(bool, enabled);
        CodeFixture f;
        QTemporaryDir dir;
        writeFile(dir.filePath("robot.cpp"), "int a;\n");
        QVERIFY(f.code->openSource(dir.filePath("robot.cpp"), QString()));
        f.code->registerActions(f.shell.actionRegistry);
        f.placeRobot(QJsonObject{{"controller", "EV3"}}, matches);
        f.host.programPath = dir.filePath("robot.cpp");
        f.host.busy = busy;
        f.host.followUps.clear();
        f.code->updateCodeActions();
        QAction *compile = f.shell.actionRegistry.action("code.compile");
        QAction *upload = f.shell.actionRegistry.action("code.upload");
        QCOMPARE(compile->isEnabled(), enabled);
        QCOMPARE(upload->isEnabled(), enabled);
        QCOMPARE(compile->text(), QString("Скомпилировать программу"));
        QCOMPARE(upload->toolTip(), QString("Загрузить «robot.cpp»"));
        QCOMPARE(f.host.followUps,
                 QStringList({"connection", "run buttons",
                              "clear Для выбранного контроллера назначь совместимую программу. Исходная программа "
                              "сохранена.",
                              "modes", "diagram menu"}));
    }
    void updateCodeActionsFollowsTheProgram_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ready") << false << true << true;
        QTest::newRow("building") << true << true << false;
        QTest::newRow("another controller's program") << false << false << false;
    }

    // A flowchart on show runs on the field robot it is bound to: Compile
    // asks the run to make that robot the active one; unbound, the user is
    // told and nothing builds.
    void flowchartNeedsItsFieldRobot()
    {
        QFETCH(bool, bound);
        CodeFixture f;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chart") + visualProgramSuffix(VisualKind::Diagram));
        writeFile(path, "{}");
        f.placeRobot(QJsonObject{{"controller", "EV3"}});
        if (bound) {
            f.project.programKinds.insert(0, ProgramKind(VisualKind::Diagram));
            f.project.blockFiles.insert(0, path);
        }
        // The flowchart's tab is the one on show.
        auto *chart = new QWidget;
        chart->setProperty("path", path);
        f.editorTabs->setCurrentIndex(f.editorTabs->addTab(chart, QStringLiteral("chart")));
        f.prompts().answerButton(Prompts::Ok);
        QSignalSpy asked(f.code, &CodeWorkspace::diagramRobotRequested);
        f.code->compile();
        const QString told = QStringLiteral("выбери совместимого робота для блок-схемы");
        QCOMPARE(f.prompts().texts().join('\n').contains(told), !bound);
        QCOMPARE(asked.size(), bound ? 1 : 0);
        if (bound)
            QCOMPARE(asked.at(0).at(0).toInt(), 0);
        else
            QCOMPARE(f.host.calls, QStringList());
    }
    void flowchartNeedsItsFieldRobot_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::newRow("bound") << true;
        QTest::newRow("unbound") << false;
    }

    // Compile and Upload are the code page's, with their keys and the
    // object names the window's tool bar finds them by.
    void registeredActionsRunTheRoutes()
    {
        CodeFixture f;
        ActionRegistry registry;
        f.code->registerActions(registry);
        f.placeRobot(QJsonObject{{"platform", "vex"}, {"controller", "IQ2"}});
        QTemporaryDir dir;
        f.showProgramOf(ProgramLanguage::Cpp, dir);
        struct Row
        {
            const char *id;
            const char *objectName;
            const char *key;
            const char *call;
        };
        for (const Row &row : {Row{"code.compile", "compileProgramAction", "F7", "vex 0"},
                               Row{"code.upload", "uploadProgramAction", "F6", "vex 1"}}) {
            QAction *action = registry.action(row.id);
            QVERIFY2(action, row.id);
            QCOMPARE(action->objectName(), QString(row.objectName));
            QCOMPARE(action->shortcut(), QKeySequence(QString(row.key)));
            f.host.calls.clear();
            action->trigger();
            QCOMPARE(f.host.calls, QStringList{row.call});
        }
    }
};

QTEST_MAIN(CodeWorkspaceTest)
#include "tst_CodeWorkspace.moc"
