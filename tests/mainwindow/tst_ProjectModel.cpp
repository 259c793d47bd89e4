// The open project's model over the project state: every change of the
// active robot is reported once, whoever writes it; reads follow the state
// and the field's world.
#include "TestServices.h"
#include "ExampleProject.h"
#include "Run2DProbe.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/ProjectModel.h"
#include "world/World.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

// The slots build their own state and model, so the one thing they share is the temporary home set
// up in initTestCase, which QtTest runs before the others.
class ProjectModelTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void activeRobotChangesReported();
    void readsFollowTheState();
    void notifications();
    void programsReportedAfterOpenAndRestore();

private:
    QTemporaryDir home;
};

void ProjectModelTest::initTestCase()
{
    useTestHome(home.path(), "KelvarisProjectModel");
}

void ProjectModelTest::activeRobotChangesReported()
{
    // The model follows this object, so the state is declared first and destroyed last.
    ProjectState state;
    ProjectModel model(state, nullptr);
    QSignalSpy spy(&model, &ProjectModel::activeRobotChanged);
    QCOMPARE(model.activeRobotId(), -1);
    state.activeRobotId = 2;
    state.activeRobotId = 2; // no change, no signal
    state.activeRobotId = -1;
    // Three writes give two signals: -1 to 2 reports 2, 2 to 2 is silent, 2 to -1 reports -1.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), -1);
    QCOMPARE(model.activeRobotId(), -1);
}

void ProjectModelTest::readsFollowTheState()
{
    const Services services = testServices();
    World world(services);
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    // Ids 0 and 4 sit at positions 0 and 1, so a lookup that took an id for an array position
    // would fail for robot 4.
    scene.insert(QStringLiteral("robots"), QJsonArray{World::defaultEv3Robot(0), World::defaultEv3Robot(4)});
    QString error;
    QVERIFY2(world.loadScene(scene, &error), qPrintable(error));

    ProjectState state;
    ProjectModel model(state, &world);
    // Filled after the model exists, so values copied in its constructor would fail the checks
    // below.
    state.programPaths.insert(4, QStringLiteral("/p/drive.cpp"));
    state.programKinds.insert(4, ProgramLanguage::Cpp);
    state.blockFiles.insert(0, QStringLiteral("/p/line.kvblocks"));
    state.entryProgramPath = QStringLiteral("/p/drive.cpp");
    state.programLanguage = ProgramLanguage::Cpp;
    state.activeRobotId = 4;

    QCOMPARE(model.robots().size(), 2);
    QCOMPARE(model.activeRobot().value(QStringLiteral("id")).toInt(), 4);
    // -1 stands for no active robot and must give an empty object, not the first robot.
    QVERIFY(model.robot(-1).isEmpty());
    QCOMPARE(model.programPath(4), QStringLiteral("/p/drive.cpp"));
    QCOMPARE(programKindKey(model.programKind(4)), QStringLiteral("cpp"));
    QCOMPARE(model.blockFile(0), QStringLiteral("/p/line.kvblocks"));
    // Robot 0 has a block file but no program path, so it must not appear among the keys.
    QCOMPARE(model.programPaths().keys(), QList<int>{4});
    QCOMPARE(model.entryProgramPath(), state.entryProgramPath);
    QCOMPARE(programKindKey(model.programLanguage()), QStringLiteral("cpp"));
}

void ProjectModelTest::notifications()
{
    ProjectState state;
    {
        // The inner scope ends the model's life before the state is written again.
        ProjectModel model(state, nullptr);
        QSignalSpy programs(&model, &ProjectModel::programsChanged);
        QSignalSpy robots(&model, &ProjectModel::robotsChanged);
        model.notifyProgramsChanged();
        model.notifyRobotsChanged();
        // One count for each signal also shows that neither notification sets off the other.
        QCOMPARE(programs.size(), 1);
        QCOMPARE(robots.size(), 1);
    }
    // The state outlives its model: writes after it report nowhere.
    state.activeRobotId = 3;
    QCOMPARE(int(state.activeRobotId), 3);
}

// A reader that follows programsChanged sees the programs the window ends up
// with, after opening a project and after switching back to a cached one.
void ProjectModelTest::programsReportedAfterOpenAndRestore()
{
    QTemporaryDir dir;
    const QString x = copyExampleProject(dir.filePath(QStringLiteral("x")));
    const QString y = copyExampleProject(dir.filePath(QStringLiteral("y")));
    const Services services = testServices();
    MainWindow window(services);
    window.show();
    const ProjectModel &model = window.projectModel();
    QMap<int, QString> seen;
    int reports = 0;
    connect(&model, &ProjectModel::programsChanged, this, [&] {
        seen = model.programPaths();
        ++reports;
    });
    // Both copies hold a file of this name, so just the folder tells which project is open.
    const QString xProgram = QFileInfo(x).absolutePath() + QStringLiteral("/first-project.cpp");
    const QString yProgram = QFileInfo(y).absolutePath() + QStringLiteral("/first-project.cpp");

    window.MainWindow::project().openProject(x);
    QCOMPARE(model.programPath(0), xProgram);
    QVERIFY(reports > 0);
    // The paths copied in the last report must equal the final ones; a report sent before the
    // paths were settled, with none after it, would leave seen out of date.
    QCOMPARE(seen, model.programPaths());

    QVERIFY(window.project().switchToProject(y));
    QCOMPARE(model.programPath(0), yProgram);
    QCOMPARE(seen, model.programPaths());

    // Starts the count again, so that reports from opening x and y can't satisfy the check after
    // the switch back.
    reports = 0;
    QVERIFY(window.project().switchToProject(x)); // back to the cached one
    QCOMPARE(model.programPath(0), xProgram);
    QVERIFY(reports > 0);
    QCOMPARE(seen, model.programPaths());
}

QTEST_MAIN(ProjectModelTest)
#include "tst_ProjectModel.moc"
