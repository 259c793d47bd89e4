// Robot programs of the 2D field on the real window: the checks before a
// program is bound, what binding writes, the robot tab for the chosen robot,
// the program panel's create command and construction files.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "devices/QueltaPresets.h"
#include "robotconfig/PortsDialog.h"

#include <QComboBox>
#include <QStackedWidget>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Gives back the full path, or an empty string when the file cannot be opened. The local QFile
// closes on return, so the bytes are on disk before a caller hands the path on. A second call with
// the same name replaces the content.
QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

// Builds the smallest visual program these tests need: a JSON object naming its controller. With
// diagram set it also carries a "format" key, which makes it a flowchart whatever suffix the file
// gets.
QByteArray blocks(const char *controller, bool diagram = false)
{
    QJsonObject document{{"controller", controller}};
    if (diagram)
        document.insert("format", "kelvaris-diagram");
    return QJsonDocument(document).toJson();
}

// Visibility is asked relative to the panel because most tests never show the window, and
// isVisible() would then be false for every button. A button that is not found also counts as not
// shown, so a negative check means something only if the same name is seen as shown elsewhere in
// the test.
bool shown(Run2DProbe &window, const char *name)
{
    auto *button = window.findChild<QPushButton *>(QLatin1String(name));
    return button && button->isVisibleTo(window.findChild<QWidget *>(u"programPanel"_s));
}

} // namespace

// Every test builds its own window and places its own robots, so no project state passes from one
// test to the next. Only the home directory is shared; as a member it lasts as long as the test
// object.
class RobotProgramsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase() { useTestHome(m_home.path()); }

    // Each refusal names its reason under "Программа робота" and binds nothing.
    void refusals_data()
    {
        // The column names and types must match the QFETCH lines of refusals(), which looks them
        // up by name at run time.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("txt") << u"a.txt"_s << QByteArray("x") << u"Выбери программу для контроллера EV3."_s;
        QTest::newRow("nxc for EV3") << u"a.nxc"_s << QByteArray("task main(){}")
                                     << u"Выбери программу для контроллера EV3."_s;
        // The suffix alone would do here, as the message shows by asking for a Python program for
        // EV3; it is the hub import that gives the file away as one for another controller.
        QTest::newRow("SPIKE python") << u"a.py"_s << QByteArray("import hub\n")
                                      << u"Выбери программу Python для контроллера EV3."_s;
        QTest::newRow("blocks of NXT") << u"a.qlblocks"_s << blocks("NXT")
                                       << u"Программа предназначена для другого контроллера."_s;
        // The controller is the right one, so the flowchart format inside a .qlblocks file is the
        // only thing left to object to.
        QTest::newRow("flowchart as blocks")
            << u"a.qlblocks"_s << blocks("EV3", true) << u"Расширение файла не соответствует формату программы."_s;
        QTest::newRow("not JSON") << u"a.kvdiagram"_s << QByteArray("{")
                                  << u"Расширение файла не соответствует формату программы."_s;
        // A .cpp file is otherwise accepted for EV3. The refusal comes from the device record in
        // its first comment line, which names T2.
        QTest::newRow("devices of T2") << u"a.cpp"_s
                                       << QByteArray("// Kelvaris devices: {\"controller\":\"T2\"}\nint main(){}\n")
                                       << u"Настройки устройств программы предназначены для другого контроллера."_s;
        // The document itself names EV3, but its deviceConfiguration names no controller. A
        // missing name counts as a mismatch and is not filled in from the outer one.
        QTest::newRow("devices without controller")
            << u"b.qlblocks"_s << QByteArray(R"({"controller":"EV3","deviceConfiguration":{"leftPort":"B"}})")
            << u"Настройки устройств программы предназначены для другого контроллера."_s;
    }

    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0});
        QTemporaryDir dir;
        window.project().projectFolder = dir.path();
        const QString path = write(dir, name, bytes);
        auto &prompts = testPrompts(window.shell().services);
        // The answer has to be queued before the call, because the box comes up inside
        // assignRobotProgram().
        prompts.answerButton(Prompts::Ok);
        QVERIFY(!window.run2D().assignRobotProgram(0, path));
        // Title and text are joined by a line break in texts(). Comparing the whole list also
        // proves that one refusal raises one box and no follow-up.
        QCOMPARE(prompts.texts(), QStringList{u"Программа робота\n"_s + message});
        // Both records are checked, since a refused program must leave neither a path nor a
        // program kind behind.
        QVERIFY(window.run2D().robotProgramPath(0).isEmpty());
        QVERIFY(window.project().programKinds.isEmpty());
    }

    void missingAndOversizedFiles()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0});
        QTemporaryDir dir;
        auto &prompts = testPrompts(window.shell().services);
        prompts.answerButton(Prompts::Ok);
        QVERIFY(!window.run2D().assignRobotProgram(0, dir.filePath(u"gone.cpp"_s)));
        QCOMPARE(prompts.texts().last(), u"Программа робота\nФайл программы недоступен."_s);
        // The file is missing here as well, so the unchanged number of requests shows that an
        // unknown robot ends the call before the file can be complained about.
        QVERIFY(!window.run2D().assignRobotProgram(7, dir.filePath(u"gone.cpp"_s))); // no such robot: silent
        QCOMPARE(prompts.requests().size(), 1);

        QString error;
        // 2097153 is 2 * 1024 * 1024 + 1, one byte over the limit. The error text names the file
        // without its folder.
        const QString big = write(dir, u"big.qlblocks"_s, QByteArray(2097153, ' '));
        QVERIFY(window.run2D().readProgramInfo(big, &error).isEmpty());
        QCOMPARE(error, u"Не удалось прочитать программу «big.qlblocks»."_s);
        // Exactly 2 MiB is still read.
        QByteArray exact = blocks("EV3");
        // The padding brings the file to 2097152 bytes. Spaces after a JSON value are legal, so
        // the document still parses and its controller can be read back.
        exact.append(QByteArray(2097152 - exact.size(), ' '));
        // The call before left its message in the string; without clearing it the final isEmpty()
        // check could not tell a new error from the old one.
        error.clear();
        QCOMPARE(window.run2D()
                     .readProgramInfo(write(dir, u"exact.qlblocks"_s, exact), &error)
                     .value("controller")
                     .toString(),
                 u"EV3"_s);
        QVERIFY(error.isEmpty());
    }

    // Binding a text program after a block program clears the block record,
    // and the other way round; the robot tab follows.
    void bindingReplacesTheRecord()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0});
        QTemporaryDir dir;
        window.project().projectFolder = dir.path();
        const QString program = write(dir, u"Main.CPP"_s, "int main() { return 0; }\n");
        const QString visual = write(dir, u"Blocks.qlblocks"_s, blocks("EV3"));

        // The visual program is bound first so that the text program below has a block record to
        // clear. Blocks keep their path in blockFiles and mark the robot as needing a compile;
        // programPaths stays free of it.
        QVERIFY(window.run2D().assignRobotProgram(0, visual));
        QCOMPARE(programKindKey(window.project().programKinds.value(0)), u"blocks"_s);
        QCOMPARE(window.project().blockFiles.value(0), visual);
        QVERIFY(!window.project().programPaths.contains(0));
        QVERIFY(window.project().compileRequiredRobots.contains(0));
        QCOMPARE(window.findChild<QLabel *>(u"programLabel"_s)->text(), u"Blocks.qlblocks"_s);

        QVERIFY(window.run2D().assignRobotProgram(0, program)); // capital suffix accepted
        QCOMPARE(programKindKey(window.project().programKinds.value(0)), u"cpp"_s);
        QCOMPARE(window.project().programPaths.value(0), program);
        QVERIFY(!window.project().blockFiles.contains(0));
        // The in-memory document must go together with the file path, or the robot would still
        // hold blocks next to its text program.
        QVERIFY(!window.project().blockDocuments.contains(0));
        QVERIFY(!window.project().compileRequiredRobots.contains(0));
        QCOMPARE(window.project().sourceRoots.value(0), dir.path());
        QCOMPARE(window.project().activeRobotId, 0);
        QVERIFY(window.project().projectFiles.contains(program));
        QCOMPARE(window.project().programControllers.value(program), u"EV3"_s);
        QVERIFY(window.project().projectModified);
        QCOMPARE(window.findChild<QLabel *>(u"programLabel"_s)->text(), u"Main.CPP"_s);
        // Replacing one program with another asks the user nothing.
        QCOMPARE(testPrompts(window.shell().services).requests().size(), 0);
    }

    // What the robot tab offers depends on the chosen robot and its program.
    void robotTabFollowsTheRobot()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0});
        window.run2D().updateRobotPanel();
        QVERIFY(shown(window, "robotCreateProgram2D"));
        QVERIFY(shown(window, "robotProgramBlocks"));
        QVERIFY(shown(window, "robotProgramDiagram"));
        QVERIFY(!shown(window, "robotEditProgram2D"));
        QCOMPARE(window.findChild<QLabel *>(u"programLabel"_s)->text(), u"Программа не назначена"_s);
        QCOMPARE(window.findChild<QPushButton *>(u"robotPortSettings"_s)->text(), u"Устройства и порты…"_s);

        // Only the kind is set, with no file and no document, so the label falls back to the name
        // of the kind. A plain insert into the map tells the panel nothing, hence the explicit
        // update after it.
        window.project().programKinds.insert(0, VisualKind::Diagram);
        window.run2D().updateRobotPanel();
        QCOMPARE(window.findChild<QLabel *>(u"programLabel"_s)->text(), u"Блок-схема"_s);
        QVERIFY(shown(window, "robotEditProgram2D"));
        QVERIFY(shown(window, "robotUnbindProgram2D"));
        QVERIFY(!shown(window, "robotCreateProgram2D"));

        // With an empty field there is no robot to act on, so the buttons are disabled rather than
        // answered with a message.
        window.placeRobots({});
        window.run2D().updateRobotPanel();
        QVERIFY(!window.findChild<QPushButton *>(u"robotProgramButton"_s)->isEnabled());
        QVERIFY(!window.findChild<QToolButton *>(u"robotConstructionMenuButton"_s)->isEnabled());
    }

    // "Экран контроллера" shows and hides the screen; the task panel's
    // refresh keeps the user's choice.
    void screenFollowsItsButton()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0});
        // This test asks isVisible(), which needs the whole chain of parents on screen: the window
        // shown, the workspace page in front and the 2D tab chosen.
        window.show();
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        auto *screen = window.findChild<QWidget *>(u"screenStack"_s);
        auto *button = window.findChild<QPushButton *>(u"fieldControllerButton"_s);
        // The refresh runs before the first click and again after each one, because it is the
        // refresh that could undo what the button did.
        window.run2D().refreshTaskPanel();
        QVERIFY(!screen->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        window.run2D().refreshTaskPanel();
        QVERIFY(screen->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        window.run2D().refreshTaskPanel();
        QVERIFY(!screen->isVisible());
    }

    void createProgramChecksTheSuffix_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("accepted");
        // This name has a space and Cyrillic letters, and equals the name the dialog suggests.
        QTest::newRow("cpp") << u"Робот 1.cpp"_s << true;
        QTest::newRow("c") << u"prog.c"_s << true;
        QTest::newRow("py") << u"prog.py"_s << false;
    }

    void createProgramChecksTheSuffix()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, accepted);
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0});
        QTemporaryDir dir;
        window.project().projectFolder = dir.path();
        auto &prompts = testPrompts(window.shell().services);
        // Answers are used in order: the path goes to the file dialog, the Ok to the box that a
        // refused suffix brings.
        prompts.answerText(dir.filePath(chosen)).answerButton(Prompts::Ok);
        window.run2D().createOrOpenRobotProgram(1);
        QCOMPARE(prompts.requests().first().title, u"Создать программу"_s);
        // The suggestion is the same in every row, since the dialog comes up before the chosen
        // suffix can be judged.
        QCOMPARE(prompts.requests().first().directory, dir.filePath(u"Робот 1.cpp"_s));
        if (!accepted) {
            QCOMPARE(prompts.texts().last(), u"Создать программу\nУкажи имя файла с расширением .cpp."_s);
            QVERIFY(!QFile::exists(dir.filePath(chosen)));
            return;
        }
        QFile file(dir.filePath(chosen));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is opened without text mode, so the raw bytes are compared and line ends
        // written as CR LF would fail.
        QCOMPARE(file.readAll(), QByteArray("int main()\n{\n    return 0;\n}\n"));
        // Creating a program also binds it to the robot; no separate assignment is made.
        QCOMPARE(window.run2D().robotProgramPath(0), dir.filePath(chosen));
    }

    void createWithoutRobot()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({});
        auto &prompts = testPrompts(window.shell().services);
        prompts.answerButton(Prompts::Ok);
        window.run2D().createOrOpenRobotProgram(1);
        // One entry in the list means the command stops at this box and never reaches the file
        // dialog.
        QCOMPARE(prompts.texts(), QStringList{u"Программа робота\nСначала добавь и выбери робота на поле."_s});
    }

    // "Устройства и порты" on the 2D page: refusals, then the dialog of the
    // chosen field robot, whose accepted result reaches the World.
    void portsCommandOnTheField()
    {
        Run2DProbe window(testServices(), nullptr, false);
        auto &prompts = testPrompts(window.shell().services);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        window.placeRobots({});
        prompts.answerButton(Prompts::Ok);
        window.code().configurePorts();
        QCOMPARE(prompts.texts().last(),
                 u"Устройства и порты\nДобавь робота, чтобы настроить его устройства и порты."_s);

        window.placeRobots({0});
        // The flag alone stands for a run; no simulation is started. It must be reset below, or
        // the next call would be refused too.
        window.run().simulationRunning = true;
        prompts.answerButton(Prompts::Ok);
        window.code().configurePorts();
        QCOMPARE(prompts.texts().last(), u"Устройства и порты\nОстанови программу перед изменением подключений."_s);
        window.run().simulationRunning = false;

        const QJsonObject before = window.fieldWorld().robot(0);
        bool opened = false;
        // The dialog runs its own event loop inside configurePorts(), so the timer has to be set
        // before that call and fires within the loop. A failed QVERIFY in the lambda leaves only
        // the lambda, which is why opened is checked again outside.
        QTimer::singleShot(0, [&opened] {
            auto *dialog = qobject_cast<PortsDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            opened = true;
            dialog->accept();
        });
        window.code().configurePorts();
        QVERIFY(opened);
        // The two requests are the refusals above; the dialog itself adds none.
        QCOMPARE(int(prompts.requests().size()), 2);
        const QJsonObject after = window.fieldWorld().robot(0);
        // Accepting without an edit must not move the robot or change its controller.
        QCOMPARE(after.value("x"), before.value("x"));
        QCOMPARE(after.value("controller"), before.value("controller"));
    }

    // A program no robot runs opens the dialog for the robot its language
    // implies.
    void portsCommandForAFreeProgram_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("controller");
        QTest::newRow("C++") << u"main.cpp"_s << u"EV3"_s;
        QTest::newRow("NXC") << u"drive.nxc"_s << u"NXT"_s;
    }
    void portsCommandForAFreeProgram()
    {
        QFETCH(QString, file);
        QFETCH(QString, controller);
        Run2DProbe window(testServices(), nullptr, false);
        QTemporaryDir dir;
        window.placeRobots({});
        const QString program = dir.filePath(file);
        QFile out(program);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("\n");
        // Closing writes the buffered bytes out before openSource() reads the file.
        out.close();
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        // With the code tab in front the command is about the open program, not about a robot of
        // the field.
        window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
        // If no ports dialog appears this stays empty, and the final comparison fails.
        QString seen;
        QTimer::singleShot(0, [&seen] {
            auto *dialog = qobject_cast<PortsDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = dialog->robotConfiguration().value("controller").toString();
            dialog->reject();
        });
        window.code().configurePorts();
        QCOMPARE(seen, controller);
    }

    // A program without stored cells and without a fallback gets the
    // normalised empty set (it read the first of no cells).
    void memoryCellsWithoutFallback()
    {
        Run2DProbe window(testServices(), nullptr, false);
        QTemporaryDir dir;
        // The qualified call takes the accessor of MainWindow, which the probe's own project()
        // hides.
        const QJsonArray cells = window.MainWindow::project().programMemoryCells(dir.filePath(u"none.py"_s), {});
        QCOMPARE(cells.size(), 1);
        QVERIFY(cells.first().isObject());
        // There is no result to compare; storing an empty set only has to get through.
        window.MainWindow::project().setProgramMemoryCells(dir.filePath(u"none.py"_s), {}, false);
    }

    // A Quelta robot on the field gets the Quelta dialog, modal on the 2D page.
    void queltaPortsCommand()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.workspaceTabs()->setCurrentIndex(MainWindow::Simulation2DTab);
        QJsonObject scene = World::builtInScene(u"empty"_s);
        QJsonObject robot = createQueltaRobot(u"T2"_s, u"t2-standard"_s, 0);
        robot.insert("x", 500);
        robot.insert("y", 500);
        scene.insert("robots", QJsonArray{robot});
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        // The scene went straight into the World, so the robot selector is refreshed by hand
        // before the command looks for the chosen robot.
        window.run2D().refreshRobotSelector(-1);
        bool opened = false;
        QTimer::singleShot(0, [&opened] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            // The dialog is recognised by its object name, so the test needs no Quelta dialog
            // type.
            QCOMPARE(dialog->objectName(), u"qlPortsDialog"_s);
            opened = true;
            static_cast<QDialog *>(dialog)->reject();
        });
        window.code().configurePorts();
        QVERIFY(opened);
        QCOMPARE(testPrompts(window.shell().services).requests().size(), 0);
    }

    // A construction saved from one robot and opened for another keeps the
    // second robot's identity and place.
    void constructionRoundTrip()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({0, 1});
        QJsonObject first = window.fieldWorld().robot(0);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"robot.ev3robot"_s);
        QJsonObject changed = first;
        // The two changes play different parts: the wheel diameter must travel with the file,
        // while the name must not reach the second robot.
        changed.insert("wheelDiameter", 81.6);
        changed.insert("name", "Первый");
        QString error;
        QVERIFY2(window.fieldWorld().applyRobotConstruction(0, changed, &error), qPrintable(error));
        auto &prompts = testPrompts(window.shell().services);
        auto *picker = window.findChild<QComboBox *>(u"robotPicker"_s);
        // Saving and opening act on the robot chosen in the picker. It is found by its id, because
        // a row number need not equal an id.
        picker->setCurrentIndex(picker->findData(0));
        prompts.answerText(path);
        window.run2D().saveRobotConstruction();
        QVERIFY(QFile::exists(path));

        // Taken before the file is opened, so the second robot can be compared with its own
        // earlier state.
        const QJsonObject second = window.fieldWorld().robot(1);
        picker->setCurrentIndex(picker->findData(1));
        prompts.answerText(path);
        window.run2D().openRobotConstruction();
        const QJsonObject result = window.fieldWorld().robot(1);
        QCOMPARE(result.value("id").toInt(), 1);
        QCOMPARE(result.value("x").toDouble(), second.value("x").toDouble());
        QCOMPARE(result.value("name"), second.value("name"));
        QCOMPARE(result.value("wheelDiameter").toDouble(), 81.6);

        // This is valid JSON but an array, so the refusal is about the content and not about
        // parsing.
        const QString array = write(dir, u"array.ev3robot"_s, "[1,2]");
        prompts.answerText(array).answerButton(Prompts::Ok);
        window.run2D().openRobotConstruction();
        QCOMPARE(prompts.texts().last(), u"Конструкция\nФайл не содержит конструкцию робота."_s);

        window.run().simulationRunning = true;
        // No answer is queued for the next call; an equal count shows that not even the file
        // dialog was raised.
        const int asked = int(prompts.requests().size());
        window.run2D().openRobotConstruction(); // nothing while a run goes
        QCOMPARE(int(prompts.requests().size()), asked);
        window.run().simulationRunning = false;
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include below it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RobotProgramsTest)
#include "tst_RobotPrograms.moc"
