// The pure half of a 2D run: routes, folders, the program environment, the
// clock arithmetic and one tick over fake workers, the panel texts, reading
// rows and the output cap.
#include "mainwindow/Run2D.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

// Checks the functions behind a 2D run on plain values: JSON objects, path strings and nanosecond
// counts go in, and exact results are compared. A slot whose name ends in _data fills a table, and
// the slot of the same name runs once per row, fetching columns by name. The tick tests fill a
// SimulationTickContext with lambdas over local variables, so those locals are the fake world and
// have to outlive the runSimulationTick calls. Every test builds its own state, so they can run in
// any order. The metatype declaration lets a route be stored in a table column.
Q_DECLARE_METATYPE(SimulationRoute)

namespace {

// Holds just the keys that the route rows vary, plus a fixed id of 0. A route rule that reads
// another robot key would need that key added here.
QJsonObject robotFor(const QString &platform, const QString &controller)
{
    return QJsonObject{{"id", 0}, {"platform", platform}, {"controller", controller}};
}

} // namespace

// Q_OBJECT inside a source file needs the matching .moc include at the end of the file; without it
// the meta-object that lets QtTest find the slots is not defined.
class Run2DCoresTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows differ from a neighbour in one or two inputs, so a failing row points at the rule that
    // broke. The robot's platform and controller, the run flag, the program kind and the document
    // can each change the route.
    void routes_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("run");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<SimulationRoute>("route");
        const QJsonObject ev3 = robotFor("ev3", "EV3");
        const QJsonObject t2 = robotFor("quelta", "T2");
        // The run flag alone separates this row from the next: the same robot and file give
        // ControllerImage for a build and WorkerLauncher for a run.
        QTest::newRow("build T2 cpp") << t2 << "/p/a.cpp" << false << "cpp" << QJsonObject()
                                      << SimulationRoute::ControllerImage;
        QTest::newRow("run T2 cpp") << t2 << "/p/a.cpp" << true << "cpp" << QJsonObject()
                                    << SimulationRoute::WorkerLauncher;
        // For blocks the language comes from codeLanguage in the document. The file ends in .py,
        // yet "cpp" in the document has to win and lead to the same route as a C++ file.
        QTest::newRow("run T2 blocks cpp") << t2 << "/p/a.py" << true << "blocks"
                                           << QJsonObject{{"codeLanguage", "cpp"}} << SimulationRoute::WorkerLauncher;
        // The language is matched with its case. "CPP" is not "cpp", so the blocks are handled as
        // Python and the route is PythonCheck.
        QTest::newRow("run T2 blocks CPP is not c")
            << t2 << "/p/a.py" << true << "blocks" << QJsonObject{{"codeLanguage", "CPP"}}
            << SimulationRoute::PythonCheck;
        QTest::newRow("uno") << robotFor("arduino", "UNO") << "/p/a.ino" << true << "ino" << QJsonObject()
                             << SimulationRoute::UnoHost;
        QTest::newRow("ev3 python") << ev3 << "/p/a.py" << true << "python" << QJsonObject()
                                    << SimulationRoute::Ev3Python;
        QTest::newRow("iq2 cpp") << robotFor("vex", "IQ2") << "/p/a.cpp" << true << "cpp" << QJsonObject()
                                 << SimulationRoute::VexCpp;
        // The same robot takes VexCpp for C++ but PythonCheck for Python, so the platform alone
        // does not settle the route.
        QTest::newRow("iq2 python") << robotFor("vex", "IQ2") << "/p/a.py" << true << "python" << QJsonObject()
                                    << SimulationRoute::PythonCheck;
        // SPIKE shares the "ev3" platform with the EV3 brick, so the controller has to be looked
        // at too: Ev3Python is for the EV3 controller, and this row must not reach it.
        QTest::newRow("spike python") << robotFor("ev3", "SPIKE") << "/p/a.py" << true << "python" << QJsonObject()
                                      << SimulationRoute::PythonCheck;
        QTest::newRow("nxt basic") << robotFor("ev3", "NXT") << "/p/a.bas" << true << "basic" << QJsonObject()
                                   << SimulationRoute::DesktopBuild;
        // The document is empty here, so nothing but the kind and the robot can choose the route,
        // and NXC on an EV3 goes to DesktopBuild.
        QTest::newRow("ev3 nxc untranslated")
            << ev3 << "/p/a.nxc" << true << "nxc" << QJsonObject() << SimulationRoute::DesktopBuild;
        QTest::newRow("ev3 cpp") << ev3 << "/p/a.cpp" << true << "cpp" << QJsonObject()
                                 << SimulationRoute::DesktopBuild;
    }
    void routes()
    {
        // QFETCH finds a column by the variable's name and checks its type, so a renamed or
        // retyped variable has to be changed in the _data slot as well.
        QFETCH(QJsonObject, robot);
        QFETCH(QString, file);
        QFETCH(bool, run);
        QFETCH(QString, kind);
        QFETCH(QJsonObject, document);
        QFETCH(SimulationRoute, route);
        // The kind is kept as text in the table and converted here, so each row also passes
        // through programKindOf.
        QCOMPARE(simulationRoute(robot, file, run, programKindOf(kind), document), route);
    }

    // The project folder comes first: /p is used even though a file path is given. With an empty
    // project the file's own folder, /q/b, takes its place. The robot id goes into the name
    // unchanged, so robot 0 gets sim-0 and two robots never share a build folder.
    void buildFolders()
    {
        QCOMPARE(simulationBuildFolder(0, "/p", "/p/a.cpp"), QString("/p/.build/sim-0"));
        QCOMPARE(simulationBuildFolder(3, "", "/q/b/a.cpp"), QString("/q/b/.build/sim-3"));
    }

    // A configured root is accepted only when it lies inside the project or equals it. Otherwise
    // the program file's folder is used, and with no file either, the project folder.
    void workingFolders_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root inside") << "/p/robot"
                                     << "/p/robot/a.cpp"
                                     << "/p"
                                     << "/p/robot";
        // The project folder itself counts as inside, so a test for "project path plus a slash"
        // alone would wrongly turn this row down.
        QTest::newRow("root is project") << "/p"
                                         << "/p/x/a.cpp"
                                         << "/p"
                                         << "/p";
        QTest::newRow("root outside") << "/etc"
                                      << "/p/x/a.cpp"
                                      << "/p"
                                      << "/p/x";
        // As text this root starts with "/p/", but it resolves to /etc. The path has to be cleaned
        // before it is compared with the project, or a root could leave the project through "..".
        QTest::newRow("root climbing out") << "/p/../etc"
                                           << "/p/x/a.cpp"
                                           << "/p"
                                           << "/p/x";
        // "/p2" starts with the characters "/p" but is a sibling folder. The comparison has to
        // stop at a path separator, not at a shared prefix.
        QTest::newRow("root sharing a prefix") << "/p2"
                                               << "/p/x/a.cpp"
                                               << "/p"
                                               << "/p/x";
        QTest::newRow("no root") << ""
                                 << "/p/x/a.cpp"
                                 << "/p"
                                 << "/p/x";
        // With neither a root nor a file there is no folder to take from the program, which leaves
        // the project as the last fallback.
        QTest::newRow("nothing but the project") << ""
                                                 << ""
                                                 << "/p"
                                                 << "/p";
    }
    void workingFolders()
    {
        QFETCH(QString, root);
        QFETCH(QString, file);
        QFETCH(QString, project);
        QFETCH(QString, expected);
        QCOMPARE(simulationWorkingFolder(root, file, project), expected);
    }

    // The result is the base environment with the run's own variables laid over it: PATH comes
    // through untouched, while the PELLAMY_PORT of "1" already in the base has to give way to
    // 41234. Config and asset paths come from the program's folder, the data path from the working
    // folder.
    void environment()
    {
        QProcessEnvironment base;
        base.insert("PATH", "/usr/bin");
        base.insert("PELLAMY_PORT", "1");
        const QProcessEnvironment e = simulationProgramEnvironment(base, 41234, "0123456789abcdef0123456789abcdef", 0,
                                                                   "/p/.build/sim-0/program", "/p");
        QCOMPARE(e.value("PATH"), QString("/usr/bin"));
        QCOMPARE(e.value("PELLAMY_HOST"), QString("127.0.0.1"));
        QCOMPARE(e.value("PELLAMY_PORT"), QString("41234"));
        QCOMPARE(e.value("PELLAMY_TOKEN"), QString("0123456789abcdef0123456789abcdef"));
        // The robot variable keeps the zero-based id, while the data folder counts from one: id 0
        // gives "0" here and data/robot-1 below.
        QCOMPARE(e.value("PELLAMY_ROBOT"), QString("0"));
        QCOMPARE(e.value("PELLAMY_CONFIG"), QString("/p/.build/sim-0/studio-config.txt"));
        QCOMPARE(e.value("PELLAMY_ASSET_DIR"), QString("/p/.build/sim-0"));
        QCOMPARE(e.value("PELLAMY_DATA_DIR"), QString("/p/data/robot-1"));
        // A program in /x and a working folder /w show which of the two the data folder hangs on:
        // id 3 gives /w/data/robot-4, with nothing from /x.
        QCOMPARE(simulationProgramEnvironment(base, 1, "t", 3, "/x/program", "/w").value("PELLAMY_DATA_DIR"),
                 QString("/w/data/robot-4"));
    }

    // The interval is 10 ms divided by the speed in whole numbers, so speed 4 gives 2 and speed 8
    // gives 1. A speed of 0 has to be raised to 1 before the division. Lockstep asks for 1 ms even
    // at speed 1.
    void intervals_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("lockstep");
        QTest::addColumn<int>("interval");
        QTest::newRow("1") << 1 << false << 10;
        QTest::newRow("2") << 2 << false << 5;
        QTest::newRow("4") << 4 << false << 2;
        QTest::newRow("8") << 8 << false << 1;
        QTest::newRow("0 as 1") << 0 << false << 10;
        QTest::newRow("lockstep") << 1 << true << 1;
    }
    void intervals()
    {
        QFETCH(int, speed);
        QFETCH(bool, lockstep);
        QFETCH(int, interval);
        QCOMPARE(simulationTimerInterval(speed, lockstep), interval);
    }

    // One frame is the elapsed time multiplied by the speed, held between 0 and 0.02 s. So 1 ms at
    // speed 8 gives 0.008, while 10 ms at speed 8 would be 0.08 and is cut to 0.02.
    void frameSeconds_data()
    {
        QTest::addColumn<qint64>("ns");
        QTest::addColumn<int>("speed");
        QTest::addColumn<double>("seconds");
        QTest::newRow("10 ms at 1") << qint64(10'000'000) << 1 << 0.01;
        QTest::newRow("1 ms at 8") << qint64(1'000'000) << 8 << 0.008;
        QTest::newRow("10 ms at 8 clamped") << qint64(10'000'000) << 8 << 0.02;
        QTest::newRow("a stall clamped") << qint64(5'000'000'000) << 1 << 0.02;
        // A clock gap below zero must give no time at all, since a negative step would run the
        // model backwards.
        QTest::newRow("negative") << qint64(-5) << 1 << 0.0;
        QTest::newRow("speed 0 as 1") << qint64(4'000'000) << 0 << 0.004;
    }
    void frameSeconds()
    {
        QFETCH(qint64, ns);
        QFETCH(int, speed);
        QFETCH(double, seconds);
        // QCOMPARE allows a tiny relative difference between doubles, but none against 0.0, so the
        // negative row needs an exact zero.
        QCOMPARE(simulationFrameSeconds(ns, speed), seconds);
    }

    // A wall-time tick catches the whole gap up in advances of at most
    // 0.02 s, up to 0.1 s, so a slow tick loses no model time and a stall
    // slows the run rather than making it jump.
    void wallTimeCatchUp_data()
    {
        QTest::addColumn<qint64>("ns");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QList<double>>("advances");
        QTest::newRow("10 ms at 1") << qint64(10'000'000) << 1 << QList<double>{0.01};
        // 3 ms at speed 8 is 0.024 s of model time: one full advance of 0.02 and a remainder of
        // 0.004.
        QTest::newRow("3 ms at 8") << qint64(3'000'000) << 8 << QList<double>{0.02, 0.004};
        // 0.08 s divides evenly into four advances. No fifth advance of almost zero length may
        // follow from rounding.
        QTest::newRow("10 ms at 8") << qint64(10'000'000) << 8 << QList<double>{0.02, 0.02, 0.02, 0.02};
        QTest::newRow("25 ms at 1") << qint64(25'000'000) << 1 << QList<double>{0.02, 0.005};
        QTest::newRow("a stall capped") << qint64(5'000'000'000) << 1 << QList<double>{0.02, 0.02, 0.02, 0.02, 0.02};
        // 50 ms at speed 8 would be 0.4 s. The 0.1 s cap applies after the speed factor, which
        // leaves five advances, and the other 0.3 s is dropped.
        QTest::newRow("a stall at 8 capped") << qint64(50'000'000) << 8 << QList<double>{0.02, 0.02, 0.02, 0.02, 0.02};
        // With no time passed there must be no advance at all, not one of length zero.
        QTest::newRow("no time") << qint64(0) << 8 << QList<double>{};
    }
    void wallTimeCatchUp()
    {
        QFETCH(qint64, ns);
        QFETCH(int, speed);
        QFETCH(QList<double>, advances);
        QList<double> made;
        SimulationTickContext c;
        c.running = true;
        c.speedSetting = speed;
        // This flag selects the wall-time path. The lockstep tests leave it alone and are driven
        // by nextWakeDelay instead.
        c.programProcesses = true;
        c.advance = [&](double dt) { made.append(dt); };
        c.stillRunning = [] { return true; };
        double budget = -1;
        const SimulationTickResult result = runSimulationTick(c, ns, &budget);
        // The sizes are compared first because QCOMPARE returns from the test on a mismatch, which
        // keeps the index into advances within range in the loop below.
        QCOMPARE(made.size(), advances.size());
        // The last piece is what is left after subtracting earlier ones, and 0.024 minus 0.02 need
        // not be exactly the double 0.004, so the lengths are compared with a small tolerance.
        for (qsizetype i = 0; i < made.size(); ++i)
            QVERIFY2(qAbs(made.at(i) - advances.at(i)) < 1e-12, qPrintable(QString::number(made.at(i))));
        QCOMPARE(result.advances, int(advances.size()));
        // The total is checked against the formula itself: speed at least 1, times the gap in
        // seconds, at most 0.1. For 3 ms at speed 8 that is 0.024, the sum of the two advances in
        // that row.
        QCOMPARE(simulationCatchUpSeconds(ns, speed), std::min(0.1, std::max(1, speed) * double(ns) / 1e9));
    }

    // The catch-up stops when an advance ends the run.
    void catchUpStopsWithTheRun()
    {
        int advances = 0;
        SimulationTickContext c;
        c.running = true;
        c.programProcesses = true;
        c.advance = [&](double) { ++advances; };
        // A gap of 100 ms would allow five advances of 0.02 s. The callback turns false once two
        // are made, so the loop has to ask it between advances rather than once per tick.
        c.stillRunning = [&] { return advances < 2; };
        double budget = 0;
        runSimulationTick(c, 100'000'000, &budget);
        QCOMPARE(advances, 2);
    }

    // A wall-time tick: the gap caught up, no budget, and the interval set
    // only when it changes.
    void wallTimeTick()
    {
        QList<double> advances;
        int interval = 10;
        int intervalSets = 0;
        // stillRunning stays empty here, and the first tick still has to make four advances, so an
        // empty callback counts as a run that goes on.
        SimulationTickContext c;
        c.running = true;
        c.speedSetting = 8;
        c.programProcesses = true;
        c.isSettled = [](bool) { return true; };
        c.advance = [&](double dt) { advances.append(dt); };
        c.timerInterval = [&] { return interval; };
        // Counting the calls as well as storing the value shows whether the timer is set again
        // without need; the stored value alone would look the same.
        c.setTimerInterval = [&](int ms) {
            interval = ms;
            ++intervalSets;
        };
        double budget = -1;
        runSimulationTick(c, 10'000'000, &budget);
        runSimulationTick(c, 1'000'000, &budget);
        // 10 ms at speed 8 is 0.08 s, four advances of 0.02; then 1 ms at speed 8 adds a single
        // 0.008.
        QCOMPARE(advances, QList<double>({0.02, 0.02, 0.02, 0.02, 0.008}));
        // The budget belongs to lockstep. It started at -1, so a 0 here shows that a wall-time
        // tick writes it instead of leaving it.
        QCOMPARE(budget, 0.0);
        QCOMPARE(interval, 1);
        // Speed 8 wants 1 ms. The first tick changes the timer from 10 to 1, and the second finds
        // it already right and leaves it alone.
        QCOMPARE(intervalSets, 1);
    }

    // Two separate reasons for a tick to move nothing: first the context is not running, then it
    // runs but the Uno host drives the world. In both cases simulationTickReadsClock is false too.
    void pausedOrUnoDrivenTickDoesNothing()
    {
        int advances = 0;
        SimulationTickContext c;
        c.advance = [&](double) { ++advances; };
        double budget = 0;
        QVERIFY(!simulationTickReadsClock(c));
        runSimulationTick(c, 10'000'000, &budget);
        // The paused reason is taken away first, so only the Uno host can hold the world still in
        // the second half.
        c.running = true;
        c.unoHostDrivesWorld = true;
        c.unoHosts = true;
        c.speedSetting = 8;
        QVERIFY(!simulationTickReadsClock(c));
        // The timer starts at the 1 ms that speed 8 would ask for, so the 10 at the end can only
        // come from a tick that set it, even though that tick made no advance.
        int interval = 1;
        c.timerInterval = [&] { return interval; };
        c.setTimerInterval = [&](int ms) { interval = ms; };
        runSimulationTick(c, 10'000'000, &budget);
        QCOMPARE(advances, 0);
        QCOMPARE(interval, 10); // an Uno host forces speed 1
    }

    // Strict lockstep (only Quelta workers): nothing moves until every worker
    // waits, then at most the nearest wait, in up to 16 advances a tick.
    void strictLockstep()
    {
        double wait = 0; // nearest remaining wait of the workers; 0 while one runs
        double now = 0;
        QList<double> advances;
        SimulationTickContext c;
        c.running = true;
        c.isSettled = [](bool) { return true; };
        // The wait is kept as a point in model time, so what remains shrinks as now grows. A
        // result of 0 stands for a worker that is still running and blocks any advance.
        c.nextWakeDelay = [&](bool, double limit) { return wait <= 0 ? 0.0 : std::min(limit, wait - now); };
        c.advance = [&](double dt) {
            advances.append(dt);
            now += dt;
        };
        c.stillRunning = [] { return true; };
        // A negative budget means that lockstep has not been released yet. It has to stay at -1
        // while a worker runs, so time spent waiting for workers is not saved up and spent later.
        double budget = -1;
        runSimulationTick(c, 10'000'000, &budget);
        QVERIFY(advances.isEmpty());
        QCOMPARE(budget, -1.0);
        wait = 0.012; // every worker waits now
        runSimulationTick(c, 10'000'000, &budget);
        QVERIFY(advances.isEmpty()); // the first release only arms the budget
        QCOMPARE(budget, 0.0);
        // The budget is armed at 0, so this tick adds its 10 ms and may advance by 0.01, which is
        // still short of the wake time of 0.012.
        runSimulationTick(c, 10'000'000, &budget);
        QCOMPARE(advances.size(), 1);
        QCOMPARE(advances.at(0), 0.01);
        // Another 10 ms is available, but the nearest wake is only 0.002 s away, so the advance is
        // cut to that and now ends at 0.012.
        runSimulationTick(c, 10'000'000, &budget);
        QCOMPARE(advances.size(), 2);
        QVERIFY(qAbs(now - 0.012) < 1e-12); // never past the wake time
    }

    void lockstepAdvancesAtMost16TimesATick()
    {
        int advances = 0;
        double now = 0;
        SimulationTickContext c;
        c.running = true;
        c.isSettled = [](bool) { return true; };
        // Each step is held to 0.005 s, so the ready budget of 0.1 would allow 20 steps. The tick
        // has to stop at 16, and the zero clock gap adds nothing to the budget.
        c.nextWakeDelay = [&](bool, double limit) { return std::min(limit, 0.005); };
        c.advance = [&](double dt) {
            ++advances;
            now += dt;
        };
        c.stillRunning = [] { return true; };
        double budget = 0.1;
        runSimulationTick(c, 0, &budget);
        QCOMPARE(advances, 16);
    }

    // The restart question is asked after an advance, so one advance is made, the run is restarted
    // once, and the tick goes no further.
    void relayRestartEndsTheTick()
    {
        int advances = 0, restarts = 0;
        SimulationTickContext c;
        c.running = true;
        c.programProcesses = true;
        c.advance = [&](double) { ++advances; };
        c.restartRequired = [] { return true; };
        c.restartRun = [&] { ++restarts; };
        double budget = 0;
        runSimulationTick(c, 10'000'000, &budget);
        QCOMPARE(advances, 1);
        QCOMPARE(restarts, 1);
    }

    // The status picks the text and a score, when there is one, is added to a judged end. The flag
    // for a run still going changes only the "running" status, which becomes an unfinished attempt
    // and drops its score.
    void statusTexts_data()
    {
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<bool>("runGoing");
        QTest::addColumn<QString>("text");
        QTest::newRow("no task") << QJsonObject() << true << "Свободный полигон";
        QTest::newRow("running") << QJsonObject{{"status", "running"}} << true << "Задание выполняется";
        QTest::newRow("success 2.5") << QJsonObject{{"status", "success"}, {"score", 2.5}} << true
                                     << "Задание выполнено · 2.5 балл.";
        // A score of 0 is still shown. Only a missing score leaves the points out, so the code has
        // to tell a missing key from a zero.
        QTest::newRow("failed") << QJsonObject{{"status", "failed"}, {"score", 0}} << true
                                << "Задание не выполнено · 0 балл.";
        QTest::newRow("incomplete") << QJsonObject{{"status", "incomplete"}} << true << "Попытка не завершена";
        // A status with no text of its own is shown as it is rather than hidden.
        QTest::newRow("other") << QJsonObject{{"status", "review"}} << true << "review";
        // A run that ended with no judged end.
        QTest::newRow("running, no run going")
            << QJsonObject{{"status", "running"}, {"score", 0}} << false << "Попытка не завершена";
        // A result already judged keeps its text and score after the run has ended.
        QTest::newRow("success, no run going")
            << QJsonObject{{"status", "success"}, {"score", 2.5}} << false << "Задание выполнено · 2.5 балл.";
        QTest::newRow("no task, no run going") << QJsonObject() << false << "Свободный полигон";
    }
    void statusTexts()
    {
        QFETCH(QJsonObject, result);
        QFETCH(bool, runGoing);
        QFETCH(QString, text);
        QCOMPARE(taskStatusText(result, runGoing), text);
        // The panel has to show the same status text as the function alone, after HTML escaping,
        // so the two cannot drift apart.
        QVERIFY(taskHtml(QJsonObject(), result, runGoing).contains(text.toHtmlEscaped()));
    }

    void html()
    {
        const QString free = taskHtml(QJsonObject(), QJsonObject());
        // Matching from the start fixes the order of title, description, status and reason, and
        // shows that empty parts keep their empty paragraphs.
        QVERIFY(free.startsWith("<h3>Полигон</h3><p></p><p><b>Свободный полигон</b></p><p></p>"));
        QVERIFY(free.contains("Свободное редактирование и отладка."));

        // The title, reason and one variable carry markup characters, which must all come out
        // escaped. The description has a line break, which must turn into real markup.
        const QJsonObject scene{{"title", "<b>x & y"},
                                {"task", QJsonObject{{"description", "строка 1\nстрока 2"}, {"limitSeconds", 90}}}};
        const QJsonObject result{{"status", "success"},
                                 {"reason", "a<b"},
                                 {"variables", QJsonObject{{"flag", true}, {"n", 1.5}, {"s", "<t>"}}},
                                 {"messages", QJsonArray{QJsonObject{{"time", 1.0}, {"text", "Этап 1: выполнено"}}}}};
        const QString h = taskHtml(scene, result);
        // The text has to be escaped before line breaks become <br>; in the other order the
        // inserted tag would be escaped too and show up as text.
        QVERIFY(h.startsWith("<h3>&lt;b&gt;x &amp; y</h3><p>строка 1<br>строка 2</p>"));
        QVERIFY(h.contains("<p><b>Задание выполнено</b></p><p>a&lt;b</p>"));
        QVERIFY(h.contains("<p>Лимит времени: 90 с.</p>"));
        // QJsonObject keeps its keys sorted, so n comes before s and the two rows can be matched
        // as one string.
        QVERIFY(h.contains("<tr><td>n</td><td>1.5</td></tr><tr><td>s</td><td>&lt;t&gt;</td></tr>"));
        QVERIFY(!h.contains("flag")); // booleans stay out of the task table
        QVERIFY(h.contains("<p>Этап 1: выполнено</p>"));
        QVERIFY(!h.contains("Свободное редактирование"));
    }

    void tennis()
    {
        const QJsonObject scene{{"title", "Теннис"}};
        // There are two names but only one score, so the missing second score has to be shown as
        // 0. A winner of -1 means nobody has won and no winner line may appear.
        QJsonObject tennis{{"names", QJsonArray{"Синие", "Красные"}}, {"scores", QJsonArray{3}}, {"winner", -1}};
        QString h = taskHtml(scene, QJsonObject{{"status", "running"}, {"tennis", tennis}});
        QVERIFY(h.contains("<p><b>Синие</b>: 3</p><p><b>Красные</b>: 0</p>"));
        QVERIFY(!h.contains("Победитель"));
        // The winner is an index into names, so 1 picks the second side.
        tennis["winner"] = 1;
        tennis["result"] = "review";
        h = taskHtml(scene, QJsonObject{{"status", "running"}, {"tennis", tennis}});
        QVERIFY(h.contains("<p>Победитель: <b>Красные</b></p>"));
        QVERIFY(h.contains("Нужно решение судьи."));
    }

    // Any one of the finished, failed or timedOut flags is enough to end the run, and timedOut
    // needs no status beside it. A false first argument or a scene marked as training keeps the
    // run going even with a finished result.
    void endOfTask()
    {
        const QJsonObject done{{"status", "success"}, {"finished", true}};
        QVERIFY(taskEndsRun(true, QJsonObject(), done));
        QVERIFY(taskEndsRun(true, QJsonObject(), QJsonObject{{"status", "failed"}, {"failed", true}}));
        QVERIFY(taskEndsRun(true, QJsonObject(), QJsonObject{{"timedOut", true}}));
        QVERIFY(!taskEndsRun(false, QJsonObject(), done));
        QVERIFY(!taskEndsRun(true, QJsonObject{{"training", true}}, done));
        QVERIFY(!taskEndsRun(true, QJsonObject(), QJsonObject{{"status", "running"}}));
        QVERIFY(!taskEndsRun(true, QJsonObject(), QJsonObject()));
    }

    // SPIKE ports are letters, so 1 becomes A and 6 becomes F. Other controllers put S before the
    // number, or P when the last argument is true.
    void portLabels()
    {
        QCOMPARE(sensorPortLabel("1", "SPIKE", false), QString("A"));
        QCOMPARE(sensorPortLabel("6", "SPIKE", false), QString("F"));
        QCOMPARE(sensorPortLabel("1", "EV3", false), QString("S1"));
        QCOMPARE(sensorPortLabel("1", "T2", true), QString("P1"));
    }

    void readings()
    {
        const QJsonObject telemetry{
            {"platform", "ev3"},
            {"controller", "EV3"},
            {"motors", QJsonArray{0, 50}},
            {"encoders", QJsonArray{12.25, -3}},
            {"wheelDirt", QJsonArray{0.125, 0.5}},
            {"sensorValues",
             QJsonObject{{"1", QJsonObject{{"type", "color"}, {"value", 7}, {"mode", "color"}, {"reflected", 40}}},
                         {"2", QJsonObject{{"type", "touch"}, {"value", true}}}}},
            {"watch", QJsonObject{{"x", QJsonArray{1, 2}}}}};
        // The callback turns a sensor type into a title. It returns an empty string for touch, and
        // the row then falls back to the raw type, as in "S2 · touch".
        const QList<ReadingRow> rows = readingRows(telemetry, QJsonObject{{"done", true}},
                                                   [](const QString &type) { return type == "color" ? "Цвет" : ""; });
        // The order of rows counts as well as their text: motors, encoders, dirt, sensors by port,
        // task variables, watched values. Dirt is a share shown as a whole percentage, so 0.125 is
        // 12.5 and rounds to 13. A true value is shown as 1, and an array as compact JSON.
        const QList<ReadingRow> expected{
            {"Мотор A", "0"},
            {"Мотор B", "50"},
            {"Энкодер A", "12.25"},
            {"Энкодер B", "-3"},
            {"Загрязнение левого колеса, %", "13"},
            {"Загрязнение правого колеса, %", "50"},
            {"S1 · Цвет", "7"},
            {"S1 · Цвет · Режим", "color"},
            {"S1 · Цвет · Отражение %", "40"},
            {"S2 · touch", "1"},
            {"Задание · done", "1"},
            {"x", "[1,2]"},
        };
        QCOMPARE(rows, expected);
        // Without telemetry there are no rows at all, even though a task variable is given.
        QVERIFY(readingRows(QJsonObject(), QJsonObject{{"a", 1}}, {}).isEmpty());
        // An empty callback has to be accepted, and on this platform motors are labelled M1
        // onwards and memory cells get rows of their own.
        const QList<ReadingRow> quelta = readingRows(
            QJsonObject{{"platform", "quelta"}, {"motors", QJsonArray{1}}, {"cells", QJsonObject{{"3", 9}}}},
            QJsonObject(), {});
        QCOMPARE(quelta, (QList<ReadingRow>{{"Мотор M1", "1"}, {"Память · ячейка 3", "9"}}));
        // VEX IQ's smart ports are numbered 1–12.
        QJsonArray vexMotors;
        // Each motor's value is its index, so a row shows both its label and the element it was
        // read from: Мотор 12 must show 11.
        for (int k = 0; k < 12; ++k)
            vexMotors.append(k);
        const QList<ReadingRow> vex =
            readingRows(QJsonObject{{"platform", "vex"}, {"motors", vexMotors}, {"encoders", QJsonArray{0, 0, 0, 90}}},
                        QJsonObject(), {});
        QCOMPARE(vex.at(0), (ReadingRow{"Мотор 1", "0"}));
        QCOMPARE(vex.at(11), (ReadingRow{"Мотор 12", "11"}));
        // The twelve motor rows take positions 0 to 11, so the fourth encoder is at 12 + 3 = 15.
        QCOMPARE(vex.at(15), (ReadingRow{"Энкодер 4", "90"}));
        // The rule trees' own marks and the score stay out of the readings.
        const QList<ReadingRow> task = readingRows(
            QJsonObject{{"platform", "ev3"}}, QJsonObject{{"__done_Этап 1", 1}, {"total_score", 5}, {"laps", 2}}, {});
        QCOMPARE(task, (QList<ReadingRow>{{"Задание · laps", "2"}}));
    }

    // An Uno robot's line sensors read 0..1023 on an analog pin and 0/1 on a
    // digital one; the ultrasonic sensor only when its pins are wired.
    void unoReadings()
    {
        // Five line values are given but only line0, line2 and line3 have pins, so the 80 and the
        // 100 must not appear. The 50 and 49.9 on digital pins sit on both sides of the switching
        // point.
        const QJsonObject telemetry{
            {"platform", "arduino"},
            {"controller", "UNO"},
            {"motors", QJsonArray{10, -10}},
            {"arduinoPins",
             QJsonObject{{"line0", "A0"}, {"line2", "D7"}, {"line3", "D8"}, {"trigger", "D2"}, {"echo", "D3"}}},
            {"unoSensors", QJsonObject{{"line", QJsonArray{50, 80, 50, 49.9, 100}}, {"distance", 0.125}}},
            {"unoLiftAngle", 15},
            {"mechanismAngle", 0}};
        // On the analog pin 50 percent of 1023 is 511.5, shown as 512. On digital pins 50 gives 1
        // and 49.9 gives 0. Row numbers are the index plus one, so line2 is Линейка 3. The
        // distance is multiplied by 100, so 0.125 becomes 12.5 cm.
        const QList<ReadingRow> expected{
            {"Левый мотор · %", "10"},  {"Правый мотор · %", "-10"}, {"Линейка 1 · A0", "512"},
            {"Линейка 3 · D7", "1"},    {"Линейка 4 · D8", "0"},     {"HC-SR04 · см", "12.5"},
            {"Подъём · градусы", "15"}, {"Захват · градусы", "0"},
        };
        QCOMPARE(readingRows(telemetry, QJsonObject(), {}), expected);
        QJsonObject unwired = telemetry;
        // Only one of the two ultrasonic pins is left, which is not enough for a distance row.
        // With the line rows gone too, two motors and two mechanism angles make four.
        unwired.insert("arduinoPins", QJsonObject{{"trigger", "D2"}});
        QCOMPARE(readingRows(unwired, QJsonObject(), {}).size(), 4);
    }

    // The plot channels of a snapshot: encoders by letter, numeric sensor
    // values by port label, numeric watched values by name.
    void plotChannels_data()
    {
        QTest::addColumn<QJsonObject>("robot");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<double>("firstValue");
        // Text in a sensor value or a watched value drops that channel, but an encoder entry keeps
        // its channel even when it holds text. QMap sorts the names, Latin before Cyrillic, so the
        // first value is the 3 of S1 and not the 5 of the first encoder.
        QTest::newRow("EV3") << QJsonObject{{"name", "R"},
                                            {"controller", "EV3"},
                                            {"encoders", QJsonArray{5, "x"}},
                                            {"sensorValues", QJsonObject{{"1", QJsonObject{{"value", 3}}},
                                                                         {"2", QJsonObject{{"value", "red"}}}}},
                                            {"watch", QJsonObject{{"speed", 2.5}, {"text", "hi"}}}}
                             << QStringList{"R / S1", "R / speed", "R / Энкодер A", "R / Энкодер B"} << 3.0;
        QTest::newRow("SPIKE") << QJsonObject{{"name", "S"},
                                              {"controller", "SPIKE"},
                                              {"sensorValues", QJsonObject{{"2", QJsonObject{{"value", 1}}}}}}
                               << QStringList{"S / B"} << 1.0;
        // The P label follows from the platform here, and the same port on an EV3 would be S1.
        QTest::newRow("Quelta") << QJsonObject{{"name", "Q"},
                                               {"platform", "quelta"},
                                               {"controller", "T2"},
                                               {"sensorValues", QJsonObject{{"1", QJsonObject{{"value", 4}}}}}}
                                << QStringList{"Q / P1"} << 4.0;
        QTest::newRow("VEX IQ") << QJsonObject{{"name", "V"}, {"platform", "vex"}, {"encoders", QJsonArray{7, 1}}}
                                << QStringList{"V / Энкодер 1", "V / Энкодер 2"} << 7.0;
    }
    void plotChannels()
    {
        QFETCH(QJsonObject, robot);
        QFETCH(QStringList, channels);
        QFETCH(double, firstValue);
        const QMap<QString, double> samples = plotSamples(QJsonArray{robot});
        // Comparing the names first also proves that the map is not empty, which first() needs on
        // the next line.
        QCOMPARE(samples.keys(), channels);
        QCOMPARE(samples.first(), firstValue);
    }

    // The cap is 10 bytes in total, not per call: six are taken from the first text, which leaves
    // four for the second, "ghij". After that nothing passes.
    void outputCap()
    {
        ProgramOutputCap cap(10);
        // The flag starts as true, so the first check shows that take writes false and does not
        // merely leave the variable alone.
        bool note = true;
        QCOMPARE(cap.take("abcdef", &note), QByteArray("abcdef"));
        QVERIFY(!note);
        QCOMPARE(cap.take("ghijkl", &note), QByteArray("ghij"));
        QVERIFY(note);
        QCOMPARE(cap.take("mn", &note), QByteArray());
        QVERIFY(!note); // the note comes once
        // Dropped bytes are not counted: 14 were offered, and used stays at the 10 passed on.
        QCOMPARE(cap.used(), qint64(10));
    }
};

// The guiless main creates only a core application, so these tests run on a machine with no
// display.
QTEST_GUILESS_MAIN(Run2DCoresTest)
#include "tst_Run2DCores.moc"
