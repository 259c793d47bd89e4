// A pupil's road in the real window, one journey per kind of project: made
// in the new-project dialog, one line of the starter edited, bound with
// «Открыть 2D» → «Передать», «▶ Старт в 2D», the robot moves, the run ends
// with its end line shown once, Save, close, and reopened from the recent
// list with the same robots, programs, field and task. The programs are
// built and run for real (g++, nbc's translation, the python3 workers; the
// T2 C and C++ programs built by the host's compiler inside the worker).
#include "JourneyWindow.h"
#include "core/Prompts.h"
#include "ExampleProject.h"
#include "TestPrompts.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "projects/ProjectBundle.h"

#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace studio;
using namespace studio::journey;

// Journeys through the real window, driven by its own buttons, menus and scripted prompts. Each
// test builds its own services and window, then compares snapshots of the field, robots and
// program paths taken before and after saving, closing and reopening. What the tests share is the
// temporary home folder, so init() has to empty what one leaves there for the next.
class JourneysTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Runs once, before any test makes a window or reads settings, so that settings, caches and
    // drafts land in the temporary home and not in the home of whoever runs the tests.
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        useTestHome(m_home.path(), "KelvarisJourneys");
        // The installed VEX IQ part, marked by its catalogue.
        QDir().mkpath(m_home.filePath("resources/blocks"));
        // QFile::copy() does not create folders, so the target folder is made first.
        QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                            m_home.filePath("resources/blocks/vex-catalog.js")));
        // Checked here, so that a part that does not count as installed is reported at once and
        // not by the VEX IQ rows later.
        QVERIFY(isComponentInstalled(ComponentVexIq, m_home.path()));
    }

    // Qt Test calls this before each test and before each row of kinds(). Without it, settings and
    // drafts of one row would still be there in the next, while each row expects its starter under
    // the plain name Untitled.
    void init()
    {
        QSettings().clear();
        QDir(draftsFolder()).removeRecursively();
    }

    // The first three columns choose the project in the dialog, file is the starter expected
    // beside it. anchor is a text of the starter, and edit goes in as a new line after it. edit
    // therefore has to be one line, with the right indent for its place, and has to carry the
    // robot more than 30 units, or kinds() fails.
    void kinds_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("edit");
        // Decides two checks in kinds(). A text here must appear exactly once in the output and
        // also calls for exactly one build message; an empty one calls for no build message at
        // all. The T2 C and C++ rows leave it empty, since their programs are built inside the
        // worker.
        QTest::addColumn<QString>("endLine");
        QTest::addColumn<bool>("offered"); // the robot choice comes: the starter is not bound yet
        // Runs motors B and C at 60 for 1500 ms, then stops them.
        QTest::newRow("EV3 C++") << "EV3"
                                 << ""
                                 << "text"
                                 << "Untitled.cpp"
                                 << "{"
                                 << "    SetMotorSpeed(B, C, 60); Wait(1500); StopAllMotors();"
                                 << "[EV3 1] Завершено, код 0" << true;
        QTest::newRow("NXT NXC") << "NXT"
                                 << ""
                                 << "text"
                                 << "Untitled.nxc"
                                 << "{"
                                 << "    OnFwd(OUT_BC, 50); Wait(1000);"
                                 << "[NXT 1] Завершено, код 0" << true;
        // The anchor is the starter's own line that starts motor B. The edit adds motor C, so that
        // both wheels turn.
        QTest::newRow("EV3 BASIC") << "EV3"
                                   << ""
                                   << "basic"
                                   << "Untitled.bas"
                                   << "Motor.Start(\"B\", 40)"
                                   << "Motor.Start(\"C\", 40)"
                                   << "[EV3 1] Завершено, код 0" << false;
        // Statements are joined by semicolons because the edit is a single line. It follows the
        // import, so the module's name is already known.
        QTest::newRow("EV3 Python") << "EV3"
                                    << ""
                                    << "python"
                                    << "Untitled.py"
                                    << "import ev3"
                                    << "ev3.SetMotorPower(ev3.B, 60); ev3.SetMotorPower(ev3.C, 60); ev3.Wait(1000)"
                                    << "[EV3 1] Завершено, код 0" << false;
        // Goes after the starter's import of dxu, which the wait at its end needs; move is
        // imported by the line itself.
        QTest::newRow("QUELTA T2 Python") << "T2"
                                          << ""
                                          << "text"
                                          << "Untitled.py"
                                          << "import dxu"
                                          << "import move; move.SetMoveSpeed(60, 60); dxu.SetWaitForTime(1)"
                                          << "" << true;
        // The same controller through another module. Port 1 gets -60 and port 2 gets 60: on this
        // robot the opposite signs have to add up to travel, as the test measures distance from
        // the start.
        QTest::newRow("QUELTA T2 Python, block calls")
            << "T2"
            << ""
            << "text"
            << "Untitled.py"
            << "import dxu"
            << "import quelta; quelta.motor(1, -60); quelta.motor(2, 60); dxu.SetWaitForTime(1)"
            << "" << true;
        // The native programs run in the Quelta worker, built by the host's compiler.
        QTest::newRow("QUELTA T2 C") << "T2"
                                     << ""
                                     << "c"
                                     << "Untitled.c"
                                     << "void task1(void) {"
                                     << "    motorSetSpeed(1, -60); motorSetSpeed(2, 60); delayMs(1000);"
                                     << "" << false;
        // The array and the range-based for loop exist in C++ but not in C, so this row also shows
        // that the file is built as C++. The condition gives port 1 the speed -60 and port 2 the
        // speed 60.
        QTest::newRow("QUELTA T2 C++")
            << "T2"
            << ""
            << "cpp"
            << "Untitled.cpp"
            << "void task1(void) {"
            << "    const int ports[] = {1, 2}; for (int port : ports) motorSetSpeed(port, port == 1 ? -60 : 60); delayMs(1000);"
            << "" << false;
        // One motor is reversed and the other is not, and both are handed to a drivetrain told to
        // go 300 mm, well beyond the 30 units the test asks for.
        QTest::newRow("VEX IQ C++")
            << "IQ2"
            << ""
            << "text"
            << "Untitled.cpp"
            << "int main() {"
            << "    vex::motor L(vex::PORT1, false); vex::motor R(vex::PORT6, true); "
               "vex::drivetrain D(L, R, 200, 145, 130, vex::mm, 1); D.driveFor(vex::forward, 300, vex::mm);"
            << "[VEX IQ (2nd gen) 1] Завершено, код 0" << false;
        // The SPIKE hub drives its wheels on ports B and C.
        QTest::newRow("SPIKE App 3") << "SPIKE"
                                     << "lego-prime"
                                     << "text"
                                     << "Untitled.py"
                                     << "async def main():"
                                     << "    import motor; from hub import port; motor.run(port.B, 500); "
                                        "motor.run(port.C, 500); await runloop.sleep_ms(1500)"
                                     << "" << true;
        // Drives at 250 mm/s with no turn for 1500 ms, which comes to about 375 mm.
        QTest::newRow("SPIKE Prime Pybricks")
            << "SPIKE"
            << "pybricks-prime"
            << "text"
            << "Untitled.py"
            << "hub = PrimeHub()"
            << "from pybricks.pupdevices import Motor; from pybricks.parameters import Port; "
               "from pybricks.robotics import DriveBase; from pybricks.tools import wait; "
               "base = DriveBase(Motor(Port.B), Motor(Port.C), 56, 112); base.drive(250, 0); wait(1500)"
            << "" << true;
        // The controller of the VEX IQ C++ row, but with an empty end line: the Python program is
        // not compiled and ends without an exit message.
        QTest::newRow("VEX IQ Python")
            << "IQ2"
            << ""
            << "python"
            << "Untitled.py"
            << "brain = Brain()"
            << "drive = DriveTrain(Motor(Ports.PORT1, False), Motor(Ports.PORT6, True), 200, 145, 130, MM, 1); "
               "drive.drive_for(FORWARD, 300, MM)"
            << "" << false;
    }

    void kinds()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, anchor);
        QFETCH(QString, edit);
        QFETCH(QString, endLine);
        QFETCH(bool, offered);
        // Declared before the window built on it, so it is destroyed after it.
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;

        makeProject(window, controller, profile, kind);
        // The starter is expected beside the draft's project file, under the name given in the
        // row.
        const QString draftProgram =
            QFileInfo(window.project().projectFilePath).absolutePath() + QLatin1Char('/') + file;
        CodeEditor *editor = window.code().currentCodeEditor();
        QVERIFY(editor);
        // Makes sure that the starter is the file in the current editor, since the edit below goes
        // to whatever is open there.
        QCOMPARE(editor->property("path").toString(), draftProgram);
        QVERIFY(insertLineAfter(editor, anchor, edit));
        QVERIFY(editor->isModified());

        bindAsAPupil(window, draftProgram, offered);
        QVERIFY(readText(draftProgram).contains(edit)); // saved before it went to the field
        const int robot = window.project().activeRobotId;
        // Taken before the start, as the reference for moved() below.
        const QPointF start = robotPosition(window.fieldWorld(), robot);

        auto *startButton = window.findChild<QPushButton *>(QStringLiteral("simulationStart"));
        QVERIFY(startButton && startButton->isEnabled());
        QTest::mouseClick(startButton, Qt::LeftButton);
        // Waits for either outcome: the simulation runs, or the launch is no longer pending
        // because the build failed. Waiting for the run alone would sit out the whole time limit
        // on a failed build. The next check tells the two apart.
        QVERIFY2(driveUntil(services, [&] { return window.run().simulationRunning || !window.run().launchAfterBuild; }),
                 qPrintable(window.output()));
        QVERIFY2(window.run().simulationRunning, qPrintable(window.status() + "\n" + window.output() + window.error()
                                                            + messagesAsked(services).join("|")));
        // Straight distance from the start, in field units, whatever the direction. From (100,
        // 100) to (120, 130) it is about 36, which counts as moved; a shift of 20 along one axis
        // does not.
        const auto moved = [&] { return QLineF(robotPosition(window.fieldWorld(), robot), start).length() > 30; };
        // Also ends when the run does, so a robot that stays put is reported by the next check
        // together with the program's output.
        QVERIFY(driveUntil(services, [&] { return moved() || !window.run().simulationRunning; }));
        QVERIFY2(moved(), qPrintable(window.output()));
        // Both conditions are needed: the simulation has stopped and no program process is left in
        // the list. The output is read only after that.
        QVERIFY2(driveUntil(services,
                            [&] { return !window.run().simulationRunning && window.run().programProcesses.isEmpty(); }),
                 qPrintable(window.output()));
        QCOMPARE(window.status(), QString("Программа завершена"));
        const QString output = window.output();
        // A compiled program ends with its exit line; the Python workers end quietly.
        if (!endLine.isEmpty())
            QVERIFY2(lineCount(output, endLine) == 1, qPrintable(output));
        // Exactly one build message for rows with an end line, none for the others.
        QVERIFY2(linesStartingWith(output, "Сборка завершена: ") == (endLine.isEmpty() ? 0 : 1), qPrintable(output));
        QCOMPARE(messagesAsked(services), QStringList());

        // Snapshot after the run, with the robot where it stopped. It is taken with false as the
        // second argument and has to be compared with one taken the same way; the full snapshot
        // for the reopened project is made only after saving.
        const QJsonObject ran = fieldAndRobots(window.fieldWorld().scene(), false);
        const QString saved = dir.filePath("journey/journey.kelvaris");
        saveAs(window, services, saved);
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene(), false), ran);
        const QJsonObject before = fieldAndRobots(window.fieldWorld().scene());
        const QString program = window.run2D().robotProgramPath(robot);
        // Saving elsewhere must take the program along: its path now lies in the new project's
        // folder, no longer among the drafts.
        QCOMPARE(QFileInfo(program).absolutePath(), QFileInfo(saved).absolutePath());

        closeAndReopen(window, saved);
        // Compared with the full snapshot made after saving, so reopening has to restore the field
        // and robots just as they were saved.
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), before);
        QCOMPARE(window.run2D().robotProgramPath(robot), program);
        QVERIFY(readText(program).contains(edit));
        // Loading alone must not mark the project as changed.
        QVERIFY(!window.project().projectModified);
        QCOMPARE(messagesAsked(services), QStringList());
    }

    // A T2 C program that does not build: the run ends with the compiler's
    // message at the pupil's line, once, and «Строка 5» in the report box
    // brings the editor to that line; no Python traceback anywhere.
    void aT2CProgramThatDoesNotBuild()
    {
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        makeProject(window, "T2", "", "c");
        const QString draftProgram = QFileInfo(window.project().projectFilePath).absolutePath() + "/Untitled.c";
        CodeEditor *editor = window.code().currentCodeEditor();
        QVERIFY(editor);
        // The missing semicolon is intended: it is the error this test is about.
        QVERIFY(insertLineAfter(editor, "void task1(void) {", "    motorSetSpeed(1, 50)"));
        // Uses the line just inserted as its anchor, so that another statement follows the
        // unfinished one.
        QVERIFY(insertLineAfter(editor, "motorSetSpeed(1, 50)", "    delayMs(100);"));
        bindAsAPupil(window, draftProgram, false);
        const int robot = window.project().activeRobotId;
        const QPointF start = robotPosition(window.fieldWorld(), robot);

        // Queued before the start, because the report box comes up while driveUntil() is waiting,
        // with nobody there to answer it.
        testPrompts(services).answerChoice(0); // the report's line button
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("simulationStart")), Qt::LeftButton);
        QVERIFY(driveUntil(services, [&] { return window.run().simulationRunning || !window.run().launchAfterBuild; }));
        // A second wait is needed because the T2 worker builds the program itself: the simulation
        // may already count as running when the compiler fails. This one ends when nothing runs
        // and no launch is pending.
        QVERIFY(
            driveUntil(services, [&] { return !window.run().simulationRunning && !window.run().launchAfterBuild; }));
        QCOMPARE(window.status(), QString("Ошибка компиляции"));
        const QString output = window.output();
        // The line number comes first, then the compiler's own words, of which only the beginning
        // is fixed here.
        QVERIFY2(window.error().startsWith("Строка 5. expected "), qPrintable(window.error()));
        QVERIFY2(linesStartingWith(output, "Строка 5. ") == 1, qPrintable(output));
        QVERIFY2(!output.contains("Traceback") && !output.contains("Строка 0") && !output.contains(".py"),
                 qPrintable(output));
        // Nothing left in the queue means that the report box did appear and took the answer.
        QCOMPARE(testPrompts(services).pending(), 0);
        QCOMPARE(testPrompts(services).requests().last().title, QString("Kelvaris · C/C++"));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
        // The same editor object as before: following the report goes back to the open file and
        // does not open it a second time.
        QCOMPARE(window.code().currentCodeEditor(), editor);
        QCOMPARE(editor->textCursor().blockNumber() + 1, 5);
        QVERIFY(editor->diagnostics().contains(5));
        // The program never ran, so the robot has to stand where it was; less than 1 unit leaves
        // room for rounding.
        QVERIFY(QLineF(robotPosition(window.fieldWorld(), robot), start).length() < 1);
    }

    // The bundled example: opened, started, judged «Задание выполнено»,
    // saved, closed and reopened as it was.
    void theBundledExample()
    {
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;
        // Works on a copy in the temporary folder, since the test later saves the project over
        // itself.
        const QString manifest = copyExampleProject(dir.filePath("first-project"));
        // The answer for the file dialog has to be queued before the menu action opens it.
        testPrompts(services).answerText(manifest);
        menuAction(&window, QStringLiteral("Открыть проект…"))->trigger();
        QCOMPARE(window.project().projectFilePath, QFileInfo(manifest).absoluteFilePath());
        // Goes to the 2D page before the first snapshot, and again after reopening, so that both
        // are taken in the same state of the window.
        window.findChild<QPushButton *>(QStringLiteral("workspace2D"))->click();
        const QJsonObject before = fieldAndRobots(window.fieldWorld().scene());
        const int robot = window.project().activeRobotId;
        const QString program = window.run2D().robotProgramPath(robot);
        QVERIFY(!program.isEmpty());

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("simulationStart")), Qt::LeftButton);
        QVERIFY(driveUntil(services, [&] { return window.run().simulationRunning || !window.run().launchAfterBuild; }));
        QVERIFY2(window.run().simulationRunning, qPrintable(window.output()));
        // The run has to end by itself: no stop button is pressed, and the verdict is read
        // afterwards.
        QVERIFY(driveUntil(services, [&] { return !window.run().simulationRunning; }));
        QVERIFY2(window.status().startsWith("Задание выполнено"), qPrintable(window.status()));
        QVERIFY(window.taskStatus().startsWith("Задание выполнено"));
        const QString output = window.output();
        // The program's own line carries the robot's name in front and must not appear twice.
        QCOMPARE(lineCount(output, "[EV3 1] Поехали!"), 1);
        QCOMPARE(linesStartingWith(output, "Сборка завершена: "), 1);

        // The project already has a file, so saving goes there without a question, as the next
        // check confirms.
        window.findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
        QCOMPARE(messagesAsked(services), QStringList());
        closeAndReopen(window, manifest);
        window.findChild<QPushButton *>(QStringLiteral("workspace2D"))->click();
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), before);
        QCOMPARE(window.run2D().robotProgramPath(robot), program);
        QVERIFY(window.taskBrowserHtml().contains("остановись в зелёной зоне"));
        // A closed project's model time goes with it.
        window.MainWindow::project().closeProject();
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("modelTimeLabel"))->text(), QString());
    }

    // A bundle opened after an edited folder project («Не сохранять») shows
    // exactly the bundle; after Save the file holds nothing of the other.
    void aBundleAfterAnEditedFolderProject()
    {
        QTemporaryDir dir;
        const QString bundle = dir.filePath("race.kelvaris");
        // Filled inside the block below and kept past its end as the reference for the bundle
        // opened later.
        QJsonObject bundleScene;
        {
            // The bundle: its own field, zone, task and one robot with its program.
            QFile program(dir.filePath("src/race.cpp"));
            // The QFile above only holds the path so far, so the folder can still be made here;
            // open() does not create it.
            QDir().mkpath(dir.filePath("src"));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#include \"ev3.h\"\nint main() { return 0; }\n");
            program.close();
            // The position is the mark of this project: x = 1500 is looked for again in the saved
            // file at the end of the test.
            QJsonObject robot = World::defaultEv3Robot(0);
            robot.insert("x", 1500);
            robot.insert("y", 700);
            const QJsonObject zone{{"type", "zone"},     {"id", "finish"}, {"name", "Финиш"}, {"kind", "rectangle"},
                                   {"x", 2000},          {"y", 300},       {"width", 400},    {"height", 400},
                                   {"color", "#55aa55"}, {"visible", true}};
            // The parts refer to one another: robot 0 is both the active one and the one the
            // program belongs to, and src/race.cpp appears under the same relative path as entry,
            // file and program.
            const QJsonObject description{
                {"format", "pellamy-project"},
                {"version", 2},
                {"language", "cpp"},
                {"entry", "src/race.cpp"},
                {"activeRobot", 0},
                {"files", QJsonArray{"src/race.cpp"}},
                {"programs", QJsonArray{QJsonObject{{"robot", 0}, {"file", "src/race.cpp"}, {"kind", "cpp"}}}},
                {"scene", QJsonObject{{"format", "pellamy-field"},
                                      {"width", 2600},
                                      {"height", 1400},
                                      {"title", "Гонка"},
                                      {"items", QJsonArray{zone}},
                                      {"robots", QJsonArray{robot}}}}};
            QFile file(dir.filePath("race.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(description).toJson());
            file.close();
            // This window has services of its own, so its prompts do not mix with those of the
            // second one. It is closed at the end of the block, before the other is made.
            const Services maker = testServices();
            Run2DProbe window(maker);
            // The qualified call reaches the project object, which can open and save; plain
            // project() on the probe gives only its state.
            window.MainWindow::project().openProject(dir.filePath("race.json"));
            // The bundle is written by the application from the JSON project, not put together by
            // hand, so the test starts from a file as a real save makes it.
            QVERIFY(window.MainWindow::project().saveProject(bundle));
            QCOMPARE(testPrompts(maker).texts(), QStringList());
            QVERIFY(isProjectBundle(bundle));
            bundleScene = fieldAndRobots(window.fieldWorld().scene());
        }

        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        makeProject(window, "EV3", "", "text");
        const QString draft = window.project().projectFilePath;
        // The folder project gets a robot and an edited program named Untitled. That name is what
        // the last checks search for in the bundle.
        QVERIFY(insertLineAfter(window.code().currentCodeEditor(), "{", "    SetMotorSpeed(B, C, 60);"));
        bindAsAPupil(window, QFileInfo(draft).absolutePath() + "/Untitled.cpp", true);
        // One of the three is enough to show that the open project holds something that could be
        // lost or carried over: a changed project, an unsaved editor or a program bound to a
        // robot.
        QVERIFY(window.project().projectModified || window.code().currentCodeEditor()->isModified()
                || !window.project().programPaths.isEmpty());

        // A file that fails to open leaves the open project as it was.
        const QString broken = dir.filePath("broken.kelvaris");
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Neither a bundle nor valid JSON, so opening it has to fail.
            file.write(QByteArray("{ not json"));
        }
        const QJsonObject draftScene = fieldAndRobots(window.fieldWorld().scene());
        const QMap<int, QString> draftPrograms = window.project().programPaths;
        // Discard is given here as well: even after the user has agreed to drop the changes, a
        // file that cannot be opened must not cost them the open project.
        testPrompts(services).answerText(broken).answerButton(Prompts::Discard);
        menuAction(&window, QStringLiteral("Открыть проект…"))->trigger();
        QCOMPARE(window.project().projectFilePath, draft);
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), draftScene);
        QCOMPARE(window.project().programPaths, draftPrograms);
        // The unreadable file itself must stay as it was and not be overwritten.
        QCOMPARE(readText(broken), QString("{ not json"));
        QCOMPARE(testPrompts(services).requests().last().title, QString("Открытие"));

        // «Не сохранять», and the bundle opens exactly as it is.
        testPrompts(services).answerText(bundle).answerButton(Prompts::Discard);
        menuAction(&window, QStringLiteral("Открыть проект…"))->trigger();
        // Both answers were used, so the question about unsaved changes was really asked and not
        // skipped.
        QCOMPARE(testPrompts(services).pending(), 0);
        QCOMPARE(window.project().projectFilePath, QFileInfo(bundle).absoluteFilePath());
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), bundleScene);
        // Only the bundle's program is left. With the draft's entry still in the map there would
        // be more than one, or the wrong name below.
        QCOMPARE(window.project().programPaths.size(), 1);
        QCOMPARE(QFileInfo(window.project().programPaths.first()).fileName(), QString("race.cpp"));
        QVERIFY(!window.project().projectModified);

        // Save writes the bundle with nothing of the folder project in it.
        window.findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
        QCOMPARE(testPrompts(services).pending(), 0);
        QVERIFY(isProjectBundle(bundle));
        QJsonObject record;
        QString error;
        QTemporaryDir back;
        // Unpacks the saved file into a fresh folder, so the checks below see what is on disk and
        // not what the window still holds in memory.
        QVERIFY2(readProjectBundle(bundle, back.path(), &record, &error), qPrintable(error));
        const QJsonObject scene = record.value("scene").toObject();
        QCOMPARE(scene.value("robots").toArray().size(), 1);
        QCOMPARE(scene.value("robots").toArray().first().toObject().value("x").toDouble(), 1500.0);
        // The items must match those of the first window: the finish zone and nothing added by the
        // folder project.
        QCOMPARE(scene.value("items"), bundleScene.value("items"));
        QCOMPARE(record.value("programs").toArray().size(), 1);
        QVERIFY(!QFileInfo::exists(back.filePath("participants")));
        QStringList names;
        // Hidden entries are included, so that a leftover under a dotted name is found too. The
        // listing covers the top folder only; the last check searches the whole project record for
        // the draft's name.
        for (const QFileInfo &info :
             QDir(back.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            names.append(info.fileName());
        QVERIFY2(!names.join(' ').contains("Untitled"), qPrintable(names.join(' ')));
        QVERIFY(!QString::fromUtf8(QJsonDocument(record).toJson()).contains("Untitled"));
    }
};

// Supplies main() with the application object that the windows need. The generated moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(JourneysTest)
#include "tst_Journeys.moc"
