// What the field view tells the window: its status messages show in the
// status bar, and a robot chosen on the field becomes the chosen robot.
#include "Run2DProbe.h"

#include "canvas/Canvas.h"

#include <QComboBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

using namespace studio;

// Each test opens a window with robots 0 and 1 and then acts as the field view, emitting the
// canvas's signals or changing its selection directly. The results are read from the window's own
// widgets.
class FieldSignalsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisFieldSignals"); }

    void statusAndRobotChoice()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0, 1});
        // Fills the picker with the placed robots, starting at robot 0, so that the later choice
        // of robot 1 is a visible change.
        window.run2D().refreshRobotSelector(0);
        Canvas *canvas = window.shell().canvas;
        auto *picker = window.findChild<QComboBox *>("robotPicker");
        QVERIFY(canvas && picker);

        emit canvas->statusMessage("Стена слишком короткая");
        QCOMPARE(window.statusBar()->currentMessage(), QString("Стена слишком короткая"));

        canvas->setSelectedRobot(1);
        QCOMPARE(picker->currentData().toInt(), 1);
        // Going back checks that index 0 counts as a robot and is not taken for "nothing chosen".
        canvas->setSelectedRobot(0);
        QCOMPARE(picker->currentData().toInt(), 0);
    }

    void sensorSettingsOpenTheRobotPanel()
    {
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0, 1});
        window.run2D().refreshRobotSelector(0);
        auto *picker = window.findChild<QComboBox *>("robotPicker");
        auto *sideTabs = window.findChild<QTabWidget *>("sideTabs");
        auto *panel = window.findChild<QWidget *>("robotSettingsPanel");
        QVERIFY(picker && sideTabs && panel);
        auto *sensors = panel->findChild<QComboBox *>("robotSensorPicker");
        QVERIFY(sensors);
        // A known starting page, so the later check does not depend on which tab the window opened
        // with.
        sideTabs->setCurrentIndex(0);

        // While a run goes on the field keeps its robot and the panel its page.
        window.run().simulationRunning = true;
        // Asks for sensor 2 of robot 1. During a run the picker must stay on robot 0.
        emit window.shell().canvas->sensorSettingsRequested(1, 2, QPoint());
        QCOMPARE(picker->currentData().toInt(), 0);
        window.run().simulationRunning = false;

        // The same signal with the run over: now the picker moves to robot 1, the panel's tab
        // comes forward and sensor 2 is selected.
        emit window.shell().canvas->sensorSettingsRequested(1, 2, QPoint());
        QCOMPARE(picker->currentData().toInt(), 1);
        QVERIFY(!panel->isHidden());
        QVERIFY(sideTabs->currentWidget()->isAncestorOf(panel));
        QCOMPARE(sensors->currentData().toInt(), 2);
    }
};

QTEST_MAIN(FieldSignalsTest)
#include "tst_FieldSignals.moc"
