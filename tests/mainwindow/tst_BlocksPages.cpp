// The web pages' controller driven through its own interface, without the
// main window: a bare frame, the project's plain state, scripted peers and
// scripted prompts. No web page is made.
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "mainwindow/ActionRegistry.h"
#include "mainwindow/blocks/BlocksPages.h"
#include "world/World.h"
#include "NullHosts.h"
#include "NullPeers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// What the pages asked of their peers, and the answers they get. Program
// descriptions are read from the files as JSON.
class ScriptedHost : public NullWindowShell,
                     public NullOutputPane,
                     public NullOpenProject,
                     public NullProjectPrograms,
                     public NullShownProgram,
                     public NullProgramBuilding,
                     public NullArduinoPageControl
{
public:
    QString output;
    QStringList drafts; // controller/kind of each new draft asked for
    QStringList opened; // programs asked to open
    QString editorProgram;

    void appendOutput(const QString &text) override { output += text; }
    QString editorProgramPath() const override { return editorProgram; }
    bool openProgram(const QString &path) override
    {
        opened.append(path);
        return true;
    }
    void createDraftProject(Controller controller, ProgramKind kind, const QString &, bool) override
    {
        drafts.append(controllerKey(controller) + QLatin1Char('/') + programKindKey(kind));
    }
    QJsonObject readProgramInfo(const QString &path, QString *error)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("no file");
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

QString writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QJsonDocument(object).toJson());
    return QFileInfo(path).absoluteFilePath();
}

QJsonObject blocksDocument(const QString &controller)
{
    return QJsonObject{{"format", "kelvaris-blocks"}, {"controller", controller}, {"workspace", QJsonObject()}};
}

struct PagesFixture
{
    Services services = testServices();
    QMainWindow frame;
    World world{services};
    ShellState shell;
    ProjectState project;
    RunState run;
    ScriptedHost host;
    BlocksPages *pages = nullptr;
    QTemporaryDir files;

    PagesFixture()
    {
        shell.services = services;
        shell.prompts = services.prompts.get();
        shell.world = &world;
        // The project's changes asked of the host reach the fixture's state.
        host.records = &project;
        host.modifies = &project;
        pages =
            new BlocksPages(shell, project, BlocksPagesPeers{host, host, host, host, run, host, host}, &frame, &frame);
        QObject::connect(pages, &BlocksPages::outputRequested, pages,
                         [this](const QString &text) { host.appendOutput(text); });
        // The run's flag the pages ask for reaches the fixture's run state.
        QObject::connect(pages, &BlocksPages::addedRobotPreparingRequested, pages,
                         [this](bool preparing) { run.addedRobotPreparationRunning = preparing; });
    }
    ScriptedPrompts &prompts() { return testPrompts(services); }
    // One EV3 robot (id 1) on an empty field, active, with a blocks program.
    void placeBlocksRobot(const QString &blockFile)
    {
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonObject robot = World::defaultEv3Robot(1);
        scene.insert("robots", QJsonArray{robot});
        world.loadScene(scene);
        project.projectFolder = files.path();
        project.activeRobotId = 1;
        project.programKinds.insert(1, VisualKind::Blocks);
        project.blockFiles.insert(1, blockFile);
    }
};

} // namespace

class BlocksPagesTest : public QObject
{
    Q_OBJECT

private slots:
    // A new flowchart: a draft project when nothing is open, else a file
    // the user names in the project, opened as a program; a name that would
    // overwrite the example or the program on show is refused.
    // With no project open a new flowchart starts a draft for its
    // document's controller; a document of no known controller starts none.
    void draftForTheDocumentsController_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QStringList>("drafts");
        QTest::newRow("NXT") << QJsonObject{{"controller", "NXT"}} << QStringList{u"NXT/diagram"_s};
        QTest::newRow("T2") << QJsonObject{{"controller", "T2"}} << QStringList{u"T2/diagram"_s};
        QTest::newRow("unknown key") << QJsonObject{{"controller", "ROBO"}} << QStringList();
        QTest::newRow("lower case") << QJsonObject{{"controller", "ev3"}} << QStringList();
        QTest::newRow("empty") << QJsonObject{{"controller", ""}} << QStringList();
        QTest::newRow("none") << QJsonObject{} << QStringList();
    }
    void draftForTheDocumentsController()
    {
        QFETCH(QJsonObject, document);
        PagesFixture f;
        f.pages->createDiagram(document, u"Новая блок-схема.kvdiagram"_s, QString());
        QTEST(f.host.drafts, "drafts");
        QCOMPARE(f.prompts().pending(), 0);
    }

    void createDiagram_data()
    {
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<bool>("fromExample");
        QTest::addColumn<QString>("answer");  // the save dialog's name; "=example", "=editor"; empty: cancelled
        QTest::addColumn<QString>("written"); // file expected under the project folder, or empty
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("draft");
        QTest::newRow("nothing open") << false << false << QString() << QString() << QString() << true;
        QTest::newRow("named in the project")
            << true << false << u"flow"_s << u"flow.kvdiagram"_s << QString() << false;
        QTest::newRow("suffix kept") << true << false << u"two.kvdiagram"_s << u"two.kvdiagram"_s << QString() << false;
        QTest::newRow("cancelled") << true << false << QString() << QString() << QString() << false;
        QTest::newRow("over the example")
            << true << true << u"=example"_s << QString() << u"Выбери новое имя файла."_s << false;
        QTest::newRow("over the program on show")
            << true << false << u"=editor"_s << QString() << u"Выбери новое имя файла."_s << false;
    }
    void createDiagram()
    {
        QFETCH(bool, projectOpen);
        QFETCH(bool, fromExample);
        QFETCH(QString, answer);
        QFETCH(QString, written);
        QFETCH(QString, warning);
        QFETCH(bool, draft);
        PagesFixture f;
        QVERIFY(f.files.isValid());
        const QDir folder(f.files.path());
        const QJsonObject document{{"format", "kelvaris-diagram"}, {"controller", "EV3"}};
        const QString example = fromExample ? writeJson(folder.filePath(u"example.kvdiagram"_s), document) : QString();
        f.host.editorProgram = folder.filePath(u"shown.kvdiagram"_s);
        if (projectOpen) {
            f.project.projectFilePath = folder.filePath(u"p.kelvaris"_s);
            f.project.projectFolder = f.files.path();
        }
        if (answer == u"=example"_s)
            f.prompts().answerText(example);
        else if (answer == u"=editor"_s)
            f.prompts().answerText(f.host.editorProgram);
        else if (!answer.isEmpty())
            f.prompts().answerText(folder.filePath(answer));
        else if (projectOpen)
            f.prompts().answerCancel();
        if (!warning.isEmpty())
            f.prompts().answerButton(Prompts::Ok);

        f.pages->createDiagram(document, u"Новая блок-схема.kvdiagram"_s, example);

        QCOMPARE(f.host.drafts, draft ? QStringList{u"EV3/diagram"_s} : QStringList());
        QCOMPARE(f.prompts().unanswered(), 0);
        QCOMPARE(f.prompts().pending(), 0);
        const QStringList texts = f.prompts().texts();
        QCOMPARE(texts.join(QLatin1Char('\n')).contains(u"Выбери новое имя файла."_s), !warning.isEmpty());
        if (written.isEmpty()) {
            QVERIFY(f.host.opened.isEmpty());
            QVERIFY(!QFile::exists(f.host.editorProgram));
            if (fromExample)
                QCOMPARE(f.host.readProgramInfo(example, nullptr), document);
            return;
        }
        const QString target = folder.absoluteFilePath(written);
        QCOMPARE(f.host.opened, QStringList{target});
        QString error;
        QCOMPARE(f.host.readProgramInfo(target, &error), document);
    }

    // Before a run: a robot with no block file needs nothing; a block file
    // made for another controller, or a preparation already under way, stops
    // the run with the reason shown and nothing bound.
    void prepareFieldPrograms_data()
    {
        QTest::addColumn<QString>("fileController"); // empty: the robot has no block file
        QTest::addColumn<bool>("alreadyPreparing");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no block file") << QString() << false << true << QString();
        QTest::newRow("another controller") << u"NXT"_s << false << false << u"предназначена для другого контроллера"_s;
        QTest::newRow("already preparing") << u"EV3"_s << true << false << u"Подготовка программы уже выполняется."_s;
    }
    void prepareFieldPrograms()
    {
        QFETCH(QString, fileController);
        QFETCH(bool, alreadyPreparing);
        QFETCH(bool, prepared);
        QFETCH(QString, reason);
        PagesFixture f;
        QVERIFY(f.files.isValid());
        const QString file = writeJson(QDir(f.files.path()).filePath(u"r.qlblocks"_s), blocksDocument(fileController));
        f.placeBlocksRobot(file);
        if (fileController.isEmpty())
            f.project.blockFiles.clear();
        f.run.addedRobotPreparationRunning = alreadyPreparing;

        QCOMPARE(f.pages->prepareFieldPrograms(), prepared);

        QCOMPARE(f.run.addedRobotPreparationRunning, alreadyPreparing);
        const QList<Prompts::Request> &asked = f.prompts().requests();
        if (reason.isEmpty()) {
            QVERIFY(asked.isEmpty());
            return;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, u"Программа из блоков"_s);
        QVERIFY2(asked.first().text.contains(reason), qPrintable(asked.first().text));
        QVERIFY(f.project.programPaths.isEmpty());
        QVERIFY(f.project.entryProgramPath.isEmpty());
    }

    // A blocks robot whose document and program are unchanged since the last
    // preparation is taken as it stands: bound again, nothing compiled.
    void upToDateBlocksProgramIsTakenAsItStands()
    {
        PagesFixture f;
        QVERIFY(f.files.isValid());
        const QDir folder(f.files.path());
        const QJsonObject document = blocksDocument(u"EV3"_s);
        f.placeBlocksRobot(writeJson(folder.filePath(u"r.qlblocks"_s), document));
        const QString program = folder.filePath(u"r.cpp"_s);
        QFile out(program);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("int main() {}\n");
        out.close();
        f.project.programPaths.insert(1, program);
        f.project.blockDocuments.insert(1, document);

        QVERIFY(f.pages->prepareFieldPrograms());
        QCOMPARE(f.project.entryProgramPath, program);
        QVERIFY(f.project.compileRequiredRobots.isEmpty());
        QVERIFY(!f.frame.findChild<QObject *>(u"blocksBackgroundCompiler"_s));
        QVERIFY(f.prompts().requests().isEmpty());
    }

    // The flowchart menu's actions go to the registry under the page
    // "blocks", in menu order, as hidden children of the frame found by
    // their object names; with no flowchart on show a trigger does nothing.
    void flowchartActionsAreRegistered()
    {
        PagesFixture f;
        ActionRegistry registry;
        f.pages->registerActions(registry);
        const QStringList keys{u"new"_s,
                               u"exampleRegulator"_s,
                               u"exampleMove"_s,
                               u"exportCpp"_s,
                               u"exportPython"_s,
                               u"undo"_s,
                               u"redo"_s,
                               u"saveSubprogramLibrary"_s,
                               u"loadSubprogramLibrary"_s,
                               u"saveSubprogramFile"_s,
                               u"loadSubprogramFile"_s,
                               u"showGrid"_s,
                               u"snapToGrid"_s,
                               u"showLabels"_s,
                               u"toggleCode"_s,
                               u"textHelp"_s};
        const QStringList toggles{u"showGrid"_s, u"snapToGrid"_s, u"showLabels"_s, u"toggleCode"_s};
        QStringList ids;
        for (const QString &key : keys)
            ids << u"diagram."_s + key;
        QCOMPARE(registry.ids(u"blocks"_s), ids);
        for (const QString &key : keys) {
            QAction *action = registry.action(u"diagram."_s + key);
            QVERIFY(action);
            QCOMPARE(f.frame.findChild<QAction *>(u"diagramMenu_"_s + key), action);
            QCOMPARE(action->property("diagramMenuAction").toString(), key);
            QCOMPARE(action->isCheckable(), toggles.contains(key));
            QVERIFY(!action->isVisible());
            QVERIFY(!action->text().isEmpty());
            action->trigger();
        }
        QVERIFY(f.prompts().requests().isEmpty());
        QVERIFY(f.host.opened.isEmpty() && f.host.drafts.isEmpty());
    }

    // Nothing of a page is on show without the pages: the questions the
    // rest of the window asks answer "none".
    void noPageOnShowWithoutPages()
    {
        PagesFixture f;
        QVERIFY(!f.pages->isSimulation3DActive());
        QVERIFY(!f.pages->blocksEditorInView());
        QVERIFY(!f.pages->currentDiagramEditor());
        QVERIFY(!f.pages->currentEv3BlocksEditor());
        QVERIFY(!f.pages->isBusy());
        QVERIFY(f.pages->mayClose());
    }
};

QTEST_MAIN(BlocksPagesTest)
#include "tst_BlocksPages.moc"
