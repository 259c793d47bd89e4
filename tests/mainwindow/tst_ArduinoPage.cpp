// The Arduino circuits page in the real window: entry points and save
// prompts, the menu swap with its guarded shortcuts, the menu entries'
// enabling rules and the command dock.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "projects/ProjectBundle.h"
#include "core/Prompts.h"
#include "editor/CommandDocks.h"
#include "mainwindow/ArduinoCommandTree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace studio;
using namespace studio::ArduinoCommandTree;

namespace {

// Inherits the constructors, so a test builds the probe just as it would the main window. The two
// accessors return references to the live state objects, which lets a test plant a situation by
// assignment and read the result after a command without taking a new copy.
class ArduinoProbe : public MainWindow
{
public:
    using MainWindow::MainWindow;
    ArduinoState &arduinoState() { return arduinoPage().state(); }
    // Hides the base class's project(), which returns the object that owns the state. The
    // qualified call inside avoids endless recursion. A test that needs the owner itself, for
    // instance to call newCircuitProject() or writeBundle(), has to write
    // window.MainWindow::project().
    ProjectState &project() { return MainWindow::project().state(); }
};

// Finds the page by its object name and returns null when the window has no such child. Several
// callers dereference the result at once, so they first call openArduinoWorkspace().
arduino::CircuitWorkspace *pageOf(QWidget &window)
{
    return window.findChild<arduino::CircuitWorkspace *>(QStringLiteral("arduinoCircuitsWorkspace"));
}

// Searches the window's whole object tree, the page's descendants included, and returns null for
// an unknown name. Use pageAction() when the page's own action is wanted and not the menu entry
// that drives it.
QAction *action(QWidget &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

QAction *pageAction(QWidget &window, const char *name)
{
    auto *page = pageOf(window);
    return page ? page->findChild<QAction *>(QLatin1String(name)) : nullptr;
}

// Index 0 is the code section and index 1 the assembly section, which entriesFollowThePageTab
// confirms through isCodePageActive(). The page must exist before the call.
void showSection(QWidget &window, int index)
{
    pageOf(window)->findChild<QTabWidget *>(QStringLiteral("arduinoSectionTabs"))->setCurrentIndex(index);
}

// The main window's own actions on a key (not Arduino entries, not inside the page).
QList<QAction *> mainActionsOn(QWidget &window, const QKeySequence &key)
{
    // The property is the one filter: an action without it yields an invalid variant, which reads
    // as false, so it counts as a main action. Just the primary shortcut is compared, because
    // shortcut() returns the first of several.
    QList<QAction *> found;
    for (QAction *a : window.findChildren<QAction *>()) {
        if (a->shortcut() == key && !a->property("arduinoUiAction").toBool())
            found.append(a);
    }
    return found;
}

// Looks through nested items too and also finds hidden or collapsed ones, so a non-null result
// says nothing about visibility. The match is exact: "Servo" does not find "Servo()". The pointer
// is good until the tree is rebuilt; look the item up again after that.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &label)
{
    const auto items = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// The selection is a bit mask written as a decimal number. modelButtons calls this before it
// creates the services and the window, so that both start with the selection in place; cleanup()
// deletes the file again.
void writeComponents(const QString &home, unsigned selected)
{
    QFile ini(home + "/Kelvaris.install.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Components]\nSchema=2\nSelected=" + QByteArray::number(selected) + "\n");
}

} // namespace

// Each test builds its own services and window, so prompts, documents and page state start fresh.
// What outlives a test is the home directory and the application settings, and a test that changes
// those has to put them back.
class ArduinoPageTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Runs once, before the first test, and points the application at the temporary home. The
    // marker files are created empty, so their presence is all they offer. mkpath() comes first
    // because opening a file for writing does not create its directories.
    void initTestCase()
    {
        useTestHome(m_home.path(), "KelvarisArduinoPage");
        // The installation's markers of the Arduino and 3D components.
        for (const char *marker : {"arduino-sdk/KELVARIS_BUNDLED_SDK.json", "resources/simulator3d/index.html"}) {
            const QString path = m_home.filePath(QLatin1String(marker));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // Qt Test calls this after each test function and after each data row, also when a check
    // failed. One row's component selection therefore does not reach the next. With no file there,
    // remove() just returns false, which is ignored.
    void cleanup() { QFile::remove(m_home.filePath("Kelvaris.install.ini")); }

    // Follows F5 and F7 through a full visit: the main window's actions on these keys are switched
    // off while the page is shown, the page's own actions receive the keys, and leaving restores
    // the earlier state.
    void functionKeysReachThePage()
    {
        const Services services = testServices();
        ArduinoProbe window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Collected before the page is opened, so that the snapshot below holds the state to be
        // restored. The F7 list must not be empty, since its first action is used later; the F5
        // list may be.
        const QList<QAction *> mainF5 = mainActionsOn(window, QKeySequence(Qt::Key_F5));
        const QList<QAction *> mainF7 = mainActionsOn(window, QKeySequence(Qt::Key_F7));
        QVERIFY(!mainF7.isEmpty());
        QList<QAction *> guarded = mainF5 + mainF7;
        QMap<QAction *, bool> before;
        // The earlier state is kept per action because some may be disabled already. On the way
        // back each must return to its own value, not simply become enabled.
        for (QAction *a : guarded)
            before.insert(a, a->isEnabled());

        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *page = pageOf(window);
        QVERIFY(page);
        QCOMPARE(window.centralStack()->currentWidget(), page);
        QCOMPARE(window.windowTitle(), QString("Arduino — схемы · Kelvaris"));
        QVERIFY(window.menuBar()->isVisible());
        QVERIFY(window.findChild<QMenu *>("arduinoProgramMenu")->menuAction()->isVisible());
        for (QAction *a : guarded)
            QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        // Other code enabling a guarded action on the page is held off until the page is left.
        QAction *compile = mainF7.first();
        // The request to enable is undone at once while the page is shown, yet it must not be
        // lost: after the return to the home page the same action is checked to be enabled.
        compile->setEnabled(true);
        QVERIFY(!compile->isEnabled());

        // The spies watch the page's actions, so a count of 1 proves that the key got through to
        // the page. The window is made active first because Qt delivers window shortcuts in the
        // active window.
        QSignalSpy simulate(pageAction(window, "circuitSimulate"), &QAction::triggered);
        QSignalSpy check(pageAction(window, "arduinoCompile"), &QAction::triggered);
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_F7);
        QCOMPARE(check.count(), 1);
        QTest::keyClick(&window, Qt::Key_F5);
        QCOMPARE(simulate.count(), 1);
        // The count is compared again after F5 to show that this key started the simulation alone:
        // a value of 2 would mean it had run the check as well.
        QCOMPARE(check.count(), 1);

        action(window, "arduinoHomeMenu")->trigger();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
        QVERIFY(!window.findChild<QMenu *>("arduinoProgramMenu")->menuAction()->isVisible());
        QVERIFY(compile->isEnabled());
        for (QAction *a : guarded)
            QCOMPARE(a->isEnabled(), before.value(a));
    }

    // The Arduino project menu must hold the window's own action objects, not look-alikes with the
    // same name: contains() compares pointers. Since they are shared, the page's guarding of
    // shortcuts must leave them enabled.
    void sharedProjectActionsStayEnabled()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        QMenu *project = window.findChild<QMenu *>("arduinoProjectMenu");
        QVERIFY(project);
        for (const char *name : {"mainSaveAction", "mainSaveAsAction", "mainQuitAction"}) {
            QAction *shared = action(window, name);
            QVERIFY2(shared, name);
            QVERIFY2(project->actions().contains(shared), name);
            QVERIFY2(shared->isEnabled(), name);
        }
    }

    // Leaves a modified circuit, goes home and opens the page again with an empty path. That has
    // to bring back the same page with no question at all, because nothing is being replaced.
    void showingThePageNeverAsks()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        QVERIFY(pageOf(window)->setSourceFile("sketch.ino", "void setup() {}\nvoid loop() { delay(1); }\n"));
        QVERIFY(pageOf(window)->isModified());
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        QCOMPARE(window.centralStack()->currentWidget(), pageOf(window));
        QVERIFY(testPrompts(services).requests().isEmpty());
    }

    // The page's recent projects submenu is the project's, and a new circuit
    // project leaves the open project behind.
    void theCircuitPageAsksTheProject_data()
    {
        // The first column holds paths below the recent directory, the second the menu texts
        // expected for them: the file name without folder and suffix, so "first/Garden.kelvaris"
        // is listed as "Garden". An empty list still gives one entry, the placeholder text.
        QTest::addColumn<QStringList>("recent");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("no recent project") << QStringList{} << QStringList{"Нет недавних проектов"};
        QTest::newRow("two recent projects")
            << QStringList{"first/Garden.kelvaris", "second/Maze.kelvaris"} << QStringList{"Garden", "Maze"};
    }
    void theCircuitPageAsksTheProject()
    {
        QFETCH(QStringList, recent);
        QFETCH(QStringList, listed);
        QStringList paths;
        for (const QString &name : recent) {
            // The files exist but are empty, so the names shown in the menu can come just from
            // their paths.
            const QString path = m_home.filePath("recent/" + name);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            paths.append(path);
        }
        // Written before the window is built. Settings are shared by the tests of this process,
        // and a failing check returns early, so the removal hangs on a scope guard and not on a
        // line at the end.
        QSettings().setValue("projects/recent", paths);
        const auto forget = qScopeGuard([] { QSettings().remove("projects/recent"); });
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        // An open project is imitated by filling in the state; nothing is written at that path.
        // The three values are what newArduinoProject() must reset.
        window.project().projectFilePath = m_home.filePath("open/Open.kelvaris");
        window.project().projectFolder = m_home.filePath("open");
        window.project().projectOpen = true;

        window.arduinoPage().newArduinoProject("uno");
        QVERIFY(window.project().projectFilePath.isEmpty());
        QVERIFY(window.project().projectFolder.isEmpty());
        QVERIFY(!window.project().projectOpen);
        auto *menu = window.findChild<QMenu *>("arduinoRecentProjectsMenu");
        QVERIFY(menu);
        // The signal is emitted by hand to let the menu refresh its entries, as it would just
        // before being shown, without opening a popup that would wait for input.
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction *entry : menu->actions())
            texts.append(entry->text());
        QCOMPARE(texts, listed);
    }

    // Each row scripts the answers in the order of the prompts: the robot project is asked about
    // first, then the circuit. A circuit answer of 0 means that the second prompt must not appear,
    // because the cancel in the first one ends the command.
    void newProjectAsksBothPrompts_data()
    {
        QTest::addColumn<int>("robotAnswer");
        QTest::addColumn<int>("circuitAnswer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("robot project cancelled") << int(Prompts::Cancel) << 0 << 1 << false;
        QTest::newRow("circuit project cancelled") << int(Prompts::Discard) << int(Prompts::Cancel) << 2 << false;
        QTest::newRow("both discarded") << int(Prompts::Discard) << int(Prompts::Discard) << 2 << true;
    }

    void newProjectAsksBothPrompts()
    {
        QFETCH(int, robotAnswer);
        QFETCH(int, circuitAnswer);
        QFETCH(int, questions);
        QFETCH(bool, replaced);
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        // Both documents have to be dirty for both prompts to have a reason: the edited sketch
        // marks the circuit, and the flag below marks the robot project. The text also serves to
        // tell whether the circuit was replaced.
        const QString edited = "void setup() {}\nvoid loop() { delay(7); }\n";
        QVERIFY(pageOf(window)->setSourceFile("sketch.ino", edited));
        window.project().projectModified = true;
        // Starting from another page gives the last check its meaning: the circuit page becomes
        // current again if and only if the replacement went through.
        window.centralStack()->setCurrentIndex(MainWindow::WorkspacePage);
        ScriptedPrompts &prompts = testPrompts(services);
        prompts.answerButton(Prompts::Button(robotAnswer));
        // Queued only when a second prompt is expected, so that no answer is left over in the row
        // that is cancelled at the first one.
        if (circuitAnswer)
            prompts.answerButton(Prompts::Button(circuitAnswer));

        window.MainWindow::project().newCircuitProject("uno");
        QCOMPARE(prompts.requests().size(), questions);
        QCOMPARE(prompts.requests().first().title, QString("Несохранённая работа"));
        if (questions > 1) {
            const Prompts::Request &circuit = prompts.requests().at(1);
            QCOMPARE(circuit.title, QString("Проект Arduino"));
            QCOMPARE(circuit.text, QString("Сохранить изменения схемы и программы?"));
            QCOMPARE(circuit.icon, Prompts::Icon::Question);
            QCOMPARE(circuit.buttons, Prompts::Buttons(Prompts::Save | Prompts::Discard | Prompts::Cancel));
        }
        const QString text = pageOf(window)->document().sources.value("sketch.ino");
        // Both comparisons cover success and refusal in one line. With both discarded, replaced is
        // true, so the text must differ from the edit and the page must be shown; after a cancel
        // the edit stays and the page remains in the background.
        QCOMPARE(text == edited, !replaced);
        QCOMPARE(window.centralStack()->currentWidget() == pageOf(window), replaced);
    }

    // The hint columns name the component whose installation hint is expected as the tool tip. For
    // the 3D button a lacking 3D component outranks a lacking Uno: Nano alone gives the 3D hint,
    // Nano with 3D gives the Uno hint.
    void modelButtons_data()
    {
        QTest::addColumn<unsigned>("selected");
        QTest::addColumn<bool>("waterFlag");
        QTest::addColumn<bool>("visible2D");
        QTest::addColumn<bool>("enabled2D");
        QTest::addColumn<unsigned>("hint2D"); // 0: no tool tip
        QTest::addColumn<bool>("enabled3D");
        QTest::addColumn<unsigned>("hint3D");
        const unsigned uno = ComponentArduinoUno, nano = ComponentArduinoNano, sim = ComponentSimulation3DGroup,
                       water = ComponentWaterRobots;
        QTest::newRow("Uno and 3D") << (uno | sim) << false << true << true << 0u << true << 0u;
        QTest::newRow("Nano only with 3D") << (nano | sim) << false << true << false << uno << false << uno;
        QTest::newRow("Nano only, no 3D") << nano << false << true << false << uno << false << sim;
        // The 2D button is hidden here, but its enabled state and tool tip are still compared, so
        // they must be kept up to date while it is out of sight. The next row shows that the water
        // flag alone changes nothing.
        QTest::newRow("water robots alone") << water << true << false << false << uno << true << 0u;
        QTest::newRow("water flag, no water component") << (uno | sim) << true << true << true << 0u << true << 0u;
    }

    void modelButtons()
    {
        QFETCH(unsigned, selected);
        QFETCH(bool, waterFlag);
        QFETCH(bool, visible2D);
        QFETCH(bool, enabled2D);
        QFETCH(unsigned, hint2D);
        QFETCH(bool, enabled3D);
        QFETCH(unsigned, hint3D);
        writeComponents(m_home.path(), selected);
        const Services services = testServices();
        ArduinoProbe window(services);
        window.show();
        window.arduinoPage().openArduinoWorkspace(QString(), waterFlag ? 1 : 0);
        auto *page = pageOf(window);
        QVERIFY(page);
        QCOMPARE(window.centralStack()->currentWidget(), page);
        auto *to2D = page->findChild<QWidget *>("arduinoCodeTo2D");
        auto *to3D = page->findChild<QWidget *>("arduinoCodeTo3D");
        QVERIFY(to2D && to3D);
        // isVisibleTo() asks whether the button would show if the page did, so the answer does not
        // hang on the state of the windows above it.
        QCOMPARE(to2D->isVisibleTo(page), visible2D);
        QCOMPARE(to2D->isEnabled(), enabled2D);
        QCOMPARE(to2D->toolTip(), hint2D ? componentInstallHint(hint2D) : QString());
        QCOMPARE(to3D->isEnabled(), enabled3D);
        QCOMPARE(to3D->toolTip(), hint3D ? componentInstallHint(hint3D) : QString());
    }

    // Save and Save As on the circuit or schematic page save that page's
    // document, in place once it has a file; the window's project is left alone.
    void saveGoesToTheShownPage_data()
    {
        QTest::addColumn<bool>("schematic");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("circuit") << false << "Сохранить проект Arduino"
                                 << ".kvcircuit";
        QTest::newRow("schematic") << true << "Сохранить принципиальную схему"
                                   << ".kvschematic";
    }
    // Goes through first save, repeated save and Save As with one script for both kinds of page.
    // The project file path of the window must still be empty at the end.
    void saveGoesToTheShownPage()
    {
        QFETCH(bool, schematic);
        QFETCH(QString, title);
        QFETCH(QString, suffix);
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        if (schematic)
            window.arduinoPage().showSchematicEditor(QString());
        else
            window.arduinoPage().openArduinoWorkspace(QString(), 0);
        // Both pages sit above WorkspacePage in the stack, so this one check confirms for either
        // row that the save actions will act on a circuit or schematic page.
        QVERIFY(window.centralStack()->currentIndex() > MainWindow::WorkspacePage);
        ScriptedPrompts &prompts = testPrompts(services);
        QTemporaryDir dir;
        const QString first = dir.filePath("first" + suffix);
        prompts.answerText(first);
        action(window, "mainSaveAction")->trigger();
        QVERIFY(QFileInfo(first).isFile());
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, title);
        // Deleting the file makes the second save observable: it can only exist again if it was
        // written anew. The request count staying at 1 shows that the known path was used without
        // asking.
        QFile::remove(first);
        action(window, "mainSaveAction")->trigger();
        QVERIFY(QFileInfo(first).isFile());
        QCOMPARE(prompts.requests().size(), 1);

        const QString second = dir.filePath("second" + suffix);
        prompts.answerText(second);
        // Save As must ask although the document has a path by now, hence the second request. Its
        // title only has to begin with the expected one, which leaves room for an addition.
        action(window, "mainSaveProjectAsAction")->trigger();
        QVERIFY(QFileInfo(second).isFile());
        QCOMPARE(prompts.requests().size(), 2);
        QVERIFY(prompts.requests().last().title.startsWith(title));
        // entryList() sorts by name, so the order of the expected list is fixed. The exact
        // comparison also rules out stray files next to the two documents.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"first" + suffix, "second" + suffix}));
        QVERIFY(window.project().projectFilePath.isEmpty());
        // Nothing may be left in the queue: a remaining answer would mean that an expected prompt
        // was not shown.
        QCOMPARE(prompts.unanswered(), 0);
    }

    // A bundle holds the circuit project as the open page has it, unsaved
    // edits included, not the file on disk; a closed circuit goes as stored.
    void aBundleTakesTheOpenCircuit_data()
    {
        QTest::addColumn<bool>("openInThePage");
        QTest::newRow("open with edits") << true;
        QTest::newRow("not open") << false;
    }
    // Writes a circuit to disk, optionally opens and edits it, bundles the project and unpacks it
    // again. The comparison is made on the unpacked file, so it covers writing and reading the
    // bundle together.
    void aBundleTakesTheOpenCircuit()
    {
        QFETCH(bool, openInThePage);
        QTemporaryDir dir;
        const QString board = dir.filePath("board.kvcircuit");
        {
            // A workspace of its own, without a main window, produces a genuine stored circuit.
            // The block destroys it before the window under test exists, so the two share nothing
            // but the file.
            arduino::CircuitWorkspace stored;
            stored.newProject(QStringLiteral("mega"));
            QString error;
            QVERIFY2(stored.saveProjectTo(board, &error), qPrintable(error));
        }
        QFile disk(board);
        QVERIFY(disk.open(QIODevice::ReadOnly));
        // Parsed objects are compared, not bytes, so indentation and key order in the files play
        // no part.
        const QJsonObject onDisk = QJsonDocument::fromJson(disk.readAll()).object();
        disk.close();

        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        QJsonObject expected = onDisk;
        if (openInThePage) {
            window.arduinoPage().openArduinoWorkspace(board, 0);
            arduino::CircuitWorkspace *page = pageOf(window);
            QVERIFY(page);
            QVERIFY(!page->addComponent(QStringLiteral("led"), QPointF(200, 0)).isEmpty());
            QVERIFY(page->isModified());
            // Taken from the page after the edit. The check below makes sure that it differs from
            // the stored version; if they were equal, the final comparison could not tell which of
            // the two had been packed.
            expected = page->document().toJson();
            QVERIFY(expected != onDisk);
        }
        window.project().projectFolder = dir.path();
        // The project lists the circuit by its full path, while the bundle's record is expected to
        // name it relative to the project folder, as "board.kvcircuit".
        window.project().projectFiles = QStringList{board};
        QString error;
        QVERIFY2(window.MainWindow::project().writeBundle(dir.filePath("out.kelvaris"), &error), qPrintable(error));
        QTemporaryDir unpacked;
        QJsonObject record;
        QVERIFY2(readProjectBundle(dir.filePath("out.kelvaris"), unpacked.path(), &record, &error), qPrintable(error));
        QFile packed(unpacked.filePath("board.kvcircuit"));
        QVERIFY(packed.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(packed.readAll()).object(), expected);
        QCOMPARE(record.value("files").toArray(), QJsonArray{"board.kvcircuit"});
    }

    // The user agrees to discard the changes, yet the new file cannot be read. The old circuit
    // must survive, so it may be given up only after the new one has loaded.
    void failedOpenKeepsTheProject()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        const QString kept = "void setup() {}\nvoid loop() { delay(3); }\n";
        QVERIFY(pageOf(window)->setSourceFile("sketch.ino", kept));
        // Going home first lets the test see that a failed open does not switch to the circuit
        // page either.
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        QFile broken(m_home.filePath("broken.kvcircuit"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{ not a circuit");
        broken.close();
        ScriptedPrompts &prompts = testPrompts(services);
        // Answers the question about unsaved changes, request 0. Request 1 is the warning about
        // the unreadable file, which is why exactly two are expected.
        prompts.answerButton(Prompts::Discard);

        window.arduinoPage().openArduinoWorkspace(broken.fileName(), 0);
        QCOMPARE(prompts.requests().size(), 2);
        QCOMPARE(prompts.requests().at(1).title, QString("Открытие проекта Arduino"));
        QCOMPARE(prompts.requests().at(1).icon, Prompts::Icon::Warning);
        QVERIFY(!prompts.requests().at(1).text.isEmpty());
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(pageOf(window)->document().sources.value("sketch.ino"), kept);
    }

    void closeRequestGoesHomeAndReplacementClearsTheLink()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        ArduinoState &state = window.arduinoState();
        // Each field gets a value other than its default, so that clearing can be seen. The paths
        // are plain strings here; no such files are created.
        state.robotSketchDraftPath = "/tmp/draft.kvcircuit";
        state.robotSketchSource3D = "/tmp/a.kvcircuit";
        state.robotSketchRobot3D = "r1";
        state.robotSketchPins = QJsonObject{{"grip", "D9"}};
        state.robotSketchWater = true;
        // The page's signal is emitted directly, which tests the window's reaction alone. The
        // state is held by reference, so the checks below read the values as the handler left
        // them.
        emit pageOf(window)->circuitDocumentReplaced();
        QVERIFY(state.robotSketchDraftPath.isEmpty());
        QVERIFY(state.robotSketchSource3D.isEmpty());
        QVERIFY(state.robotSketchRobot3D.isEmpty());
        QVERIFY(state.robotSketchPins.isEmpty());
        QVERIFY(!state.robotSketchWater);

        emit pageOf(window)->closeRequested();
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
        QVERIFY(!state.arduinoUiActive);
        QVERIFY(!window.findChild<QMenu *>("arduinoProjectMenu")->menuAction()->isVisible());
    }

    void entriesFollowThePageTab_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("onCode");     // may be enabled on the code page
        QTest::addColumn<bool>("onAssembly"); // may be enabled on the assembly page
        // The rows fall into three groups: assembly only, code only, and both. A true value grants
        // permission, not a guarantee, because the entry also depends on the action it stands for.
        for (const char *name : {"circuitRotateMenu", "circuitCopyMenu", "circuitDeleteMenu", "circuitFitMenu",
                                 "physicalBreadboardContactsMenu"})
            QTest::newRow(name) << QString(name) << false << true;
        for (const char *name : {"arduinoCutMenu", "arduinoFindMenu", "arduinoReplaceMenu", "arduinoDevicesPortsMenu"})
            QTest::newRow(name) << QString(name) << true << false;
        for (const char *name : {"arduinoCompileMenu", "arduinoCopyMenu", "arduinoHomeMenu", "arduinoCodePageMenu",
                                 "circuitToggleOutputMenu"})
            QTest::newRow(name) << QString(name) << true << true;
    }

    void entriesFollowThePageTab()
    {
        QFETCH(QString, entry);
        QFETCH(bool, onCode);
        QFETCH(bool, onAssembly);
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        QAction *a = window.findChild<QAction *>(entry);
        QVERIFY(a);
        const QString target = a->property("arduinoTargetAction").toString();
        // Evaluated anew at each check, since the target's state may change with the tab. An entry
        // without a target counts as available; one whose named target cannot be found counts as
        // unavailable and so must be disabled.
        const auto targetEnabled = [&] {
            QAction *t = target.isEmpty() ? nullptr : pageOf(window)->findChild<QAction *>(target);
            return target.isEmpty() || (t && t->isEnabled());
        };
        showSection(window, 0);
        QVERIFY(pageOf(window)->isCodePageActive());
        // For circuitRotateMenu, onCode is false, so the entry must be off here whatever its
        // target says. On the assembly tab it must match the target exactly, enabled or not.
        QCOMPARE(a->isEnabled(), onCode && targetEnabled());
        showSection(window, 1);
        QVERIFY(!pageOf(window)->isCodePageActive());
        QCOMPARE(a->isEnabled(), onAssembly && targetEnabled());
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        QVERIFY(!a->isEnabled());
    }

    void checkableMirrorKeepsStep()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        // The assembly section has to be shown first: the entry is disabled on the code tab, and
        // trigger() does nothing on a disabled action.
        showSection(window, 1);
        QAction *target = pageAction(window, "physicalBreadboardContacts");
        QAction *mirror = action(window, "physicalBreadboardContactsMenu");
        QVERIFY(target && mirror);
        QVERIFY(target->isCheckable() && mirror->isCheckable());
        const bool start = target->isChecked();
        // Tests the link in both directions. If the target starts checked, triggering the entry
        // unchecks both, and triggering the target then checks both again; a one-way link would
        // fail one of the two halves.
        mirror->trigger();
        QCOMPARE(target->isChecked(), !start);
        QCOMPARE(mirror->isChecked(), !start);
        target->trigger();
        QCOMPARE(mirror->isChecked(), start);
    }

    void copyFollowsThePage()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        showSection(window, 0);
        auto *sources = pageOf(window)->findChild<QTabWidget *>("arduinoSources");
        auto *editor = qobject_cast<QPlainTextEdit *>(sources->currentWidget());
        QVERIFY(editor);
        editor->setPlainText("pinMode(13, OUTPUT);");
        editor->selectAll();
        // Emptied just before the command, so the text found afterwards can only have been put
        // there by the copy entry.
        QApplication::clipboard()->clear();
        action(window, "arduinoCopyMenu")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString("pinMode(13, OUTPUT);"));
    }

    void theTreeFromTheReference()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *tree = window.findChild<QTreeWidget *>("arduinoCommandsTree");
        auto *tabs = window.findChild<QTabBar *>("arduinoCommandTabs");
        QVERIFY(tree && tabs);
        // The window itself is not shown in this test, so isVisible() would be false;
        // isVisibleTo() leaves the window's own state out.
        QVERIFY(window.findChild<QDockWidget *>("arduinoCommandsDock")->isVisibleTo(&window));
        // First build: the basic groups open, the templates and the libraries closed.
        QTreeWidgetItem *digital = findItem(tree, "Цифровые входы и выходы");
        QVERIFY(digital && digital->isExpanded());
        QVERIFY(findItem(tree, "digitalWrite()"));
        QTreeWidgetItem *templates = findItem(tree, "Циклы и условия");
        QVERIFY(templates && !templates->isExpanded() && !templates->isHidden());
        QTreeWidgetItem *servo = findItem(tree, "Servo");
        QVERIFY(servo && servo->childCount() > 1);
        QVERIFY(!servo->isExpanded());
        QVERIFY(servo->isHidden()); // libraries live on the second tab
        QCOMPARE(servo->child(0)->text(0), QString("Подключить Servo"));
        QCOMPARE(servo->child(1)->text(0), QString("Servo()"));

        tabs->setCurrentIndex(1);
        QVERIFY(!servo->isHidden());
        QVERIFY(digital->isHidden());
        // Opened by hand to see that a rebuild keeps the choice. The item is looked up again after
        // the signal because a rebuild may delete the old items, and earlier pointers such as
        // digital must not be used from there on.
        servo->setExpanded(true);
        emit pageOf(window)->commandCatalogChanged();
        QTreeWidgetItem *rebuilt = findItem(tree, "Servo");
        QVERIFY(rebuilt && rebuilt->isExpanded());

        // Basic mode: only the essential commands and templates, no library tab.
        window.findChild<QPushButton *>("arduinoCommandScope")->setChecked(false);
        // The library tab was current when basic mode was switched on, so the tree has to go back
        // to the first tab as well as disable the second.
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!tabs->isTabEnabled(1));
        QVERIFY(!findItem(tree, "Цифровые входы и выходы")->isHidden());
        auto *search = window.findChild<QLineEdit *>("arduinoCommandSearch");
        search->setText("attach");
        // A text only a library command holds moves the search to the library tab.
        QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 1, 60000);
        // A search hit enables the library tab even in basic mode, where it was disabled a few
        // lines above.
        QVERIFY(tabs->isTabEnabled(1));
        QTreeWidgetItem *attach = findItem(tree, "Servo.attach()");
        QVERIFY(attach && !attach->isHidden());
        QVERIFY(findItem(tree, "Servo.write()")->isHidden());
        // A word of a parameter's text finds its command ("пауза в миллисекундах").
        search->setText("пауза");
        QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 0, 60000);
        // The item is looked up on every poll, because the filter may act between two attempts.
        // Testing for null first keeps a lookup without a match from being dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT(findItem(tree, "delay()") && !findItem(tree, "delay()")->isHidden(), 60000);
        QVERIFY(findItem(tree, "millis()")->isHidden());
    }

    // The real dock, over the shipped reference, lists every library of the
    // command table with its include entry and every command it lists.
    void everyLibraryWithItsCommands()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *tree = window.findChild<QTreeWidget *>("arduinoCommandsTree");
        QVERIFY(tree);
        QMap<QString, QTreeWidgetItem *> libraries;
        // Library groups are told apart from the other top-level items by the marker stored in
        // their data, not by their text, so a new kind of group does not disturb the comparison.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = tree->topLevelItem(i);
            if (item->data(0, Qt::UserRole + 64).toString() == librariesMarker())
                libraries.insert(item->text(0), item);
        }
        const QMap<QString, QStringList> &table = arduinoLibraryCommandTable();
        // A fixed count, to be changed along with the table. QMap returns its keys sorted, so the
        // two key lists below can be compared directly, whatever the order in the tree.
        QCOMPARE(table.size(), 30);
        QCOMPARE(libraries.keys(), table.keys());
        for (auto it = table.begin(); it != table.end(); ++it) {
            QTreeWidgetItem *library = libraries.value(it.key());
            QCOMPARE(library->childCount(), 1 + it.value().size());
            QCOMPARE(library->child(0)->text(0), QStringLiteral("Подключить ") + it.key());
            // The include entry takes child 0, so command k sits at child k + 1: a library with
            // three commands has four children, the last command being child 3. A label may carry
            // "()" or not, and both forms are accepted.
            for (int k = 0; k < it.value().size(); ++k) {
                const QString label = library->child(k + 1)->text(0);
                QVERIFY2(label == it.value().at(k) || label == it.value().at(k) + QStringLiteral("()"),
                         qPrintable(it.key() + QStringLiteral(": ") + label));
            }
        }
    }

    void clickInsertsOrShowsHelp()
    {
        const Services services = testServices();
        ArduinoProbe window(services, nullptr, false);
        window.show();
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *tree = window.findChild<QTreeWidget *>("arduinoCommandsTree");
        auto *editor =
            qobject_cast<QPlainTextEdit *>(pageOf(window)->findChild<QTabWidget *>("arduinoSources")->currentWidget());
        QVERIFY(editor);
        editor->setPlainText(QString());
        QTreeWidgetItem *item = findItem(tree, "pinMode()");
        QVERIFY(item);
        QAction *help = action(window, "arduinoSelectedCommandHelpMenu");
        QVERIFY(!help->isEnabled());
        // Emitting the signal runs the click handler without a mouse and without making the item
        // current, which is why the help entry is tested separately after setCurrentItem().
        emit tree->itemClicked(item, 0);
        QVERIFY2(editor->toPlainText().contains("pinMode("), qPrintable(editor->toPlainText()));
        // The inserted text must be ready to use, with the snippet's placeholder marks already
        // replaced.
        QVERIFY(!editor->toPlainText().contains("${"));

        tree->setCurrentItem(item);
        QVERIFY(help->isEnabled());
        help->trigger();
        QVERIFY(CommandBrowser::isHelpVisible(&window));
        const QString before = editor->toPlainText();
        // With the help open, a click on a command must leave the editor as it is.
        emit tree->itemClicked(findItem(tree, "digitalRead()"), 0);
        QCOMPARE(editor->toPlainText(), before);

        // A search that hides the current item leaves no command to ask about.
        window.findChild<QLineEdit *>("arduinoCommandSearch")->setText("millis");
        // Applies the filter at once, so this test need not wait for the search field to take
        // effect, as the QTRY checks in theTreeFromTheReference do.
        window.arduinoPage().filterArduinoCommands();
        QVERIFY(!tree->currentItem());
        QVERIFY(!help->isEnabled());

        // Leaving the page closes the help.
        window.centralStack()->setCurrentIndex(MainWindow::HomePage);
        QVERIFY(!CommandBrowser::isHelpVisible(&window));
    }

    void pageShotWithTheDock()
    {
        const Services services = testServices();
        ArduinoProbe window(services);
        window.resize(1300, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        auto *tree = window.findChild<QTreeWidget *>("arduinoCommandsTree");
        QVERIFY(tree->isVisible());
        // For an item that is not laid out, say inside a closed group, visualItemRect() gives an
        // empty rectangle. A positive height shows that the command can really be seen in the
        // tree.
        QVERIFY(tree->visualItemRect(findItem(tree, "pinMode()")).height() > 0);
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        // A coarse sample is enough to tell a painted window from a blank one. At 1300 by 800
        // pixels a step of 23 gives 57 columns and 35 rows, 1995 points, and more than eight
        // different colours must turn up.
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 23)
            for (int x = 0; x < shot.width(); x += 23)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));
    }

    // A placeholder with a default is replaced by it, so ${1:pin} becomes pin; $0 and placeholders
    // without one vanish, turning "a(${1}, $2)" into "a(, )". The last two rows fix the order of
    // fallback: snippet, then example, then name.
    void snippetText_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("text");
        QTest::newRow("placeholders") << QJsonObject{{"snippet", "pinMode(${1:pin}, ${2:OUTPUT});$0"}}
                                      << "pinMode(pin, OUTPUT);";
        QTest::newRow("bare placeholders") << QJsonObject{{"snippet", "a(${1}, $2)"}} << "a(, )";
        QTest::newRow("example when no snippet") << QJsonObject{{"example", "x(${1:y});"}, {"name", "x"}} << "x(y);";
        QTest::newRow("name at last") << QJsonObject{{"name", "Serial.flush"}} << "Serial.flush";
    }

    void snippetText()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, text);
        QCOMPARE(commandSnippetText(record), text);
    }

    void sortingRules()
    {
        // Starts from the extra fields and then sets the four common ones, so an extra field of
        // the same name would be overwritten.
        const auto record = [](const char *id, const char *name, const char *kind, const char *category,
                               const QJsonObject &extra = {}) {
            QJsonObject r = extra;
            r.insert("id", id);
            r.insert("name", name);
            r.insert("kind", kind);
            r.insert("category", category);
            return r;
        };
        // The order of the records matters: delay and Servo.write each occur twice with different
        // descriptions, which shows whether the first or the later record is kept.
        const QJsonArray records{
            record("d1", "delay", "function", "Arduino / Время", {{"description", "first"}}),
            record("d2", "delay", "function", "Arduino / Время", {{"description", "later"}}),
            record("h", "hidden", "function", "Arduino / Время", {{"availableOnAvr", false}}),
            record("s1", "Servo.write", "method", "Базовые библиотеки / Servo / X", {{"description", "first"}}),
            record("s2", "Servo.write", "method", "Базовые библиотеки / Servo / X", {{"description", "later"}}),
            record("s3", "Servo.writeMicroseconds", "method", "Базовые библиотеки / Servo / X"),
            record("inc", "Servo", "library", "Базовые библиотеки / Servo / X", {{"library", "Servo"}}),
            record("w", "Wire.begin", "method", "Шины", {{"library", "Wire"}}),
            record("o", "Other.run", "method", "Базовые библиотеки / Other"),
        };
        const SortedCommands sorted = sortCommands(records);
        // Duplicates are settled differently in the two groups: among the core commands the later
        // record wins, within a library the first one stays. A record marked as not available on
        // AVR is dropped.
        QCOMPARE(sorted.core.value("delay").value("description").toString(), QString("later"));
        QVERIFY(!sorted.core.contains("hidden"));
        QCOMPARE(sorted.libraries.value("Servo").value("Servo.write").value("description").toString(),
                 QString("first"));
        // Left out although its category is the same as that of Servo.write, so belonging to a
        // listed category is not enough for a command to be kept.
        QVERIFY(!sorted.libraries.value("Servo").contains("Servo.writeMicroseconds"));
        // The record of kind "library" is stored under an empty key, which keeps it apart from the
        // commands, whose keys are their names.
        QCOMPARE(sorted.libraries.value("Servo").value(QString()).value("id").toString(), QString("inc"));
        // The category of this record names no library, so it is placed by its library field.
        // Other.run carries no such field and its category creates no group.
        QVERIFY(sorted.libraries.value("Wire").contains("Wire.begin"));
        QVERIFY(!sorted.libraries.contains("Other"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots in order
// of declaration. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(ArduinoPageTest)
#include "tst_ArduinoPage.moc"
