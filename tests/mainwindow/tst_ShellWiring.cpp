// The window's own wiring on the real window, offscreen: the robots' sounds
// reach the desktop player, the central page's changes, the feedback
// report's context, recent circuit files, and the bars and docks each page
// shows.
#include "Run2DProbe.h"

#include "../arduino/workspace/WorkspaceFixture.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "editor/CodeEditor.h"
#include "editor/CommandDocks.h"
#include "mainwindow/FeedbackDialog.h"
#include "simulation/DesktopSound.h"
#include "simulation/GraphWidget.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace studio;

namespace {

// Adds access to the Arduino page's state on top of Run2DProbe, so the tests can reach the circuit
// workspace and set or read returnToArduinoPending.
class WiringProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    ArduinoState &arduino() { return arduinoPage().state(); }
};

// Creates the missing folders first, so a path such as lamp/lamp.kvcircuit works in an empty
// directory. A failed open or a short write gives false, and the file is closed on return, so the
// bytes are there for the next reader.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The circuit page's sketch (its first section) or its circuit.
void showSection(arduino::CircuitWorkspace *page, bool sketch)
{
    page->findChild<QTabWidget *>("arduinoSectionTabs")->setCurrentIndex(sketch ? 0 : 1);
}

// A missing file reads as empty, which lets the sound tests poll for the recording before the
// player has created it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ShellWiringTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir bin;       // the stand-in player
    QTemporaryDir noEditors; // no page files: blocks tabs never load a page
    // The PATH from before the tests, put back by cleanupTestCase.
    QByteArray path;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisShellWiring");
        BlocksEditor::setEditorDirectoryForTests(noEditors.path());
        // A player that keeps what it was given and plays until it is stopped.
        const QString player = bin.filePath("aplay");
        // The script copies its input to the file named by KV_PLAYED. Its exec replaces the shell
        // with sleep, so ending the started process ends the sleep too and leaves no child behind.
        QVERIFY(writeFile(player, "#!/bin/sh\ncat > \"$KV_PLAYED\"\nexec sleep 30\n"));
        // Without the execute bit the script could not be started as a program.
        QVERIFY(QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
        qputenv("KV_PLAYED", home.filePath("played.wav").toLocal8Bit());
    }
    void cleanupTestCase() { qputenv("PATH", path); }
    void init()
    {
        QSettings().clear();
        // A recording left by an earlier test or data row could satisfy the next wait before the
        // new sound was played.
        QFile::remove(home.filePath("played.wav"));
    }

    void worldSoundsPlayOnTheDesktop()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        DesktopSound *sound = window.shell().desktopSound;
        QVERIFY(sound);
        World &world = window.fieldWorld();
        const QString played = home.filePath("played.wav");

        // A tone lasts its time divided by the run's speed.
        window.run().simulationSpeed = 2.0;
        // Robot 3 asks for a tone of 1000 ms; at speed 2 the recording has to last 1000 / 2 = 500
        // ms.
        emit world.soundRequested(3, QString(), 440, 1000, 50);
        QVERIFY(sound->player());
        // The player is another process and writes the file in its own time, so the check is
        // repeated until it holds, for up to a minute.
        QTRY_COMPARE_WITH_TIMEOUT(DesktopSound::wavDurationMs(readFile(played)), qint64(500), 60000);

        // Only the robot whose sound plays stops it.
        emit world.soundStopped(4);
        QVERIFY(sound->player());
        // The stop for robot 4 just above left the player running; this one carries the id that
        // started the tone, and the player is gone as soon as the emit returns.
        emit world.soundStopped(3);
        QVERIFY(!sound->player());

        // A file named relative to the project plays from the project folder.
        QTemporaryDir project;
        // The sound's name below has no folder, so it can be found only through this one.
        window.project().projectFolder = project.path();
        const QByteArray wav = DesktopSound::toneWav(880, 250, 100);
        QVERIFY(writeFile(project.filePath("beep.wav"), wav));
        // Clears the tone's recording, so the size read next belongs to the file's own playback.
        QFile::remove(played);
        emit world.soundRequested(1, "beep.wav", 0, 250, 100);
        QVERIFY(sound->player());
        // The speed is still 2, yet the whole file has to arrive: a recorded sound is passed on at
        // full length, unlike a tone.
        QTRY_COMPARE_WITH_TIMEOUT(readFile(played).size(), wav.size(), 60000);

        // Stopping everything stops the sound too.
        window.stopAll();
        QVERIFY(!sound->player());

        // A file that cannot be read says why in the output.
        emit world.soundRequested(1, "missing.wav", 0, 250, 100);
        // A failed request leaves no player behind, and its reason is held by the sound object as
        // well as shown in the window's output.
        QVERIFY(!sound->player());
        QVERIFY(!sound->lastError().isEmpty());
        QVERIFY(window.output().contains(sound->lastError()));
    }

    // A tone's length is cut to whole milliseconds at the run's speed.
    void toneLengthFollowsTheSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("played");
        // The lengths are 1000 ms divided by the speed: 1000 / 3 = 333.3 gives 333, and 1000 / 1.5
        // = 666.7 gives 666, where rounding would give 667.
        QTest::newRow("speed 1") << 1.0 << qint64(1000);
        QTest::newRow("speed 3") << 3.0 << qint64(333);
        QTest::newRow("speed 1.5, cut not rounded") << 1.5 << qint64(666);
    }
    void toneLengthFollowsTheSpeed()
    {
        QFETCH(double, speed);
        QFETCH(qint64, played);
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.run().simulationSpeed = speed;
        // The speed has to be set before this signal, since the tone's length is worked out when
        // the sound is requested.
        emit window.fieldWorld().soundRequested(0, QString(), 440, 1000, 50);
        QVERIFY(window.shell().desktopSound->player());
        QTRY_COMPARE_WITH_TIMEOUT(DesktopSound::wavDurationMs(readFile(home.filePath("played.wav"))), played, 60000);
    }

    // Choosing a code tab whose file is another robot's program chooses that
    // robot, except in a folder project or for the active robot's own file.
    void codeTabChoosesItsRobot_data()
    {
        QTest::addColumn<bool>("folderProject");
        // tabOf is the robot whose program is opened in the first tab, and chosen is the robot the
        // picker must show after that tab is selected. Robot 0 is active in all three rows.
        QTest::addColumn<int>("tabOf");
        QTest::addColumn<int>("chosen");
        QTest::newRow("other robot's file") << false << 1 << 1;
        QTest::newRow("active robot's file") << false << 0 << 0;
        QTest::newRow("folder project") << true << 1 << 0;
    }
    void codeTabChoosesItsRobot()
    {
        QFETCH(bool, folderProject);
        QFETCH(int, tabOf);
        QFETCH(int, chosen);
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        QTemporaryDir dir;
        // Both robots must be on the field, because the picker is later searched for robot 0 and
        // may have to show robot 1.
        window.placeRobots({0, 1});
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        for (int id : {0, 1}) {
            const QString program = dir.filePath(QString("robot%1.cpp").arg(id));
            QVERIFY(writeFile(program, "int main() { return 0; }\n"));
            window.project().programPaths.insert(id, program);
        }
        QVERIFY(window.code().openSource(window.project().programPaths.value(tabOf), QString()));
        // An editor whose path belongs to no robot. It gives the tab bar somewhere else to stand,
        // so that going back to tab 0 is a real change.
        auto *other = new CodeEditor;
        other->setProperty("path", dir.filePath("loose.cpp"));
        QTabWidget *tabs = window.shell().editorTabs;
        tabs->addTab(other, "loose.cpp");
        window.run2D().switchActiveRobot(0);
        auto *picker = window.findChild<QComboBox *>("robotPicker");
        QVERIFY(picker);
        // The picker keeps the robot's id as item data, so findData turns the id into a row; the
        // two need not be equal.
        picker->setCurrentIndex(picker->findData(0));
        tabs->setCurrentWidget(other);
        // Set after the preparation and right before the switch under test, so the earlier tab
        // changes run the same way in each row.
        window.project().folderProject = folderProject;
        // In the first row this moves the picker from 0 to 1. In the folder project the same file
        // leaves it at 0.
        tabs->setCurrentIndex(0);
        QCOMPARE(picker->currentData().toInt(), chosen);
    }

    void homeEndsWaterModeAndTheWayBack()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        QStackedWidget *stack = window.centralStack();
        Simulation3DPage *page = window.shell().simulation3DPage;
        QVERIFY(page);

        // The stack has to leave the workspace page later for a change to be reported, so it is
        // brought there first.
        stack->setCurrentIndex(MainWindow::WorkspacePage);
        page->setWaterOnly(true);
        // The title is changed by hand, so its return to 3D on the home page can be seen.
        window.workspaceTabs()->setTabText(MainWindow::Simulation3DTab, "Аквароботы");
        window.arduino().returnToArduinoPending = true;
        // This one page change has to do three things: end the water mode, restore the tab's title
        // and drop the pending way back.
        stack->setCurrentIndex(MainWindow::HomePage);
        QVERIFY(!page->isWaterMode());
        QCOMPARE(window.workspaceTabs()->tabText(MainWindow::Simulation3DTab), QString("3D"));
        QVERIFY(!window.arduino().returnToArduinoPending);

        // Arriving at the workspace keeps the way back the caller set.
        window.arduino().returnToArduinoPending = true;
        // A caller may set the flag and then switch to the workspace, so clearing it on arrival
        // would lose the way back before it could be used.
        stack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.arduino().returnToArduinoPending);
    }

    void theWaterModelHasNoFieldTab()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.shell().simulation3DPage->setWaterOnly(true);
        // Starts from the 3D tab, so the attempt to open 2D below is a real change that has to be
        // turned back.
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation3DTab);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        // The index is an int and the tab an enumerator; QCOMPARE wants both sides of one type,
        // hence the cast.
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation3DTab));
    }

    void aProgramTabBringsItsRobot()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.placeRobots({0, 1});
        QTemporaryDir files;
        const QString first = files.filePath("first.cpp"), second = files.filePath("second.cpp"),
                      loose = files.filePath("loose.cpp");
        for (const QString &program : {first, second, loose})
            QVERIFY(writeFile(program, "\n"));
        // Robot 0 owns first.cpp and robot 1 second.cpp; loose.cpp is in no entry.
        window.project().programPaths = {{0, first}, {1, second}};
        for (const QString &program : {first, second, loose})
            QVERIFY(window.code().openSource(program, QString()));
        auto *picker = window.findChild<QComboBox *>("robotPicker");
        QTabWidget *tabs = window.shell().editorTabs;
        QCOMPARE(tabs->count(), 3);
        // Finds the tab by the path kept on its editor, so the test does not depend on the order
        // of the tabs.
        const auto showTab = [&](const QString &program) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->property("path").toString() == program)
                    tabs->setCurrentIndex(i);
        };
        // Robot 1's program comes first and robot 0's after it, so the picker has to follow in
        // both directions.
        showTab(second);
        QCOMPARE(picker->currentData().toInt(), 1);
        showTab(first);
        QCOMPARE(picker->currentData().toInt(), 0);
        // A program of no robot leaves the choice as it is.
        showTab(loose);
        // The picker keeps robot 0 from the step before; a file without an owner neither clears
        // the choice nor moves it.
        QCOMPARE(picker->currentData().toInt(), 0);
    }

    void theCircuitRunEndsWithTheWindowsStops()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.arduinoPage().newArduinoProject("uno");
        arduino::CircuitWorkspace *page = window.arduino().arduinoWorkspace;
        QVERIFY(page);
        arduino::CircuitDocument document;
        document.physicalContacts = false;
        // One multimeter is the whole circuit, enough for the simulation to start and report that
        // it is running.
        document.components = {kvtest::part("m1", "multimeter", QPointF(100, 60))};
        QVERIFY(page->replaceDocument(document));
        // The run is started from the circuit section, so that section is brought forward instead
        // of the sketch.
        showSection(page, false);
        auto *simulate = page->findChild<QAction *>("circuitSimulate");
        auto *status = page->findChild<QLabel *>("circuitStatus");
        QVERIFY(simulate && status);
        const QString running = "Модель схемы работает";

        // Stopping everything on the circuit page stops its run.
        simulate->trigger();
        // The run does not report itself at once, so its start is waited for. The stop is checked
        // without waiting: the status must have changed by the time stopAll returns.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), running, 60000);
        window.stopAll();
        QVERIFY(status->text() != running);

        // So does leaving the page.
        simulate->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), running, 60000);
        // The run started again after the first stop, so this part begins from a working model;
        // here the page change alone has to end it.
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        QVERIFY(status->text() != running);
    }

    void feedbackKnowsWhereItWasOpened_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("controller");
        // Each row gives the place, the mode the report must name and the controller. The
        // flowchart row uses T2 where the other program rows use EV3, so a fixed controller name
        // would not pass.
        QTest::newRow("code") << "code"
                              << "Код"
                              << "EV3";
        QTest::newRow("blocks") << "blocks"
                                << "Блоки"
                                << "EV3";
        QTest::newRow("flowchart") << "flowchart"
                                   << "Блок-схема"
                                   << "T2";
        QTest::newRow("field") << "2d"
                               << "2D"
                               << "EV3";
        QTest::newRow("circuit") << "circuit"
                                 << "Схема Arduino"
                                 << "Arduino UNO";
        QTest::newRow("sketch") << "sketch"
                                << "Код Arduino"
                                << "Arduino UNO";
    }

    void feedbackKnowsWhereItWasOpened()
    {
        QFETCH(QString, where);
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        QTemporaryDir files;
        // The dialog takes its context from what the window shows when it opens, so each branch
        // below first brings the window to the place named by the row.
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        if (where == "code") {
            const QString program = files.filePath("drive.cpp");
            QVERIFY(writeFile(program, "\n"));
            // The qualified call reaches MainWindow's own project(), which can record a program's
            // controller; plain project() on the probe gives the project's state, such as
            // programPaths.
            window.MainWindow::project().setProgramController(program, "EV3");
            QVERIFY(window.code().openSource(program, QString()));
        } else if (where == "blocks" || where == "flowchart") {
            const bool flowchart = where == "flowchart";
            const QString program = files.filePath(flowchart ? "p.kvdiagram" : "p.qlblocks");
            // The controller is written into the document itself, T2 for the diagram and EV3 for
            // the blocks, before the file is opened.
            const QJsonObject document =
                flowchart ? BlocksEditor::defaultDiagram("T2", QString()) : BlocksEditor::defaultDocument("EV3");
            QVERIFY(writeFile(program, QJsonDocument(document).toJson()));
            window.blocks().openBlocks(program, QString());
            // Confirms that the file opened as a blocks editor; in a text tab the expected mode
            // would be tested against the wrong place.
            QVERIFY(qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget()));
            window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        } else if (where == "2d") {
            window.placeRobots({0});
            window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        } else {
            window.arduinoPage().newArduinoProject("uno");
            QVERIFY(window.arduino().arduinoWorkspace);
            // The circuit and sketch rows differ only in the section shown, so the mode has to
            // come from it.
            showSection(window.arduino().arduinoWorkspace, where == "sketch");
        }
        window.dialogs().showFeedbackDialog();
        // The call above returns while the dialog stays open, so it can be looked up by name among
        // the window's direct children.
        auto *dialog = window.findChild<FeedbackDialog *>("feedbackDialog", Qt::FindDirectChildrenOnly);
        QVERIFY(dialog);
        QTEST(dialog->contextMode(), "mode");
        QTEST(dialog->contextController(), "controller");
    }

    void feedbackOnThe3DPageNamesItsController()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation3DTab);
        window.dialogs().showFeedbackDialog();
        auto *dialog = window.findChild<FeedbackDialog *>("feedbackDialog", Qt::FindDirectChildrenOnly);
        QVERIFY(dialog);
        QCOMPARE(dialog->contextMode(), QString("3D"));
        // The expected name is taken from the 3D page itself, so the test holds whichever
        // controller the page starts with.
        QCOMPARE(dialog->contextController(), window.shell().simulation3DPage->activeController());
    }

    void circuitFilesGoToTheRecentList()
    {
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.arduinoPage().newArduinoProject("uno");
        arduino::CircuitWorkspace *page = window.arduino().arduinoWorkspace;
        QVERIFY(page);

        QTemporaryDir files;
        const QString circuit = files.filePath("lamp/lamp.kvcircuit");
        QVERIFY(writeFile(circuit, "{}"));
        // Makes alias a link to the lamp folder, so alias/lamp.kvcircuit and lamp/lamp.kvcircuit
        // are one file under two paths.
        QVERIFY(QFile::link(files.filePath("lamp"), files.filePath("alias")));
        const QString other = files.filePath("other.kvcircuit");
        // The list begins with the circuit under its alias. A comparison of the path texts alone
        // would keep that entry and end with three instead of two.
        QSettings().setValue("projects/recent", QStringList{files.filePath("alias/lamp.kvcircuit"), other});

        // The same file under another name leaves the list; the file comes first.
        emit page->projectFileAccessed(circuit);
        // The inner parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        QCOMPARE(QSettings().value("projects/recent").toStringList(), (QStringList{circuit, other}));

        // A sketch is listed as an Arduino file.
        const QString sketch = files.filePath("blink/blink.ino");
        QVERIFY(writeFile(sketch, "void setup(){}\n"));
        emit page->projectFileAccessed(sketch);
        QCOMPARE(QSettings().value("projects/recent").toStringList().first(), sketch);
        // The controller is stored apart from the list, in a map with the file's path as key.
        QCOMPARE(QSettings().value("projects/recentControllers").toMap().value(sketch).toString(), QString("ARDUINO"));
    }

    void pagesShowTheirBarsAndDocks_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("menuBar");
        QTest::addColumn<bool>("statusBar");
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<bool>("output");
        QTest::addColumn<bool>("commands");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("arduinoCommands");
        // The flags follow the columns above: menu bar, status bar, navigation, output, commands,
        // help, Arduino commands. The first word of the place picks the page, and a closing "help"
        // opens the help dock too.
        QTest::newRow("home") << "home" << false << false << false << false << false << false << false;
        QTest::newRow("code") << "code" << true << true << true << true << true << false << false;
        QTest::newRow("code with help") << "code help" << true << true << true << true << true << true << false;
        // The help has been opened in this row, yet the field page must not show it.
        QTest::newRow("field with help") << "2d help" << true << true << true << false << false << false << false;
        QTest::newRow("3D") << "3d" << true << false << true << false << false << false << false;
        QTest::newRow("circuit") << "circuit" << true << false << true << false << false << false << false;
        QTest::newRow("sketch with help") << "sketch help" << true << false << true << false << false << true << true;
    }

    void pagesShowTheirBarsAndDocks()
    {
        QFETCH(QString, where);
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        QTemporaryDir files;
        // The 3D row opens a program as well, so its hidden output and commands docks are due to
        // the page and not to a missing file.
        if (where.startsWith("code") || where.startsWith("2d") || where == "3d") {
            const QString program = files.filePath("drive.cpp");
            QVERIFY(writeFile(program, "\n"));
            QVERIFY(window.code().openSource(program, QString()));
            window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        }
        if (where.startsWith("circuit") || where.startsWith("sketch")) {
            window.arduinoPage().newArduinoProject("uno");
            showSection(window.arduino().arduinoWorkspace, where.startsWith("sketch"));
        }
        // Help is opened before the field tab is chosen, so in that row the dock already exists
        // and the page has to hide it.
        if (where.endsWith("help"))
            CommandBrowser::showHelp(&window, "Подсказка", "<p>help</p>");
        if (where.startsWith("2d"))
            window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        if (where == "3d")
            window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation3DTab);
        // Brings the bars and docks in line with the page reached above before they are read.
        window.run2D().updateWorkspaceUi();

        // The window itself is never shown here, so isVisible would be false for all its parts;
        // isHidden tells whether a part was itself hidden. A dock that does not exist counts as
        // not shown.
        const auto shown = [](QWidget *widget) { return widget && !widget->isHidden(); };
        QTEST(shown(window.menuBar()), "menuBar");
        QTEST(shown(window.statusBar()), "statusBar");
        QTEST(shown(window.findChild<QToolBar *>("workspaceNavigation")), "navigation");
        QTEST(shown(window.findChild<QDockWidget *>("outputDock")), "output");
        QTEST(shown(window.findChild<QDockWidget *>("commandsDock")), "commands");
        QTEST(shown(window.findChild<QDockWidget *>("commandHelpDock")), "help");
        QTEST(shown(window.findChild<QDockWidget *>("arduinoCommandsDock")), "arduinoCommands");
        // The value graph exists from the start, so a run can feed it.
        QVERIFY(window.shell().graphWidget);
    }

    void theModelTabFollowsItsComponent()
    {
        // Only the LEGO group installed: the 3D tab says how to install its part.
        QVERIFY(writeFile(home.filePath("Kelvaris.install.ini"), "[Components]\nSelected=1\n"));
        // The install file has to be in place before the window is built, because the tab is
        // checked right after with no update in between.
        const Services services = testServices();
        WiringProbe window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        QTabWidget *tabs = window.workspaceTabs();
        QVERIFY(!tabs->isTabEnabled(MainWindow::Simulation3DTab));
        // A disabled tab cannot be opened to learn the reason, so the tooltip carries the install
        // hint.
        QCOMPARE(tabs->tabToolTip(MainWindow::Simulation3DTab), componentInstallHint(ComponentSimulation3DGroup));
        // Installed later, the next update of the page enables it.
        QFile::remove(home.filePath("Kelvaris.install.ini"));
        // With the install file gone the 3D part counts as installed. The same window has to
        // enable the tab and clear the old hint without being built again.
        window.run2D().updateWorkspaceUi();
        QVERIFY(tabs->isTabEnabled(MainWindow::Simulation3DTab));
        QVERIFY(tabs->tabToolTip(MainWindow::Simulation3DTab).isEmpty());
    }
};

QTEST_MAIN(ShellWiringTest)
#include "tst_ShellWiring.moc"
