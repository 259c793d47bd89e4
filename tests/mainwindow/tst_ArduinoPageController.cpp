// The Arduino page driven through its own interface, without the main
// window: a bare frame, scripted peers, scripted prompts and a manual clock.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/ArduinoPresets.h"
#include "editor/CodeEditor.h"
#include "mainwindow/arduino/ArduinoPage.h"
#include "world/World.h"
#include "NullHosts.h"
#include "NullPeers.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// What the page asked of its peers, and the answers it gets.
class ScriptedHost : public NullWindowShell,
                     public NullCodeEditing,
                     public NullProgramBuilding,
                     public NullBlocksEditing
{
public:
    // Grows with each runOutputRequested text, with no separator added, so a test can compare the
    // whole output, line ends included.
    QString output;
    QStringList statuses;
    // Pairs of robot id and sketch path, in the order the page asked for them. The pair is
    // appended while the bind signal is being handled, so the size seen from a later signal tells
    // whether the binding came first.
    QList<QPair<int, QString>> bound;
    int stops = 0;

    void stopAll() override { ++stops; }
    void setStatusText(const QString &text) override { statuses.append(text); }
};

// The page over a bare frame with a home page and a workspace page, and an
// empty field.
struct PageFixture
{
    Services services = testServices();
    QMainWindow frame;
    QStackedWidget *stack = new QStackedWidget(&frame);
    // Has no parent here; adding it to the stack in the constructor hands it over to the frame's
    // widget tree.
    QTabWidget *tabs = new QTabWidget;
    World world{services};
    // The project the page reads; a bound sketch becomes its active robot's program.
    ProjectState project;
    // Built from the project and the world, so both must be declared above it: members are
    // initialised in declaration order.
    ProjectModel model{project, &world};
    ShellState shell;
    RunState run;
    ScriptedHost host;
    ArduinoPage *page = nullptr;

    // The page needs its surroundings in place first: the field is loaded and the two pages are
    // stacked before it is built. Its peers, signal handlers and pages are connected before a test
    // makes its first call.
    PageFixture()
    {
        QJsonObject empty = World::builtInScene(QStringLiteral("empty"));
        // Replaces whatever robots the built-in scene brings, so the ids a test gets depend only
        // on the robots it adds itself.
        empty.insert(QStringLiteral("robots"), QJsonArray());
        world.loadScene(empty);
        frame.setCentralWidget(stack);
        stack->addWidget(new QWidget);
        stack->addWidget(tabs);
        shell.centralStack = stack;
        shell.workspaceTabs = tabs;
        host.widgets = &shell; // the page switches the shell's pages through it
        host.shownPages = stack;
        host.shownTabs = tabs;
        ArduinoPageWidgets widgets;
        widgets.frame = &frame;
        page = new ArduinoPage(services, &world, widgets, host, &frame);
        page->connectPeers(ArduinoPagePeers{model, run});
        // Plays the project's part. The connection is direct, so the binding is recorded and
        // stored before the page's emitting call goes on, and robotForSketch can find the robot
        // straight after bindRobotSketch returns.
        QObject::connect(page, &ArduinoPage::sketchProgramBindRequested, page,
                         [this](int robotId, const QString &path) {
                             host.bound.append({robotId, path});
                             // Keyed by robot id: a second sketch for the same robot replaces the
                             // first, while one sketch may belong to several robots.
                             project.programPaths.insert(robotId, path);
                             project.activeRobotId = robotId;
                         });
        QObject::connect(page, &ArduinoPage::runOutputRequested, page,
                         [this](const QString &text) { host.output += text; });
        page->setPages(stack, tabs);
    }

    ScriptedPrompts &prompts() { return testPrompts(services); }

    int addUnoRobot(int index) { return world.addRobot(createArduinoUnoRobot(index)); }
};

// Creates missing parent folders and overwrites an existing file. The absolute path is returned
// because tests compare it with the paths the page hands to the project.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

// Finds the editors by object name and only as direct children of the frame; a renamed dialog, or
// one given another parent, would no longer be counted.
QList<QDialog *> sketchWindows(QWidget &frame)
{
    return frame.findChildren<QDialog *>("unoSketchEditorDialog", Qt::FindDirectChildrenOnly);
}

} // namespace

class ArduinoPageControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { useTestHome(m_home.path(), "KelvarisArduinoPageController"); }

    void mayCloseAsksAboutAnEditedSketch_data()
    {
        // The choice is the index of the answered button, and -1 stands for a prompt closed
        // without an answer, which must act like cancel. Choice 1 lets the page close but leaves
        // the disk untouched: mayClose is true, written is false.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("mayClose");
        QTest::addColumn<bool>("written");
        QTest::newRow("save") << 0 << true << true;
        QTest::newRow("without saving") << 1 << true << false;
        QTest::newRow("cancel") << 2 << false << false;
        QTest::newRow("closed") << -1 << false << false;
    }
    void mayCloseAsksAboutAnEditedSketch()
    {
        QFETCH(int, choice);
        QFETCH(bool, mayClose);
        QFETCH(bool, written);
        PageFixture f;
        // Each row gets its own folder, such as close0 or close2, so the text saved by one row
        // cannot be read by another.
        const QString path = writeFile(m_home.filePath(QString("close%1/Close.ino").arg(choice)), "void setup() {}\n");
        f.page->showRobotSketchEditor(QJsonObject{{"path", path}});
        QCOMPARE(sketchWindows(f.frame).size(), 1);
        auto *editor = sketchWindows(f.frame).first()->findChild<CodeEditor *>();
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText("// delay(99)\n");
        // The answer has to be queued before mayClose, which asks and acts on the reply within the
        // same call.
        f.prompts().answerChoice(choice);

        QCOMPARE(f.page->mayClose(), mayClose);
        QCOMPARE(f.prompts().requests().size(), 1);
        QCOMPARE(f.prompts().requests().first().text, QString("Сохранить изменения скетча?"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read afresh from disk. It was created without delay(99), so the marker can
        // only get there through a save.
        QCOMPARE(file.readAll().contains("delay(99)"), written);
    }

    // Opening an editor alone must not count as a change, so no question is asked although a
    // sketch window is open.
    void mayCloseWithNothingEditedAsksNothing()
    {
        PageFixture f;
        const QString path = writeFile(m_home.filePath("untouched/Untouched.ino"), "void setup() {}\n");
        f.page->showRobotSketchEditor(QJsonObject{{"path", path}});
        QVERIFY(f.page->mayClose());
        QVERIFY(f.prompts().requests().isEmpty());
    }

    void aSketchThatCannotBeResolvedStartsNoHost_data()
    {
        // An empty message leaves the wording open; the row then only checks that some error text
        // was printed.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a sketch") << "notes.txt"
                                      << "Выбери скетч .ino или проект Arduino .kvcircuit.";
        QTest::newRow("missing circuit") << "gone/Gone.kvcircuit" << QString();
    }
    void aSketchThatCannotBeResolvedStartsNoHost()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        PageFixture f;
        const int robot = f.addUnoRobot(0);
        // The robot is real and only the program is at fault, so the refusal must come from
        // resolving the file. Afterwards no host may be left in the state, or the page would go on
        // looking busy.
        f.page->startUnoRobotHost(robot, m_home.filePath(file), false);
        QVERIFY(!f.page->isBusy());
        QVERIFY(f.page->state().unoRobotHosts.isEmpty());
        QCOMPARE(f.host.statuses, QStringList{"Ошибка Arduino"});
        QVERIFY(f.host.output.endsWith('\n'));
        // Longer than one character, because a bare line end would also pass the check above.
        QVERIFY(f.host.output.size() > 1);
        if (!message.isEmpty())
            QCOMPARE(f.host.output, message + '\n');
    }

    void stopEndsTheHostsAndTheWorldClockDrive()
    {
        PageFixture f;
        // The flag is set by hand with no host started, so stop has to clear it even when there is
        // nothing to end.
        f.page->setHostDrivesWorld(true);
        QVERIFY(f.page->hostDrivesWorld());
        f.page->stop();
        QVERIFY(!f.page->hostDrivesWorld());
        QVERIFY(!f.page->isBusy());
        QVERIFY(!f.page->state().unoCompileHost);
        // The page ends only its own work; stop must not turn into a request to its peers to stop
        // everything.
        QCOMPARE(f.host.stops, 0);
    }

    void robotForSketchReadsTheHostsBindings_data()
    {
        // Robots 0 and 1 are Uno, robot 2 is an EV3. With {0, 1} bound, active 1 gives 1, while
        // active -1 falls back to 0. With {2} bound and active the answer is still -1, since the
        // kind of robot counts too.
        QTest::addColumn<QList<int>>("boundTo");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("expected");
        QTest::newRow("no robot bound") << QList<int>{} << -1 << -1;
        QTest::newRow("one Uno robot") << QList<int>{1} << -1 << 1;
        QTest::newRow("the active robot first") << QList<int>{0, 1} << 1 << 1;
        QTest::newRow("else the first bound") << QList<int>{0, 1} << -1 << 0;
        QTest::newRow("not an Uno robot") << QList<int>{2} << 2 << -1;
    }
    void robotForSketchReadsTheHostsBindings()
    {
        QFETCH(QList<int>, boundTo);
        QFETCH(int, active);
        QFETCH(int, expected);
        PageFixture f;
        // The data rows name robots by number, so the ids are pinned here before any binding uses
        // them.
        QCOMPARE(f.addUnoRobot(0), 0);
        QCOMPARE(f.addUnoRobot(1), 1);
        QCOMPARE(f.world.addRobot(World::defaultEv3Robot(2)), 2);
        const QString sketch = writeFile(m_home.filePath("bound/Bound.ino"), "void setup() {}\n");
        for (int robot : boundTo)
            f.project.programPaths.insert(robot, sketch);
        f.project.activeRobotId = active;
        QCOMPARE(f.page->robotForSketch(sketch), expected);
        // An empty circuit path must match no robot.
        QCOMPARE(f.page->robotForCircuit(QString()), -1);
    }

    void bindingASketchGoesToTheProjectWithoutAnEditor()
    {
        PageFixture f;
        const int robot = f.addUnoRobot(0);
        const QString sketch = writeFile(m_home.filePath("bind/Bind.ino"), "void setup() {}\n");
        f.page->bindRobotSketch(robot, sketch, false);
        // Exactly one pair: the request is made once.
        QCOMPARE(f.host.bound, (QList<QPair<int, QString>>{{robot, sketch}}));
        QVERIFY(sketchWindows(f.frame).isEmpty());
        QCOMPARE(f.page->robotForSketch(sketch), robot);
    }

    // The run hears of a bound sketch: the robot made active before the
    // project is marked, the robot tab refreshed after the files.
    void bindingASketchTellsTheRun()
    {
        PageFixture f;
        const int robot = f.addUnoRobot(0);
        const QString sketch = writeFile(m_home.filePath("told/Told.ino"), "void setup() {}\n");
        QStringList requests;
        QObject::connect(f.page, &ArduinoPage::activeRobotSwitchRequested, f.page, [&](int id) {
            // Reads the number of bindings at the moment of the signal. "bound 1" shows that the
            // bind request had already been handled when the switch was asked for; with the order
            // reversed it would read "bound 0".
            requests.append(QString("switch %1 bound %2").arg(id).arg(f.host.bound.size()));
        });
        QObject::connect(f.page, &ArduinoPage::robotPanelUpdateRequested, f.page, [&] { requests.append("panel"); });
        f.page->bindRobotSketch(robot, sketch, false);
        QCOMPARE(requests, (QStringList{QString("switch %1 bound 1").arg(robot), "panel"}));
    }

    void pinsAreNotEditedWhileTheRunGoes()
    {
        PageFixture f;
        const int robot = f.addUnoRobot(0);
        // Only the running flag is set, no simulation is started; the page must read it and return
        // before it opens a dialog or a prompt.
        f.run.simulationRunning = true;
        f.page->editRobotPins(robot);
        QVERIFY(f.prompts().requests().isEmpty());
        QVERIFY(f.frame.findChildren<QDialog *>().isEmpty());
    }
};

QTEST_MAIN(ArduinoPageControllerTest)
#include "tst_ArduinoPageController.moc"
