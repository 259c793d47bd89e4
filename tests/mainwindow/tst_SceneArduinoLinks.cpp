// The 3D page's Arduino reports on the real window (offscreen, no page
// loaded): robots' wiring schematics in the linked schematic window, and the
// pins the page saved for a robot reaching the robot circuit open in the
// circuit page only when they name its project and robot.
#include "Run2DProbe.h"

#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "devices/ArduinoPresets.h"
#include "mainwindow/arduino/ArduinoState.h"
#include "web/Simulation3DPage.h"

#include <QDialog>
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
    ArduinoState &arduinoState() { return arduinoPage().state(); }
    // What the linked schematic window shows; empty without one.
    arduino::SchematicDocument linked()
    {
        auto *dialog = findChild<QDialog *>(QStringLiteral("linkedSchematicDialog"));
        auto *workspace = dialog ? dialog->findChild<arduino::SchematicWorkspace *>() : nullptr;
        return workspace ? workspace->document() : arduino::SchematicDocument();
    }
};

arduino::SchematicDocument wiring(const QJsonObject &pins)
{
    return arduino::SchematicDocument::fromRobotWiring(pins);
}

QJsonObject unoScene(const QJsonObject &pins)
{
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    QJsonObject uno = createArduinoUnoRobot(0);
    uno.insert(QStringLiteral("id"), 3);
    uno.insert(QStringLiteral("arduinoPins"), pins);
    scene.insert(QStringLiteral("robots"), QJsonArray{uno});
    return scene;
}

} // namespace

class SceneArduinoLinksTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisSceneArduinoLinks"); }

    // A 3D robot's schematic opens under "3d-" and its id; later pin changes
    // refresh it only while that robot's schematic is on view.
    void sceneRobotSchematics()
    {
        LinksProbe window(testServices(), nullptr, false);
        Simulation3DPage *page = window.shell().simulation3DPage;
        const QJsonObject first{{"grip", "D3"}};
        const QJsonObject second{{"lift", ""}};
        QVERIFY(!(wiring(first) == wiring(second)));
        emit page->arduinoSchematicRequested(u"r1"_s, first, false);
        QVERIFY(!window.findChild<QDialog *>(u"linkedSchematicDialog"_s));
        emit page->arduinoSchematicRequested(u"r1"_s, first, true);
        auto *dialog = window.findChild<QDialog *>(u"linkedSchematicDialog"_s);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(window.arduinoState().linkedSchematicKey, u"3d-r1"_s);
        QVERIFY(window.linked() == wiring(first));
        emit page->arduinoSchematicRequested(u"r2"_s, second, false);
        QVERIFY(window.linked() == wiring(first));
        emit page->arduinoSchematicRequested(u"r1"_s, second, false);
        QVERIFY(window.linked() == wiring(second));
    }

    // A field robot's schematic follows the scene while it is on view.
    void fieldRobotSchematicFollowsTheScene()
    {
        LinksProbe window(testServices(), nullptr, false);
        const QJsonObject first{{"grip", "D3"}};
        const QJsonObject second{{"lift", ""}};
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(unoScene(first), &error), qPrintable(error));
        window.arduinoPage().showRobotWiringSchematic(3);
        QCOMPARE(window.arduinoState().linkedSchematicKey, u"2d-3"_s);
        QVERIFY(window.linked() == wiring(first));
        QVERIFY2(window.fieldWorld().loadScene(unoScene(second), &error), qPrintable(error));
        QVERIFY(window.linked() == wiring(second));
        // Another source on view: the field's changes leave it alone.
        emit window.shell().simulation3DPage->arduinoSchematicRequested(u"r1"_s, first, true);
        QVERIFY2(window.fieldWorld().loadScene(unoScene(second), &error), qPrintable(error));
        QVERIFY(window.linked() == wiring(first));
    }

    void savedPinsReachTheOpenRobotCircuit_data()
    {
        QTest::addColumn<bool>("circuitPage"); // the circuit page is open
        QTest::addColumn<QString>("path");     // as the page names it, relative to home
        QTest::addColumn<QString>("robotId");
        QTest::addColumn<bool>("kept");
        QTest::newRow("its project and robot") << true << u"sketch/robot.kvcircuit"_s << u"r1"_s << true;
        QTest::newRow("same file, another spelling")
            << true << u"sketch/../sketch/robot.kvcircuit"_s << u"r1"_s << true;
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
            window.arduinoPage().openArduinoWorkspace(QString(), 0);
        // The 3D page opened this (still unsaved) project for robot r1.
        ArduinoState &state = window.arduinoState();
        const QString project = QDir(home.path()).filePath(u"sketch/robot.kvcircuit"_s);
        state.robotSketchDraftPath = project;
        state.robotSketchSource3D = project;
        state.robotSketchRobot3D = u"r1"_s;
        const QJsonObject before{{"motorLeft", "D5"}};
        state.robotSketchPins = before;
        QCOMPARE(window.arduinoPage().isRobotCircuitOpen(), circuitPage);

        const QJsonObject pins{{"motorLeft", "D6"}, {"motorRight", "D9"}};
        emit window.shell().simulation3DPage->editorPinsChanged(QDir(home.path()).filePath(path), robotId, pins);
        QCOMPARE(state.robotSketchPins, kept ? pins : before);
    }
};

QTEST_MAIN(SceneArduinoLinksTest)
#include "tst_SceneArduinoLinks.moc"
