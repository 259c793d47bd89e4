// Bundles: staging under bundle paths (participants, includes, Python
// folders, limits) read back through the real archive of src/projects, and a
// description project written as a bundle and opened again in the window.
#include "TestPrompts.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ProjectBundleWriter.h"
#include "projects/ProjectBundle.h"
#include "world/World.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Creates missing parent folders first, so a test can name a nested path at once, and truncates,
// so a second write replaces the first. QVERIFY returns from this helper alone: a failed open
// marks the test failed, but the calling test runs on.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened reads as empty bytes, so comparing it with expected text fails
// without a separate existence check.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paths are relative to the folder and sorted, because QDirIterator promises no order and the
// tests compare whole lists. Hidden files are asked for explicitly; otherwise one that slipped
// into a bundle would go unnoticed.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Recomputes the expected bundle folder for a source folder outside the project: the first 16 hex
// digits (8 bytes) of the SHA-256 of its canonical path. The folder must already exist, since
// canonicalFilePath() is empty for a missing one and every such folder would then hash alike.
QString participant(const QString &folder)
{
    return "participants/"
           + QString::fromLatin1(
               QCryptographicHash::hash(QFileInfo(folder).canonicalFilePath().toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(16));
}

// The smallest input the tests start from: a folder and a record with no programs. Each test adds
// just the files and folders it is about.
BundleInputs inputsFor(const QString &project)
{
    BundleInputs in;
    in.projectFolder = project;
    in.record = QJsonObject{{"format", "pellamy-project"}, {"version", 2}, {"programs", QJsonArray{}}};
    return in;
}

} // namespace

class ProjectBundleTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots. The names and the settings path have to be
    // set before a QSettings is created, because setPath() does not affect objects that already
    // exist.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(QStringLiteral(KV_STAGE_DIR));
    }

    // Follows three kinds of include through a write and a read: one into a source scope folder is
    // rewritten to its participant path, one that resolves nowhere stays as written, and one that
    // reaches the runtime by path shrinks to the bare header name.
    void includesOutsideFoldersAndTheRuntime()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath("proj");
        const QString lib = dir.filePath("lib");
        writeText(project + "/main.cpp", "#include \"..\\lib\\motor.h\"\n#include \"missing.h\"\n#include \"ev3.h\"\n"
                                         "int main() {}\n");
        // Has the same name as the runtime header but lies beside main.cpp. It is not in
        // projectFiles, yet it must come back at the bundle root, while the runtime's own copy
        // stays out.
        writeText(project + "/ev3.h", "// a local copy\n");
        writeText(lib + "/motor.h", "#include \"gears.h\"\n");
        // motor.h and gears.h include each other, so whatever follows includes has to remember the
        // files it has visited or it would never end.
        writeText(lib + "/gears.h", "#include \"motor.h\"\n"); // a cycle
        writeText(dir.filePath("runtime/ev3.h"), "// runtime\n");
        writeText(project + "/wheel.cpp", "#include \"../runtime/ev3.h\"\n");
        BundleInputs in = inputsFor(project);
        in.projectFiles = {project + "/main.cpp", project + "/wheel.cpp"};
        in.sourceScopeFolders = {lib};
        in.runtimeFolder = dir.filePath("runtime");
        const QString bundle = dir.filePath("out.kelvaris");
        QString error;
        QVERIFY2(writeProjectBundleFile(bundle, in, &error), qPrintable(error));

        QJsonObject record;
        QVERIFY2(readProjectBundle(bundle, dir.filePath("back"), &record, &error), qPrintable(error));
        // Computed only now that lib exists on disk, which the canonical path depends on.
        const QString p = participant(lib);
        QCOMPARE(filesBelow(dir.filePath("back")),
                 (QStringList{"ev3.h", "main.cpp", p + "/gears.h", p + "/motor.h", "wheel.cpp"}));
        // main.cpp used backslashes and a parent step; the bundle holds forward slashes relative
        // to its root. The other lines must survive byte for byte.
        QCOMPARE(readBytes(dir.filePath("back/main.cpp")),
                 QByteArray("#include \"" + p.toUtf8()
                            + "/motor.h\"\n#include \"missing.h\"\n#include \"ev3.h\"\n"
                              "int main() {}\n"));
        QCOMPARE(readBytes(dir.filePath("back/wheel.cpp")), QByteArray("#include \"ev3.h\"\n"));
        // Both headers land in the same participant folder, so the include between them still
        // resolves and is left alone.
        QCOMPARE(readBytes(dir.filePath("back/" + p + "/gears.h")), QByteArray("#include \"motor.h\"\n"));
        // The record lists the two sources that were passed in, not the headers that came along
        // with them.
        QCOMPARE(record.value("files").toArray(), (QJsonArray{"main.cpp", "wheel.cpp"}));
        QCOMPARE(record.value("sourceScopes").toArray(), QJsonArray{p});
    }

    // Each text is matched as a prefix, because the first three messages end in a colon with the
    // offending name after it. The kind picks the branch in refusals().
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("a linked source") << "link"
                                         << "Исходник выходит за пределы папок программы: ";
        QTest::newRow("names differing in case") << "case"
                                                 << "Совпадают имена файлов проекта: ";
        QTest::newRow("an asset outside") << "asset"
                                          << "Ресурс выходит за пределы папок программы: ";
        QTest::newRow("4097 files") << "many"
                                    << "Проект превышает допустимый размер.";
    }
    // Starts from a project with one valid source and adds a single obstacle, so the refusal can
    // only come from that. The writer must return false, explain itself and leave no output file.
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString project = dir.filePath("proj");
        BundleInputs in = inputsFor(project);
        writeText(project + "/main.cpp", "int main() {}\n");
        in.projectFiles = {project + "/main.cpp"};
        if (kind == "link") {
            // The link itself lies inside the project but its target does not, so comparing the
            // listed path alone would let it through; the link has to be resolved.
            writeText(dir.filePath("elsewhere.cpp"), "x");
            QVERIFY(QFile::link(dir.filePath("elsewhere.cpp"), project + "/linked.cpp"));
            in.projectFiles << project + "/linked.cpp";
        } else if (kind == "case") {
            // Ignoring case, both paths become a/main.cpp, so one would overwrite the other when
            // unpacked on a file system that does not tell case apart.
            writeText(project + "/a/Main.cpp", "1");
            writeText(project + "/A/main.cpp", "2");
            in.projectFiles << project + "/a/Main.cpp" << project + "/A/main.cpp";
            in.sourceScopeFolders = {project + "/a", project + "/A"};
        } else if (kind == "asset") {
            writeText(dir.filePath("picture.png"), "png");
            in.assetFiles = {dir.filePath("picture.png")};
        } else {
            // The files hold one byte each, about 4 KB together, so it is their number that trips
            // the limit. None is named in the inputs: the writer finds them itself in the
            // project's data folder.
            for (int i = 0; i < 4097; ++i) {
                writeText(project + QString("/data/%1.bin").arg(i), "x");
            }
        }
        QString error;
        QVERIFY(!writeProjectBundleFile(dir.filePath("out.kelvaris"), in, &error));
        QVERIFY2(error.startsWith(text), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir.filePath("out.kelvaris")));
    }

    // With a Python robot the sources are collected from the project folder, without projectFiles
    // naming them. Only main.py and lib/util.py survive: environments, caches, hidden entries and
    // names starting with "build" are skipped, even the plain file build_tool.py.
    void pythonFoldersSkipTheirBuildsAndHiddenFiles()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath("proj");
        for (const char *name : {"main.py", "lib/util.py", "venv/x.py", "__pycache__/y.py", "build-1/z.py",
                                 ".hidden/h.py", "build_tool.py", ".dot.py", "notes.txt"})
            writeText(project + "/" + name, "pass\n");
        // Only b.png is passed as an asset. a.png must come along from the data folder, b.png must
        // not be listed twice, and the hidden file stays behind.
        writeText(project + "/data/b.png", "b");
        writeText(project + "/data/a.png", "a");
        writeText(project + "/data/.secret", "s");
        BundleInputs in = inputsFor(project);
        in.pythonRobots = {0};
        in.assetFiles = {"data/b.png"};
        // gone.py is never created, so its entry must be dropped from the bank; this is why one
        // program is expected back instead of two.
        const QJsonArray bankPrograms{QJsonObject{{"robot", 0}, {"file", "main.py"}},
                                      QJsonObject{{"robot", 1}, {"file", "gone.py"}}};
        QJsonObject banks{{"version", 1}, {"active", "normal"}};
        banks.insert("normal", QJsonObject{{"programs", bankPrograms}});
        in.record.insert("robotBanks", banks);
        QString error;
        QVERIFY2(writeProjectBundleFile(dir.filePath("out.kelvaris"), in, &error), qPrintable(error));
        QJsonObject record;
        QVERIFY(readProjectBundle(dir.filePath("out.kelvaris"), dir.filePath("back"), &record, &error));
        QCOMPARE(filesBelow(dir.filePath("back")), (QStringList{"data/a.png", "data/b.png", "lib/util.py", "main.py"}));
        QCOMPARE(record.value("assets").toArray(), (QJsonArray{"data/a.png", "data/b.png"}));
        const QJsonObject backBanks = record.value("robotBanks").toObject();
        QCOMPARE(backBanks.value("normal").toObject().value("programs").toArray().size(), 1);
        QCOMPARE(backBanks.value("rally").toObject().value("programs").toArray(), QJsonArray{});
    }

    // Runs the whole path a user takes: a JSON description is opened, saved as a bundle and opened
    // again, and neither window may ask a question on the way.
    void aDescriptionProjectRoundTripsThroughABundle()
    {
        QTemporaryDir dir;
        writeText(dir.filePath("src/robot.cpp"), "#include \"ev3.h\"\nint main() { return 0; }\n");
        // Each robot carries a value of its own, cells on the first and x on the second, so losing
        // or swapping a robot shows up. Only robot 0 has a program; the second must survive
        // without one.
        QJsonObject robot = World::defaultEv3Robot(0);
        robot.insert("cells", QJsonObject{{"3", 7.5}});
        QJsonObject second = World::defaultEv3Robot(1);
        second.insert("x", 900);
        const QJsonObject description{
            {"format", "pellamy-project"},
            {"version", 2},
            {"language", "cpp"},
            {"entry", "src/robot.cpp"},
            {"activeRobot", 0},
            {"files", QJsonArray{"src/robot.cpp"}},
            {"activeProgram", "src/robot.cpp"},
            {"programs", QJsonArray{QJsonObject{{"robot", 0}, {"file", "src/robot.cpp"}, {"kind", "cpp"}}}},
            {"scene", QJsonObject{{"format", "pellamy-field"},
                                  {"width", 2000},
                                  {"height", 1200},
                                  {"items", QJsonArray{}},
                                  {"robots", QJsonArray{robot, second}}}}};
        writeText(dir.filePath("Robots.json"), QJsonDocument(description).toJson());

        // Both windows share these services and so the same scripted prompts. Requests add up
        // across them, and a count of zero at the end covers both.
        const Services services = testServices();
        MainWindow window(services);
        window.MainWindow::project().openProject(dir.filePath("Robots.json"));
        QVERIFY2(testPrompts(services).requests().isEmpty(), qPrintable(testPrompts(services).texts().join("|")));
        QCOMPARE(window.windowTitle(), QString("Robots — Kelvaris"));
        QVERIFY(window.MainWindow::project().saveProject(dir.filePath("Robots.kelvaris")));
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QVERIFY(isProjectBundle(dir.filePath("Robots.kelvaris")));

        // A second window has no state left from the first, so what is checked below was read from
        // the bundle.
        MainWindow again(services);
        again.project().openProject(dir.filePath("Robots.kelvaris"));
        QCOMPARE(testPrompts(services).requests().size(), 0);
        QCOMPARE(again.windowTitle(), QString("Robots — Kelvaris"));
        const QJsonObject record = again.project().projectManifest();
        const QJsonArray robots = record.value("scene").toObject().value("robots").toArray();
        QCOMPARE(robots.size(), 2);
        QCOMPARE(robots.at(0).toObject().value("cells").toObject(), (QJsonObject{{"3", 7.5}}));
        QCOMPARE(robots.at(1).toObject().value("x").toDouble(), 900.0);
        QCOMPARE(record.value("programs").toArray().first().toObject().value("file").toString(),
                 QString("src/robot.cpp"));
        // Found by object name, so renaming the tab widget breaks this lookup.
        auto *tabs = again.findChild<QTabWidget *>("editorTabs");
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QString("robot.cpp"));
        QVERIFY(qobject_cast<QPlainTextEdit *>(tabs->currentWidget())->toPlainText().contains("return 0;"));
        // The bundle opens from a working folder of its own, not beside the file.
        QVERIFY(!tabs->currentWidget()->property("path").toString().startsWith(dir.path()));
    }

private:
    // A member, so that the settings folder set in initTestCase() lasts until the last test has
    // run.
    QTemporaryDir m_dir;
};

// The Q_OBJECT class is declared in a .cpp file, so its generated moc code has to be included
// after the class, at the end.
QTEST_MAIN(ProjectBundleTest)
#include "tst_ProjectBundle.moc"
