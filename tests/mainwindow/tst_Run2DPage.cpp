// The 2D page, its robots and its robot tab driven through the 2D run's
// controller without the main window: a bare frame, the parts the page
// reads, a scripted host and scripted prompts.
#include "ControllerTestProfile.h"
#include "core/Prompts.h"
#include "TestPrompts.h"
#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "core/Theme.h"
#include "mainwindow/run2d/Run2DController.h"
#include "world/World.h"
#include "NullHosts.h"
#include "NullPeers.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// What the page asked of the window.
class ScriptedHost : public NullWindowShell,
                     public NullCodeEditing,
                     public NullRunBuildSources,
                     public NullBlocksEditing,
                     public NullOpenProject,
                     public NullProgramBuilding,
                     public NullProjectSaving,
                     public NullProjectPrograms,
                     public NullShownProgram,
                     public NullOutputPane
{
public:
    bool busy = false;
    QList<int> forgotten;
    int modified = 0;
    QStringList statusMessages;

    bool isBusy() const override { return busy; }
    void showStatusMessage(const QString &text, int) override { statusMessages.append(text); }
    void markProjectModified() override { ++modified; }
    void forgetRobot(int robotId) override { forgotten.append(robotId); }
};

QJsonObject robotAt(int id, double x)
{
    QJsonObject robot = World::defaultEv3Robot(id);
    robot.insert(QStringLiteral("x"), x);
    robot.insert(QStringLiteral("y"), 500);
    return robot;
}

struct PageFixture
{
    Services services = testServices();
    QMainWindow frame;
    World world{services};
    Canvas *canvas = new Canvas(&world);
    BuildManager buildManager;
    ShellState shell;
    ProjectState project;
    ScriptedHost host;
    NullArduinoPageControl arduino;
    NullDeviceLinking links;
    Run2DController *run = nullptr;
    QWidget *page = nullptr;

    explicit PageFixture(int robots = 2)
    {
        QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
        QJsonArray list;
        for (int i = 0; i < robots; ++i)
            list.append(robotAt(i, 400 + 600 * i));
        scene.insert(QStringLiteral("robots"), list);
        world.loadScene(scene);

        shell.services = services;
        shell.prompts = services.prompts.get();
        shell.world = &world;
        shell.canvas = canvas;
        shell.buildManager = &buildManager;
        // The project's changes asked of the host reach the fixture's state.
        host.records = &project;
        host.modifies = &project;
        run = new Run2DController(shell, project, Run2DPeers{host, host, host, host, host, host, host, host, arduino},
                                  &frame, &frame);
        run->connectPeers(host, links);
        page = run->simulationPage();
        page->setParent(&frame);
        for (int i = 0; i < robots; ++i)
            picker()->addItem(QStringLiteral("EV3 %1").arg(i + 1), i);
    }

    QComboBox *picker() const { return run->state().robotPicker; }
    ScriptedPrompts &prompts() { return testPrompts(services); }
    int robotCount() const { return int(world.scene().value(QStringLiteral("robots")).toArray().size()); }
    QPushButton *programButton(const char *name) const
    {
        return run->state().programPanel->findChild<QPushButton *>(QLatin1String(name));
    }
};

} // namespace

class Run2DPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase() { useControllerTestProfile(m_home); }

    // The page made by the controller fills the run's state with its
    // widgets, the robot tab among the side tabs.
    void pageFillsTheRunState()
    {
        PageFixture f;
        const RunState &state = f.run->state();
        QVERIFY(state.fieldsMode && state.fieldPreset && state.simulationSpeedBox);
        QVERIFY(state.simulationError && state.simulationTime && state.taskStatusLabel);
        QVERIFY(state.readingsTable && state.taskBrowser && state.fieldOutput);
        QVERIFY(state.robotMemoryGrid && state.robotSettingsPanel && state.screenStack);
        QCOMPARE(state.robotTab->objectName(), QString("robotTab"));
        QCOMPARE(state.sideTabs->currentWidget(), state.robotTab);
        QVERIFY(f.page->findChild<QPushButton *>("simulationStart"));
        QVERIFY(f.page->findChild<QPushButton *>("simulationStop"));

        // The speed box sets the run's speed; the picker follows the field view.
        state.simulationSpeedBox->setCurrentIndex(2);
        QCOMPARE(state.simulationSpeed, 4.0);
        emit f.canvas->selectedRobotChanged(1);
        QCOMPARE(f.picker()->currentData().toInt(), 1);
    }

    // A removed robot leaves the field, the program set of its field mode and
    // the project; while a run goes or the window is busy nothing is removed.
    void removeSelectedRobot()
    {
        QFETCH(bool, running);
        QFETCH(bool, busy);
        QFETCH(bool, removed);
        PageFixture f;
        f.project.fieldMode = QStringLiteral("rally");
        f.run->state().programSets[QStringLiteral("rally")] = {{0, QStringLiteral("/p/a.cpp")},
                                                               {1, QStringLiteral("/p/b.cpp")}};
        f.picker()->setCurrentIndex(1);
        f.run->state().simulationRunning = running;
        f.host.busy = busy;

        f.run->removeSelectedRobot();

        QCOMPARE(f.robotCount(), removed ? 1 : 2);
        QCOMPARE(f.world.robot(1).isEmpty(), removed);
        QCOMPARE(f.host.forgotten, removed ? QList<int>{1} : QList<int>{});
        QCOMPARE(f.run->state().programSets.value(QStringLiteral("rally")).contains(1), !removed);
        QVERIFY(f.run->state().programSets.value(QStringLiteral("rally")).contains(0));
    }
    void removeSelectedRobot_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("removed");
        QTest::newRow("idle") << false << false << true;
        QTest::newRow("running") << true << false << false;
        QTest::newRow("busy") << false << true << false;
    }

    // A robot added through the controller takes the next id and is moved
    // off the robot standing where it would appear.
    void addedRobotTakesTheNextIdAndAFreePlace()
    {
        PageFixture f(1);
        const int id = f.run->addRobot(Controller::Ev3, QStringLiteral("standard"), QString());
        QCOMPARE(id, 1);
        QCOMPARE(f.robotCount(), 2);
        const QJsonObject first = f.world.robot(0);
        const QJsonObject added = f.world.robot(1);
        const double dx = added.value("x").toDouble() - first.value("x").toDouble();
        const double dy = added.value("y").toDouble() - first.value("y").toDouble();
        QVERIFY2(dx * dx + dy * dy > 100.0 * 100.0, qPrintable(QString("%1 %2").arg(dx).arg(dy)));
    }

    // A full field opens no dialog: the status bar says why.
    void fullFieldRefusesTheAddDialog()
    {
        PageFixture f(8);
        f.run->showAddRobotDialog(QString());
        QCOMPARE(f.host.statusMessages, QStringList{"На поле допускается до восьми роботов."});
        QCOMPARE(f.robotCount(), 8);
        QCOMPARE(f.host.modified, 0);
    }

    // The program panel names the chosen robot's program and offers the
    // commands that fit: make one when there is none, edit or unbind it
    // when there is.
    void programPanelFollowsTheBinding()
    {
        PageFixture f;
        f.project.programPaths.insert(1, QStringLiteral("/project/drive.cpp"));
        f.run->state().programPanel->show();
        struct Case
        {
            int robot;
            QString label;
            bool hasProgram;
        };
        for (const Case &c : {Case{0, "Программа не назначена", false}, Case{1, "drive.cpp", true}}) {
            f.picker()->setCurrentIndex(c.robot);
            f.run->updateRobotPanel();
            QCOMPARE(f.run->state().programLabel->text(), c.label);
            QCOMPARE(f.programButton("robotCreateProgram2D")->isVisibleTo(f.page), !c.hasProgram);
            QCOMPARE(f.programButton("robotEditProgram2D")->isVisibleTo(f.page), c.hasProgram);
            QCOMPARE(f.programButton("robotUnbindProgram2D")->isVisibleTo(f.page), c.hasProgram);
        }
    }

    // No robot chosen: making a program asks nothing but says to add one.
    void programForNoRobotIsExplained()
    {
        PageFixture f(0);
        f.run->createOrOpenRobotProgram(1);
        QCOMPARE(f.prompts().requests().size(), 1);
        QCOMPARE(f.prompts().requests().first().text, QString("Сначала добавь и выбери робота на поле."));
    }

    // A construction saved from one robot and opened onto another keeps the
    // second robot's id, name and place.
    void constructionMovesBetweenRobots()
    {
        PageFixture f;
        QTemporaryDir folder;
        f.project.projectFolder = folder.path();
        QJsonObject first = f.world.robot(0);
        first.insert(QStringLiteral("wheelDiameter"), first.value("wheelDiameter").toDouble() + 12);
        QString error;
        QVERIFY2(f.world.applyRobotConstruction(0, first, &error), qPrintable(error));
        const QJsonObject before = f.world.robot(1);

        const QString file = folder.filePath("robot.ev3robot");
        f.picker()->setCurrentIndex(0);
        f.prompts().answerSave(file, QString());
        f.run->saveRobotConstruction();
        QVERIFY(QFile::exists(file));

        f.picker()->setCurrentIndex(1);
        f.prompts().answerText(file);
        f.run->openRobotConstruction();
        const QJsonObject after = f.world.robot(1);
        QCOMPARE(after.value("wheelDiameter"), f.world.robot(0).value("wheelDiameter"));
        QVERIFY(after.value("wheelDiameter") != before.value("wheelDiameter"));
        for (const char *key : {"id", "name", "x", "y", "angle"})
            QCOMPARE(after.value(QLatin1String(key)), before.value(QLatin1String(key)));
    }

    // Every channel of the readings shows its whole name in the side panel,
    // with and without the window's style sheet: the colour sensor's rows
    // differ only at their end.
    void readingsShowWholeChannelNames_data()
    {
        QTest::addColumn<int>("theme"); // -1 no style sheet, 1 light, 0 dark
        QTest::newRow("plain") << -1;
        QTest::newRow("light") << 1;
        QTest::newRow("dark") << 0;
    }

    void readingsShowWholeChannelNames()
    {
        QFETCH(int, theme);
        qApp->setStyleSheet(theme < 0 ? QString() : themeStyleSheet(theme == 1, false));
        PageFixture f(1);
        QTableWidget *table = f.run->state().readingsTable;
        QTabWidget *tabs = f.run->state().sideTabs;
        tabs->setCurrentWidget(table->parentWidget());
        f.frame.setCentralWidget(f.page);
        f.frame.resize(1000, 700);
        f.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.frame));
        f.picker()->setCurrentIndex(0);
        f.run->refreshTaskPanel();
        QCoreApplication::processEvents();
        QVERIFY(table->rowCount() >= 10);
        QStringList colourRows, faults;
        const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableWidgetItem *item = table->item(row, 0);
            if (item->text().startsWith(QStringLiteral("S1 · ")))
                colourRows << item->text();
            if (item->toolTip() != item->text())
                faults << item->text() + QStringLiteral(" without its tool tip");
            const int room = table->visualItemRect(item).width() - margin;
            if (table->fontMetrics().horizontalAdvance(item->text()) > room)
                faults << item->text() + QStringLiteral(" in %1 px").arg(room);
        }
        qApp->setStyleSheet(QString());
        QVERIFY(colourRows.size() >= 8);
        QCOMPARE(QSet<QString>(colourRows.cbegin(), colourRows.cend()).size(), colourRows.size());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(Run2DPageTest)
#include "tst_Run2DPage.moc"
