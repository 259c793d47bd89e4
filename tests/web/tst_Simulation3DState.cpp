// The 3D page's project state: the numbered load handshake, page reports,
// the state for the page and for saving, the water scene, which robot runs a
// program, and robot configurations.
#include "Scene3DFixture.h"
#include "WebTestMain.h"

#include "core/InstallerComponent.h"

#include <QDir>
#include <QFile>

using namespace studio;
using namespace scene3d;

// The tests each build a fresh Page fixture, push a project or a page message into the
// Simulation3DPage it owns, and then check one of two things: the messages the fixture recorded,
// or the values the page's getters return. Messages bound for the front-end are read with sent()
// or toPage, those for the host with toHost, and dialogs with prompts. A function ending in _data
// supplies the rows for the test of the same name, which fetches the columns by their names. No
// project state passes from one test to the next, so the order of the tests does not matter.
class Simulation3DStateTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test, so the standard writable locations already point
    // at test directories when a Page is built, and the user's own files stay untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Walks the whole handshake: a project set before the page is ready waits, readiness sends it
    // as request 1, and a confirmation of 1 releases request 2. Throughout, at most one load is
    // outstanding.
    void projectGoesOutOnceConfirmed()
    {
        Page p(false);
        const QJsonObject first = landState({robot("robot-1", "EV3")});
        p.page->setProject(first, QString());
        QVERIFY(p.sent("desktopLoadProject").isEmpty()); // not ready yet
        p.makeReady();
        QCOMPARE(p.sent("desktopLoadProject").size(), 1);
        const QJsonObject load = p.sent("desktopLoadProject").first();
        QCOMPARE(load["state"].toObject(), first);
        // Request ids count from 1. The page echoes the id back, which is how a late answer is
        // told from the current one.
        QCOMPARE(load["requestId"].toInt(), 1);

        // Two projects while the load is outstanding: one further load, after the confirmation.
        p.page->setProject(landState({robot("robot-2", "EV3")}), QString());
        p.page->setProject(landState({robot("robot-3", "EV3")}), QString());
        QCOMPARE(p.sent("desktopLoadProject").size(), 1);
        p.confirm(true);
        QCOMPARE(p.sent("desktopLoadProject").size(), 2);
        // The id is 2 and not 3: the two setProject calls made during load 1 were merged and did
        // not use up a number each.
        QCOMPARE(p.sent("desktopLoadProject").last()["requestId"].toInt(), 2);
        // A confirmation with another id is dropped.
        p.page->handlePageMessage(scene(QJsonObject{{"kind", "desktopProjectRestored"}, {"requestId", 1}}));
        // The focus request serves as a probe. It is held back while a load is unconfirmed, so the
        // empty list below shows that the answer carrying id 1 did not end load 2.
        p.page->focusProgram("/a.py", "EV3");
        QVERIFY(p.sent("desktopFocusProgram").isEmpty());
        p.confirm(true);
        // The held request goes out by itself once load 2 is confirmed; the caller does not repeat
        // it.
        QCOMPARE(p.sent("desktopFocusProgram").size(), 1);
        QCOMPARE(p.sent("desktopFocusProgram").first()["path"].toString(), QStringLiteral("/a.py"));
    }

    void reportsDuringALoad_data()
    {
        QTest::addColumn<bool>("success");
        QTest::newRow("adopted on success") << true;
        QTest::newRow("discarded on failure") << false;
    }

    // A report that arrives while a load is outstanding cannot be judged yet, so its fate hangs on
    // the confirmation: success makes the report the project state, failure leaves the state given
    // to setProject.
    void reportsDuringALoad()
    {
        QFETCH(bool, success);
        Page p;
        const QJsonObject ours = landState({robot("robot-1", "EV3")});
        p.page->setProject(ours, QString());
        const QJsonObject report = landState({robot("robot-9", "SPIKE")});
        // Sent as a raw page message and not through storePageState, because the relay to the host
        // counted at the end is part of message handling.
        p.page->handlePageMessage(QJsonObject{{"type", "state"}, {"state", report}});
        p.confirm(success);
        QCOMPARE(p.page->projectState(QString()), success ? report : ours);
        // The report is relayed to the host whatever happened to it.
        QCOMPARE(p.toHost.size(), 2); // the page's "ready" and the report
    }

    void reportsAfterTheLoad()
    {
        Page p;
        const QJsonObject ours = landState({robot("robot-1", "EV3")});
        p.load(ours);
        // The spy is created after the load, so signals raised by the load itself are not counted.
        QSignalSpy changed(p.page.get(), &Simulation3DPage::projectStateChanged);
        QJsonObject same = ours;
        // A report that differs from the project just by robotLibrary is not a project change. If
        // it were, merely receiving the library would mark the project as modified.
        same.insert("robotLibrary", QJsonArray{1, 2});
        p.page->storePageState(same);
        QCOMPARE(changed.size(), 0);
        const QJsonObject other = landState({robot("robot-2", "EV3")});
        p.page->storePageState(other);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(p.page->projectState(QString()), other);
        // Between a new project and its load request a report is dropped.
        p.page->hide();
        // The state reported next belongs to the previous project. Accepting it here would
        // overwrite the new project before the front-end has even been asked to load it.
        p.page->setProject(ours, QString());
        p.page->storePageState(other);
        QCOMPARE(p.page->projectState(QString()), ours);
    }

    // An asset stays in the state while some robot names it in glbRef. Here "car" is referenced
    // and kept, while "boat" is not and goes.
    void assetsReducedToTheReferencedOnes()
    {
        Page p;
        QJsonObject state = landState({QJsonObject{{"id", "r"}, {"glbRef", "car"}}});
        state.insert("robotAssets", QJsonObject{{"car", QJsonObject{{"size", 1}}}, {"boat", QJsonObject{{"size", 2}}}});
        p.page->setProject(state, QString());
        QCOMPARE(p.page->projectState(QString())["robotAssets"].toObject().keys(), QStringList{"car"});
        // With nothing left to keep, the robotAssets key itself disappears; an empty object is not
        // left behind.
        state.insert("robotAssets", QJsonObject{{"boat", QJsonObject{}}});
        p.page->setProject(state, QString());
        QVERIFY(!p.page->projectState(QString()).contains("robotAssets"));
    }

    // The directory argument selects the form of the program paths. Given the project directory,
    // programs/a.py is relative to it, as saved; given an empty string, the path is absolute, as
    // the page needs it.
    void pathsForThePageAndForSaving()
    {
        Page p;
        QTemporaryDir project;
        // The folder is created but a.py is not, so converting the path must not depend on the
        // program file existing.
        QVERIFY(QDir(project.path()).mkpath("programs"));
        const QString inside = QDir(project.path()).filePath("programs/a.py");
        QJsonObject state = landState({robot("robot-1", "EV3", "programs/a.py")});
        p.page->setProject(state, project.path());
        const QJsonObject forPage = p.page->projectState(QString());
        QCOMPARE(forPage["options"]["participants"][0]["program"]["reference"]["path"].toString(), inside);
        QCOMPARE(p.page->projectState(project.path()), state);
        // The map starts with a leftover entry to prove that the call clears it. The program
        // already lies inside the project, so there is nothing to copy and the map must end up
        // empty.
        QMap<QString, QString> copies{{"stale", "x"}};
        QCOMPARE(p.page->projectStateForSave(project.path(), copies), state);
        QVERIFY(copies.isEmpty());
        // The lookup uses the absolute path, although the project was given with a relative one.
        QCOMPARE(p.page->robotNameForProgram(inside), QStringLiteral("robot-1"));
    }

    // The rows vary whether the number in the name agrees with the number in the id, and whether
    // the id has a usable number at all. The stored name must come back unchanged in all of them.
    void robotNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default name") << "robot-3"
                                      << "Робот 3"
                                      << "Робот 3";
        QTest::newRow("own name") << "robot-3"
                                  << "Катер"
                                  << "Катер";
        QTest::newRow("other number") << "robot-3"
                                      << "Робот 4"
                                      << "Робот 4";
        QTest::newRow("id not numbered") << "robot-x"
                                         << "Робот 3"
                                         << "Робот 3";
        QTest::newRow("id zero") << "robot-0"
                                 << "Робот 0"
                                 << "Робот 0";
    }

    void robotNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        Page p;
        QJsonObject r = robot(id, "EV3", "/p/a.py");
        r.insert("name", name);
        // Both robots refer to the same program, but robot-1 is built with false as its last
        // argument and stands first in the list. Getting the name of r shows that the lookup
        // passes over robot-1 and does not simply take the first path match.
        p.page->setProject(landState({robot("robot-1", "EV3", "/p/a.py", false), r}), QString());
        QCOMPARE(p.page->robotNameForProgram("/p/a.py"), expected);
        QCOMPARE(p.page->robotNameForProgram("/p/b.py"), QString());
    }

    // The choice falls in this order: the preferred robot if it runs the program, then the
    // selected one if it does, then the sole robot running it. With a and b running, c selected
    // and no preference, none of these applies, and the answer is empty instead of a guess.
    void robotIds_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("expected");
        QTest::newRow("preferred of two") << QStringList{"a", "b"} << "a"
                                          << "b"
                                          << "b";
        QTest::newRow("selected of two") << QStringList{"a", "b"} << "b"
                                         << "c"
                                         << "b";
        QTest::newRow("two, neither") << QStringList{"a", "b"} << "c"
                                      << ""
                                      << "";
        QTest::newRow("only one") << QStringList{"a"} << ""
                                  << "x"
                                  << "a";
        QTest::newRow("none") << QStringList{} << "a"
                              << "a"
                              << "";
    }

    void robotIds()
    {
        QFETCH(QStringList, running);
        QFETCH(QString, active);
        QFETCH(QString, preferred);
        QFETCH(QString, expected);
        Page p;
        // Robot c exists in all rows but runs another program, so naming it as preferred or
        // selected must not be enough to get it chosen.
        QJsonArray robots{robot("c", "EV3", "/p/other.py")};
        for (const QString &id : running)
            robots.append(robot(id, "EV3", "/p/a.py"));
        p.page->setProject(landState(robots, active), QString());
        QCOMPARE(p.page->robotIdForProgram("/p/a.py", preferred), expected);
        // An empty path matches no robot, even when a preferred id is given.
        QCOMPARE(p.page->robotIdForProgram(QString(), preferred), QString());
    }

    // Once water mode is on, the robots of a land project must not answer for a program or give a
    // configuration, though their ids and paths still match.
    void landStateInWaterMode()
    {
        Page p;
        p.page->setProject(landState({robot("a", "EV3", "/p/a.py")}), QString());
        p.page->setWaterOnly(true);
        QCOMPARE(p.page->robotIdForProgram("/p/a.py", "a"), QString());
        QCOMPARE(p.page->robotConfiguration("a"), QJsonObject());
        const int sent = p.toPage.size();
        // Setting the mode it already has must send the front-end nothing, so callers may repeat
        // the call freely.
        p.page->setWaterOnly(true);
        QCOMPARE(p.toPage.size(), sent);
    }

    void waterRobotSeeded()
    {
        if (!isSimulation3DAvailable("EV3", true))
            QSKIP("the water robots component is not installed here");
        Page p;
        QSignalSpy changed(p.page.get(), &Simulation3DPage::projectStateChanged);
        // Choosing a water robot alters the project, hence one signal. Repeating the same profile
        // and controller below must leave the count at 1, or an unchanged project would be
        // reported as changed.
        p.page->setWaterRobot("aqua-ev3", "EV3");
        QCOMPARE(p.page->waterProfile(), QStringLiteral("aqua-ev3"));
        QCOMPARE(changed.size(), 1);
        p.page->setWaterRobot("aqua-ev3", "EV3");
        QCOMPARE(changed.size(), 1);
    }

    void activeController()
    {
        Page p;
        QJsonObject state = landState({}, "robot-1");
        // toObject returns a copy, so the edited options have to be inserted back into the state.
        QJsonObject options = state["options"].toObject();
        options.insert("controller", "SPIKE");
        state.insert("options", options);
        p.page->setProject(state, QString());
        // The controller comes from the project's own options; the robot list is empty here, so no
        // robot record is needed for it.
        QCOMPARE(p.page->activeController(), QStringLiteral("SPIKE"));
        p.page->setProject(landState({}), QString());
        QCOMPARE(p.page->activeController(), QString());
    }

    // Each row checks just the keys it lists, so a new key in the record does not break a row
    // unless it is named under absent.
    void robotConfigurationOfALandRobot_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QJsonObject>("expected"); // keys that must hold these values
        QTest::addColumn<QStringList>("absent");
        // Port numbers become letters, 1 being A, so 2 and 3 give B on the left and C on the
        // right. Motor models pair with ports by position: the first, ev3-large, belongs to B and
        // the second, ev3-medium, to C.
        QTest::newRow("two ports") << QJsonObject{{"controller", "EV3"},
                                                  {"ports", QJsonArray{2, 3}},
                                                  {"motorModels", QJsonArray{"ev3-large", "ev3-medium"}}}
                                   << QJsonObject{{"leftPort", "B"},
                                                  {"rightPort", "C"},
                                                  {"platform", "ev3"},
                                                  {"motorTypes", QJsonObject{{"B", "large"}, {"C", "medium"}}}}
                                   << QStringList{"drive", "driveMotorPorts"};
        // Port 0 means no port: the left port is an empty string and gets no motorTypes entry.
        // Port 3 is still C, and with no model given its motor counts as large.
        QTest::newRow("port zero") << QJsonObject{{"controller", "EV3"}, {"ports", QJsonArray{0, 3}}}
                                   << QJsonObject{{"leftPort", ""}, {"motorTypes", QJsonObject{{"C", "large"}}}}
                                   << QStringList{};
        // A single port fills the left side. The right-hand keys are left out altogether, not set
        // to empty values.
        QTest::newRow("one port") << QJsonObject{{"controller", "EV3"}, {"ports", QJsonArray{1}}}
                                  << QJsonObject{{"leftPort", "A"}, {"reverseLeft", false}}
                                  << QStringList{"rightPort", "reverseRight"};
        // The reversed list may be shorter than the port list. driveMotorReverse passes it on as
        // it is, with one entry, while motorReverse fills the gaps with false: A is true, B and C
        // are false.
        QTest::newRow("car and three ports")
            << QJsonObject{{"controller", "NXT"},
                           {"geometry", QJsonObject{{"kind", "car"}}},
                           {"ports", QJsonArray{1, 2, 3}},
                           {"reversed", QJsonArray{true}}}
            << QJsonObject{{"drive", QJsonObject{{"type", "car"}}},
                           {"driveMotorPorts", QJsonArray{1, 2, 3}},
                           {"driveMotorReverse", QJsonArray{true}},
                           {"reverseLeft", true},
                           {"motorReverse", QJsonObject{{"A", true}, {"B", false}, {"C", false}}}}
            << QStringList{};
        // These ports keep their numbers. The missing second entry of reversed counts as true here
        // for right port 6, unlike the lettered ports above, where a missing entry counts as
        // false.
        QTest::newRow("VEX ports") << QJsonObject{{"controller", "IQ2"},
                                                  {"ports", QJsonArray{1, 6}},
                                                  {"reversed", QJsonArray{false}}}
                                   << QJsonObject{{"platform", "vex"},
                                                  {"vexLeftPort", 1},
                                                  {"vexRightPorts", QJsonArray{6}},
                                                  {"vexMotorReverse", QJsonObject{{"1", false}, {"6", true}}}}
                                   << QStringList{"vexMechanismPorts"};
        // No ports are given, so the mechanism ports follow from the profile: grip on 4 and lift
        // on 10. In motorTypes the same ports appear as letters, the 4th being D and the 10th J.
        QTest::newRow("VEX lift") << QJsonObject{{"controller", "IQ1"}, {"profile", "vex-lift"}}
                                  << QJsonObject{{"vexMechanismPorts", QJsonObject{{"grip", 4}, {"lift", 10}}},
                                                 {"motorTypes", QJsonObject{{"D", "large"}, {"J", "large"}}}}
                                  << QStringList{};
        QTest::newRow("brand") << QJsonObject{{"controller", "T2"}} << QJsonObject{{"platform", "quelta"}}
                               << QStringList{};
    }

    void robotConfigurationOfALandRobot()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QJsonObject, expected);
        QFETCH(QStringList, absent);
        Page p;
        p.page->setProject(landState({QJsonObject{{"id", "r"}, {"name", "Р"}, {"options", options}}}), QString());
        const QJsonObject record = p.page->robotConfiguration("r");
        QCOMPARE(record["simulation3D"].toBool(), true);
        QCOMPARE(record["name"].toString(), QStringLiteral("Р"));
        // One row covers several keys, so the key is passed as the failure message to show which
        // one differed.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(record.value(it.key()) == it.value(), qPrintable(it.key()));
        for (const QString &key : absent)
            QVERIFY2(!record.contains(key), qPrintable(key));
    }

    // Cases where the answer must be an empty object and not a partly filled record. In the last
    // two rows the robot itself has a valid controller, so the id alone is the cause.
    void noConfiguration_data()
    {
        QTest::addColumn<QJsonObject>("robotOptions");
        QTest::addColumn<QString>("robotId");
        QTest::newRow("Uno") << QJsonObject{{"controller", "UNO"}} << "r";
        QTest::newRow("no controller, not selected") << QJsonObject{} << "r";
        QTest::newRow("unknown robot") << QJsonObject{{"controller", "EV3"}} << "q";
        QTest::newRow("empty id") << QJsonObject{{"controller", "EV3"}} << "";
    }

    void noConfiguration()
    {
        QFETCH(QJsonObject, robotOptions);
        QFETCH(QString, robotId);
        Page p;
        // The selected id is "other", which matches no robot, so r is never the selected robot in
        // these rows.
        p.page->setProject(landState({QJsonObject{{"id", "r"}, {"options", robotOptions}}}, "other"), QString());
        QCOMPARE(p.page->robotConfiguration(robotId), QJsonObject());
    }

    // Heights are in metres and turn into whole modules. For EV3, 0.024 gives 3, which fits a
    // module of 8 mm; 0.02 is then 2.5 modules and goes up to 3. 0.1 would be 12.5 but gives 5, so
    // the count is capped. The same 0.024 gives 2 for T2, so the conversion depends on the
    // controller.
    void sensorHeights_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QJsonValue>("height");
        QTest::addColumn<int>("modules");
        QTest::newRow("EV3 24 mm") << "EV3" << QJsonValue(0.024) << 3;
        QTest::newRow("brand 24 mm") << "T2" << QJsonValue(0.024) << 2;
        QTest::newRow("EV3 20 mm rounds up") << "EV3" << QJsonValue(0.02) << 3;
        QTest::newRow("EV3 100 mm") << "EV3" << QJsonValue(0.1) << 5;
        QTest::newRow("brand 100 mm") << "T2" << QJsonValue(0.1) << 5;
        QTest::newRow("no height") << "EV3" << QJsonValue() << 1;
    }

    void sensorHeights()
    {
        QFETCH(QString, controller);
        QFETCH(QJsonValue, height);
        QFETCH(int, modules);
        QJsonObject device{{"kind", "sonar"}, {"x", 0.05}, {"z", -0.01}, {"direction", "down"}};
        if (!height.isUndefined())
            device.insert("height", height);
        Page p;
        p.page->setProject(landState({QJsonObject{{"id", "r"},
                                                  {"options", QJsonObject{{"controller", controller},
                                                                          {"devices", QJsonObject{{"2", device}}}}}}}),
                           QString());
        // The device was stored under the key "2", and that key becomes the numeric port of the
        // sensor.
        const QJsonObject sensor = p.page->robotConfiguration("r")["sensors"].toArray().at(0).toObject();
        QCOMPARE(sensor["heightModules"].toInt(), modules);
        QCOMPARE(sensor["port"].toInt(), 2);
        // Positions change from metres to millimetres, and the page's z becomes the record's y: x
        // 0.05 gives 50 and z -0.01 gives -10.
        QCOMPARE(sensor["x"].toDouble(), 50.0);
        QCOMPARE(sensor["y"].toDouble(), -10.0);
        QCOMPARE(sensor["direction"].toString(), QStringLiteral("down"));
        // The kind "sonar" is renamed to "ultrasonic" for EV3 but kept for T2.
        QCOMPARE(sensor["type"].toString(),
                 controller == "T2" ? QStringLiteral("sonar") : QStringLiteral("ultrasonic"));
    }

    void waterEv3MotorTypes()
    {
        Page p;
        p.page->setWaterOnly(true);
        // A land state yields no configuration in water mode, so this builds one with the aqua
        // section active.
        const auto waterState = [](const QJsonObject &options) {
            return QJsonObject{
                {"options", QJsonObject{{"aqua", QJsonObject{{"active", true}}},
                                        {"participants", QJsonArray{QJsonObject{{"id", "r"}, {"options", options}}}}}}};
        };
        p.page->setProject(waterState(QJsonObject{{"controller", "EV3"},
                                                  {"ports", QJsonArray{2, 3}},
                                                  {"nativeMotorTypes", QJsonObject{{"A", "medium"}}}}),
                           QString());
        // Without nativePortSetup the native motor types are ignored: A is given as medium, yet
        // all four ports come out large.
        QCOMPARE(p.page->robotConfiguration("r")["motorTypes"].toObject(),
                 (QJsonObject{{"A", "large"}, {"B", "large"}, {"C", "large"}, {"D", "large"}}));
        p.page->setProject(waterState(QJsonObject{{"controller", "EV3"},
                                                  {"nativePortSetup", true},
                                                  {"ports", QJsonArray{2, 3}},
                                                  {"nativeMotorTypes", QJsonObject{{"A", "none"}}}}),
                           QString());
        // With nativePortSetup the drive ports 2 and 3, that is B and C, are large. The others
        // become medium, both A, whose type is "none", and D, which is not listed.
        QCOMPARE(p.page->robotConfiguration("r")["motorTypes"].toObject(),
                 (QJsonObject{{"A", "medium"}, {"B", "large"}, {"C", "large"}, {"D", "medium"}}));
    }

    // With no loaded front-end to ask, the devices go straight into the stored project and the
    // call returns at once with success. An unknown or empty robot id gives false, without a
    // dialog.
    void devicesStoredWhileThePageIsNotLoaded()
    {
        Page p(false);
        p.page->setProject(landState({robot("r", "EV3")}), QString());
        QSignalSpy changed(p.page.get(), &Simulation3DPage::projectStateChanged);
        const QJsonObject configuration{{"controller", "EV3"}, {"leftPort", "D"}, {"name", "dropped"}};
        QVERIFY(p.page->applyRobotDevices("r", QString(), configuration, p.page.get()));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(p.page->robotConfiguration("r")["leftPort"].toString(), QStringLiteral("D"));
        QVERIFY(!p.page->applyRobotDevices("q", QString(), configuration, p.page.get()));
        QVERIFY(!p.page->applyRobotDevices("", QString(), configuration, p.page.get()));
        QCOMPARE(p.prompts->requests().size(), 0);
    }

    void devicesAppliedByTheFrontEnd_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("result");
        QTest::newRow("applied") << "" << true;
        QTest::newRow("refused") << "Порт занят" << false;
    }

    void devicesAppliedByTheFrontEnd()
    {
        QFETCH(QString, error);
        QFETCH(bool, result);
        Page p;
        p.load(landState({robot("r", "EV3")}));
        // The front-end answers from inside the wait, once with another id first.
        QTimer::singleShot(0, p.page.get(), [&] {
            // This runs inside applyRobotDevices, which processes events while it waits. The id
            // has to be read here because the request does not exist until that call has sent it.
            const int id = p.sent("desktopApplyRobotDevices").last()["requestId"].toInt();
            // An answer with a foreign id must not end the wait. It carries no error, so in the
            // "refused" row accepting it would lose the refusal.
            p.page->handlePageMessage(
                scene(QJsonObject{{"kind", "desktopRobotDevicesApplied"}, {"requestId", id + 7}}));
            p.page->handlePageMessage(
                scene(QJsonObject{{"kind", "desktopRobotDevicesApplied"}, {"requestId", id}, {"error", error}}));
        });
        QCOMPARE(p.page->applyRobotDevices("r", QString(), QJsonObject{{"controller", "EV3"}}, p.page.get()), result);
        QCOMPARE(p.sent("desktopApplyRobotDevices").size(), 1);
        QCOMPARE(p.sent("desktopApplyRobotDevices").first()["robotId"].toString(), QStringLiteral("r"));
        // A refusal raises one dialog, made of a title line and the front-end's own error text;
        // success raises none.
        QCOMPARE(p.prompts->texts(), (result ? QStringList() : QStringList{"Устройства и порты\n" + error}));
    }

    // The page is destroyed while its own method is still waiting for the front-end. The method
    // must notice this and return false without using its members or showing a dialog.
    void pageDestroyedDuringTheDevicesWait()
    {
        Page p;
        p.load(landState({robot("r", "EV3")}));
        QTimer::singleShot(0, [&] { p.page.reset(); });
        // The timer empties p.page during the call, so this pointer dangles afterwards and must
        // not be used again.
        Simulation3DPage *page = p.page.get();
        QVERIFY(!page->applyRobotDevices("r", QString(), QJsonObject{{"controller", "EV3"}}, nullptr));
        QVERIFY(!p.page);
        QCOMPARE(p.prompts->requests().size(), 0);
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after the
// class; without it the meta-object code would be missing at link time.
KV_WEB_TEST_MAIN(Simulation3DStateTest)
#include "tst_Simulation3DState.moc"
