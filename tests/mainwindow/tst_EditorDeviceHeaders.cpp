// The named-port blocks of open programs on the real window, offscreen:
// written from the robot that runs each program, all tabs or none, and the
// editors' command catalogues by program and robot.
#include "ProgramFixtures.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCompleter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Robots 0 and 1, each with one named motor.
void placeNamedRobots(Run2DProbe &window, const QString &name0, const QString &name1)
{
    // Starting from the built-in empty scene leaves the two robots below as the ones the tests
    // reckon with.
    QJsonObject scene = World::builtInScene(QStringLiteral("empty"));
    QJsonArray robots;
    int i = 0;
    for (const QString &name : {name0, name1}) {
        QJsonObject robot = World::defaultEv3Robot(i);
        // Robot 0 stands at x = 500 and robot 1 at x = 900, both at y = 500, so they don't share a
        // place.
        robot.insert("x", 500 + 400 * i);
        robot.insert("y", 500);
        // Both names sit on port B, so the name alone tells the robots apart: a text with
        // "MotorPort right = B;" got its block from robot 1.
        robot.insert("motorNames", QJsonObject{{"B", name}});
        robots.append(robot);
        ++i;
    }
    scene.insert("robots", robots);
    QString error;
    // A failed QVERIFY2 returns from this helper only; the calling test is marked as failed but
    // runs on.
    QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
    // The scene went straight into the world, so the robot selector is refreshed by hand.
    window.run2D().refreshRobotSelector(0);
    window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
}

// Finds the open editor of a file by its "path" property. QFileInfo compares the files and not the
// strings, so two spellings of one path still match. The result is null when no tab holds the
// file; the tests use it at once, so they ask only for paths that openSource() has accepted.
CodeEditor *tabOf(Run2DProbe &window, const QString &path)
{
    QTabWidget *tabs = window.shell().editorTabs;
    for (int i = 0; i < tabs->count(); ++i) {
        auto *editor = qobject_cast<CodeEditor *>(tabs->widget(i));
        if (editor && QFileInfo(editor->property("path").toString()) == QFileInfo(path))
            return editor;
    }
    return nullptr;
}

// The text before any block is written. Tests look for it unchanged at the end of a tab, so its
// closing newline counts too.
const QByteArray plainProgram = "int main() { return 0; }\n";
// A lone marker line followed straight by the program. The update has to refuse this text and
// leave it exactly as it stands.
const QByteArray damagedProgram = "// <PELLAMY-PORTS>\nint main() { return 0; }\n";

} // namespace

// The cases open real files in a fresh window, say through programPaths which robot runs which
// file, and read the result back from the tab's text or its completer. Where
// updateEditorDeviceHeaders() is called, the binding may follow the opening, as the call works
// from the bindings of that moment; the catalogue case binds first, because there opening alone
// has to be enough.
class EditorDeviceHeadersTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisEditorDeviceHeaders"); }

    // A damaged block in the second tab keeps the first tab as it was too,
    // and the failure is told once: in a box when asked interactively, else
    // in the output pane.
    void allTabsOrNone_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("interactive, damaged second tab") << true << true;
        QTest::newRow("quiet, damaged second tab") << false << true;
        QTest::newRow("both sound") << true << false;
    }
    void allTabsOrNone()
    {
        QFETCH(bool, interactive);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        placeNamedRobots(window, "left", "right");
        const QString first = writeProgramFile(dir.filePath("first.cpp"), plainProgram);
        // Only the second tab varies. The first is sound in each row, so a block written into it
        // beside a damaged second tab would show that the tabs are updated one by one.
        const QString second = writeProgramFile(dir.filePath("second.cpp"), damaged ? damagedProgram : plainProgram);
        QVERIFY(window.code().openSource(first, QString()));
        QVERIFY(window.code().openSource(second, QString()));
        // The key is the robot's id: the first file runs on robot 0 and gets "left", the second on
        // robot 1 and gets "right".
        window.project().programPaths.insert(0, first);
        window.project().programPaths.insert(1, second);
        // The pane may hold text from the start of the window, so only what follows this length is
        // judged later.
        const QString outputBefore = window.output();

        const bool ok = window.code().updateEditorDeviceHeaders(interactive, QString());
        QCOMPARE(ok, !damaged);
        const QString firstText = tabOf(window, first)->sourceText();
        const QString secondText = tabOf(window, second)->sourceText();
        const QStringList asked = testPrompts(services).texts();
        const QString added = window.output().mid(outputBefore.size());
        if (damaged) {
            // This file is bound to a robot with a named motor and would have received a block, so
            // equality here proves that nothing was written at all.
            QCOMPARE(firstText, QString(plainProgram));
            QCOMPARE(secondText, QString(damagedProgram));
            if (interactive) {
                QCOMPARE(asked.size(), 1);
                // A prompt's text is its title and message joined by a newline; the output pane
                // shows the same pair joined by a colon and a space.
                QVERIFY(asked.first().startsWith("Имена портов\nБлок именованных портов повреждён"));
                QVERIFY(added.isEmpty());
            } else {
                QVERIFY(asked.isEmpty());
                QCOMPARE(added.count("Имена портов: Блок именованных портов повреждён"), 1);
            }
        } else {
            QVERIFY(asked.isEmpty());
            QVERIFY(firstText.contains("MotorPort left = B;"));
            QVERIFY(secondText.contains("MotorPort right = B;"));
            // The block goes in front, and the user's program must follow it untouched.
            QVERIFY(firstText.endsWith(plainProgram));
            // Derived data: a second pass changes nothing.
            QVERIFY(window.code().updateEditorDeviceHeaders(interactive, QString()));
            // A pass that added a second block instead of renewing the first would make the two
            // texts differ.
            QCOMPARE(tabOf(window, first)->sourceText(), firstText);
        }
    }

    // Which robot's ports a tab gets, and the programs never touched.
    void robotOfATab_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("boundTo");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("expected"); // the name declared, empty for an untouched text
        // The name "right" belongs to robot 1, so it proves that the binding was followed and not
        // simply the first robot taken.
        QTest::newRow("bound to robot 1") << "main.cpp" << QList<int>{1} << "" << false << "right";
        // The file is bound to ids 0 and 1 while the picker stands on robot 1; "left" shows that a
        // binding goes before the picker and that the lower id wins.
        QTest::newRow("two robots: the lower id") << "main.cpp" << QList<int>{0, 1} << "" << false << "left";
        // No robot is bound here, so the file can reach robot 1 only as the entry program, through
        // the robot chosen in the picker.
        QTest::newRow("entry program: the chosen robot") << "main.cpp" << QList<int>{} << "" << true << "right";
        // The picker stands on robot 1 here too, but without a binding or the entry mark that
        // choice has no say.
        QTest::newRow("unbound") << "main.cpp" << QList<int>{} << "" << false << "";
        QTest::newRow("EV3 BASIC") << "main.bas" << QList<int>{1} << "" << false << "";
        // Binding and file equal those of the first row; the program kind alone keeps the text as
        // it was.
        QTest::newRow("robot with blocks") << "main.cpp" << QList<int>{1} << "blocks" << false << "";
    }
    void robotOfATab()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, boundTo);
        QFETCH(QString, kind);
        QFETCH(bool, entry);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        placeNamedRobots(window, "left", "right");
        // EV3 BASIC gets a line of its own language that uses port B, the very port that has a
        // name on robot 1.
        const QByteArray text = file.endsWith(".bas") ? QByteArray("Motor.Start(\"B\", 50)\n") : plainProgram;
        const QString program = writeProgramFile(dir.filePath(file), text);
        QVERIFY(window.code().openSource(program, QString()));
        for (int id : boundTo) {
            window.project().programPaths.insert(id, program);
            if (!kind.isEmpty())
                window.project().programKinds.insert(id, programKindOf(kind));
        }
        auto *picker = window.findChild<QComboBox *>("robotPicker");
        // The robot is found by the id stored as item data and not by its row, so the order of the
        // list doesn't matter.
        picker->setCurrentIndex(picker->findData(1));
        if (entry)
            window.project().entryProgramPath = program;
        // Leaving a program alone counts as success: the rows that expect no block need true here
        // as well.
        QVERIFY(window.code().updateEditorDeviceHeaders(false, QString()));
        const QString now = tabOf(window, program)->sourceText();
        if (expected.isEmpty())
            QCOMPARE(now, QString(text));
        else
            QVERIFY2(now.contains("MotorPort " + expected + " = B;"), qPrintable(now));
    }

    // Opened programs get the names and commands of the robot that runs them:
    // the robot's port names for C++, the EV3 Python catalogue for an EV3's
    // Python and none for a robot that does not speak Python by default.
    void openedProgramsGetTheirCatalogues()
    {
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        placeNamedRobots(window, "left", "right");
        QJsonObject scene = window.fieldWorld().scene();
        QJsonArray robots = scene.value("robots").toArray();
        // JSON objects are values, so each level is copied out, changed and put back; the world
        // sees the change only through loadScene().
        QJsonObject nxt = robots.at(1).toObject();
        nxt.insert("controller", "NXT");
        robots.replace(1, nxt);
        scene.insert("robots", robots);
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        window.run2D().refreshRobotSelector(0);

        const QString cpp = writeProgramFile(dir.filePath("main.cpp"), plainProgram);
        const QString ev3Python = writeProgramFile(dir.filePath("ev3.py"), "x = 1\n");
        const QString nxtPython = writeProgramFile(dir.filePath("nxt.py"), "x = 1\n");
        // Bound before it is opened. No update is called afterwards, so openSource() itself has to
        // supply the port names.
        window.project().programPaths.insert(0, cpp);
        QVERIFY(window.code().openSource(cpp, QString()));
        QVERIFY(tabOf(window, cpp)->portNames().contains("left"));

        window.project().programPaths.insert(0, ev3Python);
        QVERIFY(window.code().openSource(ev3Python, QString()));
        window.project().programPaths.insert(1, nxtPython);
        QVERIFY(window.code().openSource(nxtPython, QString()));
        window.code().refreshEditorCommands();
        const int ev3Rows = tabOf(window, ev3Python)->completer()->model()->rowCount();
        const int nxtRows = tabOf(window, nxtPython)->completer()->model()->rowCount();
        // Both tabs hold the same text, so the difference in rows comes from the catalogues. The
        // gap must be more than ten: 41 rows against 30 pass, 40 against 30 don't.
        QVERIFY2(ev3Rows > nxtRows + 10, qPrintable(QString("%1 / %2").arg(ev3Rows).arg(nxtRows)));
    }

    // An opened Python program is checked live by the installation's
    // checker; the error lands on its line.
    void openedPythonIsCheckedLive()
    {
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        const QString program = writeProgramFile(dir.filePath("drive.py"), "x = 1\n");
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        CodeEditor *editor = tabOf(window, program);
        editor->setSourceText("x = 1\ndef f(:\n    pass\n");
        // The checker's answer comes later, so the macro keeps the event loop running and tries
        // again until a diagnostic is there, for at most 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!editor->liveDiagnostics().isEmpty(), 20000);
        // The keys are line numbers counted from 1, and the broken def is the second line.
        // firstKey() is the smallest, so an error reported on the sound first line would fail as
        // well.
        QCOMPARE(editor->liveDiagnostics().firstKey(), 2);
    }

    // Sketches, in any letter case, complete from the Arduino reference;
    // EV3 BASIC from its own catalogue.
    void openedSketchesAndBasicComplete_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("command");
        // The upper-case extension makes sure the file type is told without regard to letter case.
        QTest::newRow("sketch") << "Blink.INO"
                                << "digitalWrite";
        QTest::newRow("EV3 BASIC") << "main.bas"
                                   << "LCD.Text";
    }
    void openedSketchesAndBasicComplete()
    {
        QFETCH(QString, file);
        QFETCH(QString, command);
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        // The program is a single newline, so a command found in the completer can't have been
        // picked up from the text.
        const QString program = writeProgramFile(dir.filePath(file), "\n");
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        QAbstractItemModel *model = tabOf(window, program)->completer()->model();
        // The search starts at row 0 and stops at the first hit. A prefix is enough, so an entry
        // that goes on with brackets and parameters still counts.
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, command, 1, Qt::MatchStartsWith | Qt::MatchWrap);
        QVERIFY2(!found.isEmpty(), qPrintable(model->index(0, 0).data().toString()));
    }
};

QTEST_MAIN(EditorDeviceHeadersTest)
#include "tst_EditorDeviceHeaders.moc"
