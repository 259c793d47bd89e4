// Opening projects in the real window offscreen: the bundled example, the
// folder-project reader's refusals and skips, field documents, the kind
// dispatch and the recent list.
#include "TestPrompts.h"
#include "ExampleProject.h"
#include "Run2DProbe.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "editor/CommandDocks.h"
#include "mainwindow/MainWindow.h"
#include "projects/ProjectFiles.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"
#include "world/World.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace studio;

namespace {

// Reads a JSON file as an object. A file that cannot be opened, text that does not parse and a
// top-level array all come back as the same empty object, so callers that edit a manifest rely on
// the file being there and well formed.
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Writes a JSON object, replacing what the file held. It returns void because QVERIFY expands to a
// plain return; a failed check ends this helper and marks the test as failed, but the calling test
// function goes on to its next line.
void writeObject(const QString &path, const QJsonObject &object)
{
    // The folder is made first because QFile does not create missing parents.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncating matters when a shorter manifest replaces a longer one: leftover bytes after the
    // closing brace would make the JSON unreadable. The file is flushed and closed when the local
    // QFile goes out of scope, so the window can read it straight after the call.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

// Writes raw bytes with no JSON step, so tests can store program sources and also content that is
// deliberately not a project, such as "{ broken" or a bare array. The parent folder is made on the
// way, which lets a test name a new one like "elsewhere/robot.cpp".
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Finds the tab widget by type and object name; findChild gives null if either does not match.
// Callers use the result directly, so renaming the "editorTabs" object breaks each test that
// counts tabs.
QTabWidget *editorTabs(QWidget *window)
{
    return window->findChild<QTabWidget *>(QStringLiteral("editorTabs"));
}

} // namespace

// QtTest runs the private slots: initTestCase once, init before each test function and each data
// row, and a function named X_data to fill the rows of X. The tests share no window. Each builds
// its own services and MainWindow, opens something through project().openProject and then compares
// the scripted prompts, the window title and the project's manifest record with what is expected.
class ProjectOpenTest : public QObject
{
    Q_OBJECT
private slots:
    // Keeps the run away from the user's own settings. The names and the path must be set before a
    // QSettings object is made, because a default-constructed QSettings takes its location from
    // them; setPath does not move objects that already exist.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }
    // Empties the stored settings before each test and data row, so the recent list left by one
    // opening cannot satisfy or upset the checks of the next.
    void init() { QSettings().clear(); }

    // Opens the example in the source tree itself rather than a copy, so a change to the bundled
    // files that breaks them shows up here. The checks go from the window's page and tab, through
    // the manifest record, to the open editor and its painted pixels.
    void opensTheBundledExample()
    {
        // Declared before the window on purpose: locals are destroyed in reverse order, so the
        // services outlive the window built on them. The other tests that keep a named services
        // object follow the same order.
        const Services services = testServices();
        MainWindow window(services);
        window.resize(1200, 800);
        window.show();
        const QString manifest =
            QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project/first-project.kelvaris");
        window.MainWindow::project().openProject(manifest);
        // Refusals and questions go through the scripted prompts, so a count of zero means the
        // opening neither failed with a message nor asked for anything. It comes first because the
        // later comparisons say little once an opening has been refused.
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
        QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::WorkspacePage));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));

        // Its robot is on the field and its program is bound to it.
        const QJsonObject record = window.MainWindow::project().projectManifest();
        // The record comes from the live project, not from the file, so these checks show what was
        // taken in while opening: one robot in the scene and one program whose "robot" value is
        // the id of the active one.
        const QJsonArray robots = record.value("scene").toObject().value("robots").toArray();
        QCOMPARE(robots.size(), 1);
        QCOMPARE(robots.first().toObject().value("name").toString(), QString("EV3 1"));
        QCOMPARE(record.value("activeRobot").toInt(), 0);
        const QJsonArray programs = record.value("programs").toArray();
        QCOMPARE(programs.size(), 1);
        QCOMPARE(programs.first().toObject().value("file").toString(), QString("first-project.cpp"));
        QCOMPARE(programs.first().toObject().value("robot").toInt(), 0);
        QCOMPARE(record.value("files").toArray(), QJsonArray{"first-project.cpp"});
        QCOMPARE(record.value("activeProgram").toString(), QString("first-project.cpp"));
        // A program's controller is looked up by its absolute path, which is why the name is
        // joined to the manifest's folder. The answer comes through the robot that the program is
        // bound to in the record above.
        QCOMPARE(
            window.MainWindow::project().programController(QFileInfo(manifest).absolutePath() + "/first-project.cpp"),
            QString("EV3"));

        // The program tab is open and shows the program.
        QTabWidget *tabs = editorTabs(&window);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QString("first-project.cpp"));
        auto *editor = qobject_cast<QPlainTextEdit *>(tabs->currentWidget());
        QVERIFY(editor);
        QVERIFY(editor->toPlainText().contains("SetMotorPower(B, C, 50);"));
        // The recent list stores the absolute path of the manifest. After init cleared the
        // settings, this one entry can only come from the opening above.
        QCOMPARE(QSettings().value("projects/recent").toStringList(),
                 QStringList{QFileInfo(manifest).absoluteFilePath()});

        // The screen as a pupil sees it: the tab bar with the program's name
        // and the program's text in the editor area, not a blank page.
        QCoreApplication::processEvents();
        // Pending layout and paint events are handled just before the grab, so that the picture
        // shows the finished window. The grab is of the whole window, which is why the editor's
        // rectangle is mapped to window coordinates next.
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        const QRect editorArea(editor->mapTo(&window, QPoint(0, 0)), editor->size());
        // The loop below reads a block 200 wide and 60 high from the editor's top left corner.
        // This check makes sure the block lies inside the editor, so neighbouring widgets cannot
        // supply the colours.
        QVERIFY(editorArea.width() > 200 && editorArea.height() > 100);
        QVERIFY(editor->isVisible());
        // Collects the distinct colours of 200 x 60 = 12000 pixels. A blank page has a background
        // and perhaps a line highlight or a cursor, so more than three colours are asked for;
        // drawn glyphs bring in further shades. Window coordinates are used as pixel coordinates,
        // which fits a device pixel ratio of 1.
        QSet<QRgb> colours;
        for (int y = editorArea.top(); y < editorArea.top() + 60; ++y)
            for (int x = editorArea.left(); x < editorArea.left() + 200; ++x)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 3, "the editor area holds text");
    }

    // Each row holds the changes made to a working manifest. The first two concern its version,
    // the others a field path that leaves the project folder, either by ".." or by being absolute.
    void unsupportedManifestsLeaveTheOpenProject_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::newRow("version 2") << QJsonObject{{"version", 2}};
        // A null value is this table's sign for "remove the key", since a JSON object used as a
        // set of changes has no other way to express a missing one.
        QTest::newRow("version missing") << QJsonObject{{"version", QJsonValue()}};
        QTest::newRow("field climbs out") << QJsonObject{{"field2D", "../field-2d.ev3field"}};
        QTest::newRow("absolute field") << QJsonObject{{"field2D", "/tmp/field-2d.ev3field"}};
        QTest::newRow("3D field climbs out") << QJsonObject{{"field3D", "../f.json"}};
    }
    // Opens a good copy of the example, then a copy with the row's changes, and expects one prompt
    // and the first project still in place. The refusal has to happen before anything of the open
    // project is dropped.
    void unsupportedManifestsLeaveTheOpenProject()
    {
        QFETCH(QJsonObject, changes);
        QTemporaryDir dir;
        const QString example = copyExampleProject(dir.filePath("example"));
        const QString other = copyExampleProject(dir.filePath("other"));
        QJsonObject manifest = readObject(other);
        // Applies the row to the manifest: null removes the key and other values replace it. For
        // "version 2" the result is the example's manifest with just that number changed, so
        // nothing else can be the cause of the refusal.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                manifest.remove(it.key());
            else
                manifest.insert(it.key(), it.value());
        }
        writeObject(other, manifest);

        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(example);
        // Checked between the two openings because the prompts are not cleared: the single request
        // counted below must then belong to the second one.
        QCOMPARE(testPrompts(services).requests().size(), 0);
        window.MainWindow::project().openProject(other);
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Открыть проект"));
        QCOMPARE(prompts.requests().first().text, QString("Формат проекта не поддерживается."));
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
        QCOMPARE(editorTabs(&window)->count(), 1);
        QCOMPARE(window.MainWindow::project().projectManifest().value("programs").toArray().size(), 1);
    }

    // The counterpart of the refusals above: entries that cannot be resolved are left out without
    // a prompt and the rest of the project opens. Each list mixes good and bad entries, so the
    // test sees both that the bad ones go and that the good ones stay.
    void skipsWhatDoesNotResolve()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        QJsonObject manifest = readObject(path);
        QJsonArray programs = manifest.value("programs").toArray();
        // The program file exists, but no robot in the example's scene has the id 7. The entry is
        // dropped for its robot alone, which leaves the one program the example came with.
        programs.append(QJsonObject{{"robot", 7}, {"file", "first-project.cpp"}, {"kind", "cpp"}});
        manifest.insert("programs", programs);
        // One name that exists, one that is missing and one that climbs out of the folder: just
        // the first is left in the record.
        manifest.insert("files", QJsonArray{"first-project.cpp", "gone.cpp", "../outside.cpp"});
        // An absolute path and one that climbs out are dropped, while the relative path below the
        // project folder stays.
        manifest.insert("assets", QJsonArray{"/etc/passwd", "pictures/a.png", "../b.png"});
        manifest.insert("sourceScopes", QJsonArray{"", ".", "lib"});
        writeObject(path, manifest);

        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        QCOMPARE(testPrompts(services).requests().size(), 0);
        const QJsonObject record = window.MainWindow::project().projectManifest();
        QCOMPARE(record.value("programs").toArray().size(), 1);
        QCOMPARE(record.value("files").toArray(), QJsonArray{"first-project.cpp"});
        QCOMPARE(record.value("assets").toArray(), QJsonArray{"pictures/a.png"});
        QCOMPARE(record.value("sourceScopes").toArray(), QJsonArray{"lib"});
    }

    // A manifest may name a program whose file is gone. The project still opens silently under its
    // own title, but its program entry is dropped and no editor tab appears.
    void programFileMissingLeavesTheRobotWithout()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        QFile::remove(dir.filePath("p/first-project.cpp"));
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
        QCOMPARE(window.MainWindow::project().projectManifest().value("programs").toArray().size(), 0);
        QCOMPARE(editorTabs(&window)->count(), 0);
    }

    // A damaged field file is treated more strictly than a missing program: the whole opening is
    // refused and the project that was open stays, with its title and its program entry.
    void anUnreadableFieldKeepsThePreviousProject()
    {
        QTemporaryDir dir;
        const QString example = copyExampleProject(dir.filePath("example"));
        const QString other = copyExampleProject(dir.filePath("other"));
        // This is valid JSON, but an array where the field reader needs an object, so the refusal
        // covers content of the wrong shape and not just broken syntax.
        writeText(dir.filePath("other/field-2d.ev3field"), "[1, 2]");
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(example);
        window.MainWindow::project().openProject(other);
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Открыть проект"));
        // Only the start of the message is compared: the part naming the file is fixed, and the
        // reason that follows it is left open.
        QVERIFY(prompts.requests().first().text.startsWith("Не удалось прочитать «field-2d.ev3field». "));
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
        QCOMPARE(window.MainWindow::project().projectManifest().value("programs").toArray().size(), 1);
    }

    // Opening an entry that is already in the list moves it to the front instead of adding it
    // twice, and the list is then cut to ten.
    void recentListHoldsTenWithTheOpenedFirstOnce()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        QStringList recent;
        for (int i = 0; i < 12; ++i)
            recent << QStringLiteral("/nowhere/%1.kelvaris").arg(i);
        // There are now 13 entries: 0 to 3, the project, then 4 to 11. Opening the project gives
        // the project followed by 0 to 8, which makes ten; 9, 10 and 11 fall off the end. The
        // nowhere paths do not exist and are still kept, so the list is not filtered by what is on
        // disk.
        recent.insert(4, path);
        QSettings().setValue("projects/recent", recent);
        MainWindow window(testServices());
        window.MainWindow::project().openProject(path);
        const QStringList now = QSettings().value("projects/recent").toStringList();
        QCOMPARE(now.size(), 10);
        QCOMPARE(now.first(), path);
        QCOMPARE(now.count(path), 1);
        QCOMPARE(now.at(1), QString("/nowhere/0.kelvaris"));
    }

    void openingAFieldDocument_data()
    {
        QTest::addColumn<bool>("withRobot");
        QTest::newRow("with a robot") << true;
        QTest::newRow("without robots") << false;
    }
    // A ".json" name does not tell a field from a project, so the content decides. The bundled
    // field is saved under a new name with one robot or none and must open as a project of
    // language "field" on the 2D simulation tab, titled after the file.
    void openingAFieldDocument()
    {
        QFETCH(bool, withRobot);
        QTemporaryDir dir;
        QJsonObject field =
            readObject(QStringLiteral(KV_SOURCE_DIR "/resources/examples/first-project/field-2d.ev3field"));
        // The id is 3 rather than 0 so that the active robot below is clearly taken from the
        // document. A field with no robots reports -1.
        QJsonObject robot = World::defaultEv3Robot(3);
        field.insert("robots", withRobot ? QJsonArray{robot} : QJsonArray{});
        const QString path = dir.filePath("Track.json");
        writeObject(path, field);
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QCOMPARE(window.windowTitle(), QString("Track — Kelvaris"));
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        const QJsonObject record = window.MainWindow::project().projectManifest();
        QCOMPARE(record.value("language").toString(), QString("field"));
        QCOMPARE(record.value("activeRobot").toInt(), withRobot ? 3 : -1);
        // A bare field document is not entered in the recent list, unlike a project description,
        // which the descriptions test finds at its head.
        QVERIFY(QSettings().value("projects/recent").toStringList().isEmpty());
    }

    // A field document and a description both bring the old robot body up to
    // date, and a field starts the window afresh: no 3D project, no robot
    // sets of the old field modes, the help hidden and a fresh blocks program
    // for the first robot's controller in an inactive editor.
    void openingPutsTheFieldInAfresh_data()
    {
        QTest::addColumn<bool>("description");
        QTest::addColumn<QString>("controller");
        QTest::newRow("field document, EV3") << false << "EV3";
        QTest::newRow("field document, NXT") << false << "NXT";
        QTest::newRow("description, EV3") << true << "EV3";
    }
    // Fills the window with leftovers first (a 3D project, a robot set, a foreign blocks document,
    // an active editor and open help), then opens the field and checks that each has been reset.
    // Without that filling the later checks would also pass on a window that resets nothing.
    void openingPutsTheFieldInAfresh()
    {
        QFETCH(bool, description);
        QFETCH(QString, controller);
        QTemporaryDir dir;
        QJsonObject robot = World::defaultEv3Robot(3);
        // Makes the robot look like one saved with the old body: no profile and a body of 160 x
        // 120. For EV3 the opening must turn this into the profile "ev3-five-minute" with 124 x
        // 164; for NXT the test checks just the controller and the editor.
        robot.remove("profile");
        robot.insert("bodyLength", 160);
        robot.insert("bodyWidth", 120);
        robot.insert("controller", controller);
        const QJsonObject field{{"format", "pellamy-field"},
                                {"items", QJsonArray{}},
                                {"width", 2000},
                                {"height", 1200},
                                {"robots", QJsonArray{robot}}};
        const QString path = dir.filePath("Old.json");
        // The same field is written either bare or wrapped as the "scene" of a description, so
        // both ways of reading it go through one set of checks.
        writeObject(
            path,
            description
                ? QJsonObject{{"format", "pellamy-project"}, {"version", 2}, {"language", "field"}, {"scene", field}}
                : field);
        const Services services = testServices();
        // The probe stands in for the plain window because the test has to plant a robot set in
        // the run state, which it reaches through run().
        Run2DProbe window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *page = window.findChild<Simulation3DPage *>("simulation3DPage");
        QVERIFY(page);
        page->setProject(QJsonObject{{"robots", QJsonArray{QJsonObject{{"id", "robot-1"}}}}}, QString());
        window.run().robotSets.insert("rally", QJsonArray{World::defaultEv3Robot(7)});
        auto *editor = window.findChild<BlocksEditor *>("blocksEditor");
        QVERIFY(editor);
        // SPIKE is none of the controllers in the rows, so a document that was left in place
        // cannot be taken for the fresh default.
        editor->setDocument(BlocksEditor::defaultDocument("SPIKE"));
        editor->setActive(true);
        CommandBrowser::showGeneratedHelp(&window, "Справка", [] { return QString("<p>-</p>"); });

        window.MainWindow::project().openProject(path);
        // The texts of the prompts are joined into the failure message, so that a refused opening
        // says why in the test log instead of just failing a comparison.
        QVERIFY2(testPrompts(services).requests().isEmpty(), qPrintable(testPrompts(services).texts().join("|")));
        const QJsonObject loaded = window.fieldWorld().robot(3);
        QCOMPARE(loaded.value("controller").toString(), controller);
        if (controller == "EV3") {
            QCOMPARE(loaded.value("profile").toString(), QString("ev3-five-minute"));
            QCOMPARE(loaded.value("bodyLength").toDouble(), 124.0);
            QCOMPARE(loaded.value("bodyWidth").toDouble(), 164.0);
        }
        QVERIFY(!CommandBrowser::isHelpVisible(&window));
        QVERIFY(!editor->isActive());
        QCOMPARE(editor->document(), BlocksEditor::defaultDocument(controller));
        // The 3D project and the old robot sets are checked for a bare field document alone; for a
        // description the test makes no statement about them.
        if (!description) {
            QVERIFY(page->projectState(QString()).value("robots").toArray().isEmpty());
            QVERIFY(!window.run().robotSets.contains("rally"));
        }
    }

    void documentReadingFailures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("says");
        QTest::newRow("header is no program") << "main.hpp" << QByteArray("int x;") << "Открытие" << QString();
        // The parser's words alone do not say which file or what is wrong with it.
        QTest::newRow("manifest without magic") << "p.kelvaris" << QByteArray("{ broken") << "Открытие"
                                                << "Файл проекта «p.kelvaris» повреждён: ";
    }
    // The file is opened in a window with no project, so the title must stay the bare "Kelvaris".
    // The text is compared by its beginning, because after the fixed words that name the file the
    // parser adds its own.
    void documentReadingFailures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        QFETCH(QString, says);
        QTemporaryDir dir;
        writeText(dir.filePath(name), content);
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(dir.filePath(name));
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, title);
        QVERIFY2(prompts.requests().first().text.startsWith(says), qPrintable(prompts.requests().first().text));
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
    }

    // A FIFO, a device or a folder named like a program, a field or a project
    // is refused at once with its name and what it is; nothing waits on it.
    void specialFilesAreRefusedByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO as a Python program") << "pipe.py"
                                                  << "fifo"
                                                  << "Открыть программу"
                                                  << "именованный канал";
        QTest::newRow("device as a field") << "field.xml"
                                           << "device"
                                           << "Полигон"
                                           << "файл устройства";
        QTest::newRow("FIFO as a bundle") << "p.kelvaris"
                                          << "fifo"
                                          << "Открытие"
                                          << "именованный канал";
        QTest::newRow("folder as a project") << "project.json"
                                             << "folder"
                                             << "Открытие"
                                             << "папка";
        // A link is judged by what it leads to: the message names the path that was opened but
        // gives the reason for the FIFO behind it.
        QTest::newRow("link to a FIFO as a flowchart") << "main.kvdiagram"
                                                       << "fifo link"
                                                       << "Открыть программу"
                                                       << "именованный канал";
    }
    // Opening a FIFO for reading blocks until a writer appears, and /dev/zero never reaches its
    // end. A reader that touched the file before checking its type would therefore hang this test
    // rather than fail it.
    void specialFilesAreRefusedByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The native encoding of the path is needed because mkfifo is a plain POSIX call. The last
        // branch links to /dev/zero, since making a real device node would need root rights.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "fifo link")
            QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0
                    && QFile::link(dir.filePath("pipe"), path));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(QFile::link("/dev/zero", path));
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(path);
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, title);
        const QString text = prompts.requests().first().text;
        // The full path is compared with native separators, the form in which the message shows
        // it, and the reason must appear in the same text.
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)) && text.contains(reason), qPrintable(text));
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
    }

    // The upper-case ending shows that a program is recognised whatever the case of its suffix.
    // The title keeps the complete file name, "main.CPP", while projects and fields are titled
    // without their ending.
    void programFilesOpenAsPrograms()
    {
        QTemporaryDir dir;
        writeText(dir.filePath("main.CPP"), "#include \"ev3.h\"\nint main() { return 0; }\n");
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(dir.filePath("main.CPP"));
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QCOMPARE(window.windowTitle(), QString("main.CPP — Kelvaris"));
        QCOMPARE(editorTabs(&window)->count(), 1);
    }

    // The rows change a base description with robots 4 and 6. Rows with a warning end in a
    // refusal, and their -1 is a filler that is never compared. The others give the robot expected
    // to be active and the program bound to it.
    void descriptions_data()
    {
        QTest::addColumn<QJsonObject>("description");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("activeRobot");
        QTest::addColumn<QString>("program");
        const QJsonObject robots{{"format", "pellamy-field"},
                                 {"items", QJsonArray{}},
                                 {"width", 2000},
                                 {"height", 1200},
                                 {"robots", QJsonArray{World::defaultEv3Robot(4), World::defaultEv3Robot(6)}}};
        const QJsonObject base{{"format", "pellamy-project"}, {"version", 2}, {"scene", robots}};
        // Copies the base and sets the given keys, replacing any that are already there, so one
        // row's changes do not leak into the next.
        auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> pairs) {
            QJsonObject o = base;
            for (const auto &p : pairs)
                o.insert(p.first, p.second);
            return o;
        };
        // An entry without a "programs" list is bound to the first robot in the scene, here 4, and
        // not to 6.
        QTest::newRow("entry only goes to the first robot")
            << with({{"language", "cpp"}, {"entry", "main.cpp"}}) << "" << 4 << "main.cpp";
        QTest::newRow("missing entry") << with({{"language", "cpp"}, {"entry", "gone.cpp"}})
                                       << "Не найден основной файл: " << -1 << "";
        // The same missing file that refuses a "cpp" project in the row above is accepted when the
        // language is "blocks", and the name stays bound to the robot.
        QTest::newRow("missing entry of a block project opens")
            << with({{"language", "blocks"}, {"entry", "gone.cpp"}}) << "" << 4 << "gone.cpp";
        QTest::newRow("field only, no entry") << with({{"language", "field"}}) << "" << 4 << "";
        QTest::newRow("no language, no entry") << base << "" << 4 << "";
        // No robot 9 is in the scene, so the first one, 4, becomes active. The next row names 6,
        // which exists, and keeps it.
        QTest::newRow("unknown active robot falls back") << with({{"activeRobot", 9}}) << "" << 4 << "";
        QTest::newRow("known active robot") << with({{"activeRobot", 6}}) << "" << 6 << "";
        QTest::newRow("block file climbing out") << with(
            {{"programs", QJsonArray{QJsonObject{{"robot", 4}, {"kind", "blocks"}, {"blockFile", "../a.qlblocks"}}}}})
                                                 << "Некорректная ссылка на файл визуальной программы." << -1 << "";
        QTest::newRow("flowchart named as blocks") << with(
            {{"programs", QJsonArray{QJsonObject{{"robot", 4}, {"kind", "blocks"}, {"blockFile", "a.kvdiagram"}}}}})
                                                   << "Некорректная ссылка на файл визуальной программы." << -1 << "";
        // A description is stricter here than a folder project, which silently drops a program of
        // an unknown robot: a block file for robot 5, who is not in the scene, refuses the whole
        // document.
        QTest::newRow("block file of a robot not on the field") << with(
            {{"programs", QJsonArray{QJsonObject{{"robot", 5}, {"kind", "blocks"}, {"blockFile", "a.qlblocks"}}}}})
                                                                << "Некорректная ссылка на файл визуальной программы."
                                                                << -1 << "";
    }
    void descriptions()
    {
        QFETCH(QJsonObject, description);
        QFETCH(QString, warning);
        QFETCH(int, activeRobot);
        QFETCH(QString, program);
        QTemporaryDir dir;
        // This is the one program file on disk, so "main.cpp" resolves and "gone.cpp" does not.
        writeText(dir.filePath("main.cpp"), "#include \"ev3.h\"\nint main() { return 0; }\n");
        writeObject(dir.filePath("Desc.json"), description);
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(dir.filePath("Desc.json"));
        const ScriptedPrompts &prompts = testPrompts(services);
        // A refusal must come as exactly one prompt and leave the window without a project. The
        // return keeps such rows away from the checks below, which are about an opened project.
        if (!warning.isEmpty()) {
            QCOMPARE(prompts.requests().size(), 1);
            QVERIFY2(prompts.requests().first().text.startsWith(warning), qPrintable(prompts.requests().first().text));
            QCOMPARE(window.windowTitle(), QString("Kelvaris"));
            return;
        }
        QVERIFY2(prompts.requests().isEmpty(), qPrintable(prompts.texts().join("|")));
        QCOMPARE(window.windowTitle(), QString("Desc — Kelvaris"));
        const QJsonObject record = window.MainWindow::project().projectManifest();
        QCOMPARE(record.value("activeRobot").toInt(), activeRobot);
        // Looks for the program bound to the active robot instead of taking the first entry,
        // because the record may list programs for other robots too.
        QString file;
        for (const QJsonValue &v : record.value("programs").toArray())
            if (v.toObject().value("robot").toInt() == activeRobot)
                file = v.toObject().value("file").toString();
        QCOMPARE(file, program);
        QCOMPARE(QSettings().value("projects/recent").toStringList().first(), dir.filePath("Desc.json"));
    }

    // The code page's blocks editor takes the active robot's block program
    // (or a fresh one for its controller) and is active only for a visual kind.
    void theBlocksEditorFollowsTheActiveRobot_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("ownDocument");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("active");
        QTest::newRow("blocks robot") << "blocks" << true << "NXT" << true;
        QTest::newRow("blocks robot without a document") << "blocks" << false << "EV3" << true;
        QTest::newRow("text program") << "cpp" << false << "EV3" << false;
    }
    // Robot 6 is the active one and stands second in the scene, so an editor that simply followed
    // the first robot would be given away by the row with its own document.
    void theBlocksEditorFollowsTheActiveRobot()
    {
        QFETCH(QString, language);
        QFETCH(bool, ownDocument);
        QFETCH(QString, controller);
        QFETCH(bool, active);
        QTemporaryDir dir;
        writeText(dir.filePath("main.cpp"), "#include \"ev3.h\"\nint main() { return 0; }\n");
        const QJsonObject scene{{"format", "pellamy-field"},
                                {"items", QJsonArray{}},
                                {"width", 2000},
                                {"height", 1200},
                                {"robots", QJsonArray{World::defaultEv3Robot(4), World::defaultEv3Robot(6)}}};
        QJsonObject program{{"robot", 6}, {"kind", language}};
        // The document is for NXT although the robot itself is an EV3. Seeing NXT in the editor
        // thus proves that the stored program was used and not a fresh one made for the
        // controller.
        if (ownDocument)
            program.insert("blockProject", BlocksEditor::defaultDocument("NXT"));
        if (language == "cpp")
            program.insert("file", "main.cpp");
        writeObject(dir.filePath("Blocks.json"), QJsonObject{{"format", "pellamy-project"},
                                                             {"version", 2},
                                                             {"language", language},
                                                             {"scene", scene},
                                                             {"activeRobot", 6},
                                                             {"programs", QJsonArray{program}}});
        const Services services = testServices();
        MainWindow window(services);
        auto *editor = window.findChild<BlocksEditor *>("blocksEditor");
        QVERIFY(editor);
        // A SPIKE document is put in beforehand, so a program that was never replaced cannot pass
        // for either expected controller.
        editor->setDocument(BlocksEditor::defaultDocument("SPIKE"));
        window.MainWindow::project().openProject(dir.filePath("Blocks.json"));
        QVERIFY2(testPrompts(services).requests().isEmpty(), qPrintable(testPrompts(services).texts().join("|")));
        QCOMPARE(editor->document().value("controller").toString(), controller);
        QCOMPARE(editor->isActive(), active);
    }

    // A flowchart entry that cannot be used refuses the project before the
    // open one is given up; one that fits opens.
    void flowchartEntriesAreCheckedFirst_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("warning");
        QTest::newRow("missing flowchart file")
            << QJsonObject{{"robot", 0}, {"kind", "diagram"}, {"blockFile", "gone.kvdiagram"}} << "gone.kvdiagram";
        QTest::newRow("another controller")
            << QJsonObject{{"robot", 0}, {"kind", "diagram"}, {"blockProject", BlocksEditor::defaultDiagram("NXT", "")}}
            << "Некорректная блок-схема в проекте.";
        QTest::newRow("not a flowchart") << QJsonObject{{"robot", 0},
                                                        {"kind", "diagram"},
                                                        {"blockProject", BlocksEditor::defaultDocument("EV3")}}
                                         << "Некорректная блок-схема в проекте.";
        QTest::newRow("fits") << QJsonObject{{"robot", 0},
                                             {"kind", "diagram"},
                                             {"blockProject", BlocksEditor::defaultDiagram("EV3", "")}}
                              << "";
    }
    // Opens the example, then a second project whose only program is the row's entry. On a refusal
    // the title, the tab count and the program list must all still be those of the first project.
    void flowchartEntriesAreCheckedFirst()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString example = copyExampleProject(dir.filePath("example"));
        const QString other = copyExampleProject(dir.filePath("other"));
        // Both copies start with the same manifest name. After the rename the window title tells
        // them apart, "second" against "first-project", and so shows which of the two is open.
        QFile::rename(other, dir.filePath("other/second.kelvaris"));
        QJsonObject manifest = readObject(dir.filePath("other/second.kelvaris"));
        // Replaces the whole list, so the example's own program cannot open in place of the entry
        // under test.
        manifest.insert("programs", QJsonArray{entry});
        writeObject(dir.filePath("other/second.kelvaris"), manifest);

        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(example);
        window.MainWindow::project().openProject(dir.filePath("other/second.kelvaris"));
        const ScriptedPrompts &prompts = testPrompts(services);
        if (warning.isEmpty()) {
            QVERIFY2(prompts.requests().isEmpty(), qPrintable(prompts.texts().join("|")));
            QCOMPARE(window.windowTitle(), QString("second — Kelvaris"));
            return;
        }
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Открыть проект"));
        QVERIFY2(prompts.requests().first().text.contains(warning), qPrintable(prompts.requests().first().text));
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
        QCOMPARE(editorTabs(&window)->count(), 1);
        QCOMPARE(window.MainWindow::project().projectManifest().value("programs").toArray().size(), 1);
    }

    // Opening a description closes the command help that was open.
    // A folder project starts from a cleared window: the help hidden, the
    // blocks editor inactive on a fresh program, the task catalogue chosen.
    void aFolderProjectStartsFromAClearedWindow()
    {
        QTemporaryDir dir;
        const QString example = copyExampleProject(dir.filePath("example"));
        const Services services = testServices();
        MainWindow window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *mode = window.findChild<QComboBox *>("fieldsMode");
        QVERIFY(mode);
        // Another mode than the expected one is chosen first, so that "tasks" at the end is the
        // result of the opening.
        mode->setCurrentIndex(mode->findData("polygons"));
        auto *editor = window.findChild<BlocksEditor *>("blocksEditor");
        QVERIFY(editor);
        editor->setDocument(BlocksEditor::defaultDocument("SPIKE"));
        editor->setActive(true);
        CommandBrowser::showGeneratedHelp(&window, "Справка", [] { return QString("<p>-</p>"); });
        // Checked before the opening as well, since a help that never showed would make the check
        // afterwards pass for nothing.
        QVERIFY(CommandBrowser::isHelpVisible(&window));

        window.MainWindow::project().openProject(example);
        QVERIFY2(testPrompts(services).requests().isEmpty(), qPrintable(testPrompts(services).texts().join("|")));
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));
        QCOMPARE(mode->currentData().toString(), QString("tasks"));
        QVERIFY(!CommandBrowser::isHelpVisible(&window));
        QVERIFY(!editor->isActive());
        QCOMPARE(editor->document().value("controller").toString(), QString("EV3"));
    }

    // A small field-only description is enough to have the command help closed. The window is
    // shown and exposed first, because in Qt a child widget does not count as visible while its
    // window is hidden.
    void openingADescriptionHidesTheHelp()
    {
        QTemporaryDir dir;
        const QJsonObject scene{{"format", "pellamy-field"},
                                {"items", QJsonArray{}},
                                {"width", 2000},
                                {"height", 1200},
                                {"robots", QJsonArray{World::defaultEv3Robot(0)}}};
        writeObject(
            dir.filePath("Plain.json"),
            QJsonObject{{"format", "pellamy-project"}, {"version", 2}, {"language", "field"}, {"scene", scene}});
        const Services services = testServices();
        MainWindow window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CommandBrowser::showGeneratedHelp(&window, "Справка", [] { return QString("<p>-</p>"); });
        QVERIFY(CommandBrowser::isHelpVisible(&window));
        window.MainWindow::project().openProject(dir.filePath("Plain.json"));
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QVERIFY(!CommandBrowser::isHelpVisible(&window));
    }

    // The document's top-level block program reaches the editor before the
    // active robot's own one replaces it: an unusable one is reported by the
    // editor even for a text project, and the robot's program still wins.
    void theTopLevelBlockProgramComesFirst_data()
    {
        QTest::addColumn<QJsonValue>("topLevel");
        QTest::addColumn<int>("editorErrors");
        QTest::newRow("unusable top-level document") << QJsonValue(QJsonObject{{"format", "no-such-format"}}) << 1;
        QTest::newRow("usable top-level document") << QJsonValue(BlocksEditor::defaultDocument("SPIKE")) << 0;
        QTest::newRow("none") << QJsonValue() << 0;
    }
    // Three controllers tell the stages apart: NXT is what the editor held, SPIKE is the usable
    // top-level program and EV3 is the robot's default. Ending on EV3 in each row shows that the
    // robot's program is set last.
    void theTopLevelBlockProgramComesFirst()
    {
        QFETCH(QJsonValue, topLevel);
        QFETCH(int, editorErrors);
        QTemporaryDir dir;
        writeText(dir.filePath("main.cpp"), "#include \"ev3.h\"\nint main() { return 0; }\n");
        const QJsonObject scene{{"format", "pellamy-field"},
                                {"items", QJsonArray{}},
                                {"width", 2000},
                                {"height", 1200},
                                {"robots", QJsonArray{World::defaultEv3Robot(2)}}};
        QJsonObject description{
            {"format", "pellamy-project"},
            {"version", 2},
            {"language", "cpp"},
            {"scene", scene},
            {"programs", QJsonArray{QJsonObject{{"robot", 2}, {"kind", "cpp"}, {"file", "main.cpp"}}}}};
        // The null value of the "none" row is not an object, so that document is written without
        // the key instead of with a null in it.
        if (topLevel.isObject())
            description.insert("blockProject", topLevel);
        writeObject(dir.filePath("Text.json"), description);
        const Services services = testServices();
        MainWindow window(services);
        auto *editor = window.findChild<BlocksEditor *>("blocksEditor");
        QVERIFY(editor);
        editor->setDocument(BlocksEditor::defaultDocument("NXT"));
        // The spy is attached after the NXT document has been set, so it counts just the errors
        // raised while the project opens. An unusable top-level program is reported through this
        // signal alone: the prompts stay empty and the project opens.
        QSignalSpy errors(editor, &BlocksEditor::errorOccurred);
        window.MainWindow::project().openProject(dir.filePath("Text.json"));
        QVERIFY2(testPrompts(services).requests().isEmpty(), qPrintable(testPrompts(services).texts().join("|")));
        QCOMPARE(errors.size(), editorErrors);
        // The robot has no block program of its own: it gets its controller's default.
        QCOMPARE(editor->document(), BlocksEditor::defaultDocument("EV3"));
        QVERIFY(!editor->isActive());
    }

    // A scene the world refuses ends the opening after the runs are stopped:
    // the help is hidden and the blocks editor is left inactive.
    void aRefusedSceneLeavesTheEditorInactive()
    {
        QTemporaryDir dir;
        // The width of 50 lies below the lower limit of 100 that the message names, while the
        // height of 1200 is within 100 to 50000, so the width alone causes the refusal.
        const QJsonObject scene{{"format", "pellamy-field"},
                                {"items", QJsonArray{}},
                                {"width", 50},
                                {"height", 1200},
                                {"robots", QJsonArray{World::defaultEv3Robot(0)}}};
        writeObject(
            dir.filePath("Small.json"),
            QJsonObject{{"format", "pellamy-project"}, {"version", 2}, {"language", "blocks"}, {"scene", scene}});
        const Services services = testServices();
        MainWindow window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *editor = window.findChild<BlocksEditor *>("blocksEditor");
        QVERIFY(editor);
        editor->setActive(true);
        CommandBrowser::showGeneratedHelp(&window, "Справка", [] { return QString("<p>-</p>"); });
        QVERIFY(CommandBrowser::isHelpVisible(&window));
        window.MainWindow::project().openProject(dir.filePath("Small.json"));
        const ScriptedPrompts &prompts = testPrompts(services);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().title, QString("Проект"));
        QCOMPARE(prompts.requests().first().text, QString("Размер поля должен быть от 100 до 50000 мм."));
        QVERIFY(!CommandBrowser::isHelpVisible(&window));
        QVERIFY(!editor->isActive());
        QCOMPARE(window.windowTitle(), QString("Kelvaris"));
    }

    // The hash is the raw digest of 32 bytes, not its 64 hex digits. The same content gives the
    // same value, other content another one, and a missing file gives an empty array, which
    // callers can tell from a real digest by its size.
    void sameManifestSameHash()
    {
        QTemporaryDir dir;
        const QString path = copyExampleProject(dir.filePath("p"));
        const QByteArray first = fileSha256(path);
        QCOMPARE(first.size(), 32);
        QCOMPARE(fileSha256(path), first);
        writeText(path + ".x", "x");
        QVERIFY(fileSha256(path + ".x") != first);
        QVERIFY(fileSha256(dir.filePath("missing")).isEmpty());
    }

    // The tool bar's open buttons ask for a file through the prompts, in the
    // new-files folder before a project is open and in its folder after.
    void openButtonsOfTheToolBar()
    {
        const Services services = testServices();
        MainWindow window(services);
        window.resize(1200, 800);
        window.show();
        QTemporaryDir dir;
        const QString manifest = copyExampleProject(dir.filePath("example"));
        ScriptedPrompts &prompts = testPrompts(services);
        // The answer has to be queued before the click, because the button's handler asks its
        // question while the click is still being delivered; the next lines already read the
        // recorded request.
        prompts.answerText(manifest);
        QTest::mouseClick(window.findChild<QPushButton *>("workspaceOpenProject"), Qt::LeftButton);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().at(0).kind, Prompts::Kind::OpenFile);
        QCOMPARE(prompts.requests().at(0).title, QString("Открыть проект"));
        QVERIFY(prompts.requests().at(0).filter.startsWith("Поддерживаемые проекты (*.kelvaris "));
        QCOMPARE(window.windowTitle(), QString("first-project — Kelvaris"));

        const QString other = dir.filePath("example/second.cpp");
        writeText(other, "#include \"ev3.h\"\nint main() { return 0; }\n");
        // Clearing drops the requests recorded so far, so at(0) below is the one raised by the
        // program button.
        prompts.clear();
        prompts.answerText(other);
        QTest::mouseClick(window.findChild<QPushButton *>("workspaceOpenProgram"), Qt::LeftButton);
        QCOMPARE(prompts.requests().at(0).title, QString("Открыть программу"));
        // Both sides go through QDir so that a trailing slash or a redundant path element does not
        // count as a difference.
        QCOMPARE(QDir(prompts.requests().at(0).directory).absolutePath(), QDir(dir.filePath("example")).absolutePath());
        QVERIFY(prompts.requests().at(0).filter.contains(";;NXC (*.nxc);;"));
        QTabWidget *tabs = editorTabs(&window);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("second.cpp"));

        // Cancelled: nothing is asked further and nothing changes.
        prompts.clear();
        // A cancelled dialog must end the action there: one request is recorded, no error follows
        // it, and the current tab is still the one opened before.
        prompts.answerCancel();
        QTest::mouseClick(window.findChild<QPushButton *>("workspaceOpenProgram"), Qt::LeftButton);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("second.cpp"));
    }

    // A program from outside the project is copied into its "programs"
    // folder after the question, under the first free name; one inside stays.
    void programsJoinTheProject()
    {
        const Services services = testServices();
        MainWindow window(services);
        QTemporaryDir dir;
        const QString manifest = copyExampleProject(dir.filePath("p"));
        window.MainWindow::project().openProject(manifest);
        const QString folder = QFileInfo(manifest).absolutePath();
        const QString outside = dir.filePath("elsewhere/robot.cpp");
        writeText(outside, "int main() { return 0; }\n");
        ScriptedPrompts &prompts = testPrompts(services);
        prompts.clear();

        // A file already inside the project folder is returned under its own path with no question
        // asked, even though it is not in the "programs" subfolder.
        QCOMPARE(window.MainWindow::project().addProgramToProject(folder + "/first-project.cpp"),
                 folder + "/first-project.cpp");
        QCOMPARE(prompts.requests().size(), 0);

        // Three answers are queued for the three calls with the outside file: 0 agrees to the
        // copy, 1 declines it. The first call takes "robot.cpp", the second finds that name in use
        // and takes "robot-2.cpp", and the third returns an empty path and must not leave a
        // "robot-3.cpp" behind.
        prompts.answerChoice(0).answerChoice(0).answerChoice(1);
        QCOMPARE(window.MainWindow::project().addProgramToProject(outside), folder + "/programs/robot.cpp");
        QCOMPARE(prompts.requests().at(0).title, QString("Добавить программу в проект"));
        QCOMPARE(prompts.requests().at(0).text, "Скопировать «robot.cpp» в папку проекта?\n\n"
                                                    + QDir::toNativeSeparators(folder + "/programs/robot.cpp"));
        QCOMPARE(window.MainWindow::project().addProgramToProject(outside), folder + "/programs/robot-2.cpp");
        QVERIFY(QFileInfo(folder + "/programs/robot-2.cpp").isFile());
        QCOMPARE(window.MainWindow::project().addProgramToProject(outside), QString());
        QVERIFY(!QFileInfo::exists(folder + "/programs/robot-3.cpp"));
        // A source that does not exist also yields an empty path. The queued answers were meant
        // for the calls above, so none is provided for this one.
        QCOMPARE(window.MainWindow::project().addProgramToProject(dir.filePath("elsewhere/missing.cpp")), QString());
    }

private:
    // Holds the settings folder set in initTestCase. It is a member because the folder is deleted
    // with the QTemporaryDir object and has to last until the final test has run.
    QTemporaryDir m_dir;
};

// Supplies main() with an application object and runs the slots. The moc output is included after
// it because a class with Q_OBJECT that is defined in a .cpp file needs its generated code
// compiled in the same unit.
QTEST_MAIN(ProjectOpenTest)
#include "tst_ProjectOpen.moc"
