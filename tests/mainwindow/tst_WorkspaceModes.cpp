// The workspace's mode buttons: the rules as a table over the pure core, and
// the real window, where a pupil who opened the example reaches the 2D field
// with the "2D" button of the tool bar.

#include "TestPrompts.h"
#include "core/Prompts.h"
#include "core/InstallerComponent.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WorkspaceModes.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// The common starting point of the table tests: the code tab is current, 3D is installed and
// supported, and no program is recognised or bound. The two hint strings are plain markers, so a
// row can tell which hint ended up in the tool tip. Rows change a copy, and assigning shownCode()
// again drops the changes that have piled up.
WorkspaceModeInput shownCode()
{
    WorkspaceModeInput in;
    in.workspaceShown = true;
    in.codeCurrent = true;
    in.codeTabVisible = true;
    in.installed3D = true;
    in.supported3D = true;
    in.tab3DText = "3D";
    in.install3DHint = "install 3D";
    in.controllerInstallHint = "install controller";
    return in;
}

// Shows the window and opens a copy of the bundled example from dir.
void openExample(MainWindow &window, const QTemporaryDir &dir)
{
    // The directory must not yet hold files of these names, because QFile::copy() does not
    // overwrite and returns false. Working on a copy keeps anything the window saves out of the
    // source tree. Only plain files are copied, not subdirectories.
    window.resize(1460, 940);
    window.show();
    const QDir source(QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project"));
    for (const QString &name : source.entryList(QDir::Files))
        QVERIFY(QFile::copy(source.filePath(name), dir.filePath(name)));
    window.MainWindow::project().openProject(dir.filePath("first-project.kelvaris"));
}

} // namespace

// Lets the struct travel in a QVariant, which addColumn() and QFETCH need for the "in" column. The
// macro has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(studio::WorkspaceModeInput)

class WorkspaceModesTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other tests. The names, the test mode for standard paths and the
    // settings path must be in place before the first MainWindow exists, so that its settings and
    // data don't mix with those of the user running the tests.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }

    // The changes to the input pile up from row to row, and each newRow() stores a copy of its
    // state at that point. The order of the rows therefore matters: every later reason for the 3D
    // tip is tested with the earlier ones still set, which shows which one wins. From strongest to
    // weakest: 3D not installed, SPIKE, water, controller not supported, robot bound in 3D,
    // program recognised.
    void toolTips_data()
    {
        QTest::addColumn<WorkspaceModeInput>("in");
        QTest::addColumn<QString>("tip2D");
        QTest::addColumn<QString>("tip3D");
        QTest::addColumn<QString>("binding");
        WorkspaceModeInput in = shownCode();
        QTest::newRow("nothing") << in << "Открыть 2D"
                                 << "Открыть 3D"
                                 << "";
        in.recognised = true;
        in.controller = Controller::Ev3;
        QTest::newRow("recognised") << in << "Назначить текущую программу роботу и открыть 2D"
                                    << "Назначить текущую программу роботу и открыть 3D"
                                    << "";
        // Only the 2D side has a robot name now, so its tip changes from assigning to updating
        // while the 3D tip still offers to assign.
        in.name2D = "EV3 1";
        QTest::newRow("bound in 2D") << in << "Обновить программу робота «EV3 1» и открыть 2D"
                                     << "Назначить текущую программу роботу и открыть 3D"
                                     << "Привязка программы: 2D — EV3 1";
        in.name3D = "Робот";
        QTest::newRow("bound in both") << in << "Обновить программу робота «EV3 1» и открыть 2D"
                                       << "Обновить программу робота «Робот» и открыть 3D"
                                       << "Привязка программы: 2D — EV3 1  ·  3D — Робот";
        // name3D is still set, so the hint replaces the update tip, yet the binding text goes on
        // listing both robots.
        in.supported3D = false;
        QTest::newRow("not supported") << in << "Обновить программу робота «EV3 1» и открыть 2D"
                                       << "install controller"
                                       << "Привязка программы: 2D — EV3 1  ·  3D — Робот";
        // supported3D is still false, so this row shows that the water message comes before the
        // controller hint.
        in.water = true;
        QTest::newRow("water") << in << "Обновить программу робота «EV3 1» и открыть 2D"
                               << "На водных полигонах доступны EV3, T2 и Arduino Uno."
                               << "Привязка программы: 2D — EV3 1  ·  3D — Робот";
        in.controller = Controller::Spike;
        QTest::newRow("SPIKE before water") << in << "Обновить программу робота «EV3 1» и открыть 2D"
                                            << "Программы SPIKE запускаются в 2D-модели."
                                            << "Привязка программы: 2D — EV3 1  ·  3D — Робот";
        in.installed3D = false;
        QTest::newRow("3D not installed first") << in << "Обновить программу робота «EV3 1» и открыть 2D"
                                                << "install 3D"
                                                << "Привязка программы: 2D — EV3 1  ·  3D — Робот";
        in = shownCode();
        // After the reset the program is not recognised, so 2D falls back to the plain tip, while
        // visualRobotProgram by itself is enough for 3D to offer the assignment.
        in.visualRobotProgram = true;
        QTest::newRow("visual robot program") << in << "Открыть 2D"
                                              << "Назначить текущую программу роботу и открыть 3D"
                                              << "";
    }

    void toolTips()
    {
        QFETCH(WorkspaceModeInput, in);
        QFETCH(QString, tip2D);
        QFETCH(QString, tip3D);
        QFETCH(QString, binding);
        const WorkspaceModeControls out = workspaceModeControls(in);
        QCOMPARE(out.toolTip2D, tip2D);
        QCOMPARE(out.toolTip3D, tip3D);
        QCOMPARE(out.bindingText, binding);
    }

    void visibility_data()
    {
        QTest::addColumn<WorkspaceModeInput>("in");
        // tool, code visible/checked, 2D visible/checked, 3D visible/checked/enabled
        QTest::addColumn<QString>("expected");
        WorkspaceModeInput in = shownCode();
        QTest::newRow("code") << in << "tool code:vc 2D:v 3D:ve";
        in.water = true;
        QTest::newRow("water hides 2D") << in << "tool code:vc 3D:ve";
        in = shownCode();
        in.codeCurrent = false;
        in.tab2DCurrent = true;
        in.codeTabVisible = false;
        QTest::newRow("2D, code tab hidden") << in << "tool 2D:vc 3D:ve";
        in = shownCode();
        // The button stays visible but loses its "e": an unsupported controller disables 3D rather
        // than hiding it.
        in.supported3D = false;
        QTest::newRow("code of a controller without 3D") << in << "tool code:vc 2D:v 3D:v";
        in.codeCurrent = false;
        // Same unsupported controller, but with the 3D tab current the button is enabled and
        // checked.
        in.tab3DCurrent = true;
        QTest::newRow("on the 3D tab") << in << "tool code:v 2D:v 3D:vce";
        in = shownCode();
        in.installed3D = false;
        QTest::newRow("3D not installed") << in << "tool code:vc 2D:v 3D:v";
        in = shownCode();
        // tab2DCurrent is set on purpose: off the workspace nothing is visible or checked, even
        // for the current tab. Only the enabled flag of 3D remains, since it is installed and
        // supported.
        in.workspaceShown = false;
        in.codeCurrent = false;
        in.tab2DCurrent = true;
        QTest::newRow("home page") << in << "3D:e";
    }

    void visibility()
    {
        QFETCH(WorkspaceModeInput, in);
        QFETCH(QString, expected);
        const WorkspaceModeControls o = workspaceModeControls(in);
        QStringList parts;
        if (o.toolVisible)
            parts << "tool";
        // Adds one "name:letters" group, with the letters in the order of the list, or no group
        // when every flag is false. With visible3D and enabled3D set and checked3D clear, the
        // result is "3D:ve". A group missing from the expected text thus asserts that all its
        // flags are off.
        const auto flags = [&](const char *name, std::initializer_list<std::pair<bool, char>> bits) {
            QString f;
            for (const auto &[on, c] : bits)
                if (on)
                    f += QLatin1Char(c);
            if (!f.isEmpty())
                parts << QString::fromLatin1(name) + ":" + f;
        };
        flags("code", {{o.codeVisible, 'v'}, {o.codeChecked, 'c'}});
        flags("2D", {{o.visible2D, 'v'}, {o.checked2D, 'c'}});
        flags("3D", {{o.visible3D, 'v'}, {o.checked3D, 'c'}, {o.enabled3D, 'e'}});
        QCOMPARE(parts.join(' '), expected);
    }

    // The button needs a recognised program and the right platform. The third row has no
    // controller name and an upper-case extension, so the Python case must be found from the file
    // name without regard to case; the fourth shows that Python alone is not enough.
    void memoryButton_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<bool>("visible");
        QTest::newRow("T2 program") << "T2"
                                    << "robot.c"
                                    << "quelta" << true << true;
        QTest::newRow("unrecognised T2") << "T2"
                                         << "robot.c"
                                         << "quelta" << false << false;
        QTest::newRow("Python on Quelta") << ""
                                          << "robot.PY"
                                          << "quelta" << true << true;
        QTest::newRow("Python on SPIKE") << "SPIKE"
                                         << "robot.py"
                                         << "spike" << true << false;
        QTest::newRow("EV3 program") << "EV3"
                                     << "robot.cpp"
                                     << "ev3" << true << false;
    }

    void memoryButton()
    {
        QFETCH(QString, controller);
        QFETCH(QString, program);
        QFETCH(QString, platform);
        QFETCH(bool, recognised);
        QFETCH(bool, visible);
        WorkspaceModeInput in = shownCode();
        // The columns hold text and go through controllerOf() and robotPlatformOf(), so a row also
        // depends on those two conversions.
        in.controller = controllerOf(controller);
        in.programName = program;
        in.platform = robotPlatformOf(platform);
        in.recognised = recognised;
        QCOMPARE(workspaceModeControls(in).memoryVisible, visible);
    }

    // The example opens on its program; the tool bar's "2D" button names the
    // robot that runs it and opens the field.
    void exampleReachesTheFieldThroughTheToolBar()
    {
        // Declared before the window so that it is destroyed after it.
        const Services services = testServices();
        MainWindow window(services);
        QTemporaryDir dir;
        openExample(window, dir);
        // Delivers the events queued by showing the window and opening the project before the
        // state is read.
        QCoreApplication::processEvents();
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));

        // The widgets are found by object name, so renaming one in the window makes the lookup
        // return null.
        auto *button2D = window.findChild<QPushButton *>("workspace2D");
        auto *buttonCode = window.findChild<QPushButton *>("workspaceCode");
        QVERIFY(button2D && buttonCode);
        QVERIFY(button2D->isVisible());
        QVERIFY(buttonCode->isChecked());
        // The same texts as the "bound in 2D" row of toolTips_data(), here produced by the real
        // window from the opened project.
        QCOMPARE(button2D->toolTip(), QString("Обновить программу робота «EV3 1» и открыть 2D"));
        auto *binding = window.findChild<QLabel *>("programBindingLabel");
        QVERIFY(binding);
        QCOMPARE(binding->text(), QString("Привязка программы: 2D — EV3 1"));

        QTest::mouseClick(button2D, Qt::LeftButton);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        QVERIFY(button2D->isChecked());
        QVERIFY(!buttonCode->isChecked());
        QVERIFY(window.findChild<QWidget *>("simulationCanvas")->isVisible());

        QTest::mouseClick(buttonCode, Qt::LeftButton);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
    }

    // A program no field robot runs: with no robot of its controller the
    // window offers to add one; cancelled, nothing changes.
    void unboundProgramWithoutRobotOffersToAddOne()
    {
        const Services services = testServices();
        MainWindow window(services);
        QTemporaryDir dir;
        openExample(window, dir);
        QFile nxc(dir.filePath("other.nxc"));
        QVERIFY(nxc.open(QIODevice::WriteOnly));
        nxc.write("task main()\n{\n  OnFwd(OUT_BC, 50);\n  Wait(1000);\n}\n");
        // Closing flushes the text to disk, so openSource() finds the whole program.
        nxc.close();
        QVERIFY(window.code().openSource(nxc.fileName(), QString()));
        QCoreApplication::processEvents();
        auto *button2D = window.findChild<QPushButton *>("workspace2D");
        QCOMPARE(button2D->toolTip(), QString("Назначить текущую программу роботу и открыть 2D"));

        // Drops whatever was recorded while the window and the files were opened, so that texts()
        // below holds only what the click asks.
        testPrompts(services).clear();
        // The answer must be ready before the click, because the question is asked and answered
        // while mouseClick() is still running.
        testPrompts(services).answerChoice(1);
        QTest::mouseClick(button2D, Qt::LeftButton);
        QCOMPARE(testPrompts(services).texts(),
                 QStringList{"Передать в 2D\nНа 2D-поле нет робота с контроллером NXT."});
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
        // -1 means that no field robot has this program, so the cancelled offer has bound nothing.
        QCOMPARE(window.run2D().robotForProgram(nxc.fileName()), -1);
        QVERIFY(!window.findChild<QDialog *>("choose2DRobot"));
    }

private:
    // Holds the settings of the whole run and is removed with the test object. Each window test
    // keeps its project in a separate directory of its own.
    QTemporaryDir m_dir;
};

// The window tests create real widgets, so this one needs a full QApplication.
QTEST_MAIN(WorkspaceModesTest)
#include "tst_WorkspaceModes.moc"
