// The robot sketch editor and the schematic pages in the real window.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicWorkspace.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/ArduinoPresets.h"
#include "editor/CodeEditor.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Works the sketch editor dialog and the schematic pages inside a real main window, finding
// widgets by object name or caption and clicking them as a user would. The results are read from
// the files on disk, the current page and the Arduino state, which SketchProbe opens to the tests.
// Prompts are scripted: an answer has to be queued before the action that asks, and the requests
// can be examined afterwards. The tests share one temporary home but write to separate subfolders,
// so no test sees another's files.
class SketchProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    ArduinoState &arduinoState() { return arduinoPage().state(); }
};

// Creates the parent folders first and returns the absolute path, ready to hand to the window.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

// A file that cannot be opened reads as empty, so a check for contained text then simply finds
// nothing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden dialogs are counted as well, because findChildren ignores visibility. A count of 1 after
// a click therefore means that the dialog was kept, and an empty list that it was deleted.
QList<QDialog *> sketchWindows(QWidget &window)
{
    return window.findChildren<QDialog *>("unoSketchEditorDialog", Qt::FindDirectChildrenOnly);
}

// The whole caption must match, so a button that has been relabelled is no longer found under its
// old text. The result is null if no button fits, and the tests that click it rely on the caption
// being right.
QPushButton *buttonOf(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

CodeEditor *editorOf(QDialog *dialog)
{
    return dialog->findChild<CodeEditor *>();
}

// Types at the end of the sketch, as the user would.
void typeInto(QDialog *dialog, const QString &text)
{
    CodeEditor *editor = editorOf(dialog);
    // Insertion happens at the text cursor, so it is moved to the end first; otherwise the new
    // text could land in front of the sketch.
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText(text);
}

QDialog *linkedWindow(QWidget &window)
{
    return window.findChild<QDialog *>("linkedSchematicDialog");
}

arduino::SchematicWorkspace *linkedWorkspace(QWidget &window)
{
    QDialog *dialog = linkedWindow(window);
    return dialog ? dialog->findChild<arduino::SchematicWorkspace *>() : nullptr;
}

// The sketch waits with delay(10), while the tests type other delays such as delay(99), so a
// search of the saved file can tell the edit from the original.
const QByteArray kSketch = "void setup() {}\nvoid loop() { delay(10); }\n";

} // namespace

class ArduinoSketchEditorTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The scene also gets an EV3 robot whose id is one higher, so a test can address a robot that
    // is no Uno: with id 4 the EV3 is 5.
    int placeUno(SketchProbe &window, int id, const QJsonObject &pins)
    {
        QJsonObject scene = World::builtInScene("empty");
        QJsonObject uno = createArduinoUnoRobot(0);
        uno.insert("id", id);
        uno.insert("arduinoPins", pins);
        QJsonObject ev3 = World::defaultEv3Robot(id + 1);
        ev3.insert("x", 1500);
        scene.insert("robots", QJsonArray{uno, ev3});
        window.fieldWorld().loadScene(scene);
        window.run2D().refreshRobotSelector(id);
        return id;
    }

private slots:
    void initTestCase() { useTestHome(m_home.path(), "KelvarisArduinoSketchEditor"); }

    void openingTwiceShowsOneWindow()
    {
        SketchProbe window(testServices());
        window.show();
        const QString path = writeFile(m_home.filePath("twice/Twice.ino"), kSketch);
        window.arduinoPage().showRobotSketchEditor(
            QJsonObject{{"path", path}, {"arduinoPins", QJsonObject{{"grip", "D9"}}}});
        QCOMPARE(sketchWindows(window).size(), 1);
        QDialog *dialog = sketchWindows(window).first();
        QCOMPARE(dialog->windowTitle(), QString("Twice.ino · Arduino Uno"));
        QCOMPARE(editorOf(dialog)->sourceText(), QString::fromUtf8(kSketch));
        QVERIFY(!editorOf(dialog)->isModified());
        QVERIFY(buttonOf(dialog, "В 2D-модель")->isVisible());
        QVERIFY(buttonOf(dialog, "В 3D-модель"));
        QVERIFY(dialog->findChild<QPushButton *>("unoSketchDevicesPortsButton"));
        // Samples every 17th pixel in both directions. A dialog that painted nothing but a flat
        // background would give one or two colours, so more than four shows that there is real
        // content.
        const QImage shot = dialog->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 17)
            for (int x = 0; x < shot.width(); x += 17)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));

        // The same path with other context must reuse the open dialog. The earlier pointer is kept
        // on purpose: the checks below show that this very window changed its title and buttons.
        window.arduinoPage().showRobotSketchEditor(QJsonObject{
            {"path", path}, {"robot", QJsonObject{}}, {"water", true}, {"scene3D", true}, {"robotId", "r7"}});
        QCOMPARE(sketchWindows(window).size(), 1);
        QCOMPARE(dialog->windowTitle(), QString("Twice.ino · Arduino Uno · Аквароботы"));
        QVERIFY(!buttonOf(dialog, "В 2D-модель")->isVisible());
        QVERIFY(buttonOf(dialog, "Вернуться в 3D-модель"));

        // From the 3D page, the 3D button only goes back there.
        buttonOf(dialog, "Вернуться в 3D-модель")->click();
        // The click only hides the dialog; the count at the end shows that it still exists and can
        // be shown again.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation3DTab));
        QCOMPARE(sketchWindows(window).size(), 1);
    }

    void unreadableSketchIsRefused_data()
    {
        QTest::addColumn<qint64>("size");
        // The file is 16777217 bytes, one past 16 MiB. In the other row, -1 means that no file is
        // created at all.
        QTest::newRow("one byte over 16 MiB") << qint64(16 * 1024 * 1024 + 1);
        QTest::newRow("missing") << qint64(-1);
    }

    void unreadableSketchIsRefused()
    {
        QFETCH(qint64, size);
        const Services services = testServices();
        SketchProbe window(services, nullptr, false);
        const QString path = m_home.filePath(QString("refused/%1.ino").arg(size < 0 ? "Missing" : "Large"));
        QDir().mkpath(QFileInfo(path).path());
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resizing gives the file its length without building 16 MiB of content in memory.
            QVERIFY(file.resize(size));
        }
        window.arduinoPage().showRobotSketchEditor(QJsonObject{{"path", path}});
        QVERIFY(sketchWindows(window).isEmpty());
        const ScriptedPrompts &prompts = testPrompts(services);
        // Exactly one prompt may appear, and it names the absolute path of the sketch.
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Скетч Arduino"));
        QCOMPARE(prompts.requests().first().text, "Не удалось открыть скетч: " + QFileInfo(path).absoluteFilePath());
        QFile::remove(path);
    }

    void closingAsksAboutChanges_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("mayClose");
        QTest::addColumn<bool>("written");
        // The choice is an index into the prompt's buttons: 0 saves, 1 goes on without saving, 2
        // cancels. Only cancel keeps the sketch open, and only save touches the file.
        QTest::newRow("save") << 0 << true << true;
        QTest::newRow("without saving") << 1 << true << false;
        QTest::newRow("cancel") << 2 << false << false;
    }

    void closingAsksAboutChanges()
    {
        QFETCH(int, choice);
        QFETCH(bool, mayClose);
        QFETCH(bool, written);
        const Services services = testServices();
        SketchProbe window(services, nullptr, false);
        // Each row writes to its own folder, close0 to close2, so text saved by one row cannot
        // satisfy the check of another.
        const QString path = writeFile(m_home.filePath(QString("close%1/Close.ino").arg(choice)), kSketch);
        window.arduinoPage().showRobotSketchEditor(QJsonObject{{"path", path}});
        QDialog *dialog = sketchWindows(window).first();
        typeInto(dialog, "// delay(99)\n");
        QVERIFY(editorOf(dialog)->isModified());
        ScriptedPrompts &prompts = testPrompts(services);
        // The answer is queued before the call, because maybeSaveRobotSketches() asks and returns
        // its result in one go.
        prompts.answerChoice(choice);
        QCOMPARE(window.arduinoPage().maybeSaveRobotSketches(), mayClose);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Скетч Arduino"));
        QCOMPARE(prompts.requests().first().text, QString("Сохранить изменения скетча?"));
        QCOMPARE(prompts.requests().first().choices, QStringList({"Сохранить", "Без сохранения", "Отмена"}));
        QCOMPARE(readFile(path).contains("delay(99)"), written);
    }

    void to2DSavesThenPlaces()
    {
        SketchProbe window(testServices(), nullptr, false);
        const QString path = writeFile(m_home.filePath("to2d/Field.ino"), kSketch);
        window.arduinoPage().showRobotSketchEditor(
            QJsonObject{{"path", path}, {"arduinoPins", QJsonObject{{"grip", "D3"}}}});
        QDialog *dialog = sketchWindows(window).first();
        typeInto(dialog, "// delay(42)\n");
        buttonOf(dialog, "В 2D-модель")->click();
        // Placing in the 2D model saves first, without a prompt, so the file holds the typed line
        // by the time the click returns.
        QVERIFY(readFile(path).contains("delay(42)"));
        // The robot is looked up by the sketch's path, and a negative result means that no robot
        // has it. The pins passed when the editor was opened must have gone along to that robot.
        const int robot = window.arduinoPage().robotForSketch(path);
        QVERIFY(robot >= 0);
        QCOMPARE(window.fieldWorld().robot(robot).value("arduinoPins").toObject().value("grip").toString(),
                 QString("D3"));
        QTRY_VERIFY_WITH_TIMEOUT(sketchWindows(window).isEmpty(), 60000); // closed and deleted
    }

    void to3DPlacesWithoutSaving()
    {
        SketchProbe window(testServices(), nullptr, false);
        const QString path = writeFile(m_home.filePath("to3d/Model.ino"), kSketch);
        window.arduinoPage().showRobotSketchEditor(QJsonObject{{"path", path}});
        QDialog *dialog = sketchWindows(window).first();
        typeInto(dialog, "// delay(43)\n");
        buttonOf(dialog, "В 3D-модель")->click();
        // Unlike the 2D button, this one leaves the file as it was. The dialog with the unsaved
        // edit is hidden and not deleted, so the count stays at 1.
        QCOMPARE(readFile(path), kSketch);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation3DTab));
        QCOMPARE(sketchWindows(window).size(), 1);
    }

    void openCircuitProjectIsNotReloaded()
    {
        const Services services = testServices();
        SketchProbe window(services, nullptr, false);
        // The circuit page has to be opened first, so that findChild can find it below.
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *page = window.findChild<arduino::CircuitWorkspace *>("arduinoCircuitsWorkspace");
        const QString file = m_home.filePath("circuit/Robot.kvcircuit");
        QDir().mkpath(QFileInfo(file).path());
        QString error;
        QVERIFY2(page->saveProjectTo(file, &error), qPrintable(error));
        // The source is changed after saving, so the page and the file now differ. A reload from
        // disk would lose this text, and the comparison further down would show it.
        const QString edited = "void setup() {}\nvoid loop() { delay(5); }\n";
        QVERIFY(page->setSourceFile("sketch.ino", edited));
        // Leaves the circuit page, so that the later check proves the call itself brings it back.
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);

        const QJsonObject pins{{"grip", "D10"}};
        window.arduinoPage().showRobotSketchEditor(
            QJsonObject{{"path", file}, {"robot", pins}, {"water", false}, {"scene3D", true}, {"robotId", "r2"}});
        QCOMPARE(window.centralStack()->currentWidget(), page);
        QVERIFY(testPrompts(services).requests().isEmpty());
        QCOMPARE(page->document().sources.value("sketch.ino"), edited);
        QVERIFY(page->isCodePageActive());
        // The pins, the file and the robot id from the 3D scene must be remembered even though the
        // project was already open.
        const ArduinoState &state = window.arduinoState();
        QCOMPARE(state.robotSketchPins, pins);
        QCOMPARE(state.robotSketchSource3D, QFileInfo(file).absoluteFilePath());
        QCOMPARE(state.robotSketchRobot3D, QString("r2"));
        QVERIFY(window.arduinoPage().isRobotCircuitOpen());
    }

    void wiringOfUnoRobotsOnly()
    {
        SketchProbe window(testServices(), nullptr, false);
        const int uno = placeUno(window, 4, QJsonObject{{"grip", "D9"}});
        // A robot that is not a Uno has no wiring to show, so no window may open.
        window.arduinoPage().showRobotWiringSchematic(uno + 1); // the EV3 robot
        QVERIFY(!linkedWindow(window));
        window.arduinoPage().showRobotSchematic(uno);
        QVERIFY(linkedWindow(window));
        QCOMPARE(linkedWindow(window)->windowTitle(), QString("Принципиальная схема · Kelvaris"));
        // The key is built from 2d- and the robot id, here 4. Later updates are matched against
        // it.
        QCOMPARE(window.arduinoState().linkedSchematicKey, QString("2d-4"));
        const arduino::SchematicDocument shown = linkedWorkspace(window)->document();
        QCOMPARE(shown, arduino::SchematicDocument::fromRobotWiring(QJsonObject{{"grip", "D9"}}));

        // Another source's update leaves the window alone; its own replaces the document.
        const arduino::SchematicDocument moved =
            arduino::SchematicDocument::fromRobotWiring(QJsonObject{{"grip", "D11"}});
        // Guards the checks below: if both wirings gave equal documents, they could not show
        // whether an update was applied.
        QVERIFY(!(moved == shown));
        window.arduinoPage().updateLinkedSchematic(moved, "2d-5");
        QCOMPARE(linkedWorkspace(window)->document(), shown);
        window.arduinoPage().updateLinkedSchematic(moved, "2d-4");
        QCOMPARE(linkedWorkspace(window)->document(), moved);
    }

    void editableCopyReturnsToTheLinkedWindow()
    {
        SketchProbe window(testServices());
        window.show();
        const int uno = placeUno(window, 1, QJsonObject{{"grip", "D9"}});
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        // The title is kept before the editor replaces it, to compare after the return.
        const QString title = window.windowTitle();
        window.arduinoPage().showRobotWiringSchematic(uno);
        const arduino::SchematicDocument shown = linkedWorkspace(window)->document();
        linkedWindow(window)->findChild<QPushButton *>("schematicEditCopy")->click();
        auto *editor = window.findChild<arduino::SchematicWorkspace *>("schematicEditorWorkspace");
        QVERIFY(editor);
        QCOMPARE(window.centralStack()->currentWidget(), editor);
        QCOMPARE(window.windowTitle(), QString("Редактор схем · Kelvaris"));
        QCOMPARE(editor->document(), shown);
        // The state drops the linked window at once, while the dialog itself goes only when the
        // event loop runs, hence the wait that follows.
        QVERIFY(!window.arduinoState().linkedSchematic);
        QTRY_VERIFY_WITH_TIMEOUT(!linkedWindow(window), 60000);

        // Going back restores the page and the title and opens a linked window again, with the
        // same document and the key of the same robot.
        editor->findChild<QPushButton *>("schematicReturnToSource")->click();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        QCOMPARE(window.windowTitle(), title);
        QVERIFY(linkedWindow(window));
        QCOMPARE(linkedWorkspace(window)->document(), shown);
        QCOMPARE(window.arduinoState().linkedSchematicKey, QString("2d-1"));
    }

    void unreadableSchematicKeepsThePage()
    {
        const Services services = testServices();
        SketchProbe window(services, nullptr, false);
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        const QString path = writeFile(m_home.filePath("schematic/broken.kvschematic"), "{ broken");
        window.arduinoPage().showSchematicEditor(path);
        // The broken file costs one prompt, and the user stays on the page they were on.
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        QCOMPARE(testPrompts(services).requests().size(), 1);
        // An empty path leaves no file to read, so the editor page opens.
        window.arduinoPage().showSchematicEditor(QString());
        QCOMPARE(window.centralStack()->currentWidget()->objectName(), QString("schematicEditorWorkspace"));
    }
};

QTEST_MAIN(ArduinoSketchEditorTest)
#include "tst_ArduinoSketchEditor.moc"
