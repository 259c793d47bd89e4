// A pupil's road with a program drawn on a page (under xvfb): the blocks or
// flowchart project made in the new-project dialog, motion added on its page,
// bound with «Открыть 2D», «▶ Старт в 2D», the robot moves, the run ends,
// Save, close, and reopened from the recent list as it was. Also the run
// started by the page's own «▷ 2D», the program bound before or not.
#include "JourneyWindow.h"

#include "../web/PageScript.h"
#include "../web/WebTestMain.h"

#include "core/InstallerComponent.h"
#include "web/BlocksEditor.h"

#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWebEngineView>

using namespace studio;
using namespace studio::journey;
using namespace Qt::Literals::StringLiterals;

namespace {

// The blocks page: two motors on the wheels' ports and a wait after the start block.
const QString blocksMotion = uR"((() => {
  const ws = window.kelvarisWorkspace;
  const start = ws.getTopBlocks(false).find((b) => b.type === 'tv_start');
  const add = (type) => { const b = ws.newBlock(type); b.initSvg(); b.render(); return b; };
  const number = (block, input, value) => {
    const n = add('math_number');
    n.setFieldValue(value, 'NUM');
    block.getInput(input).connection.connect(n.outputConnection);
  };
  let last = start;
  for (const port of ['B', 'C']) {
    const motor = add('ev3_motor_power');
    motor.setFieldValue(port, 'PORT');
    number(motor, 'POWER', 60);
    last.nextConnection.connect(motor.previousConnection);
    last = motor;
  }
  const wait = add('ev3_wait_ms');
  number(wait, 'MS', 1500);
  last.nextConnection.connect(wait.previousConnection);
  return true;
})())"_s;

// The Quelta blocks page: the wheels' motors on ports 1 and 2 and a wait.
const QString queltaBlocksMotion = uR"((() => {
  const ws = window.kelvarisWorkspace;
  const start = ws.getTopBlocks(false).find((b) => b.type === 'tv_start');
  const add = (type) => { const b = ws.newBlock(type); b.initSvg(); b.render(); return b; };
  let last = start;
  for (const [port, speed] of [['1', -60], ['2', 60]]) {
    const motor = add('ql_motor');
    motor.setFieldValue(port, 'PORT');
    motor.setFieldValue(speed, 'SPEED');
    last.nextConnection.connect(motor.previousConnection);
    last = motor;
  }
  const wait = add('ql_wait');
  wait.setFieldValue(1.5, 'SECONDS');
  last.nextConnection.connect(wait.previousConnection);
  return true;
})())"_s;

// The flowchart page: nodes added from the palette's steps, their fields
// typed into the node panel. %1 is a list of [kind, {field: value}].
QString diagramMotion(const QString &nodes)
{
    // The nodes text is pasted into the script as it stands, so it must be a valid JavaScript
    // array. Fields are looked up right after d.add(kind), which relies on the panel then showing
    // the new node. Setting value from a script fires no event, hence the explicit "change". A
    // field that is not found makes the script return false, and the test's toBool() check fails.
    return uR"((() => {
  const d = window.kelvarisDiagram;
  for (const [kind, fields] of %1) {
    d.add(kind);
    for (const [key, value] of Object.entries(fields)) {
      const input = document.querySelector(`#properties input[name="${key}"]`);
      if (!input) return false;
      input.value = String(value);
      input.dispatchEvent(new Event('change'));
    }
  }
  return true;
})())"_s.arg(nodes);
}

// A window can hold several blocks editors; the first visible one is taken as the page in front of
// the user. If none is visible the result is nullptr.
BlocksEditor *pageInView(QWidget *window)
{
    for (BlocksEditor *editor : window->findChildren<BlocksEditor *>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

} // namespace

// Three journeys share one shape: make the project, draw by script, wait for the generated code,
// start the run and wait for its end. kinds starts from the 2D tab and goes on to save and reopen;
// the other two start from the page's own button.
class JourneysBlocksTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // On Linux the XDG variables win over HOME when they are set, so redirecting HOME alone
        // could leave the cache and the settings in the user's folders.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        useTestHome(m_home.path(), "KelvarisJourneysBlocks");
        // KV_STAGE_DIR is a string literal set at build time, which is why it can be joined to the
        // next literal without an operator.
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        // The installed VEX IQ part, marked by its catalogue.
        QDir().mkpath(m_home.filePath("resources/blocks"));
        // QFile::copy neither creates folders nor overwrites a file, so mkpath comes first and the
        // target is in the fresh temporary home.
        QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                            m_home.filePath("resources/blocks/vex-catalog.js")));
        QVERIFY(isComponentInstalled(ComponentVexIq, m_home.path()));
    }

    // QtTest calls this before each test function and each data row. Rows expect their program to
    // be called "Untitled" again, so drafts and settings of the row before must be gone.
    void init()
    {
        QSettings().clear();
        QDir(draftsFolder()).removeRecursively();
    }

    // Each row streams its values in the order of the columns, eight for each row. QtTest matches
    // them by position, so a new column needs a value at the same place in all the rows.
    void kinds_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("mark");    // what the saved program holds of the edit
        QTest::addColumn<QString>("endLine"); // a compiled program's exit line; Python ends quietly
        QTest::addColumn<bool>("offered");    // the robot choice comes: the program is not bound yet
        // In this row the program is not bound to a robot yet, so offered is true and bindAsAPupil
        // has to expect the robot choice.
        QTest::newRow("EV3 blocks") << "EV3"
                                    << ""
                                    << "blocks"
                                    << "Untitled.qlblocks" << blocksMotion << "ev3_motor_power"
                                    << "[EV3 1] Завершено, код 0" << true;
        // The two wheels get opposite signs, -60 and 60, and the row still demands a real
        // displacement, not a turn on the spot. The empty endLine switches off the check for an
        // exit line.
        QTest::newRow("QUELTA T2 blocks") << "T2"
                                          << ""
                                          << "blocks"
                                          << "Untitled.qlblocks" << queltaBlocksMotion << "ql_motor"
                                          << "" << true;
        // The mark includes the quotation marks, so it matches the node kind as a quoted string in
        // the saved diagram and not any word with "motor" in it.
        QTest::newRow("EV3 flowchart") << "EV3"
                                       << ""
                                       << "diagram"
                                       << "Untitled.kvdiagram"
                                       << diagramMotion(
                                              uR"([['motor', {port: 'B', power: 60}], ['motor', {port: 'C', power: 60}],
                                  ['wait', {ms: 1500}]])"_s)
                                       << "\"motor\""
                                       << "[EV3 1] Завершено, код 0" << false;
        // The power here is 500 where the EV3 row has 60. SPIKE is also the controller for which
        // kinds() waits for "motor.run" in the generated code.
        QTest::newRow("SPIKE flowchart")
            << "SPIKE"
            << "lego-prime"
            << "diagram"
            << "Untitled.kvdiagram"
            << diagramMotion(uR"([['motor', {port: 'B', power: 500}], ['motor', {port: 'C', power: 500}],
                                  ['wait', {ms: 1500}]])"_s)
            << "\"motor\""
            << "" << false;
        // The motors are on ports 1 and 6 with opposite signs. The exit line begins with the
        // robot's name, so it changes with the controller: compare the row for IQ1.
        QTest::newRow("VEX IQ flowchart")
            << "IQ2"
            << ""
            << "diagram"
            << "Untitled.kvdiagram"
            << diagramMotion(uR"([['motor', {port: '1', power: 60}], ['motor', {port: '6', power: -60}],
                                  ['wait', {ms: 1500}]])"_s)
            << "\"motor\""
            << "[VEX IQ (2nd gen) 1] Завершено, код 0" << false;
        QTest::newRow("VEX IQ 1st gen flowchart")
            << "IQ1"
            << ""
            << "diagram"
            << "Untitled.kvdiagram"
            << diagramMotion(uR"([['motor', {port: '1', power: 60}], ['motor', {port: '6', power: -60}],
                                  ['wait', {ms: 1500}]])"_s)
            << "\"motor\""
            << "[VEX IQ (1st gen) 1] Завершено, код 0" << false;
        // Its waits are the field clock's.
        QTest::newRow("QUELTA T2 flowchart")
            << "T2"
            << ""
            << "diagram"
            << "Untitled.kvdiagram"
            << diagramMotion(uR"([['motor', {port: '1', power: -60}], ['motor', {port: '2', power: 60}],
                                  ['wait', {ms: 1500}]])"_s)
            << "\"motor\""
            << "" << false;
        // The same controller and the same drawing as in the "lego-prime" row; the profile alone
        // differs, so the two rows compare two ways of running one diagram.
        QTest::newRow("SPIKE Pybricks flowchart")
            << "SPIKE"
            << "pybricks-prime"
            << "diagram"
            << "Untitled.kvdiagram"
            << diagramMotion(uR"([['motor', {port: 'B', power: 500}], ['motor', {port: 'C', power: 500}],
                                  ['wait', {ms: 1500}]])"_s)
            << "\"motor\""
            << "" << false;
    }

    // The body is the same for each controller; what differs comes from the row. Values from the
    // draft, the start and the saved project are each taken before the step that changes them.
    void kinds()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, script);
        QFETCH(QString, mark);
        QFETCH(QString, endLine);
        QFETCH(bool, offered);
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;

        // A failed QVERIFY inside a helper returns from the helper alone, so the test has to ask
        // currentTestFailed() and leave by itself. The same goes for bindAsAPupil, saveAs and
        // closeAndReopen.
        makeProject(window, controller, profile, kind);
        if (QTest::currentTestFailed())
            return;
        // The draft's path is put together from the folder of the project file and the row's file
        // name. bindAsAPupil needs it, so it is worked out while the project is still a draft.
        const QString draftProgram =
            QFileInfo(window.project().projectFilePath).absolutePath() + QLatin1Char('/') + file;
        BlocksEditor *page = pageInView(&window);
        QVERIFY(page);
        // The page loads in its own time, and the script uses objects that the page creates. It
        // may run only after isReady(), for which up to 60 seconds are allowed.
        QVERIFY(QTest::qWaitFor([&] { return page->isReady(); }, 60000));
        QVERIFY(webtest::runScript(page->findChild<QWebEngineView *>()->page(), script).toBool());
        // The code follows the drawing with a delay, so it is polled. "otor" without its first
        // letter matches both "Motor" and "motor"; for SPIKE the call "motor.run" is demanded.
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return page->generatedCode().contains(controller == "SPIKE" ? "motor.run" : "otor"); }, 20000),
            qPrintable(page->generatedCode()));

        bindAsAPupil(window, draftProgram, offered);
        if (QTest::currentTestFailed())
            return;
        // The id is read after the binding, in which the robot may have been chosen, and the start
        // position before the button is pressed.
        const int robot = window.project().activeRobotId;
        const QPointF start = robotPosition(window.fieldWorld(), robot);

        auto *startButton = window.findChild<QPushButton *>(QStringLiteral("simulationStart"));
        QVERIFY(startButton && startButton->isEnabled());
        QTest::mouseClick(startButton, Qt::LeftButton);
        // Here the run itself is awaited first, for up to 120 seconds, as some programs are
        // compiled before they start. A timeout prints the status, the output, the errors and the
        // messages together.
        QVERIFY2(
            driveUntil(
                services, [&] { return window.run().simulationRunning; }, 120000),
            qPrintable(window.status() + "\n" + window.output() + window.error() + messagesAsked(services).join("|")));
        const auto moved = [&] { return QLineF(robotPosition(window.fieldWorld(), robot), start).length() > 30; };
        // The end of the run stops the wait too, so a program that finishes without moving fails
        // at the next check with its output and not by timeout.
        QVERIFY(driveUntil(services, [&] { return moved() || !window.run().simulationRunning; }));
        QVERIFY2(moved(), qPrintable(window.output()));
        // Two things must be over: the run's flag and the list of program processes. Checking the
        // output earlier could miss the exit line of a process that is still closing.
        QVERIFY2(driveUntil(services,
                            [&] { return !window.run().simulationRunning && window.run().programProcesses.isEmpty(); }),
                 qPrintable(window.output()));
        QCOMPARE(window.status(), QString("Программа завершена"));
        const QString output = window.output();
        // The exit line must come exactly once; a second one would mean that the program was run
        // or reported twice.
        if (!endLine.isEmpty())
            QVERIFY2(lineCount(output, endLine) == 1, qPrintable(output));
        QCOMPARE(messagesAsked(services), QStringList());

        const QString saved = dir.filePath("journey/journey.kelvaris");
        saveAs(window, services, saved);
        if (QTest::currentTestFailed())
            return;
        // The snapshot is taken after saving and before closing, so it holds the robot's place at
        // the end of the run, which the reopened project has to show.
        const QJsonObject before = fieldAndRobots(window.fieldWorld().scene());
        const QString program = window.run2D().robotProgramPath(robot);
        QCOMPARE(QFileInfo(program).absolutePath(), QFileInfo(saved).absolutePath());
        // Looking for the row's mark proves that the drawing made by the script reached the file,
        // and not just the empty starter page. The check is repeated after reopening.
        QVERIFY2(readText(program).contains(mark), qPrintable(readText(program)));

        closeAndReopen(window, saved);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), before);
        // The robot must be bound to the very same file as before closing; opening the project
        // must also leave it unmodified.
        QCOMPARE(window.run2D().robotProgramPath(robot), program);
        QVERIFY(readText(program).contains(mark));
        QVERIFY(!window.project().projectModified);
        QCOMPARE(messagesAsked(services), QStringList());
    }

    // «▷ 2D» on the page itself: the program drawn, bound, the code tab shown
    // again and the page's own button pressed; the run starts and ends.
    void playOnThePage_data()
    {
        // Two rows cover both ways to a bound program: the blocks row goes through the robot
        // choice, the flowchart row does without it. There are no profile and mark columns, as
        // this journey does not save.
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("endLine");
        QTest::addColumn<bool>("offered");
        QTest::newRow("EV3 blocks") << "EV3"
                                    << "blocks"
                                    << "Untitled.qlblocks" << blocksMotion << "[EV3 1] Завершено, код 0" << true;
        QTest::newRow("QUELTA T2 flowchart")
            << "T2"
            << "diagram"
            << "Untitled.kvdiagram"
            << diagramMotion(uR"([['motor', {port: '1', power: -60}], ['motor', {port: '2', power: 60}],
                                  ['wait', {ms: 1500}]])"_s)
            << "" << false;
    }

    void playOnThePage()
    {
        QFETCH(QString, controller);
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, script);
        QFETCH(QString, endLine);
        QFETCH(bool, offered);
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();

        // The empty profile leaves that choice out, as the empty strings in the profile column of
        // kinds_data do.
        makeProject(window, controller, QString(), kind);
        if (QTest::currentTestFailed())
            return;
        const QString draftProgram =
            QFileInfo(window.project().projectFilePath).absolutePath() + QLatin1Char('/') + file;
        BlocksEditor *page = pageInView(&window);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->isReady(); }, 60000));
        // The web page is kept in a variable because it is needed twice: to draw the program now
        // and to press its button after the visit to the 2D tab.
        QWebEnginePage *web = page->findChild<QWebEngineView *>()->page();
        QVERIFY(webtest::runScript(web, script).toBool());
        QVERIFY2(QTest::qWaitFor([&] { return page->generatedCode().contains("otor"); }, 20000),
                 qPrintable(page->generatedCode()));
        bindAsAPupil(window, draftProgram, offered);
        if (QTest::currentTestFailed())
            return;
        const int robot = window.project().activeRobotId;
        const QPointF start = robotPosition(window.fieldWorld(), robot);

        QTabBar *tabs = window.workspaceTabs()->tabBar();
        // The tabs of a QTabBar are not widgets of their own, so the click goes to the bar at the
        // centre of the tab's rectangle.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(MainWindow::CodeTab).center());
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
        QVERIFY(page->isVisible());
        // The returned true says no more than that the button was found and clicked: with no
        // "run2d" element the script would throw and give no true. The start of the run is awaited
        // separately below.
        QVERIFY(webtest::runScript(web, u"(() => { document.getElementById('run2d').click(); return true; })()"_s)
                    .toBool());
        QVERIFY2(
            driveUntil(
                services, [&] { return window.run().simulationRunning; }, 60000),
            qPrintable(window.status() + "\n" + window.output() + window.error() + messagesAsked(services).join("|")));
        // The test pressed the button on the code tab, so the window itself must have switched to
        // the 2D tab for the run.
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        const auto moved = [&] { return QLineF(robotPosition(window.fieldWorld(), robot), start).length() > 30; };
        QVERIFY(driveUntil(services, [&] { return moved() || !window.run().simulationRunning; }));
        QVERIFY2(moved(), qPrintable(window.output()));
        QVERIFY2(driveUntil(services,
                            [&] { return !window.run().simulationRunning && window.run().programProcesses.isEmpty(); }),
                 qPrintable(window.output()));
        QCOMPARE(window.status(), QString("Программа завершена"));
        if (!endLine.isEmpty())
            QVERIFY2(lineCount(window.output(), endLine) == 1, qPrintable(window.output()));
        QCOMPARE(messagesAsked(services), QStringList());
    }

    // «▷ 2D» on the page of a new blocks project, nothing bound yet: the
    // page's program goes to the robot («Передать», as «Открыть 2D» asks) and
    // the run starts, as from the menu.
    void playOnANewPage()
    {
        // This journey leaves bindAsAPupil out: the binding has to come from the page's button. It
        // checks the start, the binding and the exit line, and does not measure movement.
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        makeProject(window, QStringLiteral("EV3"), QString(), QStringLiteral("blocks"));
        if (QTest::currentTestFailed())
            return;
        const QString draftProgram =
            QFileInfo(window.project().projectFilePath).absolutePath() + QStringLiteral("/Untitled.qlblocks");
        BlocksEditor *page = pageInView(&window);
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor([&] { return page->isReady(); }, 60000));
        QWebEnginePage *web = page->findChild<QWebEngineView *>()->page();
        QVERIFY(webtest::runScript(web, blocksMotion).toBool());
        QVERIFY2(QTest::qWaitFor([&] { return page->generatedCode().contains("otor"); }, 20000),
                 qPrintable(page->generatedCode()));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
        // This is the precondition of the whole journey: with a program already bound, the robot
        // choice would not be what the test is about.
        QVERIFY(window.project().programPaths.isEmpty());
        bool pressed = false;
        // The answer lives to the end of the function on purpose, as the dialog may come after
        // runScript has returned, while driveUntil is waiting. The button is found by its caption;
        // if no caption matches, pressed stays false and the check below fails.
        const DialogAnswer answer(QStringLiteral("choose2DRobot"), [&](QDialog *dialog) {
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Передать")) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    pressed = true;
                }
            }
        });
        QVERIFY(webtest::runScript(web, u"(() => { document.getElementById('run2d').click(); return true; })()"_s)
                    .toBool());
        QVERIFY2(
            driveUntil(
                services, [&] { return window.run().simulationRunning; }, 60000),
            qPrintable(window.status() + "\n" + window.output() + window.error() + messagesAsked(services).join("|")));
        QVERIFY(pressed);
        const int robot = window.project().activeRobotId;
        // The robot must hold the draft file of the page itself, at the path worked out before the
        // button was pressed.
        QCOMPARE(window.run2D().robotProgramPath(robot), draftProgram);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        QVERIFY2(driveUntil(services,
                            [&] { return !window.run().simulationRunning && window.run().programProcesses.isEmpty(); }),
                 qPrintable(window.output()));
        // Exit code 0, reported once, shows that the drawn program ran through its wait of 1500 ms
        // to its own end and was not stopped.
        QVERIFY2(lineCount(window.output(), QStringLiteral("[EV3 1] Завершено, код 0")) == 1,
                 qPrintable(window.output()));
        QCOMPARE(messagesAsked(services), QStringList());
    }
};

KV_WEB_TEST_MAIN(JourneysBlocksTest)
#include "tst_JourneysBlocks.moc"
