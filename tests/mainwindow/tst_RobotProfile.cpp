// The robot a program in an editor is meant for, on the real window: the
// field robot it is bound to, or a profile from its controller and text.
#include "Run2DProbe.h"
#include "editor/CodeEditor.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

// Feeds robotProfileForProgram() with different bindings, controllers and program texts, and
// compares the JSON it returns.
class RobotProfileTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useTestHome(m_home.path(), "KelvarisRobotProfile"); }

    void profiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("controller"); // the program's known controller
        QTest::addColumn<bool>("bound");         // bound to the field's robot 0
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wantController");
        QTest::addColumn<QString>("wantPlatform");
        QTest::addColumn<QString>("wantSpikeModel"); // empty: no hub profile
        QTest::addColumn<bool>("fieldRobot");        // the field robot's own description

        // Being bound is enough: no controller is set, and the result is the robot's own
        // description, recognised by its "id".
        QTest::newRow("bound program") << "a.cpp"
                                       << "" << true << "int main(){}"
                                       << "EV3"
                                       << "ev3"
                                       << "" << true;
        // Robot 0 is on the field and active here too, but the program is not bound to it. The
        // profile therefore comes from the program and its missing controller, giving T2.
        QTest::newRow("python, no controller, EV3 robot") << "a.py"
                                                          << "" << false << "print(1)\n"
                                                          << "T2"
                                                          << "quelta"
                                                          << "" << false;
        QTest::newRow("known controller") << "a.cpp"
                                          << "UNO" << false << ""
                                          << "UNO"
                                          << "arduino"
                                          << "" << false;
        // "pybricksdev" only starts with "pybricks". It must not count as an import of that
        // module, so no hub model is expected.
        QTest::newRow("spike, pybricksdev only") << "a.py"
                                                 << "SPIKE" << false << "import pybricksdev\n"
                                                 << "SPIKE"
                                                 << "ev3"
                                                 << "" << false;
        QTest::newRow("spike, essential hub") << "a.py"
                                              << "SPIKE" << false << "from pybricks.hubs import EssentialHub\n"
                                              << "SPIKE"
                                              << "ev3"
                                              << "Essential" << false;
        // The import stands on the second line behind a space and a tab. It must still be found,
        // and without a named hub the model is Prime.
        QTest::newRow("spike, indented plain import") << "a.py"
                                                      << "SPIKE" << false << "x = 1\n \timport pybricks\n"
                                                      << "SPIKE"
                                                      << "ev3"
                                                      << "Prime" << false;
    }
    void profiles()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, controller);
        QFETCH(bool, bound);
        QFETCH(QString, text);
        QFETCH(QString, wantController);
        QFETCH(QString, wantPlatform);
        QFETCH(QString, wantSpikeModel);
        QFETCH(bool, fieldRobot);

        // Only the path is needed and no file is written there; the program text comes from the
        // editor.
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        const Services services = testServices();
        Run2DProbe window(services);
        // Robot 0 is placed and made active in every row, so the binding alone separates the field
        // robot's profile from a derived one.
        window.placeRobots({0});
        window.project().activeRobotId = 0;
        if (bound)
            window.project().programPaths.insert(0, path);
        // Rows without a controller skip the call, leaving the program unknown instead of
        // registering an empty name.
        if (!controller.isEmpty())
            window.MainWindow::project().setProgramController(path, controller);
        CodeEditor editor;
        // The path property ties the editor to the binding and the controller stored above under
        // the same path.
        editor.setProperty("path", path);
        editor.setSourceText(text);

        const QJsonObject profile = window.run2D().robotProfileForProgram(&editor);
        // A missing key counts as EV3, and as "ev3" for the platform below, so those rows accept a
        // profile that leaves the value out. Any other expected value has to be present.
        QCOMPARE(profile.value("controller").toString(QStringLiteral("EV3")), wantController);
        QCOMPARE(profile.value("platform").toString(QStringLiteral("ev3")), wantPlatform);
        QCOMPARE(profile.value("spikeModel").toString(), wantSpikeModel);
        // A profile derived from controller and text must carry no "id".
        QCOMPARE(profile.contains("id"), fieldRobot);
    }

    // With a null editor and no active robot, the folder project's controller is the remaining
    // source: T2 leads to the platform "quelta".
    void withoutEditorOrRobotTheProjectControllerDecides()
    {
        const Services services = testServices();
        Run2DProbe window(services);
        window.project().activeRobotId = -1;
        window.project().folderProjectController = QStringLiteral("T2");
        const QJsonObject profile = window.run2D().robotProfileForProgram(nullptr);
        // Read without a fallback, unlike in profiles(), so both keys must really be in the
        // result.
        QCOMPARE(profile.value("controller").toString(), QString("T2"));
        QCOMPARE(profile.value("platform").toString(), QString("quelta"));
    }

private:
    // Lives as long as the test object, so the home set in initTestCase() exists for every row.
    QTemporaryDir m_home;
};

QTEST_MAIN(RobotProfileTest)
#include "tst_RobotProfile.moc"
