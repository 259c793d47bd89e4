// Robot sketches in the real window: the circuit project as a 2D robot (with
// the window's draft), placing a sketch on the field, finding its robot, and
// the way back to the circuit page.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/PlatformCatalog.h"
#include "core/Prompts.h"
#include "devices/ArduinoPresets.h"
#include "mainwindow/RobotSketches.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

class RobotsProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    // Gives tests the page's live state by reference, so they can set the draft and source paths
    // directly as well as read them.
    ArduinoState &arduinoState() { return arduinoPage().state(); }
};

// Looks the page up by object name and gives null if there is none; the tests call it after
// openArduinoWorkspace.
arduino::CircuitWorkspace *pageOf(QWidget &window)
{
    return window.findChild<arduino::CircuitWorkspace *>(QStringLiteral("arduinoCircuitsWorkspace"));
}

// Returns the path just as it was given, so callers make it absolute themselves before comparing
// it with what the project stores.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, so a comparison of two files means something only
// when one of them is known to have content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The navigation bar's "В Arduino" entry (its widget may sit in the bar's overflow).
bool returnButtonShown(QWidget &window)
{
    // Goes through the bar's actions rather than asking the button: a button in the overflow is
    // not visible itself, while its action still tells whether the window offers the entry.
    auto *bar = window.findChild<QToolBar *>("workspaceNavigation");
    auto *button = window.findChild<QPushButton *>("workspaceReturnToArduino");
    for (QAction *a : bar->actions()) {
        if (bar->widgetForAction(a) == button)
            return a->isVisible();
    }
    return false;
}

// Counts in the scene itself, by the kind of robot, so EV3 robots on the same field are left out.
int unoRobots(World &world)
{
    int count = 0;
    for (const QJsonValue &robot : world.scene().value("robots").toArray())
        count += isArduinoUnoRobot(robot.toObject()) ? 1 : 0;
    return count;
}

const char *const kSketch = "void setup() {}\nvoid loop() { delay(%1); }\n";

// The delay works as a version number for the sketch: every test puts in its own values and later
// tells from the text which state of the project it is reading.
QString sketchText(int delay)
{
    return QString::fromLatin1(kSketch).arg(delay);
}

} // namespace

class ArduinoRobotsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The data location lies under the home: another run of this program
        // at the same time would share the hosts' build folder otherwise.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        useTestHome(m_home.path(), "KelvarisArduinoRobots");
    }

    void resolvesPrograms_data()
    {
        // "create" says whether the file is written first. Drive.INO resolves although its suffix
        // is in upper case; Drive.cpp exists and is refused for its suffix; Missing.ino has the
        // right suffix but no file. Both refusals give the same message.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("upper-case suffix") << "Drive.INO" << true << true;
        QTest::newRow("missing ino") << "Missing.ino" << false << false;
        QTest::newRow("other suffix") << "Drive.cpp" << true << false;
    }

    void resolvesPrograms()
    {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(bool, resolves);
        RobotsProbe window(testServices(), nullptr, false);
        const QString path = m_home.filePath("programs/" + name);
        if (create)
            writeFile(path, sketchText(1).toUtf8());
        QString error;
        const QString resolved = window.arduinoPage().resolveRobotSketch(path, &error);
        // An empty result is the sign of failure; the error text is compared only in that case.
        QCOMPARE(!resolved.isEmpty(), resolves);
        // A plain sketch resolves to itself, as an absolute path and not as a copy.
        if (resolves)
            QCOMPARE(resolved, QFileInfo(path).absoluteFilePath());
        else
            QCOMPARE(error, QString("Выбери скетч .ino или проект Arduino .kvcircuit."));
    }

    void openProjectResolvesWithItsEdits()
    {
        RobotsProbe window(testServices(), nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *page = pageOf(window);
        const QString open = m_home.filePath("circuits/Open.kvcircuit");
        const QString other = m_home.filePath("circuits/Other.kvcircuit");
        QDir().mkpath(QFileInfo(open).path());
        QString error;
        // Three versions are made in turn: 2 goes to Other, 3 goes to Open, and 4 stays in the
        // page. Saving makes the file the page's current project, so Open has to be saved last for
        // the unsaved edit to belong to it.
        QVERIFY(page->setSourceFile("sketch.ino", sketchText(2)));
        QVERIFY2(page->saveProjectTo(other, &error), qPrintable(error));
        QVERIFY(page->setSourceFile("sketch.ino", sketchText(3)));
        QVERIFY2(page->saveProjectTo(open, &error), qPrintable(error));
        QVERIFY(page->setSourceFile("sketch.ino", sketchText(4))); // not saved
        QCOMPARE(QFileInfo(page->filePath()).absoluteFilePath(), QFileInfo(open).absoluteFilePath());

        const QString fromPage = window.arduinoPage().resolveRobotSketch(open, &error);
        QVERIFY2(!fromPage.isEmpty(), qPrintable(error));
        // The circuit resolves to a sketch file with the project's source. For the open project
        // that is the page's text, 4, and not the 3 on disk; the other project is read from its
        // file and gives 2.
        QVERIFY(QString::fromUtf8(readFile(fromPage)).contains("delay(4)"));
        const QString fromDisk = window.arduinoPage().resolveRobotSketch(other, &error);
        QVERIFY2(!fromDisk.isEmpty(), qPrintable(error));
        QVERIFY(QString::fromUtf8(readFile(fromDisk)).contains("delay(2)"));
    }

    void unsavedProjectGoesToOneDraftRobot()
    {
        RobotsProbe window(testServices());
        window.show();
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *page = pageOf(window);
        // Without a file path the project counts as unsaved, which is what sends it to a draft.
        QVERIFY(page->filePath().isEmpty());
        QVERIFY(page->setSourceFile("sketch.ino", sketchText(5)));
        window.arduinoPage().createRobotSketchProject(false);
        const QString draft = window.arduinoState().robotSketchDraftPath;
        QVERIFY(draft.endsWith("/Скетч.kvcircuit"));
        QVERIFY(draft.contains("robot-sketch-links/"));
        QVERIFY(QFileInfo::exists(draft));
        QCOMPARE(unoRobots(window.fieldWorld()), 1);
        // The robot is found through its program path, so this also shows that the draft circuit
        // itself was bound, not a sketch taken out of it.
        const int robot = window.arduinoPage().robotForSketch(QFileInfo(draft).absoluteFilePath());
        QVERIFY(robot >= 0);
        QCOMPARE(programKindKey(window.project().programKinds.value(robot)), QString("ino"));
        QCOMPARE(window.project().activeRobotId, robot);
        QVERIFY(window.project().projectFiles.contains(QFileInfo(draft).absoluteFilePath()));
        // Placing the robot leaves the circuit page for the 2D field, and the pending flag
        // together with the navigation button offers the way back.
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        QVERIFY(window.arduinoState().returnToArduinoPending);
        QVERIFY(returnButtonShown(window));

        // Back on the page, a second request overwrites the same draft.
        window.arduinoPage().returnToArduino();
        QCOMPARE(window.centralStack()->currentWidget(), page);
        QVERIFY(!window.arduinoState().returnToArduinoPending);
        QVERIFY(!returnButtonShown(window));
        QVERIFY(page->setSourceFile("sketch.ino", sketchText(6)));
        window.arduinoPage().createRobotSketchProject(false);
        // Same path, still one Uno robot and the same id: the second request reuses both draft and
        // robot instead of adding new ones.
        QCOMPARE(window.arduinoState().robotSketchDraftPath, draft);
        QCOMPARE(unoRobots(window.fieldWorld()), 1);
        QCOMPARE(window.arduinoPage().robotForSketch(QFileInfo(draft).absoluteFilePath()), robot);
        arduino::CircuitDocument saved;
        QString error;
        // Loaded from disk, because an unchanged path alone would not show that version 6 replaced
        // version 5.
        QVERIFY2(arduino::CircuitDocument::load(draft, &saved, &error), qPrintable(error));
        QCOMPARE(saved.sources.value("sketch.ino"), sketchText(6));
    }

    // Save As of an unsaved project whose Uno robot runs a sketch outside
    // its folder: the window's own sketch links are carried into the new
    // folder (a link that really lies elsewhere is not one); any other file
    // outside is refused and nothing is written.
    void saveAsCarriesOnlySketchLinks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("carried");
        QTest::newRow("draft circuit among the links") << "draft" << true;
        QTest::newRow("sketch beside the project") << "outside" << false;
        QTest::newRow("link to a file elsewhere") << "symlink" << false;
    }

    void saveAsCarriesOnlySketchLinks()
    {
        QFETCH(QString, kind);
        QFETCH(bool, carried);
        // The first character of the row name is turned into its character code: "draft circuit
        // among the links" starts with d and gives "100", hence the folder elsewhere100. Rows must
        // therefore start with different letters, or they would share folders.
        const QString tag = QString::number(QTest::currentDataTag()[0]);
        arduino::CircuitDocument circuit;
        circuit.sources.insert("sketch.ino", sketchText(9));
        const QString elsewhere = m_home.filePath("elsewhere" + tag + "/Скетч.kvcircuit");
        QDir().mkpath(QFileInfo(elsewhere).absolutePath());
        QString error;
        QVERIFY2(circuit.save(elsewhere, &error), qPrintable(error));
        QString sketch = elsewhere;
        // In the "outside" row the sketch is the file elsewhere itself. The other two rows put a
        // path among the window's sketch links: "draft" a real file with the same circuit,
        // "symlink" a link whose target lies outside.
        if (kind != "outside") {
            sketch = QDir(appDataFilePath("robot-sketch-links/link" + tag)).filePath("Скетч.kvcircuit");
            QDir().mkpath(QFileInfo(sketch).absolutePath());
            if (kind == "draft")
                QVERIFY2(circuit.save(sketch, &error), qPrintable(error));
            else
                QVERIFY(QFile::link(elsewhere, sketch));
        }
        const Services services = testServices();
        RobotsProbe window(services, nullptr, false);
        window.arduinoPage().placeRobotSketch(sketch, false, {});
        // absoluteFilePath does not follow links, so the robot is looked up by the path it was
        // given, also in the symlink row.
        const int robot = window.arduinoPage().robotForSketch(QFileInfo(sketch).absoluteFilePath());
        QVERIFY(robot >= 0);
        // Taken before the save, so the pin table can be compared with the one after it.
        const QJsonObject placed = window.fieldWorld().robot(robot);

        const QString target = m_home.filePath("saved" + tag + "/Uno/Uno.kelvaris");
        ScriptedPrompts &prompts = testPrompts(services);
        prompts.answerText(target);
        // The probe's own project() gives the project's data and hides the window's function of
        // that name; the qualified call reaches the object that can save.
        QCOMPARE(window.MainWindow::project().saveProjectAs(), carried);
        if (!carried) {
            const QString text = prompts.requests().last().text;
            QVERIFY2(text.startsWith("В папке нового проекта нельзя создать файл «../")
                         && text.endsWith("Скетч.kvcircuit»."),
                     qPrintable(text));
            // Not even the project's folder may be there: the refusal has to come before anything
            // is created on disk.
            QVERIFY(!QFileInfo::exists(QFileInfo(target).absolutePath()));
            return;
        }
        // The one request is the question for the file name; a second would be a warning or an
        // error.
        QVERIFY2(prompts.requests().size() == 1, qPrintable(prompts.texts().join("|")));
        const QString program = window.project().programPaths.value(robot);
        // After the save the robot runs the copy in the project's folder, no longer the draft
        // among the links.
        QCOMPARE(QFileInfo(program).absolutePath(), QFileInfo(target).absolutePath());
        QCOMPARE(readFile(program), readFile(sketch));
        QStringList expected{"Uno.kelvaris", "field-2d.ev3field", QFileInfo(program).fileName()};
        // The folder is listed by name, so the expected names are put in the same order:
        // Uno.kelvaris, field-2d.ev3field, then the Cyrillic name. Comparing the full list also
        // catches stray files.
        expected.sort();
        QCOMPARE(QDir(QFileInfo(target).absolutePath())
                     .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        QCOMPARE(programKindKey(window.project().programKinds.value(robot)), QString("ino"));
        const QString root = window.project().sourceRoots.value(robot);
        // The source root may be unset or point to the new folder; the draft's old folder must not
        // remain there.
        QVERIFY2(root.isEmpty() || root == QFileInfo(target).absolutePath(), qPrintable(root));
        // The manifest names nothing outside its folder.
        const QByteArray manifest = readFile(target);
        // Checked line by line so that a failure prints the offending line instead of the whole
        // manifest.
        for (const QByteArray &line : manifest.split('\n'))
            QVERIFY2(!line.contains("../") && !line.contains("robot-sketch-links"), line.constData());
        QCOMPARE(window.fieldWorld().robot(robot).value("arduinoPins"), placed.value("arduinoPins"));
        QCOMPARE(readFile(sketch), readFile(elsewhere)); // the link stays as it was
    }

    // Save in place after the Uno robot was bound to a new draft circuit
    // (the page replaced by another unsaved one): each draft is taken into
    // the project's folder under a free name, earlier files stay as they
    // were; a link that really lies elsewhere is not taken in. Reopened from
    // the recent list, the robot runs the last sketch.
    void saveInPlaceTakesInNewDrafts_data()
    {
        // The first save already takes the plain name Скетч.kvcircuit, so new drafts of that name
        // get -2 and then -3. The list holds one name per round; the link row adds none because
        // nothing is copied.
        QTest::addColumn<int>("rounds");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one new draft") << 1 << false << QStringList{"Скетч-2.kvcircuit"};
        QTest::newRow("two new drafts in turn") << 2 << false << QStringList{"Скетч-2.kvcircuit", "Скетч-3.kvcircuit"};
        QTest::newRow("link to a file elsewhere") << 1 << true << QStringList{};
    }

    void saveInPlaceTakesInNewDrafts()
    {
        QFETCH(int, rounds);
        QFETCH(bool, link);
        QFETCH(QStringList, files);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        RobotsProbe window(services);
        window.show();
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *page = pageOf(window);
        QVERIFY(page->setSourceFile("sketch.ino", sketchText(20)));
        window.arduinoPage().createRobotSketchProject(false);
        // Placing the first draft makes its robot active; the same id is used through all rounds
        // and after reopening.
        const int robot = window.project().activeRobotId;
        QVERIFY(robot >= 0);
        const QJsonValue pins = window.fieldWorld().robot(robot).value("arduinoPins");
        const QString parent = m_home.filePath("inplace-" + tag);
        const QString target = parent + "/Uno/Uno.kelvaris";
        const QString folder = QFileInfo(target).absolutePath();
        // The only answer scripted in this test. Every later save, the closing and the reopening
        // have to manage without a question.
        prompts.answerText(target);
        QVERIFY(window.MainWindow::project().saveProjectAs());
        // Kept to show at the end that later drafts did not overwrite the first sketch.
        const QByteArray first = readFile(folder + "/Скетч.kvcircuit");
        QVERIFY(!first.isEmpty());

        QString expected = folder + "/Скетч.kvcircuit";
        QString elsewhere;
        for (int round = 1; round <= rounds; ++round) {
            window.arduinoPage().returnToArduino();
            // A new project forgets the draft path. Without that the next request would overwrite
            // the earlier draft, and there would be no new one to take in.
            page->newProject(QString());
            QVERIFY(window.arduinoState().robotSketchDraftPath.isEmpty());
            // Round 1 writes delay 21 and round 2 writes 22, so each draft differs from the first
            // sketch, which has 20.
            QVERIFY(page->setSourceFile("sketch.ino", sketchText(20 + round)));
            if (link) {
                // A sketch link that points out of the application's data.
                elsewhere = m_home.filePath("elsewhere-" + tag + "/Скетч.kvcircuit");
                QDir().mkpath(QFileInfo(elsewhere).absolutePath());
                QString error;
                // Saves the document directly and not through the page, so the page's project
                // stays unsaved, as the checks at the end of the round expect.
                QVERIFY2(page->document().save(elsewhere, &error), qPrintable(error));
                const QString linked =
                    QDir(appDataFilePath("robot-sketch-links/elsewhere-" + tag)).filePath("Скетч.kvcircuit");
                QDir().mkpath(QFileInfo(linked).absolutePath());
                QVERIFY(QFile::link(elsewhere, linked));
                window.arduinoPage().placeRobotSketch(linked, false, {});
                // A link that is not taken in stays bound under its own path, so the save must
                // leave the program path as it is.
                expected = QFileInfo(linked).absoluteFilePath();
            } else {
                window.arduinoPage().createRobotSketchProject(false);
                // Rounds count from 1 and the list from 0: round 2 takes files.at(1),
                // Скетч-3.kvcircuit.
                expected = folder + "/" + files.at(round - 1);
            }
            QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
            const QString draft = window.project().programPaths.value(robot);
            QVERIFY2(link || draft.contains("robot-sketch-links/"), qPrintable(draft));
            // Read before the save, since the save changes the robot's program path and the draft
            // must afterwards still hold these bytes.
            const QByteArray drafted = readFile(draft);
            window.findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
            // Nothing may be left unanswered, and the only request is still the Save As question
            // from before the loop.
            QVERIFY2(prompts.pending() == 0 && prompts.requests().size() == 1, qPrintable(prompts.texts().join("|")));
            QVERIFY(!window.project().projectModified);
            QCOMPARE(window.project().programPaths.value(robot), expected);
            QCOMPARE(readFile(expected), drafted);
            QCOMPARE(readFile(draft), drafted); // the draft stays as it was
            // The circuit page's project is now the taken-in file.
            QCOMPARE(page->filePath(), link ? QString() : expected);
            // In the link row the page never became the project's file, so its edit still counts
            // as unsaved; in the other rows the save has settled it.
            QCOMPARE(page->isModified(), link);
        }
        // Nothing beside the project's folder; in it the first sketch is kept.
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Uno"});
        // The full list of the folder: a draft taken in under a wrong name, or twice, would show
        // up here.
        QStringList listed = QStringList{"Uno.kelvaris", "field-2d.ev3field", "Скетч.kvcircuit"} + files;
        listed.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), listed);
        QCOMPARE(readFile(folder + "/Скетч.kvcircuit"), first);
        if (link) {
            QCOMPARE(readFile(elsewhere), readFile(expected));
            return;
        }
        const QByteArray manifest = readFile(target);
        // The project must not depend on the draft folder or on paths above its own folder.
        QVERIFY2(!manifest.contains("robot-sketch-links") && !manifest.contains("../"), manifest.constData());

        QAction *close = nullptr;
        // This action is found by its visible text, so a change of the wording breaks the search
        // and the check below it.
        for (QAction *action : window.findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Закрыть проект"))
                close = action;
        }
        QVERIFY(close);
        close->trigger();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        auto *recent = window.findChild<QMenu *>(QStringLiteral("recentProjectsMenu"));
        QVERIFY(recent);
        // Emits the menu's signal by name, so that its entries are brought up to date without
        // opening a popup. The actions are read only after this.
        QMetaObject::invokeMethod(recent, "aboutToShow");
        QAction *entry = nullptr;
        for (QAction *action : recent->actions()) {
            // Entries are told apart by the tool tip, which holds the full path with native
            // separators, not by their label.
            if (action->toolTip() == QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(window.project().projectFilePath, QFileInfo(target).absoluteFilePath());
        // The last draft taken in is the robot's program: after two rounds that is
        // Скетч-3.kvcircuit with delay 22, so the manifest followed each save.
        QCOMPARE(window.project().programPaths.value(robot), expected);
        QCOMPARE(programKindKey(window.project().programKinds.value(robot)), QString("ino"));
        QCOMPARE(window.fieldWorld().robot(robot).value("arduinoPins"), pins);
        arduino::CircuitDocument reopened;
        QString error;
        QVERIFY2(arduino::CircuitDocument::load(expected, &reopened, &error), qPrintable(error));
        QCOMPARE(reopened.sources.value("sketch.ino"), sketchText(20 + rounds));
        // Still the single Save As question: the project was saved before it was closed, so
        // neither closing nor reopening asks anything.
        QVERIFY2(prompts.requests().size() == 1, qPrintable(prompts.texts().join("|")));
    }

    void sketchGoesToTheFirstUnoRobot()
    {
        RobotsProbe window(testServices(), nullptr, false);
        QJsonObject scene = World::builtInScene("empty");
        QJsonObject ev3 = World::defaultEv3Robot(0);
        QJsonObject uno = createArduinoUnoRobot(0);
        // Id 3 at position 1 in the list: code that mixed up id and position would bind the sketch
        // to the wrong robot.
        uno.insert("id", 3);
        uno.insert("x", 900);
        uno.insert("y", 900);
        uno.insert("arduinoPins", QJsonObject{{"grip", "D3"}});
        scene.insert("robots", QJsonArray{ev3, uno});
        QString error;
        QVERIFY2(window.fieldWorld().loadScene(scene, &error), qPrintable(error));
        // Selects the EV3 first, so that the change of the picker to 3 further down is really
        // caused by placing the sketch.
        window.run2D().refreshRobotSelector(0);
        QCOMPARE(window.run().robotPicker->currentData().toInt(), 0);
        const QString sketch = writeFile(m_home.filePath("uno/Uno.ino"), sketchText(7).toUtf8());

        // The table passed in says D9 while the robot already has D3. No robot is added, and the
        // pins given are not applied to one that is already on the field.
        window.arduinoPage().placeRobotSketch(sketch, false, QJsonObject{{"grip", "D9"}});
        QCOMPARE(window.fieldWorld().scene().value("robots").toArray().size(), 2);
        QCOMPARE(window.project().programPaths.value(3), QFileInfo(sketch).absoluteFilePath());
        QCOMPARE(window.run().robotPicker->currentData().toInt(), 3);
        // The robot keeps its own pin table.
        QCOMPARE(window.fieldWorld().robot(3).value("arduinoPins").toObject().value("grip").toString(), QString("D3"));
    }

    void fullFieldRefusesTheSketch()
    {
        const Services services = testServices();
        RobotsProbe window(services, nullptr, false);
        // Eight robots, none of them an Uno, so there is neither a robot to reuse nor room for a
        // new one.
        window.placeRobots({0, 1, 2, 3, 4, 5, 6, 7});
        const QString sketch = writeFile(m_home.filePath("full/Full.ino"), sketchText(8).toUtf8());
        window.arduinoPage().placeRobotSketch(sketch, false, {});
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("2D-модель"));
        QCOMPARE(prompts.requests().first().text, QString("Освободи место для Arduino Uno на поле."));
        QCOMPARE(window.fieldWorld().scene().value("robots").toArray().size(), 8);
        QCOMPARE(unoRobots(window.fieldWorld()), 0);
        // A refused sketch must not leave a binding behind on one of the other robots either.
        QVERIFY(window.project().programPaths.isEmpty()
                || !window.project().programPaths.values().contains(QFileInfo(sketch).absoluteFilePath()));
    }

    void unresolvableSketchIsReported()
    {
        const Services services = testServices();
        RobotsProbe window(services, nullptr, false);
        // The circuit file does not exist. Its failure has to be reported once and must stop the
        // placing before a robot is added to the field.
        window.arduinoPage().placeRobotSketch(m_home.filePath("nowhere/Broken.kvcircuit"), false, {});
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Программа Arduino"));
        QCOMPARE(unoRobots(window.fieldWorld()), 0);
    }

    void relativeBindingIsFound()
    {
        RobotsProbe window(testServices(), nullptr, false);
        QJsonObject scene = World::builtInScene("empty");
        QJsonObject uno = createArduinoUnoRobot(0);
        uno.insert("id", 2);
        scene.insert("robots", QJsonArray{uno});
        QVERIFY(window.fieldWorld().loadScene(scene));
        const QString absolute = writeFile(m_home.filePath("rel/Rel.ino"), sketchText(9).toUtf8());
        // Stored relative to the current directory, as a project may hold it, while the searches
        // below get the absolute path; both must be brought to one form before they are compared.
        window.project().programPaths.insert(2, QDir::current().relativeFilePath(absolute));
        QCOMPARE(window.arduinoPage().robotForSketch(absolute), 2);
        // The circuit search goes by the bound path as well, so it finds the robot here even
        // though the file is an .ino.
        QCOMPARE(window.arduinoPage().robotForCircuit(absolute), 2);
        // An empty path is no sketch and must not match anything.
        QCOMPARE(window.arduinoPage().robotForSketch(QString()), -1);
    }

    void robotCircuitOpen_data()
    {
        // The circuit counts as open when the robot's source is the page's project: its file once
        // it is saved, the draft path before that.
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("sourceIsProject");
        QTest::addColumn<bool>("open");
        QTest::newRow("unsaved, draft is the source") << false << true << true;
        QTest::newRow("unsaved, another source") << false << false << false;
        QTest::newRow("saved, file is the source") << true << true << true;
        QTest::newRow("saved, another source") << true << false << false;
    }

    void robotCircuitOpen()
    {
        QFETCH(bool, saved);
        QFETCH(bool, sourceIsProject);
        QFETCH(bool, open);
        RobotsProbe window(testServices(), nullptr, false);
        QVERIFY(!window.arduinoPage().isRobotCircuitOpen());
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        ArduinoState &state = window.arduinoState();
        // The page is open now, but it has neither a file nor a draft. Two empty paths must not be
        // taken for a match.
        QVERIFY(!window.arduinoPage().isRobotCircuitOpen());
        // Named after the data row, so each row has its own path. In the unsaved rows the file is
        // never written; the answer depends on the paths alone.
        const QString file = m_home.filePath(QString("open/%1.kvcircuit").arg(QTest::currentDataTag()));
        QDir().mkpath(QFileInfo(file).path());
        if (saved) {
            QString error;
            QVERIFY2(pageOf(window)->saveProjectTo(file, &error), qPrintable(error));
        }
        // A saved project gets no draft path, so a match in those rows can only come from the
        // page's own file.
        state.robotSketchDraftPath = saved ? QString() : file;
        state.robotSketchSource3D =
            sourceIsProject ? QFileInfo(file).absoluteFilePath() : m_home.filePath("x.kvcircuit");
        QCOMPARE(window.arduinoPage().isRobotCircuitOpen(), open);
    }
};

QTEST_MAIN(ArduinoRobotsTest)
#include "tst_ArduinoRobots.moc"
