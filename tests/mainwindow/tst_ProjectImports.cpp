// Importing a folder of Quelta programs and a Torvel block project into a
// new draft, on the real window offscreen with scripted prompts.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "web/BlocksEditor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Writes the bytes and replaces any earlier content, creating parent folders as needed. The QFile
// closes on leaving the function, so the data is complete before a window reads it. A failed open
// marks the test failed but returns only from this helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds the smallest project the tests need: one robot target per name, in the given order, each
// of type "T2" and with an empty set of blocks. That type is where the controller checked after
// the import comes from.
QByteArray torvelProject(const QStringList &robotNames)
{
    QJsonArray targets;
    for (const QString &name : robotNames)
        targets.append(QJsonObject{{"isRobot", true}, {"robotType", "T2"}, {"name", name}, {"blocks", QJsonObject()}});
    return QJsonDocument(QJsonObject{{"targets", targets}}).toJson(QJsonDocument::Compact);
}

} // namespace

// Each test writes its input into a temporary folder, builds a window over testServices() and
// calls one import action of MainWindow::project(). The services carry the scripted prompts, so
// testPrompts() on the same services shows what the window asked or reported. Successful imports
// are then checked through the project state and the files on disk, refusals through the false
// result or the unchanged window, and the prompt text.
class ProjectImportsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useTestHome(m_home.path(), "KelvarisProjectImports");
        // KV_STAGE_DIR must be defined by the build as a string literal; QStringLiteral does not
        // accept a runtime value. The directory is set here, ahead of the first window.
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
        // Imported block programs open in blocks tabs; no page is loaded here.
        BlocksEditor::setEditorDirectoryForTests(m_noPages.path());
    }
    // Clears every setting before each test and data row, so the first entry of "projects/recent"
    // can only come from the test that checks it.
    void init() { QSettings().clear(); }

    // A Quelta project file with its programs: the sources go into a new
    // working folder under the robots' numbers, the first program becomes
    // the current one, and the project has no file of its own yet.
    void queltaProjectKeepsItsPrograms()
    {
        QTemporaryDir dir;
        const QJsonArray start{60, 60, 0};
        // Three robots, so that the one without a program can sit in the middle and show whether
        // the numbering closes the gap.
        const QJsonObject scene{{"robots", QJsonArray{QJsonObject{{"id", "r1"}, {"start", start}},
                                                      QJsonObject{{"id", "r2"}, {"start", start}},
                                                      QJsonObject{{"id", "r3"}, {"start", start}}}},
                                {"walls", QJsonArray()},
                                {"shapes", QJsonArray()},
                                {"segments", QJsonArray()},
                                {"circles", QJsonArray()}};
        const auto python = [](const char *source) {
            return QJsonObject{{"kind", "python"}, {"name", "main"}, {"source", source}};
        };
        const QJsonObject project{
            {"format", "quelta-project"},
            {"version", 1},
            {"scene", scene},
            {"programs",
             QJsonObject{{"r1", python("print(1)\n")}, {"r2", QJsonValue::Null}, {"r3", python("print(3)\n")}}}};
        const QString path = dir.filePath("race.json");
        writeFile(path, QJsonDocument(project).toJson());
        const Services services = testServices();
        Run2DProbe window(services);
        window.MainWindow::project().openProject(path);
        // Comparing with an empty list shows that the import neither asked nor reported anything;
        // on a mismatch the first differing text appears in the output.
        QCOMPARE(testPrompts(services).texts(), QStringList());
        ProjectState &state = window.project();
        QVERIFY(state.projectFilePath.isEmpty());
        const QString folder = state.projectFolder;
        QVERIFY(!folder.isEmpty());
        // The working folder lies outside the folder of the imported file, so the programs are not
        // unpacked beside the original.
        QVERIFY(!folder.startsWith(dir.path()));
        // Gives empty bytes when the file cannot be opened, so a missing program fails the
        // comparison below with a readable difference.
        const auto read = [](const QString &file) {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        QCOMPARE(read(folder + "/robot_1.py"), QByteArray("print(1)\n"));
        QCOMPARE(read(folder + "/robot_3.py"), QByteArray("print(3)\n"));
        QVERIFY(!QFileInfo::exists(folder + "/robot_2.py"));
        // Map keys count robots from 0 while file names count from 1: r1 is key 0 and robot_1.py,
        // r3 is key 2 and robot_3.py.
        QCOMPARE(state.programPaths.value(0), QDir(folder).filePath("robot_1.py"));
        QCOMPARE(state.programPaths.value(2), QDir(folder).filePath("robot_3.py"));
        // Checked with contains(), as value(1) would give an empty path both for a missing key and
        // for an empty entry.
        QVERIFY(!state.programPaths.contains(1));
        QCOMPARE(state.activeRobotId, 0);
        QCOMPARE(programKindKey(state.programLanguage), QString("python"));
        // The title takes the base name of the imported file, race.json, because the draft has no
        // file of its own to be named after.
        QCOMPARE(window.windowTitle(), QString("race — Kelvaris"));
        // The recent list remembers the imported file itself, even though projectFilePath stays
        // empty.
        QCOMPARE(QSettings().value("projects/recent").toStringList().value(0), path);
    }

    // An imported block program without a source: the project's program is
    // that block document; a document the blocks check refuses ends the opening.
    void queltaProjectBlocks_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("refused") << false;
    }
    void queltaProjectBlocks()
    {
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QJsonObject scene{{"robots", QJsonArray{QJsonObject{{"id", "r1"}, {"start", QJsonArray{60, 60, 0}}}}},
                                {"walls", QJsonArray()},
                                {"shapes", QJsonArray()},
                                {"segments", QJsonArray()},
                                {"circles", QJsonArray()}};
        const QString path = dir.filePath("blocks.json");
        // The block document names the controller the scene gives the robot.
        QString controller = "T2";
        // The document without its controller; the lambda below adds it to a copy, so this one
        // stays unchanged.
        const QJsonObject blocks{{"format", "quelta-blocks"}, {"version", 1}, {"workspace", QJsonObject()}};
        const auto project = [&](const QString &robotController) {
            QJsonObject document = blocks;
            document.insert("controller", robotController);
            return QJsonObject{{"format", "quelta-project"},
                               {"version", 1},
                               {"scene", scene},
                               {"programs", QJsonObject{{"r1", QJsonObject{{"kind", "blocks"},
                                                                           {"name", "main"},
                                                                           {"source", ""},
                                                                           {"project", document}}}}}};
        };
        writeFile(path, QJsonDocument(project(controller)).toJson());
        // A changeable copy, because the refused row swaps one of its functions. This must happen
        // before the window is built from it.
        Services services = testServices();
        if (!accepted) {
            // Stands in for the real check and refuses whatever it is given. The text put into
            // *error is what the user must see, under the title "Импорт блоков".
            services.visualDocumentCheck = [](QJsonObject &, QString *error) {
                *error = "Блоки не прошли проверку.";
                return false;
            };
        }
        Run2DProbe window(services);
        window.MainWindow::project().openProject(path);
        if (!accepted) {
            QCOMPARE(testPrompts(services).texts(), QStringList{"Импорт блоков\nБлоки не прошли проверку."});
            // The plain title shows that the refused project did not become the open one.
            QCOMPARE(window.windowTitle(), QString("Kelvaris"));
            return;
        }
        QCOMPARE(testPrompts(services).texts(), QStringList());
        ProjectState &state = window.project();
        QVERIFY(state.projectFilePath.isEmpty());
        QCOMPARE(programKindKey(state.programLanguage), QString("blocks"));
        // The program lives in blockDocuments under robot 0 and not in a file, so there is no
        // entry path, and the working folder checked below holds no files.
        QVERIFY(state.entryProgramPath.isEmpty());
        QCOMPARE(state.activeRobotId, 0);
        QCOMPARE(state.blockDocuments.value(0).value("format").toString(), QString("quelta-blocks"));
        QCOMPARE(QDir(state.projectFolder).entryList(QDir::Files), QStringList());
    }

    void folderRefusals_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");
        const QString clash = "Конфликт имён файлов в импортируемой папке.\n";
        // Names that differ only in case clash, and the message names the second one, "main.py".
        QTest::newRow("letter case") << QStringList{"Main.py", "main.py"} << clash + "main.py";
        // Both names read the same, but one holds é as the single character U+00E9 and the other
        // as e followed by the combining accent U+0301. They clash once composed, and the message
        // shows the composed form.
        QTest::newRow("unicode composition")
            << QStringList{QString::fromUtf8("caf\u00e9.py"), QString::fromUtf8("cafe\u0301.py")}
            << clash + QString::fromUtf8("caf\u00e9.py");
        // Neither file counts: helper.c is not Python, and ev3prog.py is given an "import ev3"
        // line by the test below, which marks it as a program for another brand.
        QTest::newRow("no quelta program") << QStringList{"helper.c", "ev3prog.py"}
                                           << "В папке нет поддерживаемых программ QUELTA на Python или в блоках.";
    }
    void folderRefusals()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        QTemporaryDir dir;
        for (const QString &name : files)
            writeFile(dir.filePath("in/" + name), name.startsWith("ev3") ? "import ev3\n" : "print(1)\n");
        const Services services = testServices();
        Run2DProbe window(services);
        QVERIFY(!window.MainWindow::project().importQlFolder(dir.filePath("in"), {}, {}));
        QCOMPARE(testPrompts(services).texts(), QStringList{"Импорт папки QUELTA\n" + message});
        // The refusal comes before a draft exists, so no project file is set.
        QVERIFY(window.project().projectFilePath.isEmpty());
    }

    void folderBecomesADraft()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in");
        writeFile(in + "/main.py", "print('hello')\n");
        // "build" and "venv" are left out with everything below them, while "Build" two lines down
        // is kept: folder names are compared with case.
        writeFile(in + "/build/skipped.py", "print(2)\n");
        writeFile(in + "/venv/lib/x.txt", "x");
        writeFile(in + "/Build/notes.txt", "kept");
        writeFile(in + "/helper.c", "int f(void) { return 1; }\n");
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        Run2DProbe window(services);
        window.show();
        // Set before the import, which asks while it runs. The answer has to be one of the offered
        // choices checked below.
        prompts.answerText("W2"); // the one program fits T2, W2 and T3
        QVERIFY(window.MainWindow::project().importQlFolder(in, {}, {}));
        // A single question is asked: with one program there is no need to ask which one to start
        // with, just which controller it is for.
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().first().choices, QStringList({"T2", "W2", "T3"}));

        const QString project = window.project().projectFilePath;
        QVERIFY(project.endsWith("/Untitled/Untitled.kelvaris"));
        // absolutePath() drops the file name, and section -2 takes the last folder but one:
        // ".../draft-x/Untitled" gives "draft-x". The draft folder thus encloses the project
        // folder.
        QVERIFY(QFileInfo(project).absolutePath().section('/', -2, -2).startsWith("draft-"));
        const QString source = QFileInfo(project).absolutePath() + "/source/";
        QVERIFY(QFileInfo::exists(source + "main.py"));
        QVERIFY(QFileInfo::exists(source + "Build/notes.txt"));
        QVERIFY(QFileInfo::exists(source + "helper.c"));
        QVERIFY(!QFileInfo::exists(source + "build/skipped.py"));
        QVERIFY(!QFileInfo::exists(source + "venv/lib/x.txt"));
        // The answer given to the prompt ends up as the controller of the copied program, not of
        // the original in the imported folder.
        QCOMPARE(window.MainWindow::project().programController(source + "main.py"), QString("W2"));
        // Asset paths are relative to the project folder and include "source/". Files that are not
        // programs are listed there; main.py is a program and must not appear as an asset too.
        QVERIFY(window.project().assetFiles.contains("source/helper.c"));
        QVERIFY(window.project().assetFiles.contains("source/Build/notes.txt"));
        QVERIFY(!window.project().assetFiles.contains("source/main.py"));
        QCOMPARE(window.statusBar()->currentMessage(), QString("Папка QUELTA импортирована в новый черновик."));
    }

    // The device line of a Python file narrows its controllers; one naming
    // another brand makes it a plain file, and links are left out.
    void deviceLinesPickTheController()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in");
        // The program itself would fit T2, W2 and T3, as in the test above; this line leaves T3
        // alone, so the question about the controller falls away.
        writeFile(in + "/main.py", "# Kelvaris devices: {\"controller\":\"T3\"}\nprint(1)\n");
        // Naming EV3 makes this file an asset instead of a second program. Its folder also shows
        // that the import has its own rule for folders: "tools" is copied here, although the files
        // panel skips that name.
        writeFile(in + "/tools/ev3.py", "# Kelvaris devices: {\"controller\":\"EV3\"}\nprint(2)\n");
        writeFile(dir.filePath("outside.py"), "print(3)\n");
        // Verified, because a link that could not be made would let the final check on linked.py
        // pass for the wrong reason.
        QVERIFY(QFile::link(dir.filePath("outside.py"), in + "/linked.py"));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        Run2DProbe window(services);
        window.show();
        // On failure the recorded prompts are printed, since the import returns just false and
        // gives its reason in a prompt.
        QVERIFY2(window.MainWindow::project().importQlFolder(in, {}, {}), qPrintable(prompts.texts().join(" | ")));
        QVERIFY(prompts.requests().isEmpty()); // one program, one controller: nothing to ask
        const QString source = QFileInfo(window.project().projectFilePath).absolutePath() + "/source/";
        QCOMPARE(window.MainWindow::project().programController(source + "main.py"), QString("T3"));
        // Compares the whole list, so it also shows that neither main.py nor the linked file was
        // added as an asset.
        QCOMPARE(window.project().assetFiles, QStringList{"source/tools/ev3.py"});
        QVERIFY(QFileInfo::exists(source + "tools/ev3.py"));
        QVERIFY(!QFileInfo::exists(source + "linked.py"));
    }

    void torvelProjectWithTwoRobotsOfOneName()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("game.json");
        writeFile(file, torvelProject({"N", "n"}));
        const Services services = testServices();
        ScriptedPrompts &prompts = testPrompts(services);
        Run2DProbe window(services);
        window.show();
        // Answers with the renamed file, so the name must be settled before the question is asked.
        prompts.answerText("n-2.qlblocks");
        const bool imported = window.MainWindow::project().importTorvelProject(file);
        QVERIFY2(imported, qPrintable(prompts.texts().join(" | ")));
        // Names differing only in case count as one: the second is renamed.
        QCOMPARE(prompts.requests().first().choices, QStringList({"N.qlblocks", "n-2.qlblocks"}));
        const QString source = QFileInfo(window.project().projectFilePath).absolutePath() + "/source/";
        QVERIFY(QFileInfo::exists(source + "N.qlblocks"));
        QVERIFY(QFileInfo::exists(source + "n-2.qlblocks"));
        // T2 comes from the robot type in the Torvel file, so no question about the controller is
        // needed.
        QCOMPARE(window.MainWindow::project().programController(source + "n-2.qlblocks"), QString("T2"));
        QCOMPARE(window.statusBar()->currentMessage(), QString("Проект Torvel импортирован в новый черновик."));
    }

    void torvelConversionFailureIsShown()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("empty.json");
        // The file exists but holds no bytes, so the failure lies in its content and not in a
        // missing path. The message covers both ends of the size check, empty and over 64 MB.
        writeFile(file, QByteArray());
        const Services services = testServices();
        Run2DProbe window(services);
        QVERIFY(!window.MainWindow::project().importTorvelProject(file));
        QCOMPARE(testPrompts(services).texts(), QStringList{"Импорт из Torvel\nФайл Torvel пуст или превышает 64 МБ."});
    }

private:
    // Both folders are members so that they last for the whole run; each is removed when the test
    // object is destroyed.
    QTemporaryDir m_home;
    // Stays empty: as the editor directory it offers no page that a blocks tab could load.
    QTemporaryDir m_noPages;
};

// Supplies main() and runs the slots. The moc output of a class defined in a .cpp file has to be
// included after the class, as is done below.
QTEST_MAIN(ProjectImportsTest)
#include "tst_ProjectImports.moc"
