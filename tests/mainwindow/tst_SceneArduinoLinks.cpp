// The 3D page's Arduino reports on the real window (offscreen, no page
// loaded): the pins the page saved for a robot reach the robot circuit open
// in the circuit page only when they name its project and robot.
#include "Run2DProbe.h"

#include "mainwindow/ArduinoState.h"
#include "web/Simulation3DPage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

class LinksProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    ArduinoState &arduinoState() { return *this; }
};

} // namespace

class SceneArduinoLinksTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisSceneArduinoLinks"); }

    void savedPinsReachTheOpenRobotCircuit_data()
    {
        QTest::addColumn<bool>("circuitPage"); // the circuit page is open
        QTest::addColumn<QString>("path");     // as the page names it, relative to home
        QTest::addColumn<QString>("robotId");
        QTest::addColumn<bool>("kept");
        QTest::newRow("its project and robot") << true << u"sketch/robot.kvcircuit"_s << u"r1"_s << true;
        QTest::newRow("same file, another spelling") << true << u"sketch/../sketch/robot.kvcircuit"_s << u"r1"_s
                                                     << true;
        QTest::newRow("another robot") << true << u"sketch/robot.kvcircuit"_s << u"r2"_s << false;
        QTest::newRow("another project") << true << u"sketch/other.kvcircuit"_s << u"r1"_s << false;
        QTest::newRow("circuit page not open") << false << u"sketch/robot.kvcircuit"_s << u"r1"_s << false;
    }

    void savedPinsReachTheOpenRobotCircuit()
    {
        QFETCH(bool, circuitPage);
        QFETCH(QString, path);
        QFETCH(QString, robotId);
        QFETCH(bool, kept);
        LinksProbe window(testServices(), nullptr, false);
        if (circuitPage)
            window.openArduinoWorkspace(QString(), 0);
        // The 3D page opened this (still unsaved) project for robot r1.
        ArduinoState &state = window.arduinoState();
        const QString project = QDir(home.path()).filePath(u"sketch/robot.kvcircuit"_s);
        state.robotSketchDraftPath = project;
        state.robotSketchSource3D = project;
        state.robotSketchRobot3D = u"r1"_s;
        const QJsonObject before{{"motorLeft", "D5"}};
        state.robotSketchPins = before;
        QCOMPARE(window.isRobotCircuitOpen(), circuitPage);

        const QJsonObject pins{{"motorLeft", "D6"}, {"motorRight", "D9"}};
        emit window.shell().simulation3DPage->editorPinsChanged(QDir(home.path()).filePath(path), robotId, pins);
        QCOMPARE(state.robotSketchPins, kept ? pins : before);
    }
};

QTEST_MAIN(SceneArduinoLinksTest)
#include "tst_SceneArduinoLinks.moc"
