// The Arduino Uno robot's road in the real window: made in the new-project
// dialog, one line of the starter sketch edited, the circuit sent «В 2D»,
// «▶ Старт в 2D» with the real Uno host (node, the kit, the AVR helper), the
// robot moves, «■ Стоп»; saved as a project, closed and reopened. And two
// Uno robots, the second added with «+», each running its own sketch.
#include "JourneyWindow.h"
#include "TestPrompts.h"
#include "core/Prompts.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "fields/ProjectImport.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonDocument>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace studio;
using namespace studio::journey;

namespace {

// Both bridges forward (IN1, IN3 high), the enables by PWM.
QString driveLine(int left, int right)
{
    // The text is one line on purpose: it goes in with one insertLineAfter call and twoUnoRobots
    // later searches the saved files for the same string. The first arg() fills %1 on pin 5, the
    // second %2 on pin 6, so driveLine(0, 200) ends in "analogWrite(5, 0); analogWrite(6, 200);".
    return QStringLiteral("  pinMode(2, OUTPUT); digitalWrite(2, HIGH); pinMode(7, OUTPUT); digitalWrite(7, HIGH); "
                          "analogWrite(5, %1); analogWrite(6, %2);")
        .arg(left)
        .arg(right);
}

Services unoServices()
{
    Services services = testServices();
    // The boards' titles come from the component catalogue, as in the studio.
    services.circuitComponentTitle = [](const QString &type) {
        // "arduino-" is 8 characters long, so "arduino-uno" becomes «Плата uno». A type without
        // that prefix gets a null string.
        return type.startsWith(QStringLiteral("arduino-")) ? QStringLiteral("Плата ") + type.mid(8) : QString();
    };
    return services;
}

// «Создать проект…» for the Uno: the circuit page with its starter sketch.
arduino::CircuitWorkspace *makeUnoProject(Run2DProbe &window)
{
    // A QVERIFY cannot stand here, since it expands to a plain return and this function gives back
    // a pointer. Failures are gathered in the two flags and come out as nullptr, which the caller
    // verifies.
    bool seen = false;
    bool chosen = false;
    whenDialogShown(
        QStringLiteral("projectLanguageDialog"),
        [&](QDialog *dialog) {
            // Ok is pressed only after the choice has succeeded; a missing "UNO" entry leaves
            // chosen false and the function returns nullptr.
            chosen =
                chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")), QStringLiteral("UNO"));
            if (chosen)
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
        },
        &seen);
    // The dialog handler has to be registered before this call: seen and chosen are read as soon
    // as trigger() returns.
    menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
    if (!seen || !chosen)
        return nullptr;
    auto *page = window.findChild<arduino::CircuitWorkspace *>();
    // It is not enough that the page exists: it must also be the one on show in the central stack,
    // otherwise the result is nullptr.
    return page && window.centralStack()->currentWidget() == page ? page : nullptr;
}

CodeEditor *editorHolding(QWidget *root, const QString &text)
{
    // The search goes through the whole widget tree under root and stops at the first editor with
    // the text, so the text should be one that a single editor holds. With no match the result is
    // nullptr.
    for (CodeEditor *candidate : root->findChildren<CodeEditor *>()) {
        if (candidate->toPlainText().contains(text))
            return candidate;
    }
    return nullptr;
}

double heading(World &world, int id)
{
    // The angle is in degrees, as the 360 in twoUnoRobots' turned() relies on. A telemetry without
    // "angle" would read as 0.
    return world.robotTelemetry(id).value(QStringLiteral("angle")).toDouble();
}

} // namespace

// QtTest calls initTestCase first and then the two journeys in the order they are declared. Each
// journey builds its own services, window and folder for saving; what they share is the home in
// m_home, which is deleted together with the test object.
class JourneysArduinoTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The home is moved into the temporary folder before any window is made, so that settings
        // and drafts kept under it do not touch the user's own.
        qputenv("HOME", m_home.path().toUtf8());
        useTestHome(m_home.path(), "KelvarisJourneysArduino");
        // The Uno host runs under node. A QSKIP in initTestCase skips both journeys instead of
        // letting them fail on a machine without it.
        if (QStandardPaths::findExecutable("node").isEmpty())
            QSKIP("node is not installed");
        // C and C++ compilers read these variables for extra include and library folders, and
        // child processes inherit them. Unset, they cannot bring the machine's own headers into
        // the sketch builds.
        for (const char *name : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
            qunsetenv(name);
        // No installer record: every part counts as installed, the Uno among them.
        QVERIFY(isComponentInstalled(ComponentArduinoUno, m_home.path()));
    }

    // The order of the steps matters: the start position and clock are read before the run, the
    // circuit and scene before the saving, and both sets are compared afterwards. The robot's id
    // is taken once and stays the key to it even after the project is reopened.
    void unoRobot()
    {
        // The same services object gives the test its clock, prompts and asked messages and is
        // handed to the window. Declared first, it is destroyed after the window.
        const Services services = unoServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;

        bool seen = false;
        bool chosen = false;
        whenDialogShown(
            QStringLiteral("projectLanguageDialog"),
            [&](QDialog *dialog) {
                chosen = chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")),
                                    QStringLiteral("UNO"));
                if (chosen)
                    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                      Qt::LeftButton);
            },
            &seen);
        menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
        QVERIFY(seen && chosen);
        auto *page = window.findChild<arduino::CircuitWorkspace *>();
        QVERIFY(page);
        QCOMPARE(window.centralStack()->currentWidget(), static_cast<QWidget *>(page));
        CodeEditor *editor = nullptr;
        // The starter sketch is recognised by its text. There is no break here, so with several
        // matches the last editor would be taken, where editorHolding returns the first.
        for (CodeEditor *candidate : page->findChildren<CodeEditor *>()) {
            if (candidate->toPlainText().contains("void setup()"))
                editor = candidate;
        }
        QVERIFY(editor);
        // Both bridges forward (IN1, IN3 high), both enables by PWM.
        QVERIFY(
            insertLineAfter(editor, "void setup() {",
                            "  pinMode(2, OUTPUT); digitalWrite(2, HIGH); pinMode(7, OUTPUT); digitalWrite(7, HIGH); "
                            "analogWrite(5, 200); analogWrite(6, 200);"));

        auto *to2D = page->findChild<QAbstractButton *>(QStringLiteral("arduinoCodeTo2D"));
        QVERIFY(to2D && to2D->isEnabled());
        QTest::mouseClick(to2D, Qt::LeftButton);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        const int robot = window.project().activeRobotId;
        // Robot ids start from 0, so 0 is a valid robot and a negative value means none is active.
        QVERIFY(robot >= 0);
        QCOMPARE(programKindKey(window.project().programKinds.value(robot)), QString("ino"));
        const QPointF start = robotPosition(window.fieldWorld(), robot);
        // The clock is read before «Старт» is pressed, so the later difference covers the build as
        // well as the run. It can only be longer than the run itself, which suits an upper limit
        // for the model time.
        const qint64 clockAtStart = testClock(services).nowMs();

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("simulationStart")), Qt::LeftButton);
        // The distance is the straight line from the start, not the path driven: 18 along x and 24
        // along y give exactly 30, which does not yet count as moved.
        const auto moved = [&] { return QLineF(robotPosition(window.fieldWorld(), robot), start).length() > 30; };
        // The wait also ends when the run has died, so a failed build does not use up the whole
        // timeout. launchAfterBuild is part of the condition because simulationRunning is still
        // false while the sketch is being built.
        QVERIFY(driveUntil(
            services, [&] { return moved() || (!window.run().simulationRunning && !window.run().launchAfterBuild); }));
        // driveUntil succeeds for either reason, so the movement is checked again by itself; the
        // output and the messages then tell why the robot stood still.
        QVERIFY2(moved(), qPrintable(window.output() + messagesAsked(services).join("|")));
        // The host's frames drive the model clock, held to the injected clock.
        QVERIFY(window.arduinoPage().state().unoHostDrivesWorld);
        const double clock = (testClock(services).nowMs() - clockAtStart) / 1000.0;
        qInfo("%.3f model s in %.3f s of the injected clock", window.fieldWorld().time(), clock);
        // The limit is one-sided: the model may lag behind the clock, but may run ahead by no more
        // than 0.05 s. With 4.000 s on the clock, 4.050 s of model time is the most that passes.
        QVERIFY2(window.fieldWorld().time() <= clock + 0.05,
                 qPrintable(QString("%1 model s in %2 s").arg(window.fieldWorld().time()).arg(clock)));
        // Nothing is waited for after the stop: the running flag must be down and the table of
        // hosts empty as soon as trigger() returns.
        window.shell().stop2DAction->trigger();
        QVERIFY(!window.run().simulationRunning);
        QVERIFY(window.arduinoPage().state().unoRobotHosts.isEmpty());
        QCOMPARE(lineCount(window.output(), "Сборка скетча для Arduino Uno…"), 1);
        QCOMPARE(messagesAsked(services), QStringList());

        // Save As carries the draft circuit out of the application's data
        // into the new project's folder; reopened, the same robot runs it.
        const QString draft = window.run2D().robotProgramPath(robot);
        QString error;
        arduino::CircuitDocument circuit;
        QVERIFY2(arduino::CircuitDocument::load(draft, &circuit, &error), qPrintable(error));
        // The snapshot is taken after the run, with the robot where it stopped, so the reopened
        // project must bring back that position and not the one from the start.
        const QJsonObject before = fieldAndRobots(window.fieldWorld().scene());
        const QJsonValue pins = window.fieldWorld().robot(robot).value(QStringLiteral("arduinoPins"));
        const QString saved = dir.filePath("uno/uno.kelvaris");
        saveAs(window, services, saved);
        QVERIFY2(messagesAsked(services).isEmpty(), qPrintable(messagesAsked(services).join("|")));
        const QString program = window.run2D().robotProgramPath(robot);
        // Both sides are folders: absolutePath() drops the file name, so this says that the
        // circuit lies beside the project file, whatever it is called.
        QCOMPARE(QFileInfo(program).absolutePath(), QFileInfo(saved).absolutePath());
        QCOMPARE(readText(draft), readText(program));
        // The circuit page's project is now that file: the next «В 2D» and
        // Save keep to it.
        QCOMPARE(page->filePath(), program);
        QVERIFY(!page->isModified());
        // The draft is copied, not moved: it must still exist after saving, with the text compared
        // above.
        QVERIFY(QFileInfo::exists(draft));
        QVERIFY(!readText(saved).contains("robot-sketch-links"));
        // Nothing of it lands beside the new folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"uno"});

        closeAndReopen(window, saved);
        // closeAndReopen works on the same window object, so everything is asked from the window
        // again here and compared with the values taken before closing.
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), before);
        QCOMPARE(window.run2D().robotProgramPath(robot), program);
        QCOMPARE(programKindKey(window.project().programKinds.value(robot)), QString("ino"));
        QCOMPARE(window.fieldWorld().robot(robot).value(QStringLiteral("arduinoPins")), pins);
        arduino::CircuitDocument reopened;
        QVERIFY2(arduino::CircuitDocument::load(program, &reopened, &error), qPrintable(error));
        // The circuits are compared as parsed JSON, the draft as loaded before saving against the
        // saved file as loaded after reopening.
        QCOMPARE(reopened.toJson(), circuit.toJson());
        QVERIFY(!window.project().projectModified);
        QCOMPARE(messagesAsked(services), QStringList());
    }

    // The two sketches are chosen so that mixing them up would show: equal motors make the first
    // robot go straight, a single motor makes the second turn. The run is judged by distance for
    // one and by heading for the other.
    void twoUnoRobots()
    {
        const Services services = unoServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;

        // The first robot: the circuit's sketch, both motors alike.
        auto *page = makeUnoProject(window);
        QVERIFY(page);
        CodeEditor *circuitEditor = editorHolding(page, QStringLiteral("void setup()"));
        QVERIFY(circuitEditor);
        QVERIFY(insertLineAfter(circuitEditor, "void setup() {", driveLine(200, 200)));
        QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("arduinoCodeTo2D")), Qt::LeftButton);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        const int first = window.project().activeRobotId;
        QVERIFY(first >= 0);

        // «+»: a second Uno robot, clear of the first one and its gripper.
        bool added = false;
        {
            // The answer is set up before the click that opens the dialog, and the braces end its
            // life once seen() has been checked, so it cannot answer a later dialog.
            const DialogAnswer answer(QStringLiteral("addRobotDialog"), [&](QDialog *dialog) {
                // The && keeps the order: the controller is looked for only after the platform has
                // been set to "arduino".
                added = chooseData(dialog->findChild<QComboBox *>(QStringLiteral("addRobotPlatform")),
                                   QStringLiteral("arduino"))
                        && chooseData(dialog->findChild<QComboBox *>(QStringLiteral("addRobotController")),
                                      QStringLiteral("UNO"));
                if (added)
                    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                      Qt::LeftButton);
            });
            QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("addFieldRobot")), Qt::LeftButton);
            QVERIFY(answer.seen());
        }
        QVERIFY(added);
        auto *picker = window.findChild<QComboBox *>(QStringLiteral("robotPicker"));
        QVERIFY(picker);
        // The picker is expected to stand on the robot just added, its item data being the robot's
        // id. The next check catches a picker that still shows the first one.
        const int second = picker->currentData().toInt();
        QVERIFY(second != first);
        QVERIFY(isArduinoUnoRobot(window.fieldWorld().robot(second)));
        // The distance between the two positions must be at least the sum of the clearance radii:
        // with radii of 90 and 110, for example, 200 passes and 199 does not.
        const double apart =
            QLineF(robotPosition(window.fieldWorld(), first), robotPosition(window.fieldWorld(), second)).length();
        QVERIFY2(apart >= ProjectImport::robotClearanceRadius(window.fieldWorld().robot(first))
                              + ProjectImport::robotClearanceRadius(window.fieldWorld().robot(second)),
                 qPrintable(QString::number(apart)));

        // Its own sketch from the robot tab, one motor only: it turns.
        const QString turnPath =
            QDir(window.project().projectFolder).filePath(QStringLiteral("Робот %1.ino").arg(second + 1));
        // The path is queued before the click, since the prompt takes its answer while the click
        // is handled. pending() at 0 then proves that the question was really asked.
        testPrompts(services).answerText(turnPath);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("robotCreateProgram2D")), Qt::LeftButton);
        QCOMPARE(testPrompts(services).pending(), 0);
        QCOMPARE(window.run2D().robotProgramPath(second), turnPath);
        QCOMPARE(programKindKey(window.project().programKinds.value(second)), QString("ino"));
        CodeEditor *turnEditor = nullptr;
        for (CodeEditor *candidate : window.findChildren<CodeEditor *>()) {
            // The editor is found by its "path" property and not by its text, as the circuit's
            // editor holds a "void setup()" too. That property uses native separators, so the path
            // is converted before comparing.
            if (candidate->property("path").toString() == QDir::toNativeSeparators(turnPath))
                turnEditor = candidate;
        }
        QVERIFY(turnEditor);
        QVERIFY(insertLineAfter(turnEditor, "void setup() {", driveLine(0, 200)));
        QVERIFY(window.run2D().robotProgramPath(first) != turnPath);

        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        // These starting values are taken after both sketches are edited and before «Старт», as
        // the lambdas below measure from them.
        const QPointF start0 = robotPosition(window.fieldWorld(), first);
        const double heading0 = heading(window.fieldWorld(), first);
        const double heading1 = heading(window.fieldWorld(), second);
        // Neither stands on the other at the start.
        QVERIFY(!window.fieldWorld().robotTelemetry(first).value(QStringLiteral("blocked")).toBool());
        QVERIFY(!window.fieldWorld().robotTelemetry(second).value(QStringLiteral("blocked")).toBool());
        const qint64 clockAtStart = testClock(services).nowMs();
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("simulationStart")), Qt::LeftButton);
        const auto turned = [&](int id, double from) {
            // std::remainder brings the difference into the range from -180 to 180, so passing
            // through 0 does no harm: from 350 to 10 the difference is -340, the remainder 20 and
            // the result 20. It is the net change of heading: a full circle counts as 0.
            return std::abs(std::remainder(heading(window.fieldWorld(), id) - from, 360.0));
        };
        // Both conditions must hold at the same moment. As the second robot's heading comes round
        // again while it turns, its 20 degrees can be true on one check and false on the next.
        const auto ran = [&] {
            return QLineF(robotPosition(window.fieldWorld(), first), start0).length() > 30
                   && turned(second, heading1) > 20;
        };
        QVERIFY(driveUntil(
            services, [&] { return ran() || (!window.run().simulationRunning && !window.run().launchAfterBuild); }));
        QVERIFY2(ran(), qPrintable(window.output() + messagesAsked(services).join("|")));
        // The first drove straight on, the second turned: each ran its own sketch.
        QVERIFY2(turned(first, heading0) <= 5, qPrintable(QString::number(turned(first, heading0))));
        // The hosts are counted before the stop, which empties the table.
        QCOMPARE(window.arduinoPage().state().unoRobotHosts.size(), 2);
        // The model clock keeps to the injected clock at «1×».
        const double clock = (testClock(services).nowMs() - clockAtStart) / 1000.0;
        qInfo("%.3f model s in %.3f s of the injected clock", window.fieldWorld().time(), clock);
        QVERIFY2(window.fieldWorld().time() <= clock + 0.05,
                 qPrintable(QString("%1 model s in %2 s").arg(window.fieldWorld().time()).arg(clock)));
        window.shell().stop2DAction->trigger();
        QVERIFY(!window.run().simulationRunning);
        QVERIFY(window.arduinoPage().state().unoRobotHosts.isEmpty());
        // One build line for each robot's sketch, where the journey with a single robot expects 1.
        QCOMPARE(lineCount(window.output(), "Сборка скетча для Arduino Uno…"), 2);
        QCOMPARE(messagesAsked(services), QStringList());

        // Saved, closed and reopened: the same two robots with their sketches.
        const QJsonObject before = fieldAndRobots(window.fieldWorld().scene());
        // Save asks where (the robot's program names the proposal here).
        const QString saved = dir.filePath("two/two.kelvaris");
        // The answer must be waiting before Save is triggered. The path lies in a folder "two"
        // that the test has not created itself.
        testPrompts(services).answerText(saved);
        window.findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
        QCOMPARE(testPrompts(services).pending(), 0);
        QCOMPARE(window.project().projectFilePath, QFileInfo(saved).absoluteFilePath());
        QVERIFY(!window.project().projectModified);
        QVERIFY2(messagesAsked(services).isEmpty(), qPrintable(messagesAsked(services).join("|")));
        const QString firstProgram = window.run2D().robotProgramPath(first);
        const QString secondProgram = window.run2D().robotProgramPath(second);
        QVERIFY(firstProgram != secondProgram);
        QCOMPARE(QFileInfo(firstProgram).absolutePath(), QFileInfo(saved).absolutePath());
        QCOMPARE(QFileInfo(secondProgram).absolutePath(), QFileInfo(saved).absolutePath());
        const QString secondText = readText(secondProgram);
        // The inserted line was never saved by hand, so finding it in the file shows that saving
        // the project wrote the editor's text too.
        QVERIFY2(secondText.contains(driveLine(0, 200)), qPrintable(secondText));

        closeAndReopen(window, saved);
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), before);
        QCOMPARE(window.run2D().robotProgramPath(first), firstProgram);
        QCOMPARE(window.run2D().robotProgramPath(second), secondProgram);
        QCOMPARE(programKindKey(window.project().programKinds.value(first)), QString("ino"));
        QCOMPARE(programKindKey(window.project().programKinds.value(second)), QString("ino"));
        QCOMPARE(readText(secondProgram), secondText);
        arduino::CircuitDocument circuit;
        QString error;
        QVERIFY2(arduino::CircuitDocument::load(firstProgram, &circuit, &error), qPrintable(error));
        // The line can be looked for in the raw JSON because it has no quotes, backslashes or line
        // breaks, which JSON would write escaped. Keep driveLine free of them.
        QVERIFY(QJsonDocument(circuit.toJson()).toJson().contains(driveLine(200, 200).toUtf8()));
        QVERIFY(!window.project().projectModified);
        QCOMPARE(messagesAsked(services), QStringList());
    }
};

// The macro supplies main() with an application object and runs the slots. The .moc include after
// it is needed because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(JourneysArduinoTest)
#include "tst_JourneysArduino.moc"
