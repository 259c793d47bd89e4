// The 2D run driven through its own interface, without the main window: a
// bare frame, the parts and widgets the run reads, a scripted host, scripted
// prompts and a manual clock.
#include "ControllerTestProfile.h"
#include "core/Prompts.h"
#include "TestPrompts.h"
#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "mainwindow/FieldRobots.h"
#include "mainwindow/run2d/Run2DController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "simulation/SimulationServer.h"
#include "world/World.h"
#include "NullHosts.h"
#include "NullPeers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace studio;

namespace {

// What the run asked of the window, and the answers it gets. Stopping all
// stops the run's clock and then its robots, as the window's list does.
class ScriptedHost : public NullWindowShell,
                     public NullCodeEditing,
                     public NullRunBuildSources,
                     public NullBlocksEditing,
                     public NullOpenProject,
                     public NullProgramBuilding,
                     public NullProjectSaving,
                     public NullProjectPrograms,
                     public NullShownProgram,
                     public OutputPane
{
public:
    Run2DController *run = nullptr;
    QString output;
    int stops = 0;
    bool busy = false;
    bool matches = true;

    void stopAll() override
    {
        ++stops;
        run->stopClock();
        run->stop();
    }
    bool isBusy() const override { return busy; }
    void appendOutput(const QString &text) override { output += text; }
    void scheduleOutputEnd() override { run->flushProgramOutput(); }
    // The fixture's output pane takes the programs' lines.
    QPlainTextEdit *pane = nullptr;
    void clearOutput() override { pane->clear(); }
    void appendOutputLines(const QString &lines) override { pane->appendPlainText(lines); }
    bool hasOutputPane() const override { return pane; }
    bool outputShownIn(const QPlainTextEdit *view) const override
    {
        return view && view->document() == pane->document();
    }
    // A program that does not match is kept for another controller.
    QString programController(const QString &) const override { return matches ? QString() : QStringLiteral("T2"); }
};

// A robot program for the run: the stand-in helper following a script.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct RunFixture
{
    Services services = testServices();
    QMainWindow frame;
    QStackedWidget *stack = new QStackedWidget(&frame);
    QTabWidget *tabs = new QTabWidget;
    QPlainTextEdit *outputPane = new QPlainTextEdit(&frame);
    World world{services};
    SimulationServer server{&world};
    Canvas canvas{&world};
    QTimer timer;
    QLabel status;
    QLabel error;
    ShellState shell;
    ProjectState project;
    ScriptedHost host;
    NullArduinoPageControl arduino;
    NullDeviceLinking links;
    Run2DController *run = nullptr;

    RunFixture()
    {
        frame.setCentralWidget(stack);
        stack->addWidget(new QWidget);
        stack->addWidget(tabs);
        for (int i = 0; i < 3; ++i)
            tabs->addTab(new QWidget, QString::number(i));
        stack->setCurrentIndex(1);
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert(QStringLiteral("x"), 500);
        robot.insert(QStringLiteral("y"), 500);
        scene.insert(QStringLiteral("robots"), QJsonArray{robot});
        world.loadScene(scene);

        shell.services = services;
        shell.prompts = services.prompts.get();
        shell.world = &world;
        shell.canvas = &canvas;
        shell.simulationServer = &server;
        shell.centralStack = stack;
        shell.workspaceTabs = tabs;
        host.shownPages = stack;
        host.shownTabs = tabs;
        host.pane = outputPane;
        shell.statusLabel = &status;
        host.statusView = &status;
        host.widgets = &shell; // the writes the controllers ask the shell for
        shell.simulationTimer = &timer;
        // The project's changes asked of the host reach the fixture's state.
        host.records = &project;
        host.modifies = &project;
        run = new Run2DController(shell, project, Run2DPeers{host, host, host, host, host, host, host, host, arduino},
                                  &frame, &frame);
        run->connectPeers(host, links);
        run->state().simulationError = &error;
        host.run = run;
    }

    ~RunFixture() { host.stopAll(); }

    ScriptedPrompts &prompts() { return testPrompts(services); }

    // Robot 0 bound to a source in folder and "built" as the helper with script.
    void bindHelper(const QString &folder, const QByteArray &script)
    {
        const QString source = folder + QStringLiteral("/robot-0.cpp");
        writeFile(source, "int main() { return 0; }\n");
        writeFile(folder + QStringLiteral("/helper-0.txt"), script);
        project.projectFolder = folder;
        project.programPaths.insert(0, source);
        run->state().builtPrograms.insert(0, QStringLiteral(KV_RUN2D_HELPER));
    }
};

} // namespace

class Run2DControllerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { useControllerTestProfile(m_home); }

    // A flowchart's Python program is saved under its own base name, else
    // the project's, else "program"; the run answers by the same rule.
    void pythonProgramFileName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("projectFile");
        QTest::addColumn<QString>("name");
        QTest::newRow("own name") << "/tmp/a/Robot.kvdiagram"
                                  << "/tmp/a/Proj.kvproj"
                                  << "Robot.py";
        QTest::newRow("dotted name") << "/tmp/a/my.prog.kvdiagram" << QString() << "my.prog.py";
        QTest::newRow("project's name") << QString() << QString::fromUtf8("/p/Лабиринт.kvproj")
                                        << QString::fromUtf8("Лабиринт.py");
        QTest::newRow("neither") << QString() << QString() << "program.py";
    }
    void pythonProgramFileName()
    {
        QFETCH(QString, path);
        QFETCH(QString, projectFile);
        QFETCH(QString, name);
        RunFixture f;
        f.project.projectFilePath = projectFile;
        QCOMPARE(fieldRules::pythonProgramFileName(f.project, path), name);
        QCOMPARE(f.run->pythonProgramFileName(path), name);
    }

    // The name of the robot a program is bound to: its own, else "Робот N"
    // (its id from 1), none for a program no robot has; the run and the
    // project read it by the same rule.
    void robotNameForProgram_data()
    {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named robot") << QJsonValue(QString::fromUtf8("Ровер")) << true << QString::fromUtf8("Ровер");
        QTest::newRow("no name") << QJsonValue() << true << QString::fromUtf8("Робот 1");
        QTest::newRow("name not text") << QJsonValue(7) << true << QString::fromUtf8("Робот 1");
        QTest::newRow("program of no robot") << QJsonValue(QString::fromUtf8("Ровер")) << false << QString();
    }
    void robotNameForProgram()
    {
        QFETCH(QJsonValue, name);
        QFETCH(bool, bound);
        QFETCH(QString, expected);
        RunFixture f;
        QTemporaryDir folder;
        const QString source = folder.filePath("drive.cpp");
        writeFile(source, "int main() { return 0; }\n");
        QJsonObject scene = f.world.scene();
        QJsonArray robots = scene.value("robots").toArray();
        QJsonObject robot = robots.first().toObject();
        robot.remove("name");
        if (!name.isUndefined())
            robot.insert("name", name);
        robots[0] = robot;
        scene.insert("robots", robots);
        f.world.loadScene(scene);
        if (bound)
            f.project.programPaths.insert(0, source);
        const FieldView view{f.shell, f.project, f.run->runState(), f.host, f.host, &f.host, &f.frame};
        QCOMPARE(fieldRules::robotNameForProgram(view, source), expected);
        QCOMPARE(f.run->robotNameForProgram(source), expected);
    }

    // The robot sets as the project file keeps them: the mode on show from
    // the field's robots and the project's programs, the other modes as the
    // run keeps them; the run and the project write the same record.
    void robotSetsTakeTheModeOnShowFromTheField()
    {
        RunFixture f;
        QTemporaryDir folder;
        const QString shown = folder.filePath("shown.cpp");
        const QString rally = folder.filePath("rally.cpp");
        writeFile(shown, "int main() { return 0; }\n");
        writeFile(rally, "int main() { return 0; }\n");
        f.project.projectFolder = folder.path();
        f.project.fieldMode = QStringLiteral("normal");
        f.project.programPaths.insert(0, shown);
        const QJsonArray fieldRobots = f.world.scene().value("robots").toArray();
        QJsonObject rallyRobot = World::defaultEv3Robot(3);
        f.run->state().robotSets.insert("normal", QJsonArray{}); // stale: the field counts
        f.run->state().robotSets.insert("rally", QJsonArray{rallyRobot});
        f.run->state().programSets.insert("normal", {});
        f.run->state().programSets.insert("rally", {{3, rally}});

        const QJsonObject record = fieldRules::robotSetsJson(f.shell, f.project, f.run->runState());
        QCOMPARE(f.run->robotSetsJson(), record);
        const RobotSetsRecord back = restoreRobotSets(record, folder.path());
        QCOMPARE(back.fieldMode, QString("normal"));
        QCOMPARE(back.robotSets.value("normal"), fieldRobots);
        QCOMPARE(back.robotSets.value("rally"), QJsonArray{rallyRobot});
        QCOMPARE(back.programSets.value("normal").value(0), QFileInfo(shown).absoluteFilePath());
        QCOMPARE(back.programSets.value("rally").value(3), QFileInfo(rally).absoluteFilePath());
    }

    // A launched program runs on the clock until Stop, which ends its
    // process without its handlers reporting an end.
    void launchRunsAndStopEndsTheProcess()
    {
        RunFixture f;
        QTemporaryDir project;
        f.bindHelper(project.path(), "print ready\\n\nsleep 60000\nexit 0\n");
        f.run->launchSimulationPrograms();
        QCOMPARE(f.status.text(), QString("Выполнение в 2D"));
        QVERIFY(f.run->state().simulationRunning);
        QVERIFY(f.timer.isActive());
        QVERIFY(f.run->anythingRuns());
        QCOMPARE(f.run->state().programProcesses.size(), 1);
        QPointer<QProcess> process = f.run->state().programProcesses.value(0);
        QTRY_VERIFY_WITH_TIMEOUT(f.outputPane->toPlainText().contains("[EV3 1] ready"), 20000);

        f.run->stop2DRun();
        QCOMPARE(f.host.stops, 1);
        QVERIFY(!f.run->state().simulationRunning);
        QVERIFY(!f.timer.isActive());
        QVERIFY(f.run->state().programProcesses.isEmpty());
        QVERIFY(!f.run->anythingRuns());
        QTRY_VERIFY_WITH_TIMEOUT(process.isNull(), 20000);
        QVERIFY2(!f.host.output.contains("Завершено"), qPrintable(f.host.output));
        QVERIFY(f.error.text().isEmpty());
    }

    // A program that ends by itself ends the run with its exit code.
    void programEndEndsTheRun()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, status);
        QFETCH(QString, line);
        QFETCH(bool, error);
        RunFixture f;
        QTemporaryDir project;
        f.bindHelper(project.path(), script);
        f.run->launchSimulationPrograms();
        QTRY_VERIFY_WITH_TIMEOUT(f.run->state().programProcesses.isEmpty(), 20000);
        QVERIFY2(f.host.output.contains(line), qPrintable(f.host.output));
        QCOMPARE(f.status.text(), status);
        QCOMPARE(!f.error.text().isEmpty(), error);
        QVERIFY(!f.run->state().simulationRunning);
        QVERIFY(!f.timer.isActive());
    }
    void programEndEndsTheRun_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("error");
        QTest::newRow("code 0") << QByteArray("exit 0\n") << QString("Программа завершена")
                                << QString("[EV3 1] Завершено, код 0") << false;
        QTest::newRow("code 3") << QByteArray("exit 3\n") << QString("Ошибка выполнения")
                                << QString("[EV3 1] Завершено, код 3") << true;
        QTest::newRow("run-time error") << QByteArray(
            "print Ошибка выполнения: Деление на ноль (строка 4)\\n\nexit 1\n")
                                        << QString("Ошибка выполнения: Деление на ноль (строка 4)")
                                        << QString("[EV3 1] Завершено, код 1") << true;
        QTest::newRow("error without a line")
            << QByteArray("print Ошибка выполнения: Переполнение стека\\n\nexit 1\n")
            << QString("Ошибка выполнения: Переполнение стека") << QString("[EV3 1] Завершено, код 1") << true;
        // Such a line from a program that ends well is only output.
        QTest::newRow("error text, code 0")
            << QByteArray("print Ошибка выполнения: Деление на ноль (строка 4)\\n\nexit 0\n")
            << QString("Программа завершена") << QString("[EV3 1] Завершено, код 0") << false;
    }

    // The clock advances the field by the manual clock's time times the
    // speed, up to the catch-up cap of a tick.
    void tickAdvancesByTheClock()
    {
        QFETCH(double, speed);
        QFETCH(int, elapsedMs);
        QFETCH(double, modelSeconds);
        RunFixture f;
        f.run->state().simulationSpeed = speed;
        const double before = f.world.time();
        f.run->setSimulationRunning(true);
        testClock(f.services).advance(elapsedMs);
        f.run->simulationTick();
        QVERIFY(qAbs(f.world.time() - before - modelSeconds) < 1e-9);
        f.run->stopClock();
        QVERIFY(!f.run->state().simulationRunning);
        testClock(f.services).advance(elapsedMs);
        f.run->simulationTick();
        QVERIFY(qAbs(f.world.time() - before - modelSeconds) < 1e-9);
    }
    void tickAdvancesByTheClock_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<double>("modelSeconds");
        QTest::newRow("speed 1") << 1.0 << 50 << 0.05;
        QTest::newRow("speed 8") << 8.0 << 10 << 0.08;
        QTest::newRow("capped") << 1.0 << 1000 << 0.1;
    }

    // Start refuses before anything is stopped or built: the reason is told
    // once, in the output or as a question.
    void startRefuses()
    {
        QFETCH(bool, matches);
        QFETCH(bool, busy);
        QFETCH(bool, program);
        QFETCH(QString, prompt);
        QFETCH(QString, output);
        RunFixture f;
        QTemporaryDir project;
        if (program) {
            f.project.programPaths.insert(0, project.filePath("robot-0.cpp"));
            f.project.activeRobotId = 0;
        }
        f.host.matches = matches;
        f.host.busy = busy;
        f.run->start2DSimulation();
        QCOMPARE(f.host.stops, 0);
        QVERIFY(f.run->state().buildQueue.isEmpty());
        QVERIFY(!f.run->state().launchAfterBuild);
        QCOMPARE(f.prompts().texts().join(" | ").contains(prompt), true);
        QCOMPARE(f.prompts().requests().size(), prompt.isEmpty() ? 0 : 1);
        QVERIFY2(f.host.output.contains(output), qPrintable(f.host.output));
        QCOMPARE(f.host.output.isEmpty(), output.isEmpty());
    }
    void startRefuses_data()
    {
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("program");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("output");
        QTest::newRow("no program") << true << false << false << QString("Создай или открой программу.") << QString();
        QTest::newRow("other controller")
            << false << false << true << QString() << QString("Программа предназначена для другого контроллера.");
        QTest::newRow("window busy") << true << true << true << QString() << QString();
    }

    // Removing a robot's binding forgets every record of its program, the
    // field mode's set too, and leaves the active robot with the field only;
    // nothing changes while a run goes or the window is busy.
    void unbindForgetsTheProgram()
    {
        QFETCH(bool, running);
        QFETCH(bool, busy);
        QFETCH(QString, kind);
        RunFixture f;
        const QString file = kind == "cpp" ? QStringLiteral("/p/robot-0.cpp") : QStringLiteral("/p/robot-0.kvblocks");
        f.project.activeRobotId = 0;
        f.project.programKinds.insert(0, programKindOf(kind));
        if (kind == "cpp")
            f.project.programPaths.insert(0, file);
        else
            f.project.blockFiles.insert(0, file);
        f.project.sourceRoots.insert(0, QStringLiteral("/p"));
        f.project.entryProgramPath = f.project.programPaths.value(0);
        f.project.programLanguage = programKindOf(kind);
        f.run->state().programSets.insert(f.project.fieldMode, {{0, file}});
        f.run->state().simulationRunning = running;
        f.host.busy = busy;
        QCOMPARE(f.run->robotProgramPath(0), file);

        f.run->unbindRobotProgram(0);

        const bool kept = running || busy;
        QCOMPARE(f.run->robotProgramPath(0), kept ? file : QString());
        QCOMPARE(f.project.programKinds.contains(0), kept);
        QCOMPARE(f.project.sourceRoots.contains(0), kept);
        QCOMPARE(f.run->state().programSets.value(f.project.fieldMode).contains(0), kept);
        QCOMPARE(programKindKey(f.project.programLanguage), kept ? kind : QStringLiteral("field"));
        QCOMPARE(f.project.projectModified, !kept);
    }
    void unbindForgetsTheProgram_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text program") << false << false << QString("cpp");
        QTest::newRow("blocks program") << false << false << QString("blocks");
        QTest::newRow("run goes") << true << false << QString("cpp");
        QTest::newRow("window busy") << false << true << QString("blocks");
    }

    // A failed preparation drops the queue and says why, on the field too
    // when the queue belonged to a run.
    void failedPreparationDropsTheQueue()
    {
        RunFixture f;
        RunState &state = f.run->state();
        state.launchAfterBuild = true;
        state.buildQueue.append({0, QStringLiteral("robot-0.py")});
        f.run->failSimulationPreparation(QStringLiteral("Ошибка Python"), QStringLiteral("строка 3"), true);
        QVERIFY(state.buildQueue.isEmpty());
        QVERIFY(!state.launchAfterBuild);
        QCOMPARE(f.status.text(), QString("Ошибка Python"));
        QCOMPARE(f.error.text(), QString("строка 3"));
        QCOMPARE(f.host.output, QString("строка 3\n"));
    }

    // The last Uno host's end stops the run and says how the sketch ended,
    // unless the run's own programs still run.
    void theLastUnoHostEndsTheRun_data()
    {
        QTest::addColumn<bool>("programRuns");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("stops");
        QTest::addColumn<QString>("status");
        QTest::newRow("sketch ended") << false << true << 1 << "Скетч завершён";
        QTest::newRow("sketch failed") << false << false << 1 << "Ошибка Arduino";
        QTest::newRow("a program still runs") << true << true << 0 << "Выполнение в 2D";
    }
    void theLastUnoHostEndsTheRun()
    {
        QFETCH(bool, programRuns);
        QFETCH(bool, success);
        QFETCH(int, stops);
        QFETCH(QString, status);
        RunFixture f;
        QTemporaryDir project;
        if (programRuns) {
            f.bindHelper(project.path(), "sleep 60000\nexit 0\n");
            f.run->launchSimulationPrograms();
            QCOMPARE(f.run->state().programProcesses.size(), 1);
        } else {
            f.status.setText(QStringLiteral("Выполнение в 2D"));
        }
        f.run->endRunAfterUnoHosts(success);
        QCOMPARE(f.host.stops, stops);
        QCOMPARE(f.status.text(), status);
        QCOMPARE(f.run->state().programProcesses.size(), programRuns ? 1 : 0);
    }

    // A robot edited on the Arduino page: applied to the field and the
    // project marked, or nothing when the field refuses it.
    void anEditedRobotIsAppliedUnlessRefused_data()
    {
        QTest::addColumn<int>("robotId");
        QTest::addColumn<bool>("fieldRuns");
        QTest::addColumn<bool>("applied");
        QTest::newRow("field robot") << 0 << false << true;
        QTest::newRow("no such robot") << 7 << false << false;
        QTest::newRow("field runs") << 0 << true << false;
    }
    void anEditedRobotIsAppliedUnlessRefused()
    {
        QFETCH(int, robotId);
        QFETCH(bool, fieldRuns);
        QFETCH(bool, applied);
        RunFixture f;
        f.canvas.setRunning(fieldRuns);
        QJsonObject edited = f.world.robot(0);
        edited.insert(QStringLiteral("name"), QStringLiteral("Edited"));
        f.run->applyEditedRobot(robotId, edited);
        QCOMPARE(f.project.projectModified, applied);
        QCOMPARE(f.world.robot(0).value("name").toString() == "Edited", applied);
    }
};

QTEST_MAIN(Run2DControllerTest)
#include "tst_Run2DController.moc"
