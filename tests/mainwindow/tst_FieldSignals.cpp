// What the field view tells the window: its status messages show in the
// status bar, and a robot chosen on the field becomes the chosen robot.
#include "Run2DProbe.h"

#include "canvas/Canvas.h"

#include <QComboBox>
#include <QStatusBar>
#include <QtTest>

using namespace studio;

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
        window.refreshRobotSelector(0);
        Canvas *canvas = window.shell().canvas;
        auto *picker = window.findChild<QComboBox *>("robotPicker");
        QVERIFY(canvas && picker);

        emit canvas->statusMessage("Стена слишком короткая");
        QCOMPARE(window.statusBar()->currentMessage(), QString("Стена слишком короткая"));

        canvas->setSelectedRobot(1);
        QCOMPARE(picker->currentData().toInt(), 1);
        canvas->setSelectedRobot(0);
        QCOMPARE(picker->currentData().toInt(), 0);
    }
};

QTEST_MAIN(FieldSignalsTest)
#include "tst_FieldSignals.moc"
